// The message-box seam of the layers without Qt. The core, the settings and the command line show
// their boxes through ShowMessageBox; whoever owns the screen (the Qt windows layer, the command
// line, a test) installs the handler that actually asks the user.
#pragma once

#include "platform/WinDefs.h"

#include <functional>
#include <string>
#include <vector>

using MessageBoxHandler =
    std::function<int(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags)>;

// Installs the handler that answers every later ShowMessageBox call, replacing the previous one;
// an empty function removes it. Returns the handler that was installed before, so that a test can
// put it back. Safe to call from any thread.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a message box through the installed handler and returns its answer (IDOK, IDCANCEL, ...).
// Callable from any thread; the handler runs on the calling thread and no lock is held while it
// runs, so a handler may block until the UI thread has an answer.
// With no handler installed nobody can be asked: the caption and text go to stderr (UTF-8) and the
// answer is IDOK for an MB_OK box and IDCANCEL for every other button set, so that a question is
// never taken as consent.
int ShowMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags);

// A button of a box with buttons of its own: the answer it gives and its label.
struct MessageBoxButton {
    int id;
    std::u16string label;
};

using ButtonBoxHandler =
    std::function<int(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags,
                      const std::vector<MessageBoxButton>& buttons, int defaultId, int escapeId)>;

// Installs the handler of ShowMessageBoxButtons, as SetMessageBoxHandler does for ShowMessageBox.
ButtonBoxHandler SetButtonBoxHandler(ButtonBoxHandler handler);

// A box with `buttons` from left to right; `defaultId` is the default button's answer, `escapeId`
// the answer of Escape and of closing the box. Only the icon bits of `flags` count. Without a
// handler for such boxes it is ShowMessageBox with OK and Cancel: OK answers `defaultId`,
// anything else `escapeId`.
int ShowMessageBoxButtons(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags,
                          const std::vector<MessageBoxButton>& buttons, int defaultId, int escapeId);
