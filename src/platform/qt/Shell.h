// The desktop services the windows use: message boxes, the open-file and folder dialogs, opening
// a document with its default application, special folders. Each dialog has a test seam that
// answers instead of the user (answers are queued; an empty queue means "ask the user").
#pragma once

#include "platform/MessageBox.h"
#include "platform/qt/Window.h"

#include <functional>
#include <string>
#include <vector>

// Owner-modal message box; callable from any thread (the calling thread waits for the answer).
// Installs itself as the handler of platform/MessageBox.h by InstallQtMessageBox().
// The owner is disabled while its box is open and enabled again when it closes. From another
// thread the box is shown by the UI thread without a nested event loop there. On the UI thread a
// box with only an OK button and a valid owner is shown without waiting (the answer is IDOK, the
// owner stays disabled until it is closed); every other box on the UI thread waits in a local
// event loop, as the caller needs the answer before it can go on.
int MessageBoxW(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags);
// The same for a box with buttons of its own (ShowMessageBoxButtons); it always waits.
int MessageBoxButtonsW(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags,
                       const std::vector<MessageBoxButton>& buttons, int defaultId, int escapeId);
// Installs both as the handlers of platform/MessageBox.h.
void InstallQtMessageBox();

// The owner-hold count that the message boxes and file dialogs above keep on their owner, for the
// program's own pseudo-modal dialogs too: the first hold on a window disables it, and the release
// of the last hold enables it again, and only when it was enabled as the first hold began. So a
// box still open over an owner keeps it disabled after the dialog that opened the box has gone.
// Every hold is released exactly once. A window that does not exist takes no hold (false).
// UI thread only.
bool HoldOwnerWindow(HWND owner);
void ReleaseOwnerWindow(HWND owner);
// The holds on a window right now (tests).
int OwnerHoldCount(HWND owner);

// Open-file dialog. filter: pairs of (description, patterns) such as ("PDF files", "*.pdf"),
// several patterns separated by ';'. Returns the chosen paths, empty when cancelled. Like the
// folder browser it waits in a local event loop (its caller needs the answer) with the owner
// disabled meanwhile. From another thread the UI thread shows it and the caller waits.
std::vector<std::u16string>
GetOpenFileNames(HWND owner, const std::u16string& title,
                 const std::vector<std::pair<std::u16string, std::u16string>>& filter, bool multiSelect);
// Save-file dialog: the path to write, empty when cancelled. It starts in the folder of the last
// dialog with `suggestedName`; the filter the user picks gives its first pattern's extension to a
// name typed without one, and `chosenFilter` (when given) the index of that filter. Replacing an
// existing file is confirmed in the dialog, unless `mayReplace` is false: the caller refuses an
// existing file itself then, and a question that offered to replace it would only mislead. Waits
// as the open-file dialog does.
std::u16string GetSaveFileName(HWND owner, const std::u16string& title,
                               const std::vector<std::pair<std::u16string, std::u16string>>& filter,
                               const std::u16string& suggestedName, int* chosenFilter = nullptr,
                               bool mayReplace = true);
// The folder the next open-file dialog or folder browser starts in (empty: the home folder). Every
// accepted dialog makes its folder the next one's. UI thread.
void SetFileDialogFolder(const std::u16string& folder);
std::u16string GetFileDialogFolder();
// Folder browser; returns the chosen folder without a trailing separator, empty when cancelled.
std::u16string BrowseForFolder(HWND owner, const std::u16string& title);
// Opens a document or folder with the desktop's default application; true when the request was handed on.
bool ShellOpen(const std::u16string& path);
// Opens a local web page in the user's browser: xdg-open with the page's file URL (no shell, no
// command line). Returns at once; `failed` runs later on the UI thread when nothing could open
// it (no xdg-open, or xdg-open could not start or reported a failure). UI thread.
void OpenInBrowser(const std::u16string& path, std::function<void()> failed);

enum class SpecialFolder { Desktop, Documents, Home };
std::u16string GetSpecialFolderPath(SpecialFolder folder);

namespace PlatformTest {
// Queued answers for the next message boxes / dialogs (tests only).
void PushMessageBoxAnswer(int answer);
void PushOpenFileAnswer(std::vector<std::u16string> paths);
void PushFolderAnswer(std::u16string folder);
// The next save-file dialog's answer: the path (empty: cancelled) and the filter chosen.
void PushSaveFileAnswer(std::u16string path, int filter = 0);
// Drops the answers no box or dialog has taken yet, so that they cannot answer the next test's.
void ForgetQueuedAnswers();
// Every message box shown so far: (text, caption, flags).
struct ShownBox {
    std::u16string text, caption;
    UINT flags;
    HWND owner;
    std::vector<std::u16string> buttons; // the labels of a box with buttons of its own
};
std::vector<ShownBox> TakeShownMessageBoxes();
// Message boxes on the screen right now (UI thread).
int OpenMessageBoxCount();
// Presses the button of the given answer (IDOK, IDYES, ...) in the most recently opened box that
// is still on the screen; false when there is none or it has no such button (UI thread).
bool AnswerOpenMessageBox(int answer);
// While intercepted, ShellOpen hands nothing to the desktop and records the path instead.
void InterceptShellOpen(bool intercept);
std::vector<std::u16string> TakeShellOpenRequests();
} // namespace PlatformTest
