/*
 * Holds the look of a piece of text and paints it. The setters store a value and ask for a
 * repaint, or for a new layout by the parent where the width may change. SetAttribute turns
 * attribute names into these calls or into style bits and hands unknown names to CControlUI.
 * Colour and font are looked up only when PaintText or EstimateSize runs, so they follow the
 * enabled state and the manager without being stored twice.
 */
#include "ui/CLabelUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QFontMetrics>

using namespace tessaro::ui;

CLabelUI::CLabelUI() = default;

void* CLabelUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetText(const char16_t* pstrText)
{
    CControlUI::SetText(pstrText);
    // With automatic width the text decides the size EstimateSize gives, so the neighbours may
    // have to move too.
    if (m_bAutoCalcWidth)
        NeedParentUpdate();
}

void CLabelUI::SetTextStyle(UINT uStyle)
{
    m_uTextStyle = uStyle;
    Invalidate();
}

void CLabelUI::SetTextColor(DWORD dwTextColor)
{
    m_dwTextColor = dwTextColor;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD dwTextColor)
{
    m_dwDisabledTextColor = dwTextColor;
    Invalidate();
}

void CLabelUI::SetFont(int index)
{
    m_iFont = index;
    Invalidate();
}

void CLabelUI::SetTextPadding(RECT rc)
{
    m_rcTextPadding = rc;
    Invalidate();
}

void CLabelUI::SetAutoCalcWidth(bool bAuto)
{
    m_bAutoCalcWidth = bAuto;
    NeedParentUpdate();
}

QFont CLabelUI::CurrentFont() const
{
    return m_pManager ? m_pManager->GetFont(m_iFont) : QFont();
}

DWORD CLabelUI::CurrentTextColor() const
{
    // A colour of 0 means "not set" and falls through to the manager's default, or to the built-in
    // look while there is no manager. A disabled label without its own disabled colour does not
    // use m_dwTextColor.
    if (!IsEnabled()) {
        if (m_dwDisabledTextColor)
            return m_dwDisabledTextColor;
        return m_pManager ? m_pManager->GetDefaultDisabledColor() : look::TextDisabled;
    }
    if (m_dwTextColor)
        return m_dwTextColor;
    return m_pManager ? m_pManager->GetDefaultFontColor() : look::Text;
}

SIZE CLabelUI::EstimateSize(SIZE /*szAvailable*/)
{
    SIZE sz = m_cxyFixed;
    // Measuring needs the manager's font, so without a manager the fixed width stands. The 2 is
    // spare room on top of text and padding: a text 50 wide with padding 4 and 4 gives 50 + 4 + 4
    // + 2 = 60. The height stays the fixed one.
    if (m_bAutoCalcWidth && m_pManager) {
        QFontMetrics fm(CurrentFont());
        sz.cx = fm.horizontalAdvance(ToQ(m_sText)) + m_rcTextPadding.left + m_rcTextPadding.right + 2;
    }
    return sz;
}

void CLabelUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    CStdString n(pstrName);
    if (n == u"align")
        m_uTextStyle = ParseAlign(pstrValue, m_uTextStyle, false);
    else if (n == u"valign")
        m_uTextStyle = ParseAlign(pstrValue, m_uTextStyle, true);
    else if (n == u"endellipsis")
        m_uTextStyle =
            ParseBool(pstrValue) ? (m_uTextStyle | DT_END_ELLIPSIS) : (m_uTextStyle & ~DT_END_ELLIPSIS);
    else if (n == u"wordbreak" || n == u"multiline") {
        // Word break and single line exclude each other, so setting one bit clears the other.
        if (ParseBool(pstrValue))
            m_uTextStyle = (m_uTextStyle | DT_WORDBREAK) & ~DT_SINGLELINE;
        else
            m_uTextStyle = (m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE;
    } else if (n == u"font")
        SetFont(ParseInt(pstrValue));
    else if (n == u"textcolor")
        SetTextColor(ParseColor(pstrValue));
    else if (n == u"disabledtextcolor")
        SetDisabledTextColor(ParseColor(pstrValue));
    else if (n == u"textpadding")
        SetTextPadding(ParseRect(pstrValue));
    else if (n == u"autocalcwidth")
        SetAutoCalcWidth(ParseBool(pstrValue));
    else
        CControlUI::SetAttribute(pstrName, pstrValue);
}

void CLabelUI::PaintText(QPainter& painter)
{
    CRect rc = m_rcItem;
    rc.Deflate(m_rcTextPadding);
    DrawText(painter, rc, m_sText, CurrentTextColor(), CurrentFont(), m_uTextStyle);
}
