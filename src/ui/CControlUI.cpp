#include "ui/CControlUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>

#include <vector>

using namespace tessaro::ui;

CControlUI::CControlUI() = default;

CControlUI::~CControlUI()
{
    if (m_pManager)
        m_pManager->ReapObjects(this);
}

void* CControlUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return nullptr;
}

bool CControlUI::Activate()
{
    return IsVisible() && IsEnabled();
}

// Init runs only with a parent, so detaching with two null pointers never triggers it, whatever
// bInit says.
void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    m_pManager = pManager;
    m_pParent = pParent;
    if (bInit && m_pParent)
        Init();
}

void CControlUI::SetText(const char16_t* pstrText)
{
    CStdString text(pstrText);
    if (m_sText == text)
        return;
    m_sText = text;
    Invalidate();
}

void CControlUI::SetBkColor(DWORD dwBackColor)
{
    if (m_dwBackColor == dwBackColor)
        return;
    m_dwBackColor = dwBackColor;
    Invalidate();
}

void CControlUI::SetBkColor2(DWORD dwBackColor)
{
    m_dwBackColor2 = dwBackColor;
    Invalidate();
}

void CControlUI::SetBorderColor(DWORD dwBorderColor)
{
    m_dwBorderColor = dwBorderColor;
    Invalidate();
}

void CControlUI::SetFocusBorderColor(DWORD dwBorderColor)
{
    m_dwFocusBorderColor = dwBorderColor;
    Invalidate();
}

void CControlUI::SetBorderSize(int nSize)
{
    m_nBorderSize = nSize;
    Invalidate();
}

void CControlUI::SetBorderRound(SIZE cxyRound)
{
    m_cxyBorderRound = cxyRound;
    Invalidate();
}

void CControlUI::SetBkImage(const char16_t* pStrImage)
{
    m_sBkImage = pStrImage;
    Invalidate();
}

// A reversed rectangle collapses to zero size: left 50 with right 10 becomes 50 to 50. The flag
// set by NeedUpdate is cleared even when the rectangle is the same.
void CControlUI::SetPos(RECT rc)
{
    CRect r(rc);
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    CRect old = m_rcItem;
    m_rcItem = r;
    m_bUpdateNeeded = false;
    if (m_pManager && old != m_rcItem) {
        // The old area is repainted together with the new one, or the control would leave its
        // image behind after a move.
        old.Union(m_rcItem);
        m_pManager->Invalidate(old);
    }
}

void CControlUI::SetPadding(RECT rcPadding)
{
    m_rcPadding = rcPadding;
    NeedParentUpdate();
}

void CControlUI::SetFixedXY(SIZE szXY)
{
    m_cXY = szXY;
    if (!m_bFloat)
        NeedParentUpdate();
    else
        NeedUpdate();
}

// Negative widths are ignored. Zero means no fixed width: CContainerUI::SetPos then lets the child
// fill the space.
void CControlUI::SetFixedWidth(int cx)
{
    if (cx < 0)
        return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy)
{
    if (cy < 0)
        return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx)
{
    if (cx >= 0)
        m_cxyMin.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx)
{
    if (cx >= 0)
        m_cxyMax.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy)
{
    if (cy >= 0)
        m_cxyMin.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy)
{
    if (cy >= 0)
        m_cxyMax.cy = cy;
    NeedParentUpdate();
}

// The available size has no influence here, and a zero in either direction leaves that direction
// to the parent.
SIZE CControlUI::EstimateSize(SIZE)
{
    return m_cxyFixed;
}

// Hiding goes through NeedParentUpdate because NeedUpdate returns at once on a hidden control. If
// a parent hides this one anyway, changing its own flag alters nothing on screen and no layout is
// asked for.
void CControlUI::SetVisible(bool bVisible)
{
    if (m_bVisible == bVisible)
        return;
    bool wasVisible = IsVisible();
    m_bVisible = bVisible;
    if (m_bFocused && !bVisible && m_pManager)
        m_pManager->SetFocus(nullptr);
    if (IsVisible() != wasVisible)
        NeedParentUpdate();
}

// Carries the parent's state and leaves m_bVisible alone, so a control hidden by its own flag
// stays hidden when the parent is shown again.
void CControlUI::SetInternVisible(bool bVisible)
{
    m_bInternVisible = bVisible;
    if (!bVisible && m_pManager && m_pManager->GetFocus() == this)
        m_pManager->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool bEnable)
{
    if (m_bEnabled == bEnable)
        return;
    m_bEnabled = bEnable;
    if (!bEnable && m_bFocused && m_pManager)
        m_pManager->SetFocus(nullptr);
    Invalidate();
}

void CControlUI::SetMouseEnabled(bool bEnable)
{
    m_bMouseEnabled = bEnable;
}

void CControlUI::SetFocus()
{
    if (m_pManager)
        m_pManager->SetFocus(this);
}

