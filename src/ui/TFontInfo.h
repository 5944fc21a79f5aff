// A font of a skin: the Qt font and what the skin said of it.
#pragma once

#include "ui/CStdString.h"

#include <QFont>

struct TFontInfo {
    QFont font;
    CStdString name;
    int size = 0; // pixels
    bool bold = false;
    bool underline = false;
    bool italic = false;
};
