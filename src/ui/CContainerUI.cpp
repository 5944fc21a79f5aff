/*
 * Manages an ordered list of child controls and hands manager, visibility, layout, painting and
 * searches down to them. The order in m_items is also the paint order, so a later child covers an
 * earlier one, and a search that wants the topmost child walks the list backwards. Children enter
 * through AddAt, which links them to this parent, and removed ones leave through ReleaseItem,
 * which decides whether they are kept or destroyed. Changes to the list or the spacing end in
 * NeedUpdate.
 */
#include "ui/CContainerUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>

#include <algorithm>

using namespace tessaro::ui;

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI()
{
    std::vector<CControlUI*> items;
    // The list is emptied before any child is deleted, so a child's destructor that reaches back
    // to this container finds no half-destroyed siblings.
    items.swap(m_items);
    if (m_bAutoDestroy)
        for (CControlUI* c : items)
            delete c;
}

// Each cast selects the right base before the pointer becomes void*, so the caller must cast back
// to the interface it named.
void* CContainerUI::GetInterface(const char16_t* pstrName)
{
    CStdString n(pstrName);
    if (n == u"IContainer")
        return static_cast<IContainerUI*>(this);
    if (n == kInterfaceName)
        return static_cast<CContainerUI*>(this);
    return CControlUI::GetInterface(pstrName);
}

// The container's own operations work on m_items directly: a list or combo re-exposes other
// items through the virtual ones.
CControlUI* CContainerUI::GetItemAt(int iIndex) const
{
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size()))
        return nullptr;
    return m_items[static_cast<size_t>(iIndex)];
}

// A linear search by address; -1 means that the control is not a direct child.
int CContainerUI::GetItemIndex(CControlUI* pControl) const
{
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex)
{
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    int from = it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
    if (from < 0 || iIndex < 0 || iIndex >= static_cast<int>(m_items.size()))
        return false;
    // The index is the final position, counted after the control has been taken out. In A, B, C,
    // D, moving A to 2 gives B, C, A, D.
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + iIndex, pControl);
    NeedUpdate();
    return true;
}

bool CContainerUI::Add(CControlUI* pControl)
{
    return CContainerUI::AddAt(pControl, static_cast<int>(m_items.size()));
}

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex)
{
    // An index equal to the count is allowed and appends; a null control or anything beyond is
    // refused with nothing changed.
    if (!pControl || iIndex < 0 || iIndex > static_cast<int>(m_items.size()))
        return false;
    m_items.insert(m_items.begin() + iIndex, pControl);
    // With a manager, the manager sets up the new child. Without one, only the parent is recorded,
    // and a later SetManager on this container passes the manager down.
    if (m_pManager)
        m_pManager->InitControls(pControl, this);
    else
        pControl->SetManager(nullptr, this, false);
    // A child added to a hidden container must be hidden too, without touching its own visible
    // setting.
    if (!IsVisible())
        pControl->SetInternVisible(false);
    NeedUpdate();
    return true;
}

// Expects a control already taken out of m_items. A kept control is withdrawn from the manager and
// loses its parent; with auto-destroy off this happens even if the caller did not ask to keep it.
void CContainerUI::ReleaseItem(CControlUI* pControl, bool bDoNotDestroy)
{
    if (bDoNotDestroy || !m_bAutoDestroy) {
        if (m_pManager)
            m_pManager->ReapObjects(pControl);
        pControl->SetManager(nullptr, nullptr, false);
        return;
    }
    // A control known to a manager goes to its delayed cleanup instead of being deleted on the
    // spot.
    if (m_pManager)
        m_pManager->AddDelayedCleanup(pControl);
    else
        delete pControl;
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy)
{
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    return it != m_items.end() &&
           CContainerUI::RemoveAt(static_cast<int>(it - m_items.begin()), bDoNotDestroy);
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy)
{
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size()))
        return false;
    CControlUI* c = m_items[static_cast<size_t>(iIndex)];
    // Taken out before it is released, so code that runs during the release no longer finds it
    // here.
    m_items.erase(m_items.begin() + iIndex);
    ReleaseItem(c, bDoNotDestroy);
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll()
{
    std::vector<CControlUI*> items;
    // The container is already empty while the old children are released one by one.
    items.swap(m_items);
    for (CControlUI* c : items)
        ReleaseItem(c, false);
    NeedUpdate();
}

void CContainerUI::DoEvent(TEventUI& event)
{
    CControlUI::DoEvent(event);
}

void CContainerUI::SetVisible(bool bVisible)
{
    // Compares only the container's own flag, and an unchanged value does not disturb the
    // children.
    if (m_bVisible == bVisible)
        return;
    CControlUI::SetVisible(bVisible);
    for (CControlUI* c : m_items)
        c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible)
{
    // The container's own state is updated first, because the value for the children is read from
    // it. Nested containers repeat this, so the change reaches the whole subtree.
    CControlUI::SetInternVisible(bVisible);
    for (CControlUI* c : m_items)
        c->SetInternVisible(IsVisible());
}

void CContainerUI::SetMouseEnabled(bool bEnable)
{
    CControlUI::SetMouseEnabled(bEnable);
}

void CContainerUI::SetInset(RECT rcInset)
{
    m_rcInset = rcInset;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int iPadding)
{
    m_iChildPadding = iPadding;
    NeedUpdate();
}

