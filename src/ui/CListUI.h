// Lists: a header of header buttons over a scrolling body of rows. One row is selected at a
// time. Rows ask the list's text callback for their cell texts when they are painted, so only
// the visible rows cost anything; thousands of rows scroll without delay.
#pragma once

#include "ui/CHorizontalLayoutUI.h"
#include "ui/CVerticalLayoutUI.h"

#include <vector>

constexpr int UILIST_MAX_COLUMNS = 32;

struct TListInfoUI {
    int nColumns = 0;
    RECT rcColumn[UILIST_MAX_COLUMNS]{};
    int nFont = -1;
    UINT uTextStyle = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    RECT rcTextPadding{8, 0, 8, 0};
    int nItemHeight = 26;
    DWORD dwTextColor = 0;
    DWORD dwBkColor = 0;
    DWORD dwAlternateBkColor = 0;
    bool bAlternateBk = true;
    DWORD dwSelectedTextColor = 0xFFFFFFFF;
    DWORD dwSelectedBkColor = 0; // 0: the window's selection colour
    DWORD dwHotTextColor = 0;
    DWORD dwHotBkColor = 0;
    DWORD dwDisabledTextColor = 0;
    DWORD dwDisabledBkColor = 0;
    DWORD dwLineColor = 0;
    bool bShowHLine = false;
    bool bShowVLine = false;
};

class IListCallbackUI {
public:
    virtual ~IListCallbackUI() = default;
    // The text of one cell; pControl is the row asking. The text must stay valid until the next
    // request for the same row (the row's user data is a good home for it).
    virtual const char16_t* GetItemText(CControlUI* pControl, int iItem, int iSubItem) = 0;
};

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual TListInfoUI* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int iIndex, bool bTakeFocus = false) = 0;
    virtual void DoEvent(TEventUI& event) = 0;
    virtual CControlUI* GetOwnerControl() = 0;
};

class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int iIndex) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    virtual void SetOwner(IListOwnerUI* pOwner) = 0;
    virtual bool IsSelected() const = 0;
    virtual bool Select(bool bSelect = true) = 0;
};

class CListHeaderUI;
class CListBodyUI;

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    const char16_t* GetClass() const override { return u"ListUI"; }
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

// The scrolling part of a list: rows stacked at their heights, a thin scroll bar at the right.
class CListBodyUI : public CVerticalLayoutUI {
public:
    explicit CListBodyUI(CListUI* pOwner);
    const char16_t* GetClass() const override { return u"ListBodyUI"; }
    int GetScrollPos() const { return m_iScrollPos; }
    int GetScrollRange() const; // the largest scroll position
    void SetScrollPos(int pos);
    int GetContentHeight() const { return m_iContentHeight; }
    void SetPos(RECT rc) override;
    void DoPaint(QPainter& painter, const RECT& rcPaint) override;
    void DoEvent(TEventUI& event) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags) override;
    int RowHeight(CControlUI* row) const;
    bool HasScrollBar() const { return m_iContentHeight > m_rcItem.GetHeight(); }

private:
    CRect ThumbRect() const;
    int FirstRowAt(long y) const; // index of the first row whose bottom is below y

    CListUI* m_pOwner;
    int m_iScrollPos = 0;
    int m_iContentHeight = 0;
    bool m_bDragging = false;
    int m_iDragStartY = 0;
    int m_iDragStartPos = 0;
    bool m_bHotBar = false;
};

class CListHeaderUI : public CHorizontalLayoutUI {
public:
    CListHeaderUI();
    const char16_t* GetClass() const override { return u"ListHeaderUI"; }
    void* GetInterface(const char16_t* pstrName) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void PaintBorder(QPainter& painter) override;
};

// One header button: "headerclick" on a click; its right edge can be dragged to size the column.
class CListHeaderItemUI : public CControlUI {
public:
    CListHeaderItemUI();
    const char16_t* GetClass() const override { return u"ListHeaderItemUI"; }
    void* GetInterface(const char16_t* pstrName) override;
    UINT GetControlFlags() const override { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }
    void SetEnabled(bool bEnable = true) override;
    bool IsDragable() const { return m_bDragable; }
    void SetDragable(bool b) { m_bDragable = b; }
    int GetSepWidth() const { return m_iSepWidth; }
    void SetTextStyle(UINT u)
    {
        m_uTextStyle = u;
        Invalidate();
    }
    void SetTextColor(DWORD c)
    {
        m_dwTextColor = c;
        Invalidate();
    }
    void SetFont(int i)
    {
        m_iFont = i;
        Invalidate();
    }
    void DoEvent(TEventUI& event) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;
    void PaintBkColor(QPainter& painter) override;
    void PaintText(QPainter& painter) override;
    void PaintBorder(QPainter& painter) override;

private:
    CRect ThumbRect() const; // the sizing grip at the right edge

    bool m_bDragable = true;
    int m_iSepWidth = 4;
    UINT m_uButtonState = 0;
    POINT m_ptLast{};
    bool m_bSizing = false;
    DWORD m_dwTextColor = 0;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
    DWORD m_dwSepColor = 0;
    int m_iFont = -1;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE | DT_LEFT | DT_END_ELLIPSIS;
    CRect m_rcTextPadding{8, 0, 8, 0};
    CStdString m_sNormalImage, m_sHotImage, m_sPushedImage;
};

// The base of rows and combo items: index, owner, selected and hot states, and their colours.
class CListElementUI : public CControlUI, public IListItemUI {
public:
    const char16_t* GetClass() const override { return u"ListElementUI"; }
    void* GetInterface(const char16_t* pstrName) override;
    UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }
    int GetIndex() const override { return m_iIndex; }
    void SetIndex(int iIndex) override { m_iIndex = iIndex; }
    IListOwnerUI* GetOwner() override { return m_pOwner; }
    void SetOwner(IListOwnerUI* pOwner) override { m_pOwner = pOwner; }
    bool IsSelected() const override { return m_bSelected; }
    bool Select(bool bSelect = true) override;
    bool IsHot() const { return m_bHot; }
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

    int m_iIndex = -1;
    bool m_bSelected = false;
    bool m_bHot = false;
    IListOwnerUI* m_pOwner = nullptr;
};

// A row with one text over its whole width (combo items, menu items).
class CListLabelElementUI : public CListElementUI {
public:
    const char16_t* GetClass() const override { return u"ListLabelElementUI"; }
    void* GetInterface(const char16_t* pstrName) override;
    void SetAttribute(const char16_t* pstrName, const char16_t* pstrValue) override;
    void DoPaint(QPainter& painter, const RECT& rcPaint) override;

protected:
    CStdString m_sIcon;
};

// A row with one text per column, from the list's text callback when one is set.
class CListTextElementUI : public CListLabelElementUI {
public:
    const char16_t* GetClass() const override { return u"ListTextElementUI"; }
    void* GetInterface(const char16_t* pstrName) override;
    using CListLabelElementUI::GetText;
    using CListLabelElementUI::SetText;
    CStdString GetText(int iIndex) const;
    void SetText(int iIndex, const char16_t* pstrText);
    void DoPaint(QPainter& painter, const RECT& rcPaint) override;

private:
    std::vector<CStdString> m_aTexts;
};
