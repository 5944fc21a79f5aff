// The base of rows and combo items: index, owner, selected and hot states, and their colours.
#pragma once

#include "ui/CControlUI.h"
#include "ui/IListItemUI.h"
#include "ui/IListOwnerUI.h"

class CListElementUI : public CControlUI, public IListItemUI {
public:
    const char16_t* GetClass() const override { return u"ListElementUI"; }
    static constexpr const char16_t* kInterfaceName = u"ListElement";
    void* GetInterface(const char16_t* pstrName) override;
    UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }
    int GetIndex() const override { return m_iIndex; }
    void SetIndex(int iIndex) override { m_iIndex = iIndex; }
    IListOwnerUI* GetOwner() override { return m_pOwner; }
    void SetOwner(IListOwnerUI* pOwner) override { m_pOwner = pOwner; }
    bool IsSelected() const override { return m_bSelected; }
    bool Select(bool bSelect = true) override;
    bool IsHot() const { return m_bHot; }
    // The hot look without the mouse: a menu's keyboard highlight. The mouse's next visit sets it
    // anew.
    void SetHot(bool bHot);
    bool IsEnabled() const override;
    void SetVisible(bool bVisible = true) override;
    void SetEnabled(bool bEnable = true) override;
    bool Activate() override; // "itemactivate"
    void SetPos(RECT rc) override;
    void DoEvent(TEventUI& event) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void DrawItemBk(QPainter& painter);

protected:
    DWORD ItemTextColor() const;

    // Position in the owner's list, passed to SelectItem and used for alternate colours; -1 until
    // set.
    int m_iIndex = -1;
    bool m_bSelected = false;
    bool m_bHot = false;
    // Not deleted here. May be null, and each use in this class allows for that.
    IListOwnerUI* m_pOwner = nullptr;
};
