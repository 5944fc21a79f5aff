/*
 * Lays out a row of children: the item's rectangle less its inset goes to StackChildren, then
 * visible floating children are placed one by one through SetFloatPos, by their index.
 */
#include "ui/CHorizontalLayoutUI.h"

#include "ui/CVerticalLayoutUI.h"

void* CHorizontalLayoutUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rc)
{
    CControlUI::SetPos(rc);
    CRect inner = m_rcItem;
    inner.Deflate(m_rcInset);
    tessaro::ui::StackChildren(*this, m_items, inner, m_iChildPadding, false, m_uChildVAlign);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->IsVisible() && m_items[i]->IsFloat())
            SetFloatPos(static_cast<int>(i));
}
