// A combo box: shows its current item and opens a drop-down of its items (list label elements)
// on a click. A change of the current item, by the user or by SelectItem, is reported as
// "itemselect" (wParam the new index, lParam the old); "dropdown" comes before the list opens.
#pragma once

#include "ui/CContainerUI.h"
#include "ui/CListUI.h"

#include <QListWidget>
#include <QPointer>

class QListWidget;

class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;
    const char16_t* GetClass() const override { return u"ComboUI"; }
    static constexpr const char16_t* kInterfaceName = u"Combo";
    void* GetInterface(const char16_t* pstrName) override;
    UINT GetControlFlags() const override { return UIFLAG_TABSTOP | UIFLAG_SETCURSOR; }

    CStdString GetText() const override; // the current item's text
    void SetEnabled(bool bEnable = true) override;
    void SetMouseEnabled(bool bEnable = true) override;
    void SetVisible(bool bVisible = true) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;

    TListInfoUI* GetListInfo() override { return &m_ListInfo; }
    CControlUI* GetOwnerControl() override { return this; }
    int GetCurSel() const override { return m_iCurSel; }
    bool SelectItem(int iIndex, bool bTakeFocus = false) override;

    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    // Opens the drop-down below the combo (true when it could be shown).
    bool Activate() override;
    bool IsDropDownOpen() const;
    void CloseDropDown();
    SIZE GetDropBoxSize() const { return m_szDropBox; }
    void SetDropBoxSize(SIZE sz) { m_szDropBox = sz; }
    RECT GetTextPadding() const { return m_rcTextPadding; }

    void SetPos(RECT rc) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(QPainter& painter, const RECT& rcPaint) override;
    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags) override;

private:
    void Reindex(int from);

    int m_iCurSel = -1;
    TListInfoUI m_ListInfo;
    CRect m_rcTextPadding{10, 0, 28, 0};
    SIZE m_szDropBox{0, 0};
    int m_iFont = -1;
    DWORD m_dwTextColor = 0;
    UINT m_uButtonState = 0;
    CStdString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sDisabledImage;
    QPointer<QListWidget> m_popup;
};
