// What rows need of the list (or combo) that holds them.
#pragma once

#include "ui/TListInfoUI.h"
#include "ui/UIDefs.h"

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int iIndex, bool bTakeFocus = false) = 0;
    virtual void DoEvent(TEventUI& event) = 0;
    virtual CControlUI* GetOwnerControl() = 0;
};
