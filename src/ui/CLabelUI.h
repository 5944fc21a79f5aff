// A line of text with its colour, font, alignment and padding.
#pragma once

#include "ui/CControlUI.h"

#include <QFont>

// Subclasses change the text's colour by overriding CurrentTextColor; PaintText asks it at each
// painting.
class CLabelUI : public CControlUI {
public:
    CLabelUI();
    const char16_t* GetClass() const override { return u"LabelUI"; }
    static constexpr const char16_t* kInterfaceName = u"Label";
    void* GetInterface(const char16_t* pstrName) override;

    void SetText(const char16_t* pstrText) override;
    void SetTextStyle(UINT uStyle);
    UINT GetTextStyle() const { return m_uTextStyle; }
    void SetTextColor(DWORD dwTextColor);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetDisabledTextColor(DWORD dwTextColor);
    DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
    void SetFont(int index);
    int GetFont() const { return m_iFont; }
    RECT GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(RECT rc);
    bool IsAutoCalcWidth() const { return m_bAutoCalcWidth; }
    void SetAutoCalcWidth(bool bAuto);

    SIZE EstimateSize(SIZE szAvailable) override;
    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;
    void PaintText(QPainter& painter) override;

protected:
    // The colour and font the text is drawn with in the current state.
    virtual DWORD CurrentTextColor() const;
    QFont CurrentFont() const;

    // For both colours 0 means unset, and CurrentTextColor then takes a default; so the value 0
    // itself cannot be chosen as a colour.
    DWORD m_dwTextColor = 0;
    DWORD m_dwDisabledTextColor = 0;
    // An index handed to the manager's GetFont; it is not checked here.
    int m_iFont = -1;
    // DT_ bits; SetAttribute changes single bits and keeps the rest, while SetTextStyle replaces
    // them all.
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    CRect m_rcTextPadding;
    // When set, EstimateSize replaces the fixed width by the measured one.
    bool m_bAutoCalcWidth = false;
};
