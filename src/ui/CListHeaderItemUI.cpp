/*
 * Runs a column header as a button with a sizing grip. A press goes one of two ways: on the grip
 * it starts sizing, which follows the mouse until the release, and elsewhere it sets the pushed
 * and captured bits, which a release inside the item turns into "headerclick". The state bits in
 * m_uButtonState also choose the background colour and image. The sort arrow is only painted here;
 * sorting is not done by this class.
 */
#include "ui/CListHeaderItemUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

using namespace tessaro::ui;

CListHeaderItemUI::CListHeaderItemUI()
{
    m_dwHotBkColor = 0xFFE3E8EF;
    m_dwPushedBkColor = 0xFFD6DDE7;
    m_dwSepColor = 0xFFCDD3DC;
}

void* CListHeaderItemUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CControlUI::GetInterface(pstrName);
}

void CListHeaderItemUI::SetEnabled(bool bEnable)
{
    CControlUI::SetEnabled(bEnable);
    // Drops a press in progress: its release then finds no captured bit and sends no
    // "headerclick".
    if (!bEnable)
        m_uButtonState = 0;
}

CRect CListHeaderItemUI::ThumbRect() const
{
    // With the item's right edge at 200 and a separator width of 4, the grip runs from 196 to 200
    // over the full height.
    return CRect(m_rcItem.right - m_iSepWidth, m_rcItem.top, m_rcItem.right, m_rcItem.bottom);
}

SIZE CListHeaderItemUI::EstimateSize(SIZE)
{
    return m_cxyFixed;
}

void CListHeaderItemUI::DoEvent(TEventUI& event)
{
    if (PassesMouseEventOn(event)) {
        CControlUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (!IsEnabled())
            return;
        // A double click is handled as a press as well, so its release can also end in
        // "headerclick". Sizing leaves the captured bit alone, which keeps a drag from counting as
        // a click.
        if (m_bDragable && ThumbRect().PtInRect(event.ptMouse)) {
            m_bSizing = true;
            m_ptLast = event.ptMouse;
        } else {
            m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        }
        Invalidate();
        return;
    case UIEVENT_BUTTONUP:
        if (m_bSizing) {
            m_bSizing = false;
            return;
        }
        if (m_uButtonState & UISTATE_CAPTURED) {
            // The state is reset before the notification, so a handler meets an item that is no
            // longer pushed.
            m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            Invalidate();
            if (m_rcItem.PtInRect(event.ptMouse) && m_pManager)
                m_pManager->SendNotify(this, u"headerclick");
        }
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_bSizing) {
            // Each move adds its own step to the laid out width: 100 wide, with the mouse going
            // from 198 to 205, becomes 107. The lower bound keeps the grip reachable: four
            // separator widths, 16 by default, or the minimum width if that is larger.
            int w = static_cast<int>(m_rcItem.GetWidth() + event.ptMouse.x - m_ptLast.x);
            w = std::max(w, std::max(m_iSepWidth * 4, GetMinWidth()));
            m_ptLast = event.ptMouse;
            SetFixedWidth(w);
            // The new width concerns the rows as well as the header, so the layout is asked of the
            // control that holds the header.
            if (m_pParent && m_pParent->GetParent())
                m_pParent->GetParent()->NeedUpdate();
        }
        return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        FollowHot(m_uButtonState, event);
        return;
    case UIEVENT_SETCURSOR:
        if (m_pManager)
            SetCursorShape(m_pManager->GetPaintWindow(), m_bDragable && ThumbRect().PtInRect(event.ptMouse)
                                                             ? CursorShape::SizeWE
                                                             : CursorShape::Arrow);
        return;
    default:
        break;
    }
    CControlUI::DoEvent(event);
}

void CListHeaderItemUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    CStdString n(pstrName);
    if (n == u"dragable")
        m_bDragable = ParseBool(pstrValue);
    else if (n == u"sepwidth")
        m_iSepWidth = ParseInt(pstrValue);
    else if (n == u"align")
        m_uTextStyle = ParseAlign(pstrValue, m_uTextStyle, false);
    else if (n == u"textcolor")
        m_dwTextColor = ParseColor(pstrValue);
    else if (n == u"font")
        m_iFont = ParseInt(pstrValue);
    else if (n == u"textpadding")
        m_rcTextPadding = ParseRect(pstrValue);
    else if (n == u"hotbkcolor")
        m_dwHotBkColor = ParseColor(pstrValue);
    else if (n == u"pushedbkcolor")
        m_dwPushedBkColor = ParseColor(pstrValue);
    else if (n == u"sepcolor")
        m_dwSepColor = ParseColor(pstrValue);
    else if (n == u"normalimage")
        m_sNormalImage = pstrValue;
    else if (n == u"hotimage")
        m_sHotImage = pstrValue;
    else if (n == u"pushedimage")
        m_sPushedImage = pstrValue;
    else
        CControlUI::SetAttribute(pstrName, pstrValue);
}

void CListHeaderItemUI::PaintBkColor(QPainter& painter)
{
    DWORD c = m_dwBackColor;
    bool hot = (m_uButtonState & UISTATE_HOT) && IsEnabled() && IsMouseEnabled();
    // Pushed comes before hot; a colour of 0 is skipped, so a pushed item without a pushed colour
    // can still show the hot one.
    if (IsEnabled() && (m_uButtonState & UISTATE_PUSHED) && m_dwPushedBkColor)
        c = m_dwPushedBkColor;
    else if (hot && m_dwHotBkColor)
        c = m_dwHotBkColor;
    if (c)
        FillRect(painter, m_rcItem, c);
    bool drawn = false;
    if ((m_uButtonState & UISTATE_PUSHED) && IsEnabled())
        drawn = DrawImage(painter, m_sPushedImage);
    else if (hot)
        drawn = DrawImage(painter, m_sHotImage);
    // The normal image stands in when the state's image was not drawn. A pushed item goes straight
    // to it and does not try the hot image.
    if (!drawn)
        DrawImage(painter, m_sNormalImage);
}

void CListHeaderItemUI::PaintText(QPainter& painter)
{
    CRect rc = m_rcItem;
    rc.Deflate(m_rcTextPadding);
    DWORD color = m_dwTextColor ? m_dwTextColor : look::TextMuted;
    if (!IsEnabled())
        color = m_pManager ? m_pManager->GetDefaultDisabledColor() : look::TextDisabled;
    QFont f = m_pManager ? m_pManager->GetFont(m_iFont) : QFont();
    DrawText(painter, rc, m_sText, color, f, m_uTextStyle);
    if (m_sortMark == SortMark::None)
        return;
    // A small filled triangle at the right: up for ascending, down for descending.
    const qreal cx = static_cast<qreal>(m_rcItem.right) - 14.0;
    // As y grows downwards, d = -1 turns the tip up. In an item from 0 to 28 with its right edge
    // at 200, the centre is (186, 14): ascending puts the base at 16 and the tip at 11.5,
    // descending the base at 12 and the tip at 16.5.
    const qreal cy = (static_cast<qreal>(m_rcItem.top) + static_cast<qreal>(m_rcItem.bottom)) / 2.0;
    const qreal d = m_sortMark == SortMark::Ascending ? -1.0 : 1.0;
    QPolygonF arrow;
    arrow << QPointF(cx - 4.0, cy - 2.0 * d) << QPointF(cx + 4.0, cy - 2.0 * d) << QPointF(cx, cy + 2.5 * d);
    // Pen, brush and smoothing are set for the arrow alone and must not reach what is painted
    // next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(color));
    painter.drawPolygon(arrow);
    painter.restore();
}

void CListHeaderItemUI::PaintBorder(QPainter& painter)
{
    if (m_nBorderSize > 0)
        CControlUI::PaintBorder(painter);
    // The separator is one pixel wide and stops 6 pixels short of the top and bottom; the colour 0
    // turns it off.
    if (m_dwSepColor)
        FillRect(painter, CRect(m_rcItem.right - 1, m_rcItem.top + 6, m_rcItem.right, m_rcItem.bottom - 6),
                 m_dwSepColor);
}
