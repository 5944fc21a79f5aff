// One header button: "headerclick" on a click; its right edge can be dragged to size the column.
#pragma once

#include "ui/CControlUI.h"
#include "ui/CRect.h"
#include "ui/CStdString.h"

// Keeps two separate mouse states, sizing and pushed, and a press starts just one of them. The
// sort mark is set from outside; a click does not change it.
class CListHeaderItemUI : public CControlUI {
public:
    CListHeaderItemUI();
    const char16_t* GetClass() const override { return u"ListHeaderItemUI"; }
    static constexpr const char16_t* kInterfaceName = u"ListHeaderItem";
    void* GetInterface(const char16_t* pstrName) override;
    // A disabled item does not ask for the cursor, as a press on its edge starts no drag.
    UINT GetControlFlags() const override { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }
    void SetEnabled(bool bEnable = true) override;
    bool IsDragable() const { return m_bDragable; }
    void SetDragable(bool b) { m_bDragable = b; }
    int GetSepWidth() const { return m_iSepWidth; }
    int GetFont() const { return m_iFont; }
    // The arrow at the caption's right that shows the list is sorted by this column.
    enum class SortMark { None, Ascending, Descending };
    // Setting the same mark again causes no repaint.
    void SetSortMark(SortMark mark)
    {
        if (mark != m_sortMark) {
            m_sortMark = mark;
            Invalidate();
        }
    }
    SortMark GetSortMark() const { return m_sortMark; }
    const CRect& GetTextPadding() const { return m_rcTextPadding; }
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
    // Width of the grip, not of the painted separator, which is always one pixel; four times this
    // value is also a lower bound for the column's width while dragging.
    int m_iSepWidth = 4;
    UINT m_uButtonState = 0;
    // Mouse position at the last sizing step; it has a meaning only while m_bSizing is set.
    POINT m_ptLast{};
    bool m_bSizing = false;
    DWORD m_dwTextColor = 0;
    // The constructor replaces these three zeros; a 0 set later through SetAttribute switches that
    // colour off.
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
    DWORD m_dwSepColor = 0;
    int m_iFont = -1;
    // Both painting the arrow and its direction hang on this value.
    SortMark m_sortMark = SortMark::None;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE | DT_LEFT | DT_END_ELLIPSIS;
    CRect m_rcTextPadding{8, 0, 8, 0};
    CStdString m_sNormalImage, m_sHotImage, m_sPushedImage;
};