void CContainerUI::SetPos(RECT rc)
{
    CControlUI::SetPos(rc);
    if (m_items.empty())
        return;
    // Each child that does not float starts from the same inner area, so several visible children
    // overlap here.
    CRect inner = m_rcItem;
    inner.Deflate(m_rcInset);
    for (size_t i = 0; i < m_items.size(); ++i) {
        CControlUI* c = m_items[i];
        // An invisible child is not placed and keeps its previous rectangle.
        if (!c->IsVisible())
            continue;
        if (c->IsFloat()) {
            SetFloatPos(static_cast<int>(i));
            continue;
        }
        RECT pad = c->GetPadding();
        CRect r(inner.left + pad.left, inner.top + pad.top, inner.right - pad.right,
                inner.bottom - pad.bottom);
        SIZE sz = c->EstimateSize({r.GetWidth(), r.GetHeight()});
        // An estimate of 0, or one as large as the area, fills the area. With an inner width of
        // 180, an estimate of 50 narrows the child to 50 from the left, and an estimate of 0
        // leaves it at 180.
        if (sz.cx > 0 && sz.cx < r.GetWidth())
            r.right = r.left + sz.cx;
        if (sz.cy > 0 && sz.cy < r.GetHeight())
            r.bottom = r.top + sz.cy;
        c->SetPos(r);
    }
}

void CContainerUI::SetFloatPos(int iIndex)
{
    // Own children, not the items a derived list or combo exposes.
    if (iIndex < 0 || iIndex >= static_cast<int>(m_items.size()))
        return;
    CControlUI* c = m_items[static_cast<size_t>(iIndex)];
    SIZE xy = c->GetFixedXY();
    int w = c->GetFixedWidth(), h = c->GetFixedHeight();
    // A negative coordinate counts back from the right or bottom edge: with right at 200, -30
    // gives 170. The inset plays no part.
    long x = xy.cx >= 0 ? m_rcItem.left + xy.cx : m_rcItem.right + xy.cx;
    long y = xy.cy >= 0 ? m_rcItem.top + xy.cy : m_rcItem.bottom + xy.cy;
    // Without a fixed size the child reaches to the container's edge, so at x 170 with right at
    // 200 it becomes 30 wide.
    if (w <= 0)
        w = static_cast<int>(m_rcItem.right - x);
    if (h <= 0)
        h = static_cast<int>(m_rcItem.bottom - y);
    c->SetPos(CRect(x, y, x + w, y + h));
}

void CContainerUI::DoPaint(QPainter& painter, const RECT& rcPaint)
{
    CRect paint;
    if (!IntersectRect(&paint, rcPaint, m_rcItem))
        return;
    // The container paints itself first, so its background lies under the children.
    CControlUI::DoPaint(painter, paint);
    if (m_items.empty())
        return;
    painter.save();
    // Intersecting keeps the clip of the outer containers in force, so a child cannot paint
    // outside any of them. The restore below removes it for the siblings painted later.
    painter.setClipRect(ToQRect(paint), Qt::IntersectClip);
    for (CControlUI* c : m_items) {
        if (!c->IsVisible())
            continue;
        CRect tmp;
        // Children outside the area to repaint are skipped; the others get the area already cut to
        // this container.
        if (!IntersectRect(&tmp, paint, c->GetPos()))
            continue;
        c->DoPaint(painter, paint);
    }
    painter.restore();
}

void CContainerUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    CStdString n(pstrName);
    if (n == u"inset")
        SetInset(ParseRect(pstrValue));
    else if (n == u"childpadding")
        SetChildPadding(ParseInt(pstrValue));
    else if (n == u"mousechild")
        SetMouseChildEnabled(ParseBool(pstrValue));
    else if (n == u"autodestroy")
        SetAutoDestroy(ParseBool(pstrValue));
    else if (n == u"childalign")
        m_uChildAlign = ParseAlign(pstrValue, DT_LEFT, false) & (DT_CENTER | DT_RIGHT);
    else if (n == u"childvalign")
        m_uChildVAlign = ParseAlign(pstrValue, DT_TOP, true) & (DT_VCENTER | DT_BOTTOM);
    else
        CControlUI::SetAttribute(pstrName, pstrValue);
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    // The children are updated before the container itself, each with this container as its
    // parent.
    for (CControlUI* c : m_items)
        c->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags)
{
    // Failing either filter rules out the whole subtree, not just this control.
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible())
        return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled())
        return nullptr;
    if (uFlags & UIFIND_HITTEST) {
        // For a hit test pData must point to a POINT. A point outside, or a container with the
        // mouse turned off, hides the children from the search as well.
        if (!m_rcItem.PtInRect(*static_cast<POINT*>(pData)) || !m_bMouseEnabled)
            return nullptr;
        // What a disabled container holds takes no input: the container answers for it.
        if (!IsEnabled())
            return Proc(this, pData);
    }
    if (uFlags & UIFIND_ME_FIRST) {
        if (CControlUI* r = Proc(this, pData))
            return r;
    }
    // Turning off mouse input for the children affects hit tests only; searches by name or other
    // criteria still reach them.
    if (!(uFlags & UIFIND_HITTEST) || m_bMouseChildEnabled) {
        if (uFlags & UIFIND_TOP_FIRST) {
            // Backwards, because the last child is painted on top and should be the first to
            // answer for a point.
            for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
                if (CControlUI* r = (*it)->FindControl(Proc, pData, uFlags))
                    return r;
        } else {
            for (CControlUI* c : m_items)
                if (CControlUI* r = c->FindControl(Proc, pData, uFlags))
                    return r;
        }
    }
    // The container was already asked at the start and is not asked twice.
    if (uFlags & UIFIND_ME_FIRST)
        return nullptr;
    // Asked last, so a child wins over its container, and a point in the space between children
    // falls to the container.
    return Proc(this, pData);
}
