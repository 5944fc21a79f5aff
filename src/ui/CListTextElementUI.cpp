/*
 * Gives a list row one text per column, taken either from the list's text callback or from the
 * row's own vector; painting and tooltips make the same choice. Column bounds, padding and font
 * come from the owner's TListInfoUI, so a row without an owner draws only its background.
 * GetToolTip finds the column under the mouse, asks IsCellCut whether its text fits, and returns
 * the full CellText when it does not.
 */
#include "ui/CListTextElementUI.h"

#include "ui/CListUI.h"
#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

using namespace tessaro::ui;

void* CListTextElementUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CListLabelElementUI::GetInterface(pstrName);
}

// A column that was never set reads as an empty text, not as an error, since the vector is only as
// long as the highest column set.
CStdString CListTextElementUI::GetText(int iIndex) const
{
    if (iIndex < 0 || iIndex >= static_cast<int>(m_aTexts.size()))
        return {};
    return m_aTexts[static_cast<size_t>(iIndex)];
}

// Grows the vector to reach the column, so columns skipped on the way hold empty texts: setting
// column 3 on a fresh row makes four entries. The UILIST_MAX_COLUMNS bound keeps a stray index
// from growing it without limit.
void CListTextElementUI::SetText(int iIndex, const char16_t* pstrText)
{
    if (iIndex < 0 || iIndex >= UILIST_MAX_COLUMNS)
        return;
    if (static_cast<int>(m_aTexts.size()) <= iIndex)
        m_aTexts.resize(static_cast<size_t>(iIndex) + 1);
    m_aTexts[static_cast<size_t>(iIndex)] = pstrText;
    Invalidate();
}

CStdString CListTextElementUI::CellText(int column) const
{
    auto* list =
        m_pOwner ? static_cast<CListUI*>(m_pOwner->GetOwnerControl()->GetInterface(u"List")) : nullptr;
    IListCallbackUI* cb = list ? list->GetTextCallback() : nullptr;
    // The callback keeps the text in the row's user data, which is why it takes the row itself.
    return cb ? CStdString(cb->GetItemText(const_cast<CListTextElementUI*>(this), m_iIndex, column))
              : GetText(column);
}

bool CListTextElementUI::IsCellCut(int column) const
{
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    if (!info || !m_pManager || column < 0 || column >= info->nColumns)
        return false;
    const RECT& c = info->rcColumn[column];
    // room is the cell's width, clipped to the row, less both paddings: a column from 100 to 180
    // with 4 px at each side leaves 72, so a text 73 px wide counts as cut.
    const int room = static_cast<int>(std::min(c.right, m_rcItem.right) - c.left - info->rcTextPadding.left -
                                      info->rcTextPadding.right);
    const QFontMetrics metrics(m_pManager->GetFont(info->nFont));
    return metrics.horizontalAdvance(ToQ(CellText(column))) > room;
}

CStdString CListTextElementUI::GetToolTip() const
{
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    if (info && m_pManager) {
        const POINT pt = m_pManager->GetMousePos();
        for (int i = 0; i < info->nColumns; ++i)
            if (pt.x >= info->rcColumn[i].left && pt.x < info->rcColumn[i].right && pt.y >= m_rcItem.top &&
                pt.y < m_rcItem.bottom && IsCellCut(i))
                return CellText(i);
    }
    return CListLabelElementUI::GetToolTip();
}

void CListTextElementUI::DoPaint(QPainter& painter, const RECT& rcPaint)
{
    CRect tmp;
    if (!IntersectRect(&tmp, rcPaint, m_rcItem))
        return;
    DrawItemBk(painter);
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    if (!info)
        return;
    auto* list =
        m_pOwner ? static_cast<CListUI*>(m_pOwner->GetOwnerControl()->GetInterface(u"List")) : nullptr;
    IListCallbackUI* cb = list ? list->GetTextCallback() : nullptr;
    QFont f = m_pManager ? m_pManager->GetFont(info->nFont) : QFont();
    DWORD color = ItemTextColor();
    int columns = info->nColumns;
    if (columns == 0) {
        // No header: one column over the whole row.
        CRect rc = m_rcItem;
        rc.Deflate(info->rcTextPadding);
        CStdString text = cb ? CStdString(cb->GetItemText(this, m_iIndex, 0)) : GetText(0);
        DrawText(painter, rc, text, color, f, info->uTextStyle);
        return;
    }
    for (int i = 0; i < columns; ++i) {
        CRect cell(info->rcColumn[i].left, m_rcItem.top, info->rcColumn[i].right, m_rcItem.bottom);
        if (cell.right > m_rcItem.right)
            cell.right = m_rcItem.right;
        // Cells outside the painted strip are skipped before their text is asked for, so the
        // callback runs only for cells that show.
        if (cell.IsEmpty() || cell.right <= rcPaint.left || cell.left >= rcPaint.right)
            continue;
        CStdString text = cb ? CStdString(cb->GetItemText(this, m_iIndex, i)) : GetText(i);
        CRect rc = cell;
        rc.Deflate(info->rcTextPadding);
        DrawText(painter, rc, text, color, f, info->uTextStyle);
        // The divider takes the cell's last pixel column and is drawn after the text; the last
        // column gets none. A line colour of 0 means the built-in one.
        if (info->bShowVLine && i + 1 < columns)
            FillRect(painter, CRect(cell.right - 1, cell.top, cell.right, cell.bottom),
                     info->dwLineColor ? info->dwLineColor : look::Line);
    }
}
