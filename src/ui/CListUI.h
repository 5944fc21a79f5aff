// Lists: a header of header buttons over a scrolling body of rows. One row is selected at a
// time. Rows ask the list's text callback for their cell texts when they are painted, so only
// the visible rows cost anything; thousands of rows scroll without delay. This header brings every
// part of a list (rows, header, interfaces), so that a user of lists includes one file.
#pragma once

#include "ui/CListBodyUI.h"
#include "ui/CListElementUI.h"
#include "ui/CListHeaderItemUI.h"
#include "ui/CListHeaderUI.h"
#include "ui/CListLabelElementUI.h"
#include "ui/CListTextElementUI.h"
#include "ui/CVerticalLayoutUI.h"
#include "ui/IListCallbackUI.h"
#include "ui/IListItemUI.h"
#include "ui/IListOwnerUI.h"
#include "ui/TListInfoUI.h"

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    const char16_t* GetClass() const override { return u"ListUI"; }
    static constexpr const char16_t* kInterfaceName = u"List";
    void* GetInterface(const char16_t* pstrName) override;
    UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }

    CListHeaderUI* GetHeader() const { return m_pHeader; }
    CListBodyUI* GetList() const { return m_pList; }
    TListInfoUI* GetListInfo() override;
    CControlUI* GetOwnerControl() override { return this; }

    int GetCurSel() const override { return m_iCurSel; }
    // Selects the row (none for -1) and reports "itemselect" (wParam the new, lParam the old index)
    // when the selection really changes.
    bool SelectItem(int iIndex, bool bTakeFocus = false) override;
    void EnsureVisible(int iIndex);
    void Scroll(int dy);

    // Rows: the body's items. Header items given to Add go to the header.
    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    int GetCount() const override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    IListCallbackUI* GetTextCallback() const { return m_pCallback; }
    void SetTextCallback(IListCallbackUI* pCallback);

    void SetPos(RECT rc) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;

protected:
    void Reindex(int from);

    CListHeaderUI* m_pHeader;
    CListBodyUI* m_pList;
    int m_iCurSel = -1;
    IListCallbackUI* m_pCallback = nullptr;
    TListInfoUI m_ListInfo;
};
