// A push button: hot under the mouse, pushed while pressed, "click" when released over it.
#pragma once

#include "ui/CLabelUI.h"

// Holds the look of a push button as images and colours chosen by state, on top of what a label
// already draws. The setters share one path: store the new value, then call Invalidate so that a
// repaint picks it up. m_uButtonState carries the current state, separately from the look, and
// GetButtonState exposes it.
class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    const char16_t* GetClass() const override { return u"ButtonUI"; }
    static constexpr const char16_t* kInterfaceName = u"Button";
    void* GetInterface(const char16_t* pstrName) override;
    UINT GetControlFlags() const override;
    bool Activate() override;
    void SetEnabled(bool bEnable = true) override;
    void SetMouseEnabled(bool bEnable = true) override;
    void DoEvent(TEventUI& event) override;
    // Returns the raw state bits, so a caller tests one with a mask instead of comparing the whole
    // value.
    UINT GetButtonState() const { return m_uButtonState; }

    // The string is stored as given and nothing is checked here. Invalidate comes after the
    // assignment, so the repaint it asks for finds the new name. The other setters keep the same
    // order.
    void SetNormalImage(const char16_t* s)
    {
        m_sNormalImage = s;
        Invalidate();
    }
    void SetHotImage(const char16_t* s)
    {
        m_sHotImage = s;
        Invalidate();
    }
    void SetPushedImage(const char16_t* s)
    {
        m_sPushedImage = s;
        Invalidate();
    }
    void SetFocusedImage(const char16_t* s)
    {
        m_sFocusedImage = s;
        Invalidate();
    }
    void SetDisabledImage(const char16_t* s)
    {
        m_sDisabledImage = s;
        Invalidate();
    }
    void SetForeImage(const char16_t* s)
    {
        m_sForeImage = s;
        Invalidate();
    }
    void SetHotForeImage(const char16_t* s)
    {
        m_sHotForeImage = s;
        Invalidate();
    }
    void SetHotBkColor(DWORD c)
    {
        m_dwHotBkColor = c;
        Invalidate();
    }
    DWORD GetHotBkColor() const { return m_dwHotBkColor; }
    void SetPushedBkColor(DWORD c)
    {
        m_dwPushedBkColor = c;
        Invalidate();
    }
    void SetDisabledBkColor(DWORD c)
    {
        m_dwDisabledBkColor = c;
        Invalidate();
    }
    void SetHotTextColor(DWORD c)
    {
        m_dwHotTextColor = c;
        Invalidate();
    }
    void SetPushedTextColor(DWORD c)
    {
        m_dwPushedTextColor = c;
        Invalidate();
    }
    void SetFocusedTextColor(DWORD c)
    {
        m_dwFocusedTextColor = c;
        Invalidate();
    }
    void SetHotBorderColor(DWORD c)
    {
        m_dwHotBorderColor = c;
        Invalidate();
    }

    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;
    // The class overrides these separate paint steps but not DoPaint, so the order in which they
    // run is decided by the base class.
    void PaintBkColor(QPainter& painter) override;
    void PaintStatusImage(QPainter& painter) override;
    void PaintBorder(QPainter& painter) override;

protected:
    DWORD CurrentTextColor() const override;
    bool IsHotLook() const;

    // Starts at 0, with no state bit set.
    UINT m_uButtonState = 0;
    CStdString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sFocusedImage, m_sDisabledImage;
    CStdString m_sForeImage, m_sHotForeImage, m_sPushedForeImage;
    // The colours start at 0, and the setters store any value unchanged, 0 included.
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
    DWORD m_dwDisabledBkColor = 0;
    DWORD m_dwHotTextColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwFocusedTextColor = 0;
    DWORD m_dwHotBorderColor = 0;
    // A ring inside the border while the button has the focus ("focusringcolor"): on a button
    // filled with the accent a darker border alone is hard to see.
    DWORD m_dwFocusRingColor = 0;
};
