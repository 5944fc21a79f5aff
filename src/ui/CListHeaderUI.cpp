/*
 * Adapts a horizontal layout to serve as a list's header: it sets the colours, a default height
 * and the line below, while placing the items stays with CHorizontalLayoutUI.
 */
#include "ui/CListHeaderUI.h"

#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QPainter>

#include <algorithm>

using namespace tessaro::ui;

CListHeaderUI::CListHeaderUI()
{
    m_dwBackColor = look::Header;
    m_dwBorderColor = look::PanelBorder;
}

void* CListHeaderUI::GetInterface(const char16_t* pstrName)
{
    if (CStdString(pstrName) == kInterfaceName)
        return this;
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

SIZE CListHeaderUI::EstimateSize(SIZE /*szAvailable*/)
{
    SIZE sz = m_cxyFixed;
    // Without a fixed height the header is 28 high, or 0 while it has no items, so an empty header
    // takes no room.
    if (sz.cy == 0)
        sz.cy = GetCount() > 0 ? 28 : 0;
    return sz;
}

void CListHeaderUI::PaintBorder(QPainter& painter)
{
    // A single line under the header keeps it apart from the rows.
    FillRect(painter, CRect(m_rcItem.left, m_rcItem.bottom - 1, m_rcItem.right, m_rcItem.bottom),
             m_dwBorderColor);
}
