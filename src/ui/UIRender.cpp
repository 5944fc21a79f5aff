/*
 * Turns the text values of a skin into numbers, flags and colours, and paints text, fills and
 * borders. The parsers keep no state and leave zero or false for input they cannot read; the
 * alignment parser instead edits the flags it is handed. DrawText translates those DT_ flags into
 * Qt's, and colours are words whose top byte is the alpha that FillRect and DrawBorder test before
 * painting.
 */
#include "ui/UIRender.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cstdlib>

namespace tessaro::ui {

DWORD ParseColor(const char16_t* value)
{
    if (!value)
        return 0;
    std::string s = CStdString(value).ToUtf8();
    size_t start = s.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0;
    s = s.substr(start);
    int base = 10;
    bool hash = false;
    if (!s.empty() && s[0] == '#') {
        s = s.substr(1);
        base = 16;
        hash = true;
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s = s.substr(2);
        base = 16;
    }
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str(), &end, base);
    // Six digits after # carry no alpha, so the colour is made opaque: #1D4E9E becomes 0xFF1D4E9E.
    // Eight digits keep their own alpha, and a 0x or decimal value is taken as written.
    if (hash && (end - s.c_str()) == 6)
        v |= 0xFF000000UL;
    return static_cast<DWORD>(v);
}

namespace {

// A skin's numbers are pixels, sizes and counts: far beyond any screen they are cut, so that the
// sums of the layout cannot overflow.
constexpr long kSkinNumberLimit = 1L << 20;

// strtol saturates on overflow, so clamping its result bounds even huge input; text without a
// number gives 0 and leaves end at the start of the text.
long SkinNumber(const char* text, char** end)
{
    return std::clamp(std::strtol(text, end, 10), -kSkinNumberLimit, kSkinNumberLimit);
}

} // namespace

// Fills left, top, right and bottom in that order, and a short list leaves the rest at 0: "4,2"
// gives 4, 2, 0, 0.
RECT ParseRect(const char16_t* value)
{
    RECT rc{0, 0, 0, 0};
    long* parts[4] = {&rc.left, &rc.top, &rc.right, &rc.bottom};
    std::string s = CStdString(value).ToUtf8();
    const char* p = s.c_str();
    for (int i = 0; i < 4 && *p; ++i) {
        char* end = nullptr;
        *parts[i] = SkinNumber(p, &end);
        if (end == p)
            break;
        p = end;
        while (*p == ',' || *p == ' ')
            ++p;
    }
    return rc;
}

SIZE ParseSize(const char16_t* value)
{
    RECT rc = ParseRect(value);
    return SIZE{rc.left, rc.top};
}

bool ParseBool(const char16_t* value)
{
    CStdString v(value);
    return v.CompareNoCase(u"true") == 0 || v == u"1" || v.CompareNoCase(u"yes") == 0;
}

int ParseInt(const char16_t* value)
{
    return static_cast<int>(SkinNumber(CStdString(value).ToUtf8().c_str(), nullptr));
}

// Replaces alignment bits of current and keeps its others, such as DT_WORDBREAK. With vertical
// set, a bare "center" means DT_VCENTER, the bit StackChildren tests for a horizontal stack;
// otherwise the horizontal bits are rebuilt and the vertical ones change only when the text names
// vcenter, bottom or top.
UINT ParseAlign(const char16_t* value, UINT current, bool vertical)
{
    CStdString v(value);
    v.MakeLower();
    if (vertical) {
        current &= ~(DT_VCENTER | DT_BOTTOM);
        if (v.Find(u"vcenter") >= 0 || v.Find(u"center") >= 0)
            current |= DT_VCENTER;
        else if (v.Find(u"bottom") >= 0)
            current |= DT_BOTTOM;
        return current;
    }
    current &= ~(DT_CENTER | DT_RIGHT);
    if (v.Find(u"right") >= 0)
        current |= DT_RIGHT;
    else if (v.Find(u"center") >= 0 && v.Find(u"vcenter") < 0)
        current |= DT_CENTER;
    if (v.Find(u"vcenter") >= 0)
        current = (current & ~DT_BOTTOM) | DT_VCENTER;
    else if (v.Find(u"bottom") >= 0)
        current = (current & ~DT_VCENTER) | DT_BOTTOM;
    else if (v.Find(u"top") >= 0)
        current &= ~(DT_VCENTER | DT_BOTTOM);
    return current;
}

