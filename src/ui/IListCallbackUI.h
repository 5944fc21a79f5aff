// The source of a list's cell texts.
#pragma once

#include "ui/UIDefs.h"

class IListCallbackUI {
public:
    virtual ~IListCallbackUI() = default;
    // The text of one cell; pControl is the row asking. The text must stay valid until the next
    // request for the same row (the row's user data is a good home for it).
    virtual const char16_t* GetItemText(CControlUI* pControl, int iItem, int iSubItem) = 0;
};
