// A filter of the messages of a paint manager's window (AddPreMessageFilter, AddMessageFilter).
#pragma once

#include "ui/UIDefs.h"

class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    // Sees every message before the toolkit; setting bHandled stops it there with the result.
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};
