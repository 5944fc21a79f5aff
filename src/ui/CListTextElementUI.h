// A row with one text per column, from the list's text callback when one is set.
#pragma once

#include "ui/CListLabelElementUI.h"
#include "ui/CStdString.h"
#include <vector>

class CListTextElementUI : public CListLabelElementUI {
public:
    const char16_t* GetClass() const override { return u"ListTextElementUI"; }
    static constexpr const char16_t* kInterfaceName = u"ListTextElement";
    void* GetInterface(const char16_t* pstrName) override;
    using CListLabelElementUI::GetText;
    using CListLabelElementUI::SetText;
    CStdString GetText(int iIndex) const;
    void SetText(int iIndex, const char16_t* pstrText);
    void DoPaint(QPainter& painter, const RECT& rcPaint) override;
    // The whole text of the cell under the mouse when the cell cuts it; otherwise the row's own.
    CStdString GetToolTip() const override;
    // The text of column `column` as the row draws it, and whether its cell cuts it.
    CStdString CellText(int column) const;
    bool IsCellCut(int column) const;

private:
    std::vector<CStdString> m_aTexts;
};
