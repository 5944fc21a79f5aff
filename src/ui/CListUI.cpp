#include "ui/CListUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>

#include <algorithm>

using namespace tessaro::ui;

namespace {
constexpr int kScrollBarWidth = 10;
}

// --- CListUI ---------------------------------------------------------------------------------

CListUI::CListUI()
{
    m_pHeader = new CListHeaderUI;
    m_pList = new CListBodyUI(this);
    CVerticalLayoutUI::AddAt(m_pHeader, 0);
    CVerticalLayoutUI::AddAt(m_pList, 1);
    m_bMenuUsed = true;
    m_dwBackColor = look::Panel;
    m_dwBorderColor = look::PanelBorder;
    m_nBorderSize = 1;
    m_rcInset = CRect(1, 1, 1, 1);
    m_ListInfo.dwAlternateBkColor = look::RowAlt;
    m_ListInfo.dwHotBkColor = look::RowHot;
}

void* CListUI::GetInterface(const char16_t* pstrName)
{
    CStdString n(pstrName);
    if (n == u"List")
        return static_cast<CListUI*>(this);
    if (n == u"IListOwner")
        return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(pstrName);
}

TListInfoUI* CListUI::GetListInfo()
{
    // Column bounds follow the header buttons as they are laid out now.
    m_ListInfo.nColumns = 0;
    if (m_pHeader && m_pHeader->IsVisible()) {
        for (int i = 0; i < m_pHeader->GetCount() && m_ListInfo.nColumns < UILIST_MAX_COLUMNS; ++i) {
            CControlUI* h = m_pHeader->GetItemAt(i);
            if (!h->IsVisible())
                continue;
            m_ListInfo.rcColumn[m_ListInfo.nColumns++] = h->GetPos();
        }
    }
    return &m_ListInfo;
}

bool CListUI::SelectItem(int iIndex, bool bTakeFocus)
{
    if (iIndex == m_iCurSel)
        return true;
    int old = m_iCurSel;
    if (old >= 0) {
        if (CControlUI* c = GetItemAt(old))
            if (auto* item = static_cast<IListItemUI*>(c->GetInterface(u"ListItem")))
                item->Select(false);
        m_iCurSel = -1;
    }
    if (iIndex < 0)
        return false;
    CControlUI* c = GetItemAt(iIndex);
    // The program may select in a disabled list; a disabled row of an enabled list is never selected.
    if (!c || !c->IsVisible() || (IsEnabled() && !c->IsEnabled()))
        return false;
    auto* item = static_cast<IListItemUI*>(c->GetInterface(u"ListItem"));
    if (!item || !item->Select(true))
        return false;
    m_iCurSel = iIndex;
    EnsureVisible(iIndex);
    if (bTakeFocus)
        c->SetFocus();
    if (m_pManager)
        m_pManager->SendNotify(this, u"itemselect", static_cast<WPARAM>(m_iCurSel), old);
    return true;
}

void CListUI::EnsureVisible(int iIndex)
{
    CControlUI* c = GetItemAt(iIndex);
    if (!c || !m_pList)
        return;
    if ((m_pList->IsUpdateNeeded() || m_bUpdateNeeded) && m_pManager)
        m_pManager->UpdateLayout(); // rows added since the last layout have no place yet
    CRect body = m_pList->GetPos();
    CRect row = c->GetPos();
    int dy = 0;
    if (row.top < body.top)
        dy = static_cast<int>(row.top - body.top);
    else if (row.bottom > body.bottom)
        dy = static_cast<int>(row.bottom - body.bottom);
    if (dy)
        Scroll(dy);
}

void CListUI::Scroll(int dy)
{
    if (m_pList)
        m_pList->SetScrollPos(m_pList->GetScrollPos() + dy);
}

CControlUI* CListUI::GetItemAt(int iIndex) const
{
    return m_pList->GetItemAt(iIndex);
}
int CListUI::GetItemIndex(CControlUI* pControl) const
{
    return m_pList->GetItemIndex(pControl);
}
int CListUI::GetCount() const
{
    return m_pList->GetCount();
}

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex)
{
    int from = m_pList->GetItemIndex(pControl);
    if (!m_pList->SetItemIndex(pControl, iIndex))
        return false;
    Reindex(std::min(from, iIndex));
    if (m_iCurSel == from)
        m_iCurSel = iIndex;
    else if (from < m_iCurSel && iIndex >= m_iCurSel)
        --m_iCurSel;
    else if (from > m_iCurSel && iIndex <= m_iCurSel)
        ++m_iCurSel;
    return true;
}

