// A row with one text over its whole width (combo items, menu items).
#pragma once

#include "ui/CListElementUI.h"
#include "ui/CStdString.h"

class CListLabelElementUI : public CListElementUI {
public:
    const char16_t* GetClass() const override { return u"ListLabelElementUI"; }
    static constexpr const char16_t* kInterfaceName = u"ListLabelElement";
    void* GetInterface(const char16_t* pstrName) override;
    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;
    void DoPaint(QPainter& painter, const RECT& rcPaint) override;
    // The image drawn 16 px wide before the text (empty: none).
    const CStdString& GetIcon() const { return m_sIcon; }

protected:
    CStdString m_sIcon;
};
