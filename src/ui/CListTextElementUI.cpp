#include "ui/CListTextElementUI.h"

#include "ui/CListUI.h"
#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>

#include <algorithm>

using namespace tessaro::ui;

void* CListTextElementUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CListLabelElementUI::GetInterface(pstrName);
}

CStdString CListTextElementUI::GetText(int iIndex) const
{
    if (iIndex < 0 || iIndex >= static_cast<int>(m_aTexts.size()))
        return {};
    return m_aTexts[static_cast<size_t>(iIndex)];
}

void CListTextElementUI::SetText(int iIndex, const char16_t* pstrText)
{
    if (iIndex < 0 || iIndex >= UILIST_MAX_COLUMNS)
        return;
    if (static_cast<int>(m_aTexts.size()) <= iIndex)
        m_aTexts.resize(static_cast<size_t>(iIndex) + 1);
    m_aTexts[static_cast<size_t>(iIndex)] = pstrText;
    Invalidate();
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
        if (cell.IsEmpty() || cell.right <= rcPaint.left || cell.left >= rcPaint.right)
            continue;
        CStdString text = cb ? CStdString(cb->GetItemText(this, m_iIndex, i)) : GetText(i);
        CRect rc = cell;
        rc.Deflate(info->rcTextPadding);
        DrawText(painter, rc, text, color, f, info->uTextStyle);
        if (info->bShowVLine && i + 1 < columns)
            FillRect(painter, CRect(cell.right - 1, cell.top, cell.right, cell.bottom),
                     info->dwLineColor ? info->dwLineColor : look::Line);
    }
}