void CListUI::Reindex(int from)
{
    for (int i = std::max(0, from); i < m_pList->GetCount(); ++i)
        if (auto* item = static_cast<IListItemUI*>(m_pList->GetItemAt(i)->GetInterface(u"ListItem")))
            item->SetIndex(i);
}

bool CListUI::Add(CControlUI* pControl)
{
    if (!pControl)
        return false;
    if (pControl->GetInterface(u"ListHeader")) {
        if (m_pHeader != pControl && m_pHeader->GetCount() == 0) {
            CVerticalLayoutUI::Remove(m_pHeader);
            m_pHeader = static_cast<CListHeaderUI*>(pControl);
            return CVerticalLayoutUI::AddAt(pControl, 0);
        }
        return false;
    }
    if (pControl->GetInterface(u"ListHeaderItem"))
        return m_pHeader->Add(pControl);
    return AddAt(pControl, GetCount());
}

bool CListUI::AddAt(CControlUI* pControl, int iIndex)
{
    if (!pControl)
        return false;
    if (pControl->GetInterface(u"ListHeader") || pControl->GetInterface(u"ListHeaderItem"))
        return Add(pControl);
    if (!m_pList->AddAt(pControl, iIndex))
        return false;
    if (auto* item = static_cast<IListItemUI*>(pControl->GetInterface(u"ListItem"))) {
        item->SetOwner(this);
        item->SetIndex(iIndex);
    }
    Reindex(iIndex);
    if (m_iCurSel >= iIndex)
        ++m_iCurSel;
    return true;
}

bool CListUI::Remove(CControlUI* pControl, bool bDoNotDestroy)
{
    int i = GetItemIndex(pControl);
    return i >= 0 && RemoveAt(i, bDoNotDestroy);
}

bool CListUI::RemoveAt(int iIndex, bool bDoNotDestroy)
{
    if (!m_pList->RemoveAt(iIndex, bDoNotDestroy))
        return false;
    Reindex(iIndex);
    if (iIndex == m_iCurSel) {
        // The row that takes the removed one's place is selected, or the new last row.
        m_iCurSel = -1;
        int next = std::min(iIndex, GetCount() - 1);
        if (next >= 0)
            SelectItem(next);
    } else if (iIndex < m_iCurSel) {
        --m_iCurSel;
    }
    return true;
}

void CListUI::RemoveAll()
{
    m_iCurSel = -1;
    m_pList->RemoveAll();
    m_pList->SetScrollPos(0);
}

void CListUI::SetTextCallback(IListCallbackUI* pCallback)
{
    m_pCallback = pCallback;
    Invalidate();
}

void CListUI::SetPos(RECT rc)
{
    CVerticalLayoutUI::SetPos(rc);
    // Rows start where the body starts; the header spans the width above the scroll bar too.
}

