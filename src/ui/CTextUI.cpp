/*
 * Turns a label into wrapped, vertically centred text by replacing its style flags.
 */
#include "ui/CTextUI.h"

CTextUI::CTextUI()
{
    m_uTextStyle = DT_WORDBREAK | DT_VCENTER;
}

void* CTextUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CLabelUI::GetInterface(pstrName);
}
