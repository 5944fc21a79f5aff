/*
 * Keeps the checked state of a check box or radio button and draws it. The group name decides
 * which it is: without one Activate toggles, with one it only checks, and Selected then unchecks
 * the other members the paint manager lists under that name. That list holds plain pointers, so
 * the destructor, SetManager and SetGroup each take the option out of its old group. Painting uses
 * the option's images when it has them and a built-in box or circle otherwise; only then is the
 * text moved right to make room.
 */
#include "ui/COptionUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstddef>
#include <vector>

using namespace tessaro::ui;

COptionUI::COptionUI()
{
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS;
}

COptionUI::~COptionUI()
{
    if (!m_sGroupName.IsEmpty() && m_pManager)
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

void* COptionUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    // The old group is left before the base class runs, while m_pManager still names the old
    // manager. With bInit false the option is handed the manager but joins no group.
    if (m_pManager && m_pManager != pManager && !m_sGroupName.IsEmpty())
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    CButtonUI::SetManager(pManager, pParent, bInit);
    if (bInit && pManager && !m_sGroupName.IsEmpty())
        pManager->AddOptionGroup(m_sGroupName, this);
}

void COptionUI::SetGroup(const char16_t* pStrGroupName)
{
    CStdString g(pStrGroupName);
    if (g == m_sGroupName)
        return;
    if (!m_sGroupName.IsEmpty() && m_pManager)
        m_pManager->RemoveOptionGroup(m_sGroupName, this);
    m_sGroupName = g;
    if (!m_sGroupName.IsEmpty() && m_pManager)
        m_pManager->AddOptionGroup(m_sGroupName, this);
    Selected(m_bSelected, false);
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent)
{
    if (m_bSelected == bSelected)
        return;
    // Set before the group is walked: the others are unchecked with Selected(false), which does no
    // walk of its own, so the calls do not bounce back. Listeners hear of the unchecked member
    // first, and by then this option already answers true to IsSelected.
    m_bSelected = bSelected;
    if (m_bSelected)
        m_uButtonState |= UISTATE_SELECTED;
    else
        m_uButtonState &= ~UISTATE_SELECTED;
    if (m_pManager) {
        if (!m_sGroupName.IsEmpty() && m_bSelected) {
            // Copy: a notifier may change the group while we walk it.
            if (const auto* group = m_pManager->GetOptionGroup(m_sGroupName)) {
                std::vector<CControlUI*> members = *group;
                for (CControlUI* c : members) {
                    if (c == this)
                        continue;
                    if (auto* other = static_cast<COptionUI*>(c->GetInterface(u"Option")))
                        other->Selected(false, bTriggerEvent);
                }
            }
        }
        if (bTriggerEvent)
            m_pManager->SendNotify(this, u"selectchanged");
    }
    Invalidate();
}

bool COptionUI::Activate()
{
    // The base class goes first, and a refusal there leaves the state alone. Activating a radio
    // button that is already checked changes nothing, because Selected returns at once when the
    // state is the same.
    if (!CButtonUI::Activate())
        return false;
    if (!m_sGroupName.IsEmpty())
        Selected(true);
    else
        Selected(!m_bSelected);
    return true;
}

void COptionUI::DoEvent(TEventUI& event)
{
    if (event.Type == UIEVENT_KEYDOWN && !m_sGroupName.IsEmpty() && m_pManager && IsEnabled() &&
        IsKeyboardEnabled()) {
        int step = 0;
        if (event.chKey == VK_UP || event.chKey == VK_LEFT)
            step = -1;
        else if (event.chKey == VK_DOWN || event.chKey == VK_RIGHT)
            step = 1;
        if (step != 0) {
            // Asks for the reachable members in tab order, not for the registered list, so hidden
            // and disabled buttons are stepped over. With fewer than two of them the key is used
            // up without effect.
            const std::vector<CControlUI*> members = m_pManager->GetOptionGroupStops(m_sGroupName);
            const auto self = std::find(members.begin(), members.end(), this);
            if (self == members.end() || members.size() < 2)
                return;
            const auto n = static_cast<std::ptrdiff_t>(members.size());
            // Adding n keeps the remainder from going negative: with 3 buttons, Left on the first
            // gives (0 - 1 + 3) % 3 = 2, the last, and Right on the last gives (2 + 1 + 3) % 3 =
            // 0.
            const std::ptrdiff_t next = ((self - members.begin()) + step + n) % n;
            CControlUI* target = members[static_cast<size_t>(next)];
            target->SetFocus();
            target->Activate(); // as a click on it: "click", then the check
            return;
        }
    }
    CButtonUI::DoEvent(event);
}

// Any one of these images switches the indicator off. PaintStatusImage and PaintText both ask
// here, so that they agree on the space taken at the left.
bool COptionUI::DrawsIndicator() const
{
    return m_bIndicator && m_sNormalImage.IsEmpty() && m_sSelectedImage.IsEmpty() && m_sForeImage.IsEmpty();
}

DWORD COptionUI::CurrentTextColor() const
{
    if (IsEnabled() && m_bSelected && m_dwSelectedTextColor)
        return m_dwSelectedTextColor;
    return CButtonUI::CurrentTextColor();
}