void CListUI::DoEvent(TEventUI& event)
{
    if ((!IsMouseEnabled() || !IsEnabled()) && event.Type > UIEVENT__MOUSEBEGIN &&
        event.Type < UIEVENT__MOUSEEND)
        return;
    if (!IsEnabled() && event.Type == UIEVENT_KEYDOWN)
        return;
    switch (event.Type) {
    case UIEVENT_KEYDOWN: {
        int count = GetCount();
        if (count == 0)
            return;
        int page = std::max(1, m_pList->GetPos().bottom > m_pList->GetPos().top
                                   ? static_cast<int>((m_pList->GetPos().bottom - m_pList->GetPos().top) /
                                                      m_ListInfo.nItemHeight)
                                   : 1);
        int target = m_iCurSel;
        switch (event.chKey) {
        case VK_UP:
            target = std::max(0, m_iCurSel - 1);
            break;
        case VK_DOWN:
            target = std::min(count - 1, m_iCurSel + 1);
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = count - 1;
            break;
        case VK_PRIOR:
            target = std::max(0, m_iCurSel - page);
            break;
        case VK_NEXT:
            target = std::min(count - 1, m_iCurSel + page);
            break;
        case VK_RETURN:
            if (CControlUI* c = GetItemAt(m_iCurSel))
                c->Activate();
            return;
        default:
            return;
        }
        if (target != m_iCurSel)
            SelectItem(target, true);
        return;
    }
    case UIEVENT_SCROLLWHEEL:
        m_pList->DoEvent(event);
        return;
    case UIEVENT_CONTEXTMENU:
        if (IsContextMenuUsed() && m_pManager)
            m_pManager->SendNotify(this, u"menu", event.wParam, event.lParam);
        return;
    default:
        break;
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    CStdString n(pstrName);
    if (n == u"header")
        m_pHeader->SetVisible(CStdString(pstrValue) != u"hidden" && CStdString(pstrValue) != u"false");
    else if (n == u"headerbkimage")
        m_pHeader->SetBkImage(pstrValue);
    else if (n == u"headerbkcolor")
        m_pHeader->SetBkColor(ParseColor(pstrValue));
    else if (n == u"itemfont")
        m_ListInfo.nFont = ParseInt(pstrValue);
    else if (n == u"itemalign")
        m_ListInfo.uTextStyle = ParseAlign(pstrValue, m_ListInfo.uTextStyle, false);
    else if (n == u"itemtextpadding")
        m_ListInfo.rcTextPadding = ParseRect(pstrValue);
    else if (n == u"itemheight")
        m_ListInfo.nItemHeight = std::max(1, ParseInt(pstrValue));
    else if (n == u"itemtextcolor")
        m_ListInfo.dwTextColor = ParseColor(pstrValue);
    else if (n == u"itembkcolor")
        m_ListInfo.dwBkColor = ParseColor(pstrValue);
    else if (n == u"itemaltbkcolor") {
        m_ListInfo.dwAlternateBkColor = ParseColor(pstrValue);
        m_ListInfo.bAlternateBk = m_ListInfo.dwAlternateBkColor != 0;
    } else if (n == u"itemaltbk")
        m_ListInfo.bAlternateBk = ParseBool(pstrValue);
    else if (n == u"itemselectedtextcolor")
        m_ListInfo.dwSelectedTextColor = ParseColor(pstrValue);
    else if (n == u"itemselectedbkcolor")
        m_ListInfo.dwSelectedBkColor = ParseColor(pstrValue);
    else if (n == u"itemhottextcolor")
        m_ListInfo.dwHotTextColor = ParseColor(pstrValue);
    else if (n == u"itemhotbkcolor")
        m_ListInfo.dwHotBkColor = ParseColor(pstrValue);
    else if (n == u"itemdisabledtextcolor")
        m_ListInfo.dwDisabledTextColor = ParseColor(pstrValue);
    else if (n == u"itemlinecolor")
        m_ListInfo.dwLineColor = ParseColor(pstrValue);
    else if (n == u"itemshowhline")
        m_ListInfo.bShowHLine = ParseBool(pstrValue);
    else if (n == u"itemshowvline")
        m_ListInfo.bShowVLine = ParseBool(pstrValue);
    else
        CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

// --- CListBodyUI -----------------------------------------------------------------------------

CListBodyUI::CListBodyUI(CListUI* pOwner) : m_pOwner(pOwner) {}

int CListBodyUI::RowHeight(CControlUI* row) const
{
    int h = row->GetFixedHeight();
    return h > 0 ? h : m_pOwner->GetListInfo()->nItemHeight;
}

int CListBodyUI::GetScrollRange() const
{
    return std::max(0, m_iContentHeight - static_cast<int>(m_rcItem.GetHeight()));
}

void CListBodyUI::SetScrollPos(int pos)
{
    pos = std::clamp(pos, 0, GetScrollRange());
    if (pos == m_iScrollPos)
        return;
    m_iScrollPos = pos;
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
    m_iScrollPos = std::clamp(m_iScrollPos, 0, GetScrollRange());
    long right = m_rcItem.right - (HasScrollBar() ? kScrollBarWidth : 0);
    long y = m_rcItem.top - m_iScrollPos;
    for (CControlUI* c : m_items) {
        if (!c->IsVisible())
            continue;
        int h = RowHeight(c);
        c->SetPos(CRect(m_rcItem.left, y, right, y + h));
        y += h;
    }
}

int CListBodyUI::FirstRowAt(long y) const
{
    // Rows are stacked in order, so their bottoms grow: a binary search finds the first visible one.
    auto it = std::partition_point(m_items.begin(), m_items.end(),
                                   [y](CControlUI* c) { return !c->IsVisible() || c->GetPos().bottom <= y; });
    return static_cast<int>(it - m_items.begin());
}

CRect CListBodyUI::ThumbRect() const
{
    int view = m_rcItem.GetHeight();
    if (m_iContentHeight <= view || view <= 0)
        return CRect();
    int thumb = std::max(24, view * view / m_iContentHeight);
    int range = GetScrollRange();
    int top = static_cast<int>(m_rcItem.top +
                               (range ? static_cast<long long>(view - thumb) * m_iScrollPos / range : 0));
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

CControlUI* CListBodyUI::FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags)
{
    if (!(uFlags & UIFIND_HITTEST))
        return CVerticalLayoutUI::FindControl(Proc, pData, uFlags);
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible())
        return nullptr;
    POINT pt = *static_cast<POINT*>(pData);
    if (!m_rcItem.PtInRect(pt) || !m_bMouseEnabled)
        return nullptr;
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

// --- Header ----------------------------------------------------------------------------------

CListHeaderUI::CListHeaderUI()
{
    m_dwBackColor = look::Header;
    m_dwBorderColor = look::PanelBorder;
}

void* CListHeaderUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == u"ListHeader")
        return this;
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

SIZE CListHeaderUI::EstimateSize(SIZE szAvailable)
{
    SIZE sz = m_cxyFixed;
    if (sz.cy == 0)
        sz.cy = GetCount() > 0 ? 28 : 0;
    return sz;
}

void CListHeaderUI::PaintBorder(QPainter& painter)
{
    // A single line under the header keeps it apart from the rows.
    FillRect(painter, CRect(m_rcItem.left, m_rcItem.bottom - 1, m_rcItem.right, m_rcItem.bottom),
             m_dwBorderColor);
}

CListHeaderItemUI::CListHeaderItemUI()
{
    m_dwHotBkColor = 0xFFE3E8EF;
    m_dwPushedBkColor = 0xFFD6DDE7;
    m_dwSepColor = 0xFFCDD3DC;
}

void* CListHeaderItemUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == u"ListHeaderItem")
        return this;
    return CControlUI::GetInterface(pstrName);
}

