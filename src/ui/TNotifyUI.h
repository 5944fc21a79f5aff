// A notification a control sends through its paint manager ("click", "selectchanged", ...).
#pragma once

#include "ui/CStdString.h"
#include "ui/UIDefs.h"

#include <cstdint>

class CControlUI;

struct TNotifyUI {
    CStdString sType;
    CControlUI* pSender = nullptr;
    std::uint64_t dwTimestamp = 0;
    POINT ptMouse; // client coordinates of the window
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