void COptionUI::PaintBkColor(QPainter& painter)
{
    if (m_bSelected && m_dwSelectedBkColor && IsEnabled()) {
        FillRect(painter, m_rcItem, m_dwSelectedBkColor, m_cxyBorderRound);
        return;
    }
    CButtonUI::PaintBkColor(painter);
}

void COptionUI::PaintStatusImage(QPainter& painter)
{
    // A checked option tries its hot image, then its plain selected image, and the fore image goes
    // over whichever was drawn. If neither can be drawn, painting goes on below, where the
    // built-in indicator adds its own mark.
    if (m_bSelected) {
        bool drawn = false;
        if (IsEnabled() && (m_uButtonState & UISTATE_HOT))
            drawn = DrawImage(painter, m_sSelectedHotImage);
        if (!drawn)
            drawn = DrawImage(painter, m_sSelectedImage);
        if (drawn) {
            DrawImage(painter, m_sSelectedForeImage);
            return;
        }
    }
    if (!DrawsIndicator()) {
        CButtonUI::PaintStatusImage(painter);
        return;
    }
    // The built-in indicator: 16 px box or circle, vertically centred at the left.
    const int size = 16;
    // In a row from 100 to 130 this gives 107, with 7 px left above and below. The half pixels in
    // box put the thin frame on pixel centres.
    int top = static_cast<int>(m_rcItem.top + (m_rcItem.GetHeight() - size) / 2);
    QRectF box(m_rcItem.left + 1.5, top + 0.5, size - 1, size - 1);
    bool hot = IsHotLook();
    QColor frame = ToQColor(!IsEnabled()           ? look::ButtonBorder
                            : (hot || m_bSelected) ? look::Accent
                                                   : 0xFF8A93A3);
    QColor fill = ToQColor(!IsEnabled() ? look::DisabledFace : look::Panel);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(frame);
    pen.setWidthF(1.2);
    painter.setPen(pen);
    bool radio = !m_sGroupName.IsEmpty();
    if (m_bSelected && IsEnabled() && !radio)
        fill = ToQColor(look::Accent);
    painter.setBrush(fill);
    if (radio)
        painter.drawEllipse(box);
    else
        painter.drawRoundedRect(box, 3, 3);
    if (ShowsFocus() && IsEnabled()) {
        // The focus ring of keyboard use, around the box.
        QPen ring(ToQColor(look::Accent));
        ring.setWidthF(1.5);
        painter.save();
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        const QRectF around = box.adjusted(-2.5, -2.5, 2.5, 2.5);
        if (radio)
            painter.drawEllipse(around);
        else
            painter.drawRoundedRect(around, 5, 5);
        painter.restore();
    }
    if (m_bSelected) {
        QColor mark = ToQColor(IsEnabled() ? (radio ? look::Accent : 0xFFFFFFFF) : look::TextDisabled);
        if (radio) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark);
            painter.drawEllipse(box.center(), 4.0, 4.0);
        } else {
            QPen tick(mark);
            tick.setWidthF(2.0);
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            painter.setPen(tick);
            painter.setBrush(Qt::NoBrush);
            QPainterPath p;
            p.moveTo(box.left() + 3.5, box.top() + 8);
            p.lineTo(box.left() + 6.5, box.top() + 11);
            p.lineTo(box.left() + 11.5, box.top() + 4.5);
            painter.drawPath(p);
        }
    }
    painter.restore();
}

void COptionUI::PaintText(QPainter& painter)
{
    if (!DrawsIndicator()) {
        CButtonUI::PaintText(painter);
        return;
    }
    CRect rc = m_rcItem;
    rc.Deflate(m_rcTextPadding);
    // The text starts at least 24 px from the left edge, clear of the 16 px indicator, and a
    // larger padding wins: 4 px of padding still gives 24, while 30 gives 30.
    rc.left = std::max<long>(rc.left, m_rcItem.left + 24);
    DrawText(painter, rc, m_sText, CurrentTextColor(), CurrentFont(), m_uTextStyle);
}

void COptionUI::PaintBorder(QPainter& painter)
{
    if (m_nBorderSize > 0)
        CButtonUI::PaintBorder(painter);
}

void COptionUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    CStdString n(pstrName);
    // The selected attribute sets the state without an event, so applying attributes sends no
    // selectchanged.
    if (n == u"group")
        SetGroup(pstrValue);
    else if (n == u"selected")
        Selected(ParseBool(pstrValue), false);
    else if (n == u"selectedimage")
        SetSelectedImage(pstrValue);
    else if (n == u"selectedhotimage")
        SetSelectedHotImage(pstrValue);
    else if (n == u"selectedforeimage")
        m_sSelectedForeImage = pstrValue;
    else if (n == u"selectedbkcolor")
        SetSelectedBkColor(ParseColor(pstrValue));
    else if (n == u"selectedtextcolor")
        SetSelectedTextColor(ParseColor(pstrValue));
    else if (n == u"indicator")
        m_bIndicator = ParseBool(pstrValue);
    else
        CButtonUI::SetAttribute(pstrName, pstrValue);
}
