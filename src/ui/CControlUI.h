// The base of every control: position and size rules, state (visible, enabled, mouse, focus),
// colours and images, attributes from the skin, and painting in layers (background colour,
// background image, state images, text, border).
#pragma once

#include "ui/CRect.h"
#include "ui/CStdString.h"
#include "ui/UIDefs.h"

class QPainter;
class CPaintManagerUI;

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual CStdString GetName() const { return m_sName; }
    virtual void SetName(const char16_t* pstrName) { m_sName = pstrName; }
    virtual const char16_t* GetClass() const { return u"ControlUI"; }
    // The kind name this class answers in GetInterface; every control class names its own.
    static constexpr const char16_t* kInterfaceName = u"Control";
    // The object behind a kind name ("Control", "Container", "Button", "List", ...), or null.
    virtual void* GetInterface(const char16_t* pstrName);
    virtual UINT GetControlFlags() const { return 0; }
    virtual bool Activate(); // false when the control is hidden or disabled

    virtual CPaintManagerUI* GetManager() const { return m_pManager; }
    virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
    virtual CControlUI* GetParent() const { return m_pParent; }

    virtual CStdString GetText() const { return m_sText; }
    virtual void SetText(const char16_t* pstrText);

    DWORD GetBkColor() const { return m_dwBackColor; }
    void SetBkColor(DWORD dwBackColor);
    DWORD GetBkColor2() const { return m_dwBackColor2; }
    void SetBkColor2(DWORD dwBackColor);
    DWORD GetBorderColor() const { return m_dwBorderColor; }
    void SetBorderColor(DWORD dwBorderColor);
    DWORD GetFocusBorderColor() const { return m_dwFocusBorderColor; }
    void SetFocusBorderColor(DWORD dwBorderColor);
    int GetBorderSize() const { return m_nBorderSize; }
    void SetBorderSize(int nSize);
    SIZE GetBorderRound() const { return m_cxyBorderRound; }
    void SetBorderRound(SIZE cxyRound);
    CStdString GetBkImage() const { return m_sBkImage; }
    void SetBkImage(const char16_t* pStrImage);

    virtual const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(RECT rc);
    virtual int GetWidth() const { return m_rcItem.GetWidth(); }
    virtual int GetHeight() const { return m_rcItem.GetHeight(); }
    virtual int GetX() const { return m_rcItem.left; }
    virtual int GetY() const { return m_rcItem.top; }
    virtual RECT GetPadding() const { return m_rcPadding; }
    virtual void SetPadding(RECT rcPadding);
    virtual SIZE GetFixedXY() const { return m_cXY; }
    virtual void SetFixedXY(SIZE szXY);
    virtual int GetFixedWidth() const { return m_cxyFixed.cx; }
    virtual void SetFixedWidth(int cx);
    virtual int GetFixedHeight() const { return m_cxyFixed.cy; }
    virtual void SetFixedHeight(int cy);
    virtual int GetMinWidth() const { return m_cxyMin.cx; }
    virtual void SetMinWidth(int cx);
    virtual int GetMaxWidth() const { return m_cxyMax.cx; }
    virtual void SetMaxWidth(int cx);
    virtual int GetMinHeight() const { return m_cxyMin.cy; }
    virtual void SetMinHeight(int cy);
    virtual int GetMaxHeight() const { return m_cxyMax.cy; }
    virtual void SetMaxHeight(int cy);
    // Preferred size for a layout; 0 in a direction means "take a share of what is left".
    virtual SIZE EstimateSize(SIZE szAvailable);

    virtual CStdString GetToolTip() const { return m_sToolTip; }
    virtual void SetToolTip(const char16_t* pstrText) { m_sToolTip = pstrText; }

    const CStdString& GetUserData() const { return m_sUserData; }
    void SetUserData(const char16_t* pstrText) { m_sUserData = pstrText; }
    std::uintptr_t GetTag() const { return m_pTag; }
    void SetTag(std::uintptr_t pTag) { m_pTag = pTag; }

    virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
    virtual void SetVisible(bool bVisible = true);
    virtual void SetInternVisible(bool bVisible = true);
    virtual bool IsEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool bEnable = true);
    virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
    virtual void SetMouseEnabled(bool bEnable = true);
    virtual bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
    virtual void SetKeyboardEnabled(bool bEnable = true) { m_bKeyboardEnabled = bEnable; }
    virtual bool IsFocused() const { return m_bFocused; }
    // Focused, and the window shows the focus (CPaintManagerUI::ShowsFocus): what focus looks
    // are drawn for.
    bool ShowsFocus() const;
    virtual void SetFocus();
    virtual bool IsFloat() const { return m_bFloat; }
    virtual void SetFloat(bool bFloat = true);
    bool IsContextMenuUsed() const { return m_bMenuUsed; }
    void SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }

    virtual CControlUI* FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags);

    void Invalidate();
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    // Asks for a new layout and paint of this control (and of the window's tree around it).
    void NeedUpdate();
    void NeedParentUpdate();

    virtual void Init();
    virtual void DoInit() {}
    virtual void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);

    virtual void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue);
    CControlUI* ApplyAttributeList(const char16_t* pstrList);

    virtual void DoPaint(QPainter& painter, const RECT& rcPaint);
    virtual void PaintBkColor(QPainter& painter);
    virtual void PaintBkImage(QPainter& painter);
    virtual void PaintStatusImage(QPainter& /*painter*/) {}
    virtual void PaintText(QPainter& /*painter*/) {}
    virtual void PaintBorder(QPainter& painter);

    bool SetTimer(UINT nTimerID, UINT uElapse);
    void KillTimer(UINT nTimerID);

protected:
    bool DrawImage(QPainter& painter, const CStdString& description);
    // For UIEVENT_MOUSEENTER and UIEVENT_MOUSELEAVE: the hot bit (UISTATE_HOT) of a control's own
    // state bits follows the mouse, set when it enters the control while enabled and cleared when
    // it leaves; the control is repainted when that changes it.
    void FollowHot(UINT& state, const TEventUI& event);
    // A control that ignores the mouse passes its mouse events on, all but the leave: the hot look
    // it had when it stopped listening (a dialog it opened) must still go when the mouse goes.
    bool PassesMouseEventOn(const TEventUI& event) const;

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CStdString m_sName;
    CStdString m_sText;
    CStdString m_sToolTip;
    CStdString m_sUserData;
    std::uintptr_t m_pTag = 0;
    bool m_bUpdateNeeded = true;
    bool m_bMenuUsed = false;
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bKeyboardEnabled = true;
    bool m_bFocused = false;
    bool m_bFloat = false;
    bool m_bSetPos = false; // guards against re-entrant layout
    CRect m_rcItem;
    CRect m_rcPadding;
    SIZE m_cXY{0, 0};
    SIZE m_cxyFixed{0, 0};
    SIZE m_cxyMin{0, 0};
    SIZE m_cxyMax{9999, 9999};
    CRect m_rcFloat; // a float control's position relative to its parent's top-left corner

    DWORD m_dwBackColor = 0;
    DWORD m_dwBackColor2 = 0;
    DWORD m_dwBorderColor = 0;
    DWORD m_dwFocusBorderColor = 0;
    int m_nBorderSize = 0;
    SIZE m_cxyBorderRound{0, 0};
    CStdString m_sBkImage;
};

// The control as a T, or null when it is none (or no T): asked through GetInterface, so a skin
// that gives a name another class yields null instead of a pointer of the wrong type.
template <class T> T* ControlAs(CControlUI* control)
{
    return control ? static_cast<T*>(control->GetInterface(T::kInterfaceName)) : nullptr;
}