void CListHeaderItemUI::SetEnabled(bool bEnable)
{
    CControlUI::SetEnabled(bEnable);
    if (!bEnable)
        m_uButtonState = 0;
}

CRect CListHeaderItemUI::ThumbRect() const
{
    return CRect(m_rcItem.right - m_iSepWidth, m_rcItem.top, m_rcItem.right, m_rcItem.bottom);
}

SIZE CListHeaderItemUI::EstimateSize(SIZE)
{
    return m_cxyFixed;
}

void CListHeaderItemUI::DoEvent(TEventUI& event)
{
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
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
        if (m_bDragable && ThumbRect().PtInRect(event.ptMouse)) {
            m_bSizing = true;
            m_ptLast = event.ptMouse;
        } else {
            m_uButtonState |= 0x10 | 0x40; // pushed, captured
        }
        Invalidate();
        return;
    case UIEVENT_BUTTONUP:
        if (m_bSizing) {
            m_bSizing = false;
            return;
        }
        if (m_uButtonState & 0x40) {
            m_uButtonState &= ~(0x10 | 0x40);
            Invalidate();
            if (m_rcItem.PtInRect(event.ptMouse) && m_pManager)
                m_pManager->SendNotify(this, u"headerclick");
        }
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_bSizing) {
            int w = static_cast<int>(m_rcItem.GetWidth() + event.ptMouse.x - m_ptLast.x);
            w = std::max(w, std::max(m_iSepWidth * 4, GetMinWidth()));
            m_ptLast = event.ptMouse;
            SetFixedWidth(w);
            if (m_pParent && m_pParent->GetParent())
                m_pParent->GetParent()->NeedUpdate();
        }
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) {
            m_uButtonState |= 0x08;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSELEAVE:
        m_uButtonState &= ~0x08;
        Invalidate();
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
    bool hot = (m_uButtonState & 0x08) && IsEnabled() && IsMouseEnabled();
    if (IsEnabled() && (m_uButtonState & 0x10) && m_dwPushedBkColor)
        c = m_dwPushedBkColor;
    else if (hot && m_dwHotBkColor)
        c = m_dwHotBkColor;
    if (c)
        FillRect(painter, m_rcItem, c);
    bool drawn = false;
    if ((m_uButtonState & 0x10) && IsEnabled())
        drawn = DrawImage(painter, m_sPushedImage);
    else if (hot)
        drawn = DrawImage(painter, m_sHotImage);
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
}

void CListHeaderItemUI::PaintBorder(QPainter& painter)
{
    if (m_nBorderSize > 0)
        CControlUI::PaintBorder(painter);
    if (m_dwSepColor)
        FillRect(painter, CRect(m_rcItem.right - 1, m_rcItem.top + 6, m_rcItem.right, m_rcItem.bottom - 6),
                 m_dwSepColor);
}

