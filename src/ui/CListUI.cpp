/*
 * Runs a list made of two children, a header and a scrolling body, and keeps the selection as an
 * index into the body's rows. The container methods are redirected to the body, while header parts
 * given to Add go to the header. An insert, removal or move has to renumber the rows from the
 * first changed place and shift the selection along, or m_iCurSel would point at another row. Keys
 * are turned into a target index for SelectItem, which switches the rows' state, scrolls the new
 * row into view and sends the notification.
 */
#include "ui/CListUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>

#include <algorithm>

using namespace tessaro::ui;

// The base class's AddAt is named on purpose: this class's own AddAt serves the rows inside the
// body, not the two parts themselves. The header must be child 0 to lie above the body.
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
    if (n == kInterfaceName)
        return static_cast<CListUI*>(this);
    if (n == u"IListOwner")
        return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(pstrName);
}

TListInfoUI* CListUI::GetListInfo()
{
    // Column bounds follow the header buttons as they are laid out now.
    m_ListInfo.nColumns = 0;
    // Rebuilt on each call with hidden header items left out, so column i is the i-th visible one:
    // with the second of three hidden, rcColumn[1] holds the third's bounds. A hidden header gives
    // nColumns 0, which text rows draw as one column over the whole width.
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
    // The old row is released before the new one is checked, so a refused target, such as a hidden
    // row, leaves the list without a selection.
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
    // Sent last, so a handler sees the new index and the row already scrolled into view; old is -1
    // when nothing was selected before.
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
    // dy is just enough to show the row: a row from 210 to 230 in a body ending at 220 gives 10,
    // and one starting 15 px above the body's top gives -15. A row inside the body leaves it 0.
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
    // The selection stays with its row, not with its index. With row 2 selected, moving row 0 to 4
    // makes it 1, moving row 4 to 0 makes it 3, and moving row 2 itself takes the new index.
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
    // A header from outside replaces the built-in one only while that has no items; after that it
    // is refused with false.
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
        // m_iCurSel has to be -1 by now: next often equals the removed index, and SelectItem would
        // take that for no change and leave the new row unselected. Removing row 3 of four gives
        // next 2; removing the only row gives -1 and no selection.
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
    // The two checks differ: a list that only refuses the mouse still takes keys, while a disabled
    // one takes neither.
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
        // Rows per page, at least 1: a body 200 px high with an item height of 24 gives 8. It
        // counts with nItemHeight, not with the rows' real heights, and the itemheight attribute
        // keeps that at 1 or more for this division.
        int page = std::max(1, m_pList->GetPos().bottom > m_pList->GetPos().top
                                   ? static_cast<int>((m_pList->GetPos().bottom - m_pList->GetPos().top) /
                                                      m_ListInfo.nItemHeight)
                                   : 1);
        // This is -1 when nothing is selected, so Up and Down both reach row 0, and Page Down with
        // a page of 8 reaches row 7.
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
        // A colour also switches the alternate rows on, and 0 switches them off, so itemaltbk has
        // to come after this attribute to have the last word.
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
