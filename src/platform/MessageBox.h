// The message-box seam of the layers without Qt. The core, the settings and the command line show
// their boxes through ShowMessageBox; whoever owns the screen (the Qt windows layer, the command
// line, a test) installs the handler that actually asks the user.
#pragma once

#include "platform/WinDefs.h"

#include <functional>
#include <string>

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
