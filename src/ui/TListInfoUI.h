// What a list tells its rows: the columns, the text style, the colours and the lines.
#pragma once

#include "ui/UIDefs.h"

constexpr int UILIST_MAX_COLUMNS = 32;

struct TListInfoUI {
    int nColumns = 0;
    RECT rcColumn[UILIST_MAX_COLUMNS]{};
    int nFont = -1;
    UINT uTextStyle = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    RECT rcTextPadding{8, 0, 8, 0};
    int nItemHeight = 26;
    DWORD dwTextColor = 0;
    DWORD dwBkColor = 0;
    DWORD dwAlternateBkColor = 0;
    bool bAlternateBk = true;
    DWORD dwSelectedTextColor = 0xFFFFFFFF;
    DWORD dwSelectedBkColor = 0; // 0: the window's selection colour
    DWORD dwHotTextColor = 0;
    DWORD dwHotBkColor = 0;
    DWORD dwDisabledTextColor = 0;
    DWORD dwDisabledBkColor = 0;
    DWORD dwLineColor = 0;
    bool bShowHLine = false;
    bool bShowVLine = false;
};
