// Small drawing and parsing helpers shared by the controls.
#pragma once

#include "ui/CRect.h"
#include "ui/CStdString.h"
#include "ui/UIDefs.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace tessaro::ui {

inline QString ToQ(const CStdString& s)
{
    return QString::fromUtf16(s.GetData(), s.GetLength());
}
inline CStdString FromQ(const QString& s)
{
    return CStdString(
        std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}
inline QColor ToQColor(DWORD argb)
{
    return QColor::fromRgba(argb);
}
inline QRect ToQRect(const RECT& rc)
{
    return QRect(static_cast<int>(rc.left), static_cast<int>(rc.top), static_cast<int>(rc.right - rc.left),
                 static_cast<int>(rc.bottom - rc.top));
}

// "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB" or a decimal number.
DWORD ParseColor(const char16_t* value);
// "l,t,r,b" (missing numbers are 0). Every number of these parsers is cut to +-2^20.
RECT ParseRect(const char16_t* value);
SIZE ParseSize(const char16_t* value);
bool ParseBool(const char16_t* value);
int ParseInt(const char16_t* value);
// "left" "center" "right" "top" "vcenter" "bottom" (space or comma separated) to DT_ flags.
UINT ParseAlign(const char16_t* value, UINT current, bool vertical);

// Text in rc with DT_ style flags; single lines end with an ellipsis when they do not fit.
void DrawText(QPainter& painter, const RECT& rc, const CStdString& text, DWORD color, const QFont& font,
              UINT style);
// A filled rectangle, rounded when round.cx/cy are not 0.
void FillRect(QPainter& painter, const RECT& rc, DWORD color, SIZE round = {0, 0});
// A border of the given width drawn inside rc.
void DrawBorder(QPainter& painter, const RECT& rc, DWORD color, int width, SIZE round = {0, 0});

// Colours of the house look (an accent of deep blue on a light neutral ground).
namespace look {
constexpr DWORD Accent = 0xFF1D4E9E;
constexpr DWORD AccentHot = 0xFF2A5FB5;
constexpr DWORD AccentPushed = 0xFF163C7A;
constexpr DWORD Window = 0xFFF4F5F7;
constexpr DWORD Panel = 0xFFFFFFFF;
constexpr DWORD PanelBorder = 0xFFD5D9E0;
constexpr DWORD Text = 0xFF1F2430;
constexpr DWORD TextMuted = 0xFF5A6270;
constexpr DWORD TextDisabled = 0xFF9AA0A8;
constexpr DWORD ButtonFace = 0xFFFFFFFF;
constexpr DWORD ButtonHot = 0xFFE8EEF8;
constexpr DWORD ButtonPushed = 0xFFD3DDEF;
constexpr DWORD ButtonBorder = 0xFFC3C9D3;
constexpr DWORD DisabledFace = 0xFFEDEEF1;
constexpr DWORD RowAlt = 0xFFF6F8FB;
constexpr DWORD RowHot = 0xFFE8EEF8;
constexpr DWORD Header = 0xFFEEF1F5;
constexpr DWORD Line = 0xFFE3E6EB;
} // namespace look

} // namespace tessaro::ui
