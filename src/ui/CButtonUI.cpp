#include "ui/CButtonUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>

#include <algorithm>

using namespace tessaro::ui;

CButtonUI::CButtonUI()
{
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS;
    // Like every control, a button is transparent until its skin gives it colours or images.
}

void* CButtonUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const
{
    return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

// Mouse and keyboard presses both come through here, so calling it from code has the same effect
// as a click. When the base class refuses, no notification goes out and the caller gets false.
bool CButtonUI::Activate()
{
    if (!CControlUI::Activate())
        return false;
    if (m_pManager)
        m_pManager->SendNotify(this, u"click");
    return true;
}

void CButtonUI::SetEnabled(bool bEnable)
{
    CControlUI::SetEnabled(bEnable);
    // Asks for the resulting state instead of trusting bEnable. Dropping every bit means that a
    // button disabled in mid-press does not come back pushed, and the release that follows finds
    // no capture and sends no click.
    if (!IsEnabled())
        m_uButtonState = 0;
}

void CButtonUI::SetMouseEnabled(bool bEnable)
{
    CControlUI::SetMouseEnabled(bEnable);
    // Ignoring the mouse keeps the look; only a press in progress is dropped.
    if (!bEnable)
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
}

// SetMouseEnabled(false) leaves the hot bit set, so the mouse flag has to be tested here as well;
// otherwise a button that ignores the mouse would go on looking hot.
bool CButtonUI::IsHotLook() const
{
    return IsEnabled() && (m_uButtonState & UISTATE_HOT) && m_bMouseEnabled;
}

void CButtonUI::DoEvent(TEventUI& event)
{
    if (PassesMouseEventOn(event)) {
        if (m_pParent)
            m_pParent->DoEvent(event);
        else
            CLabelUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        CLabelUI::DoEvent(event);
        return;
    case UIEVENT_KEYDOWN:
        // A held key presses once.
        if (IsKeyboardEnabled() && IsEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN) &&
            !(event.lParam & KEY_REPEAT_FLAG)) {
            Activate();
            return;
        }
        break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (IsEnabled() && m_rcItem.PtInRect(event.ptMouse)) {
            m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_uButtonState & UISTATE_CAPTURED) {
            bool inside = m_rcItem.PtInRect(event.ptMouse);
            bool pushed = m_uButtonState & UISTATE_PUSHED;
            if (inside != pushed) {
                m_uButtonState =
                    inside ? (m_uButtonState | UISTATE_PUSHED) : (m_uButtonState & ~UISTATE_PUSHED);
                Invalidate();
            }
        }
        return;
    case UIEVENT_BUTTONUP:
        if (m_uButtonState & UISTATE_CAPTURED) {
            bool inside = m_rcItem.PtInRect(event.ptMouse);
            m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            Invalidate();
            if (inside)
                Activate();
        }
        return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        FollowHot(m_uButtonState, event);
        return;
    case UIEVENT_SETCURSOR:
        if (m_pManager)
            SetCursorShape(m_pManager->GetPaintWindow(),
                           IsEnabled() ? CursorShape::Hand : CursorShape::Arrow);
        return;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

DWORD CButtonUI::CurrentTextColor() const
{
    if (IsEnabled()) {
        if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor)
            return m_dwPushedTextColor;
        if (IsHotLook() && m_dwHotTextColor)
            return m_dwHotTextColor;
        if (ShowsFocus() && m_dwFocusedTextColor)
            return m_dwFocusedTextColor;
    }
    return CLabelUI::CurrentTextColor();
}

void CButtonUI::PaintBkColor(QPainter& painter)
{
    // 0 stands for no colour and paints nothing. The disabled colours apply just to a base colour
    // whose alpha byte is not zero: 0xFFFFFFFF turns grey, while 0x00FFFFFF is passed on as it is.
    DWORD c = m_dwBackColor;
    if (!IsEnabled()) {
        // A button with a face turns grey when disabled, unless the skin says how.
        if (m_dwBackColor && (m_dwBackColor >> 24) != 0)
            c = m_dwDisabledBkColor ? m_dwDisabledBkColor : look::DisabledFace;
    } else if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedBkColor) {
        c = m_dwPushedBkColor;
    } else if (IsHotLook() && m_dwHotBkColor) {
        c = m_dwHotBkColor;
    }
    if (c)
        FillRect(painter, m_rcItem, c, m_cxyBorderRound);
}

