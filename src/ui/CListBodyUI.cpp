/*
 * Stacks rows from top to bottom, shifted up by the scroll position, and draws and drives the
 * scroll bar. SetPos is the centre: it sums the row heights, clamps the scroll position and gives
 * each row its rectangle; scrolling just changes the position and runs it again. Painting and hit
 * testing rely on those rectangles being in list order, so that they can find the first row
 * concerned by binary search. Events the body has no use for go on to the owning list.
 */
#include "ui/CListBodyUI.h"

#include "ui/CListUI.h"
#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>

#include <algorithm>

using namespace tessaro::ui;

namespace {
constexpr int kScrollBarWidth = 10;
}

CListBodyUI::CListBodyUI(CListUI* pOwner) : m_pOwner(pOwner) {}

// A row's own fixed height wins; zero or less means the list's common item height.
int CListBodyUI::RowHeight(CControlUI* row) const
{
    int h = row->GetFixedHeight();
    return h > 0 ? h : m_pOwner->GetListInfo()->nItemHeight;
}

int CListBodyUI::GetScrollRange() const
{
    // Zero when the content fits, so clamping to this range brings the list back to its top.
    return std::max(0, m_iContentHeight - static_cast<int>(m_rcItem.GetHeight()));
}

void CListBodyUI::SetScrollPos(int pos)
{
    pos = std::clamp(pos, 0, GetScrollRange());
    if (pos == m_iScrollPos)
        return;
    m_iScrollPos = pos;
    // Rows keep absolute rectangles, so a new scroll position takes effect only by laying them out
    // again.
    SetPos(m_rcItem);
    Invalidate();
}

void CListBodyUI::SetPos(RECT rc)
{
    CControlUI::SetPos(rc);
    int total = 0;
    for (CControlUI* c : m_items)
        if (c->IsVisible())
            total += RowHeight(c);
    m_iContentHeight = total;
    // Rows may have gone or the body may have grown since the last layout; the old position could
    // then lie past the new end. The content height must be updated first, as the range and
    // HasScrollBar both read it.
    m_iScrollPos = std::clamp(m_iScrollPos, 0, GetScrollRange());
    long right = m_rcItem.right - (HasScrollBar() ? kScrollBarWidth : 0);
    long y = m_rcItem.top - m_iScrollPos;
    for (CControlUI* c : m_items) {
        // A hidden row gets no height where it stands, so that the bottoms of all rows, hidden ones
        // included, grow in list order (FirstRowAt searches them).
        int h = c->IsVisible() ? RowHeight(c) : 0;
        c->SetPos(CRect(m_rcItem.left, y, right, y + h));
        y += h;
    }
}

// Returns the number of items if no row reaches below y. With heights 20, 0 (hidden) and 20 from 0
// on, the bottoms are 20, 20 and 40, so y = 20 gives index 2.
int CListBodyUI::FirstRowAt(long y) const
{
    // Rows are stacked in order, so their bottoms grow: a binary search finds the first one that
    // reaches below y (a hidden row there has no height and finds nothing).
    auto it = std::partition_point(m_items.begin(), m_items.end(),
                                   [y](CControlUI* c) { return c->GetPos().bottom <= y; });
    return static_cast<int>(it - m_items.begin());
}

CRect CListBodyUI::ThumbRect() const
{
    int view = m_rcItem.GetHeight();
    if (m_iContentHeight <= view || view <= 0)
        return CRect();
    // The thumb's share of the view is the view's share of the content, but at least 24. View 200
    // and content 1000 give a thumb of 40; at position 400 of 800 it starts (200 - 40) * 400 / 800
    // = 80 below the top.
    int thumb = std::max(24, view * view / m_iContentHeight);
    int range = GetScrollRange();
    int top = static_cast<int>(m_rcItem.top +
                               (range ? static_cast<long long>(view - thumb) * m_iScrollPos / range : 0));
    // Drawn 2 smaller on each side; the mouse code adds this back at the top and bottom.
    return CRect(m_rcItem.right - kScrollBarWidth + 2, top + 2, m_rcItem.right - 2, top + thumb - 2);
}