void DrawText(QPainter& painter, const RECT& rc, const CStdString& text, DWORD color, const QFont& font,
              UINT style)
{
    if (text.IsEmpty() || rc.right <= rc.left || rc.bottom <= rc.top)
        return;
    QRect r = ToQRect(rc);
    painter.save();
    painter.setFont(font);
    painter.setPen(ToQColor(color));
    int flags = 0;
    flags |= (style & DT_CENTER) ? Qt::AlignHCenter : (style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (style & DT_VCENTER) ? Qt::AlignVCenter : (style & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    QString s = ToQ(text);
    if (style & DT_WORDBREAK) {
        flags |= Qt::TextWordWrap;
        painter.setClipRect(r, Qt::IntersectClip);
        painter.drawText(r, flags, s);
    } else {
        // Without DT_WORDBREAK the text is one line, so line breaks become spaces; text that is
        // too wide ends in an ellipsis whether or not DT_END_ELLIPSIS is set.
        s.replace(u'\n', u' ');
        QFontMetrics fm(font);
        if (fm.horizontalAdvance(s) > r.width())
            s = fm.elidedText(s, Qt::ElideRight, r.width());
        // The line is placed by the skin font's own height: a character drawn from a fallback font
        // (the key mark, a Japanese name in the English skin) has a taller line, which would lift
        // that cell's text above its neighbours'.
        const QFontMetricsF line(font);
        const qreal height = line.ascent() + line.descent();
        const qreal top = (style & DT_VCENTER)  ? r.top() + (r.height() - height) / 2
                          : (style & DT_BOTTOM) ? r.top() + r.height() - height
                                                : r.top();
        const QRectF box(r.left(), top, r.width(), height);
        painter.setClipRect(r, Qt::IntersectClip);
        const qreal advance = line.horizontalAdvance(s);
        const qreal x = (flags & Qt::AlignHCenter) ? (box.width() - advance) / 2.0
                        : (flags & Qt::AlignRight) ? box.width() - advance
                                                   : 0.0;
        // Drawing at a point places the baseline there, hence the ascent added to the top.
        painter.drawText(QPointF(box.left() + x, box.top() + line.ascent()), s);
    }
    painter.restore();
}

void FillRect(QPainter& painter, const RECT& rc, DWORD color, SIZE round)
{
    // Alpha 0 means no fill, so a colour left at 0 paints nothing.
    if ((color >> 24) == 0)
        return;
    QRect r = ToQRect(rc);
    if (round.cx > 0 || round.cy > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ToQColor(color));
        // The corner size is a diameter while Qt takes radii: 8 becomes 4.
        painter.drawRoundedRect(QRectF(r), round.cx / 2.0, round.cy / 2.0);
        painter.restore();
    } else {
        painter.fillRect(r, ToQColor(color));
    }
}

void DrawBorder(QPainter& painter, const RECT& rc, DWORD color, int width, SIZE round)
{
    if (width <= 0 || (color >> 24) == 0)
        return;
    QRectF r(ToQRect(rc));
    // The pen is centred on its path, so moving the path in by half the width keeps the border
    // inside the rectangle: a width of 2 moves each side by 1.
    double half = width / 2.0;
    r.adjust(half, half, -half, -half);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, round.cx > 0 || round.cy > 0);
    QPen pen(ToQColor(color));
    pen.setWidthF(width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (round.cx > 0 || round.cy > 0)
        painter.drawRoundedRect(r, round.cx / 2.0, round.cy / 2.0);
    else
        painter.drawRect(r);
    painter.restore();
}

} // namespace tessaro::ui