void CControlUI::SetFloat(bool bFloat)
{
    if (m_bFloat == bFloat)
        return;
    m_bFloat = bFloat;
    NeedParentUpdate();
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags)
{
    if ((uFlags & UIFIND_VISIBLE) && !IsVisible())
        return nullptr;
    if ((uFlags & UIFIND_ENABLED) && !IsEnabled())
        return nullptr;
    if ((uFlags & UIFIND_HITTEST) && (!m_bMouseEnabled || !m_rcItem.PtInRect(*static_cast<POINT*>(pData))))
        return nullptr;
    return Proc(this, pData);
}

// Any event but a leave counts as the pointer being over the control. Leaving clears the bit even
// when disabled, so a control disabled under the pointer does not stay hot, and a repaint is asked
// for only when the bit changed.
void CControlUI::FollowHot(UINT& state, const TEventUI& event)
{
    const UINT was = state;
    if (event.Type == UIEVENT_MOUSELEAVE)
        state &= ~UISTATE_HOT;
    else if (IsEnabled())
        state |= UISTATE_HOT;
    if (state != was)
        Invalidate();
}

bool CControlUI::ShowsFocus() const
{
    return IsFocused() && (!m_pManager || m_pManager->ShowsFocus());
}

bool CControlUI::PassesMouseEventOn(const TEventUI& event) const
{
    return !IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND &&
           event.Type != UIEVENT_MOUSELEAVE;
}

void CControlUI::Invalidate()
{
    if (!IsVisible() || !m_pManager)
        return;
    CRect rc = m_rcItem;
    // Clip to the visible part inside the parents, so scrolled-out rows cost nothing.
    for (CControlUI* p = m_pParent; p; p = p->GetParent()) {
        // A row from 300 to 320 in a list that ends at 200 has nothing in common with it, so the
        // repaint stops here.
        if (!rc.Intersect(CRect(p->GetPos())))
            return;
    }
    m_pManager->Invalidate(rc);
}

// Marks the rectangle as stale until the next SetPos. A hidden control is skipped, as SetVisible
// asks for a layout when it is shown.
void CControlUI::NeedUpdate()
{
    if (!IsVisible())
        return;
    m_bUpdateNeeded = true;
    Invalidate();
    if (m_pManager)
        m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate()
{
    if (m_pParent) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
    if (m_pManager)
        m_pManager->NeedUpdate();
}

void CControlUI::Init()
{
    DoInit();
}

void CControlUI::Event(TEventUI& event)
{
    DoEvent(event);
}

// Focus events are used up here, so a parent is not marked focused for its child. A context menu
// event climbs on when this control uses no menu, and an ancestor that does then sends the
// notification in its own name.
void CControlUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_SETCURSOR) {
        SetCursorShape(m_pManager ? m_pManager->GetPaintWindow() : nullptr, CursorShape::Arrow);
        return;
    }
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_TIMER) {
        if (m_pManager)
            m_pManager->SendNotify(this, u"timer", event.wParam, event.lParam);
        return;
    }
    if (event.Type == UIEVENT_CONTEXTMENU && IsContextMenuUsed()) {
        if (m_pManager)
            m_pManager->SendNotify(this, u"menu", event.wParam, event.lParam);
        return;
    }
    // Everything else travels up to the parent (wheel to a scrolling list, for instance).
    if (m_pParent)
        m_pParent->DoEvent(event);
}

// CContainerUI tries its own names first and ends here, where an unknown name is ignored without
// error.
void CControlUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    CStdString name(pstrName);
    if (name == u"pos") {
        RECT rc = ParseRect(pstrValue);
        SIZE szXY{rc.left, rc.top};
        m_cXY = szXY;
        m_rcFloat = rc;
        // A size is taken over only when positive: left 10, top 10, right 110, bottom 0 sets a
        // width of 100, while the height of -10 leaves the old one.
        m_cxyFixed.cx = rc.right - rc.left > 0 ? rc.right - rc.left : m_cxyFixed.cx;
        m_cxyFixed.cy = rc.bottom - rc.top > 0 ? rc.bottom - rc.top : m_cxyFixed.cy;
        NeedParentUpdate();
    } else if (name == u"padding") {
        SetPadding(ParseRect(pstrValue));
    } else if (name == u"bkcolor" || name == u"bkcolor1") {
        SetBkColor(ParseColor(pstrValue));
    } else if (name == u"bkcolor2") {
        SetBkColor2(ParseColor(pstrValue));
    } else if (name == u"bordercolor") {
        SetBorderColor(ParseColor(pstrValue));
    } else if (name == u"focusbordercolor") {
        SetFocusBorderColor(ParseColor(pstrValue));
    } else if (name == u"bordersize") {
        SetBorderSize(ParseInt(pstrValue));
    } else if (name == u"borderround") {
        SetBorderRound(ParseSize(pstrValue));
    } else if (name == u"bkimage") {
        SetBkImage(pstrValue);
    } else if (name == u"width") {
        SetFixedWidth(ParseInt(pstrValue));
    } else if (name == u"height") {
        SetFixedHeight(ParseInt(pstrValue));
    } else if (name == u"minwidth") {
        SetMinWidth(ParseInt(pstrValue));
    } else if (name == u"minheight") {
        SetMinHeight(ParseInt(pstrValue));
    } else if (name == u"maxwidth") {
        SetMaxWidth(ParseInt(pstrValue));
    } else if (name == u"maxheight") {
        SetMaxHeight(ParseInt(pstrValue));
    } else if (name == u"name") {
        SetName(pstrValue);
    } else if (name == u"text") {
        SetText(pstrValue);
    } else if (name == u"tooltip") {
        SetToolTip(pstrValue);
    } else if (name == u"userdata") {
        SetUserData(pstrValue);
    } else if (name == u"enabled") {
        SetEnabled(ParseBool(pstrValue));
    } else if (name == u"mouse") {
        SetMouseEnabled(ParseBool(pstrValue));
    } else if (name == u"keyboard") {
        SetKeyboardEnabled(ParseBool(pstrValue));
    } else if (name == u"visible") {
        SetVisible(ParseBool(pstrValue));
    } else if (name == u"float") {
        SetFloat(ParseBool(pstrValue));
    } else if (name == u"menu") {
        SetContextMenuUsed(ParseBool(pstrValue));
    }
}