void CButtonUI::PaintStatusImage(QPainter& painter)
{
    bool drawn = false;
    if (!IsEnabled())
        drawn = DrawImage(painter, m_sDisabledImage);
    else if (m_uButtonState & UISTATE_PUSHED)
        drawn = DrawImage(painter, m_sPushedImage) || DrawImage(painter, m_sHotImage);
    else if (IsHotLook())
        drawn = DrawImage(painter, m_sHotImage);
    else if (ShowsFocus())
        drawn = DrawImage(painter, m_sFocusedImage);
    if (!drawn)
        DrawImage(painter, m_sNormalImage);

    bool fore = false;
    if (IsEnabled() && (m_uButtonState & UISTATE_PUSHED))
        fore = DrawImage(painter, m_sPushedForeImage) || DrawImage(painter, m_sHotForeImage);
    else if (IsHotLook())
        fore = DrawImage(painter, m_sHotForeImage);
    if (!fore) {
        if (!IsEnabled())
            painter.setOpacity(0.45);
        DrawImage(painter, m_sForeImage);
        painter.setOpacity(1.0);
    }
}

void CButtonUI::PaintBorder(QPainter& painter)
{
    if (m_nBorderSize <= 0)
        return;
    DWORD c = m_dwBorderColor;
    if (!IsEnabled())
        c = look::Line;
    else if (ShowsFocus() && m_dwFocusBorderColor)
        c = m_dwFocusBorderColor;
    else if (IsHotLook() && m_dwHotBorderColor)
        c = m_dwHotBorderColor;
    DrawBorder(painter, m_rcItem, c, m_nBorderSize, m_cxyBorderRound);
    if (IsEnabled() && ShowsFocus() && m_dwFocusRingColor) {
        CRect ring = m_rcItem;
        const int inset = m_nBorderSize + 1;
        ring.Deflate(inset, inset);
        SIZE round = m_cxyBorderRound;
        round.cx = std::max<decltype(round.cx)>(0, round.cx - 2 * inset);
        round.cy = std::max<decltype(round.cy)>(0, round.cy - 2 * inset);
        DrawBorder(painter, ring, m_dwFocusRingColor, 1, round);
    }
}

void CButtonUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    CStdString n(pstrName);
    if (n == u"normalimage")
        SetNormalImage(pstrValue);
    else if (n == u"hotimage")
        SetHotImage(pstrValue);
    else if (n == u"pushedimage")
        SetPushedImage(pstrValue);
    else if (n == u"focusedimage")
        SetFocusedImage(pstrValue);
    else if (n == u"disabledimage")
        SetDisabledImage(pstrValue);
    else if (n == u"foreimage")
        SetForeImage(pstrValue);
    else if (n == u"hotforeimage")
        SetHotForeImage(pstrValue);
    else if (n == u"pushedforeimage")
        m_sPushedForeImage = pstrValue;
    else if (n == u"focusringcolor") {
        m_dwFocusRingColor = ParseColor(pstrValue);
        Invalidate();
    } else if (n == u"hotbkcolor")
        SetHotBkColor(ParseColor(pstrValue));
    else if (n == u"pushedbkcolor")
        SetPushedBkColor(ParseColor(pstrValue));
    else if (n == u"disabledbkcolor")
        SetDisabledBkColor(ParseColor(pstrValue));
    else if (n == u"hottextcolor")
        SetHotTextColor(ParseColor(pstrValue));
    else if (n == u"pushedtextcolor")
        SetPushedTextColor(ParseColor(pstrValue));
    else if (n == u"focusedtextcolor")
        SetFocusedTextColor(ParseColor(pstrValue));
    else if (n == u"hotbordercolor")
        SetHotBorderColor(ParseColor(pstrValue));
    else
        CLabelUI::SetAttribute(pstrName, pstrValue);
}
