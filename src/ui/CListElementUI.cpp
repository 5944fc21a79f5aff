/*
 * Gives a list row its states, its colours and its answers to the mouse. A press sends "itemclick"
 * and then asks the owner to select the row; a double click goes through Activate and sends
 * "itemactivate". Events not handled here go on to the owner. Colours come from the owner's shared
 * TListInfoUI, with the manager's defaults behind it, and an owner may be absent, so each use of
 * it is checked.
 */
#include "ui/CListElementUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>

#include <algorithm>

using namespace tessaro::ui;

void* CListElementUI::GetInterface(const char16_t* pstrName)
{
    CStdString n(pstrName);
    // The caller gets a void pointer and must cast it back to exactly the type asked for. With two
    // base classes the IListItemUI part may lie at another address than the object, hence the
    // explicit cast.
    if (n == u"ListItem")
        return static_cast<IListItemUI*>(this);
    if (n == kInterfaceName)
        return static_cast<CListElementUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

bool CListElementUI::Select(bool bSelect)
{
    // Asks the base class, not the override: a row disabled itself is refused, but a disabled list
    // does not stop its rows from being selected. Deselecting works in either case. The owner is
    // not told from here.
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
        // Cleared before the owner is called, so a Select(false) coming back from it finds nothing
        // to do.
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

void CListElementUI::SetHot(bool bHot)
{
    // A disabled row cannot become hot; the request then counts as clearing the state.
    bHot = bHot && IsEnabled();
    if (bHot == m_bHot)
        return;
    m_bHot = bHot;
    Invalidate();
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
    // CControlUI::SetPos is not called, so the flag has to be cleared here.
    m_bUpdateNeeded = false;
}

SIZE CListElementUI::EstimateSize(SIZE)
{
    SIZE sz = m_cxyFixed;
    // A row without a height of its own takes the list's common one.
    if (sz.cy == 0 && m_pOwner)
        sz.cy = m_pOwner->GetListInfo()->nItemHeight;
    return sz;
}

void CListElementUI::DoEvent(TEventUI& event)
{
    if (PassesMouseEventOn(event)) {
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
            // The notification goes out before the selection changes, so its handler still sees
            // the old selection.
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
    // What the row does not use itself goes to the owner; only a row without one falls back to the
    // base class.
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
    // The first colour that is set wins: disabled, selected, hot, the list's text colour, the
    // manager's default. A colour of 0 counts as unset, so a selected row may still show the hot
    // colour.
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
        // Later steps override earlier ones. The list's plain and alternate colours apply only to
        // a row without its own colour, the alternate one to odd indexes: rows 1 and 3, not 0 and
        // 2. Hot and selected then replace even the row's own colour.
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
    // The line takes the last pixel row inside the item and is painted after the image, so the
    // image cannot cover it.
    if (info && info->bShowHLine)
        FillRect(painter, CRect(m_rcItem.left, m_rcItem.bottom - 1, m_rcItem.right, m_rcItem.bottom),
                 info->dwLineColor ? info->dwLineColor : look::Line);
}
