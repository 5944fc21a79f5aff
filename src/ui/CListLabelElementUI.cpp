/*
 * Paints a list row that consists of an optional icon and one text. States and colours come from
 * CListElementUI; font, alignment and padding come from the owner's list info, with fixed values
 * when there is no owner.
 */
#include "ui/CListLabelElementUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>

#include <algorithm>

using namespace tessaro::ui;

void* CListLabelElementUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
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
        // The 16 pixel icon is centred in the row: top 100 and height 24 give 100 + (24 - 16) / 2
        // = 104.
        int top = static_cast<int>(m_rcItem.top + (m_rcItem.GetHeight() - 16) / 2);
        CRect iconRc(rc.left, top, rc.left + 16, top + 16);
        if (!IsEnabled())
            painter.setOpacity(0.45);
        m_pManager->DrawImage(painter, iconRc, m_sIcon);
        // Back to full opacity, or the text and border would be dimmed too.
        painter.setOpacity(1.0);
        // 16 for the icon and 8 as a gap.
        rc.left += 24;
    }
    QFont f = m_pManager ? m_pManager->GetFont(info ? info->nFont : -1) : QFont();
    DrawText(painter, rc, m_sText, ItemTextColor(), f,
             info ? info->uTextStyle : (DT_VCENTER | DT_SINGLELINE));
    PaintBorder(painter);
}