// --- Elements --------------------------------------------------------------------------------

void* CListElementUI::GetInterface(const char16_t* pstrName)
{
    CStdString n(pstrName);
    if (n == u"ListItem")
        return static_cast<IListItemUI*>(this);
    if (n == u"ListElement")
        return static_cast<CListElementUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

bool CListElementUI::Select(bool bSelect)
{
    if (!CControlUI::IsEnabled() && bSelect)
        return false;
    if (bSelect == m_bSelected)
        return true;
    m_bSelected = bSelect;
    Invalidate();
    return true;
}

void CListElementUI::SetVisible(bool bVisible)
{
    CControlUI::SetVisible(bVisible);
    if (!IsVisible() && m_bSelected) {
        m_bSelected = false;
        if (m_pOwner)
            m_pOwner->SelectItem(-1);
    }
}

void CListElementUI::SetEnabled(bool bEnable)
{
    CControlUI::SetEnabled(bEnable);
    if (!IsEnabled())
        m_bHot = false;
}

bool CListElementUI::Activate()
{
    if (!CControlUI::Activate())
        return false;
    if (m_pManager)
        m_pManager->SendNotify(this, u"itemactivate");
    return true;
}

void CListElementUI::SetPos(RECT rc)
{
    // The body repaints itself as a whole when rows move, so rows skip the per-row invalidation.
    m_rcItem = rc;
    m_bUpdateNeeded = false;
}

SIZE CListElementUI::EstimateSize(SIZE)
{
    SIZE sz = m_cxyFixed;
    if (sz.cy == 0 && m_pOwner)
        sz.cy = m_pOwner->GetListInfo()->nItemHeight;
    return sz;
}

void CListElementUI::DoEvent(TEventUI& event)
{
    if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pOwner)
            m_pOwner->DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_DBLCLICK:
        if (IsEnabled()) {
            Activate();
            Invalidate();
        }
        return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
        if (IsEnabled()) {
            if (m_pManager)
                m_pManager->SendNotify(this, u"itemclick");
            // The click may have removed the row (the manager then forgot it): select only if it is still
            // ours.
            if (m_pManager && m_pOwner)
                m_pOwner->SelectItem(m_iIndex, true);
            Invalidate();
        }
        return;
    case UIEVENT_BUTTONUP:
    case UIEVENT_RBUTTONUP:
        return;
    case UIEVENT_MOUSEMOVE:
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) {
            m_bHot = true;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSELEAVE:
        if (m_bHot) {
            m_bHot = false;
            Invalidate();
        }
        return;
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        return;
    default:
        break;
    }
    if (m_pOwner)
        m_pOwner->DoEvent(event);
    else
        CControlUI::DoEvent(event);
}

bool CListElementUI::IsEnabled() const
{
    // A row of a disabled list is disabled too.
    return CControlUI::IsEnabled() && (!m_pOwner || m_pOwner->GetOwnerControl()->IsEnabled());
}

DWORD CListElementUI::ItemTextColor() const
{
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    if (!IsEnabled())
        return (info && info->dwDisabledTextColor)
                   ? info->dwDisabledTextColor
                   : (m_pManager ? m_pManager->GetDefaultDisabledColor() : look::TextDisabled);
    if (m_bSelected && info && info->dwSelectedTextColor)
        return info->dwSelectedTextColor;
    if (m_bHot && info && info->dwHotTextColor)
        return info->dwHotTextColor;
    if (info && info->dwTextColor)
        return info->dwTextColor;
    return m_pManager ? m_pManager->GetDefaultFontColor() : look::Text;
}

void CListElementUI::DrawItemBk(QPainter& painter)
{
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    DWORD c = m_dwBackColor;
    if (info) {
        if (!c && info->dwBkColor)
            c = info->dwBkColor;
        if (info->bAlternateBk && info->dwAlternateBkColor && (m_iIndex % 2) == 1 && !m_dwBackColor)
            c = info->dwAlternateBkColor;
        if (m_bHot && IsEnabled() && info->dwHotBkColor)
            c = info->dwHotBkColor;
        if (m_bSelected) {
            c = info->dwSelectedBkColor
                    ? info->dwSelectedBkColor
                    : (m_pManager ? m_pManager->GetDefaultSelectedBkColor() : look::Accent);
            if (!IsEnabled())
                c = look::DisabledFace;
        }
    }
    if (c)
        FillRect(painter, m_rcItem, c);
    DrawImage(painter, m_sBkImage);
    if (info && info->bShowHLine)
        FillRect(painter, CRect(m_rcItem.left, m_rcItem.bottom - 1, m_rcItem.right, m_rcItem.bottom),
                 info->dwLineColor ? info->dwLineColor : look::Line);
}

void* CListLabelElementUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == u"ListLabelElement")
        return this;
    return CListElementUI::GetInterface(pstrName);
}

void CListLabelElementUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    CStdString n(pstrName);
    if (n == u"icon")
        m_sIcon = pstrValue;
    else if (n == u"selected")
        m_bSelected = ParseBool(pstrValue);
    else
        CListElementUI::SetAttribute(pstrName, pstrValue);
}

void CListLabelElementUI::DoPaint(QPainter& painter, const RECT& rcPaint)
{
    CRect tmp;
    if (!IntersectRect(&tmp, rcPaint, m_rcItem))
        return;
    DrawItemBk(painter);
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    CRect rc = m_rcItem;
    RECT pad = info ? info->rcTextPadding : RECT{8, 0, 8, 0};
    rc.Deflate(pad);
    if (!m_sIcon.IsEmpty() && m_pManager) {
        int top = static_cast<int>(m_rcItem.top + (m_rcItem.GetHeight() - 16) / 2);
        CRect iconRc(rc.left, top, rc.left + 16, top + 16);
        if (!IsEnabled())
            painter.setOpacity(0.45);
        m_pManager->DrawImage(painter, iconRc, m_sIcon);
        painter.setOpacity(1.0);
        rc.left += 24;
    }
    QFont f = m_pManager ? m_pManager->GetFont(info ? info->nFont : -1) : QFont();
    DrawText(painter, rc, m_sText, ItemTextColor(), f,
             info ? info->uTextStyle : (DT_VCENTER | DT_SINGLELINE));
    PaintBorder(painter);
}

void* CListTextElementUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == u"ListTextElement")
        return this;
    return CListLabelElementUI::GetInterface(pstrName);
}

CStdString CListTextElementUI::GetText(int iIndex) const
{
    if (iIndex < 0 || iIndex >= static_cast<int>(m_aTexts.size()))
        return {};
    return m_aTexts[static_cast<size_t>(iIndex)];
}

void CListTextElementUI::SetText(int iIndex, const char16_t* pstrText)
{
    if (iIndex < 0 || iIndex >= UILIST_MAX_COLUMNS)
        return;
    if (static_cast<int>(m_aTexts.size()) <= iIndex)
        m_aTexts.resize(static_cast<size_t>(iIndex) + 1);
    m_aTexts[static_cast<size_t>(iIndex)] = pstrText;
    Invalidate();
}

void CListTextElementUI::DoPaint(QPainter& painter, const RECT& rcPaint)
{
    CRect tmp;
    if (!IntersectRect(&tmp, rcPaint, m_rcItem))
        return;
    DrawItemBk(painter);
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    if (!info)
        return;
    auto* list =
        m_pOwner ? static_cast<CListUI*>(m_pOwner->GetOwnerControl()->GetInterface(u"List")) : nullptr;
    IListCallbackUI* cb = list ? list->GetTextCallback() : nullptr;
    QFont f = m_pManager ? m_pManager->GetFont(info->nFont) : QFont();
    DWORD color = ItemTextColor();
    int columns = info->nColumns;
    if (columns == 0) {
        // No header: one column over the whole row.
        CRect rc = m_rcItem;
        rc.Deflate(info->rcTextPadding);
        CStdString text = cb ? CStdString(cb->GetItemText(this, m_iIndex, 0)) : GetText(0);
        DrawText(painter, rc, text, color, f, info->uTextStyle);
        return;
    }
    for (int i = 0; i < columns; ++i) {
        CRect cell(info->rcColumn[i].left, m_rcItem.top, info->rcColumn[i].right, m_rcItem.bottom);
        if (cell.right > m_rcItem.right)
            cell.right = m_rcItem.right;
        if (cell.IsEmpty() || cell.right <= rcPaint.left || cell.left >= rcPaint.right)
            continue;
        CStdString text = cb ? CStdString(cb->GetItemText(this, m_iIndex, i)) : GetText(i);
        CRect rc = cell;
        rc.Deflate(info->rcTextPadding);
        DrawText(painter, rc, text, color, f, info->uTextStyle);
        if (info->bShowVLine && i + 1 < columns)
            FillRect(painter, CRect(cell.right - 1, cell.top, cell.right, cell.bottom),
                     info->dwLineColor ? info->dwLineColor : look::Line);
    }
}