// Applies the pairs in order and stops at the first malformed one, keeping those already set.
// There is no escape for a quote, so a value holding one kind must be enclosed in the other.
CControlUI* CControlUI::ApplyAttributeList(const char16_t* pstrList)
{
    // name="value" pairs; values may also be quoted with '.
    std::u16string s = pstrList ? pstrList : u"";
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r'))
            ++i;
        size_t eq = s.find(u'=', i);
        if (eq == std::u16string::npos)
            break;
        std::u16string name = s.substr(i, eq - i);
        while (!name.empty() && name.back() == u' ')
            name.pop_back();
        i = eq + 1;
        while (i < s.size() && s[i] == u' ')
            ++i;
        if (i >= s.size())
            break;
        char16_t quote = s[i];
        if (quote != u'"' && quote != u'\'')
            break;
        size_t end = s.find(quote, i + 1);
        if (end == std::u16string::npos)
            break;
        std::u16string value = s.substr(i + 1, end - i - 1);
        SetAttribute(name.c_str(), value.c_str());
        // For width="80" the equals sign is at 5 and the quotes at 6 and 9, so the value is 80 and
        // the scan goes on at 10.
        i = end + 1;
    }
    return this;
}

bool CControlUI::DrawImage(QPainter& painter, const CStdString& description)
{
    if (!m_pManager || description.IsEmpty())
        return false;
    return m_pManager->DrawImage(painter, m_rcItem, description);
}

// Later steps draw over earlier ones, so the border stays on top. rcPaint only decides whether to
// draw at all; the background and border steps use the whole m_rcItem and rely on the painter's
// clip.
void CControlUI::DoPaint(QPainter& painter, const RECT& rcPaint)
{
    CRect paint;
    if (!IntersectRect(&paint, rcPaint, m_rcItem))
        return;
    PaintBkColor(painter);
    PaintBkImage(painter);
    PaintStatusImage(painter);
    PaintText(painter);
    PaintBorder(painter);
}

// Zero means no background, and the second colour has no effect without the first. With both, the
// fill runs from the first at the top to the second at the bottom.
void CControlUI::PaintBkColor(QPainter& painter)
{
    if (m_dwBackColor == 0)
        return;
    if (m_dwBackColor2 != 0) {
        QLinearGradient g(m_rcItem.left, m_rcItem.top, m_rcItem.left, m_rcItem.bottom);
        g.setColorAt(0, ToQColor(m_dwBackColor));
        g.setColorAt(1, ToQColor(m_dwBackColor2));
        painter.fillRect(ToQRect(m_rcItem), g);
        return;
    }
    FillRect(painter, m_rcItem, m_dwBackColor, m_cxyBorderRound);
}

void CControlUI::PaintBkImage(QPainter& painter)
{
    DrawImage(painter, m_sBkImage);
}

void CControlUI::PaintBorder(QPainter& painter)
{
    if (m_nBorderSize <= 0)
        return;
    DWORD color = (ShowsFocus() && m_dwFocusBorderColor) ? m_dwFocusBorderColor : m_dwBorderColor;
    DrawBorder(painter, m_rcItem, color, m_nBorderSize, m_cxyBorderRound);
}

// Returns false without a manager, so a timer can't be started before the control is attached.
bool CControlUI::SetTimer(UINT nTimerID, UINT uElapse)
{
    return m_pManager && m_pManager->SetTimer(this, nTimerID, uElapse);
}

void CControlUI::KillTimer(UINT nTimerID)
{
    if (m_pManager)
        m_pManager->KillTimer(this, nTimerID);
}
