// A control that holds others. The plain container gives every child its whole inner area (or
// the child's own fixed position when it floats); the layouts stack them.
#pragma once

#include "ui/CControlUI.h"
#include "ui/IContainerUI.h"

#include <vector>

class CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    const char16_t* GetClass() const override { return u"ContainerUI"; }
    static constexpr const char16_t* kInterfaceName = u"Container";
    void* GetInterface(const char16_t* pstrName) override;

    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    // The container owns what it is given; removing deletes unless bDoNotDestroy.
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    void DoEvent(TEventUI& event) override;
    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetMouseEnabled(bool bEnable = true) override;

    virtual RECT GetInset() const { return m_rcInset; }
    virtual void SetInset(RECT rcInset);
    virtual int GetChildPadding() const { return m_iChildPadding; }
    virtual void SetChildPadding(int iPadding);
    virtual bool IsAutoDestroy() const { return m_bAutoDestroy; }
    virtual void SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
    virtual bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
    virtual void SetMouseChildEnabled(bool bEnable = true) { m_bMouseChildEnabled = bEnable; }

    void SetPos(RECT rc) override;
    void DoPaint(QPainter& painter, const RECT& rcPaint) override;
    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags) override;

protected:
    // Places a floating child by its fixed position relative to this container's top-left corner.
    void SetFloatPos(int iIndex);
    void ReleaseItem(CControlUI* pControl, bool bDoNotDestroy);

    std::vector<CControlUI*> m_items;
    CRect m_rcInset;
    int m_iChildPadding = 0;
    UINT m_uChildAlign = DT_LEFT; // horizontal placement of narrower children
    UINT m_uChildVAlign = DT_TOP; // vertical placement of lower children
    bool m_bAutoDestroy = true;
    bool m_bMouseChildEnabled = true;
};
