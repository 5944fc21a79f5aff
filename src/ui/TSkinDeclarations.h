// What a window skin declares for its window: the window attributes, the fonts with the default
// font, the default colours and the default attribute lists of the control classes.
#pragma once

#include "ui/CStdString.h"
#include "ui/TFontInfo.h"
#include "ui/UIDefs.h"

#include <map>
#include <string>
#include <vector>

struct TSkinDeclarations {
    SIZE initSize{0, 0};
    SIZE minWindow{0, 0};
    SIZE maxWindow{0, 0};
    SIZE roundCorner{0, 0};
    RECT sizeBox{};
    RECT caption{};
    TFontInfo defaultFont;
    std::vector<TFontInfo> fonts;
    DWORD defaultFontColor = 0xFF1F2430;
    DWORD defaultDisabledColor = 0xFF9AA0A8;
    DWORD defaultSelectedBkColor = 0xFF1D4E9E;
    std::map<std::u16string, CStdString> defaultAttrs;
};
