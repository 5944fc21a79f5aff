// A check box, or with a group name one radio button of its group. Every change of the selected
// state, by a click or by Selected(), is reported as "selectchanged".
#pragma once

#include "ui/CButtonUI.h"

class COptionUI : public CButtonUI {
public:
    COptionUI();
    ~COptionUI() override;
    const char16_t* GetClass() const override { return u"OptionUI"; }
    static constexpr const char16_t* kInterfaceName = u"Option";
    void* GetInterface(const char16_t* pstrName) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    bool Activate() override;
    // In a radio group the arrow keys move to the previous or next button and check it, wrapping.
    void DoEvent(TEventUI& event) override;

    CStdString GetGroup() const { return m_sGroupName; }
    void SetGroup(const char16_t* pStrGroupName = nullptr);
    bool IsSelected() const { return m_bSelected; }
    virtual void Selected(bool bSelected, bool bTriggerEvent = true);

    void SetSelectedImage(const char16_t* s)
    {
        m_sSelectedImage = s;
        Invalidate();
    }
    void SetSelectedHotImage(const char16_t* s)
    {
        m_sSelectedHotImage = s;
        Invalidate();
    }
    void SetSelectedBkColor(DWORD c)
    {
        m_dwSelectedBkColor = c;
        Invalidate();
    }
    void SetSelectedTextColor(DWORD c)
    {
        m_dwSelectedTextColor = c;
        Invalidate();
    }

    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintText(QPainter& painter) override;
    void PaintBorder(QPainter& painter) override;

protected:
    DWORD CurrentTextColor() const override;
    // Without images the option draws its own box (or circle in a group) at the left.
    bool DrawsIndicator() const;

    bool m_bSelected = false;
    bool m_bIndicator = true;
    CStdString m_sGroupName;
    CStdString m_sSelectedImage, m_sSelectedHotImage, m_sSelectedForeImage;
    DWORD m_dwSelectedBkColor = 0;
    DWORD m_dwSelectedTextColor = 0;
};
