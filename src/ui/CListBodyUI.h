// The scrolling part of a list: rows stacked at their heights, a thin scroll bar at the right.
#pragma once

#include "ui/CRect.h"
#include "ui/CVerticalLayoutUI.h"

class CListUI;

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
