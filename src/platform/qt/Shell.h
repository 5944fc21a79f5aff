// The desktop services the windows use: message boxes, the open-file and folder dialogs, opening
// a document with its default application, special folders. Each dialog has a test seam that
// answers instead of the user (answers are queued; an empty queue means "ask the user").
#pragma once

#include "platform/qt/Window.h"

#include <string>
#include <vector>

// Owner-modal message box; callable from any thread (the calling thread waits for the answer).
// Installs itself as the handler of platform/MessageBox.h by InstallQtMessageBox().
int MessageBoxW(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags);
void InstallQtMessageBox();

// Open-file dialog. filter: pairs of (description, patterns) such as ("PDF files", "*.pdf").
// Returns the chosen paths, empty when cancelled.
std::vector<std::u16string> GetOpenFileNames(HWND owner, const std::u16string& title,
                                             const std::vector<std::pair<std::u16string, std::u16string>>& filter,
                                             bool multiSelect);
// Folder browser; returns the chosen folder without a trailing separator, empty when cancelled.
std::u16string BrowseForFolder(HWND owner, const std::u16string& title);
// Opens a document or folder with the desktop's default application; true when the request was handed on.
bool ShellOpen(const std::u16string& path);

enum class SpecialFolder { Desktop, Documents, Home };
std::u16string GetSpecialFolderPath(SpecialFolder folder);

namespace PlatformTest {
// Queued answers for the next message boxes / dialogs (tests only).
void PushMessageBoxAnswer(int answer);
void PushOpenFileAnswer(std::vector<std::u16string> paths);
void PushFolderAnswer(std::u16string folder);
// Every message box shown so far: (text, caption, flags).
struct ShownBox { std::u16string text, caption; UINT flags; HWND owner; };
std::vector<ShownBox> TakeShownMessageBoxes();
}  // namespace PlatformTest