void CListBodyUI::DoPaint(QPainter& painter, const RECT& rcPaint)
{
    CRect paint;
    if (!IntersectRect(&paint, rcPaint, m_rcItem))
        return;
    CControlUI::DoPaint(painter, paint);
    painter.save();
    painter.setClipRect(ToQRect(paint), Qt::IntersectClip);
    for (size_t i = static_cast<size_t>(FirstRowAt(paint.top)); i < m_items.size(); ++i) {
        CControlUI* c = m_items[i];
        if (!c->IsVisible())
            continue;
        // Rows go downwards, so none after this one can touch the painted area. Hidden rows are
        // passed over before this test.
        if (c->GetPos().top >= paint.bottom)
            break;
        c->DoPaint(painter, paint);
    }
    painter.restore();
    if (HasScrollBar()) {
        CRect track(m_rcItem.right - kScrollBarWidth, m_rcItem.top, m_rcItem.right, m_rcItem.bottom);
        FillRect(painter, track, 0xFFF0F2F5);
        FillRect(painter, ThumbRect(), (m_bDragging || m_bHotBar) ? 0xFF8A93A3 : 0xFFBCC2CC, SIZE{6, 6});
    }
}

// Only hit tests take the short way here, where pData is a POINT: one row is looked up instead of
// asking each child. Other searches go to the base.
CControlUI* CListBodyUI::FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags)
{
    if (!(uFlags & UIFIND_HITTEST))
        return CVerticalLayoutUI::FindControl(Proc, pData, uFlags);
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible())
        return nullptr;
    POINT pt = *static_cast<POINT*>(pData);
    if (!m_rcItem.PtInRect(pt) || !m_bMouseEnabled)
        return nullptr;
    // The bar belongs to the body itself, so its strip is tested before the rows.
    if (HasScrollBar() && pt.x >= m_rcItem.right - kScrollBarWidth)
        return Proc(this, pData);
    if (m_bMouseChildEnabled) {
        int i = FirstRowAt(pt.y);
        if (i < static_cast<int>(m_items.size()))
            if (CControlUI* r = m_items[static_cast<size_t>(i)]->FindControl(Proc, pData, uFlags))
                return r;
    }
    return Proc(this, pData);
}

void CListBodyUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case UIEVENT_SCROLLWHEEL: {
        int delta = static_cast<int>(event.lParam);
        // A full notch of 120 moves three rows, 240 six. Smaller steps divide to zero and move one
        // row in their direction. A positive delta scrolls up.
        int rows = delta / 120 * 3;
        if (rows == 0)
            rows = delta > 0 ? 1 : -1;
        SetScrollPos(m_iScrollPos - rows * m_pOwner->GetListInfo()->nItemHeight);
        return;
    }
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (HasScrollBar() && event.ptMouse.x >= m_rcItem.right - kScrollBarWidth) {
            CRect thumb = ThumbRect();
            if (event.ptMouse.y >= thumb.top - 2 && event.ptMouse.y < thumb.bottom + 2) {
                m_bDragging = true;
                m_iDragStartY = static_cast<int>(event.ptMouse.y);
                m_iDragStartPos = m_iScrollPos;
            } else {
                // A click beside the thumb pages by the view less one row, so a row stays in
                // sight: 200 high with rows of 24 moves 176.
                int page = std::max(1, m_rcItem.GetHeight() - m_pOwner->GetListInfo()->nItemHeight);
                SetScrollPos(m_iScrollPos + (event.ptMouse.y < thumb.top ? -page : page));
            }
            Invalidate();
            return;
        }
        break;
    case UIEVENT_MOUSEMOVE:
        if (m_bDragging) {
            int view = m_rcItem.GetHeight();
            // The 4 restores the full thumb height, so the track is the distance the thumb can
            // really travel. With track 160 and range 800, a drag of 16 scrolls 80. Counting from
            // where the drag began keeps rounding from adding up.
            int thumb = ThumbRect().GetHeight() + 4;
            int track = std::max(1, view - thumb);
            long long dy = event.ptMouse.y - m_iDragStartY;
            SetScrollPos(m_iDragStartPos + static_cast<int>(dy * GetScrollRange() / track));
            return;
        }
        break;
    case UIEVENT_BUTTONUP:
        if (m_bDragging) {
            m_bDragging = false;
            Invalidate();
            return;
        }
        break;
    case UIEVENT_MOUSEENTER:
        m_bHotBar = true;
        Invalidate();
        return;
    case UIEVENT_MOUSELEAVE:
        m_bHotBar = false;
        Invalidate();
        return;
    default:
        break;
    }
    if (m_pOwner)
        m_pOwner->DoEvent(event);
}
