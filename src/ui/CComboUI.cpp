/*
 * Keeps the choices as child controls of a container, but neither lays them out nor paints them:
 * Activate copies them into a native Qt list that pops up under the box. A press or key reaches
 * DoEvent, which calls Activate; a click or Return in the list then closes it and passes the row
 * number to SelectItem, which updates m_iCurSel and sends the notification. Row numbers in the
 * list equal item indexes, so adding or removing an item closes an open list. m_iCurSel is -1 when
 * nothing is chosen, and the text then falls back to the control's own.
 */
#include "ui/CComboUI.h"

#include "platform/qt/ControlMap.h"
#include "ui/CPaintManagerUI.h"
#include "ui/UIRender.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <functional>

using namespace tessaro::ui;

namespace {

// The drop-down's keys and its end. Return and Enter choose the highlighted item, Esc and Tab
// close it; however it closes (a choice, a key, a click outside that Qt answers by closing the
// popup), the widget is deleted.
class DropDownWatch : public QObject {
public:
    // The popup is also the parent, so the filter is destroyed together with the list it watches.
    DropDownWatch(QListWidget* popup, std::function<void(int)> choose, std::function<void()> close)
        : QObject(popup), m_popup(popup), m_choose(std::move(choose)), m_close(std::move(close))
    {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_popup)
            return QObject::eventFilter(watched, event);
        // Any way of closing ends in a Hide event, so this one place covers them all. Deletion is
        // deferred because the widget is still handling the event, and false lets it finish doing
        // so.
        if (event->type() == QEvent::Hide) {
            m_popup->deleteLater();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // There may be no current row, as when the combo has no choice yet, and the row may be
            // disabled. Return then just closes the list and the combo keeps its item.
            if (QListWidgetItem* item = m_popup->currentItem(); item && (item->flags() & Qt::ItemIsEnabled))
                m_choose(m_popup->row(item));
            else
                m_close();
            // The key is consumed: the list has been hidden and must not handle it as well.
            return true;
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_F4:
            m_close();
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QListWidget* m_popup;
    std::function<void(int)> m_choose;
    std::function<void()> m_close;
};

// The drop-down's rows in the control map, named as the combo's rows ("cmbLanguage#2"); the
// drop-down's role is the combo's name.
void MapDropDown(QListWidget* popup)
{
    // Collecting the rows is pure overhead when nobody asked for the map.
    if (!tessaro::platform::ControlMapWanted())
        return;
    std::vector<tessaro::platform::MappedControl> rows;
    const QRect view = popup->viewport()->rect();
    for (int i = 0; i < popup->count(); ++i) {
        QListWidgetItem* item = popup->item(i);
        // Both rectangles are in viewport coordinates. A row scrolled out of view gives an empty
        // intersection and is left out; a row half in view is reported with its visible part only.
        const QRect shown = popup->visualItemRect(item).intersected(view);
        if (item->isHidden() || shown.isEmpty())
            continue;
        const QPoint at = popup->viewport()->mapTo(popup, shown.topLeft());
        // The number is the row's index in the whole list, not a count of the rows reported: with
        // row 1 hidden, the row after it is still "#2".
        rows.push_back({(popup->windowRole() + QStringLiteral("#%1").arg(i)).toStdU16String(), at.x(), at.y(),
                        shown.width(), shown.height(), (item->flags() & Qt::ItemIsEnabled) != 0});
    }
    tessaro::platform::MapControls(popup, std::move(rows));
}

} // namespace

// Starting values for the look; those with an attribute, such as the item height, can be replaced
// later through SetAttribute.
CComboUI::CComboUI()
{
    m_dwBackColor = look::Panel;
    m_dwBorderColor = look::ButtonBorder;
    m_nBorderSize = 1;
    m_cxyBorderRound = {8, 8};
    m_ListInfo.bAlternateBk = false;
    m_ListInfo.dwHotBkColor = look::RowHot;
    m_ListInfo.nItemHeight = 26;
}

// The popup belongs to the window, not to the combo, and its callbacks hold this pointer, so it
// has to be closed before the combo is gone.
CComboUI::~CComboUI()
{
    CloseDropDown();
}

// The cast comes before the conversion to void* because the class has two bases at different
// addresses. The caller must cast the result back to exactly the type it asked for.
void* CComboUI::GetInterface(const char16_t* pstrName)
{
    CStdString n(pstrName);
    if (n == kInterfaceName)
        return static_cast<CComboUI*>(this);
    if (n == u"IListOwner")
        return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(pstrName);
}

CStdString CComboUI::GetText() const
{
    // GetItemAt returns null for -1, which leads to the control's own text when nothing is chosen.
    if (CControlUI* c = GetItemAt(m_iCurSel))
        return c->GetText();
    return m_sText;
}

void CComboUI::SetEnabled(bool bEnable)
{
    CContainerUI::SetEnabled(bEnable);
    if (!IsEnabled()) {
        // Clears hot and pushed together, so the combo does not come back looking pressed when it
        // is enabled again.
        m_uButtonState = 0;
        CloseDropDown();
    }
}

void CComboUI::SetMouseEnabled(bool bEnable)
{
    CContainerUI::SetMouseEnabled(bEnable);
    // Only a flag when called from elsewhere than the UI thread; the native widgets are the UI thread's.
    if (!bEnable && IsUiThread())
        CloseDropDown();
}

void CComboUI::SetVisible(bool bVisible)
{
    CContainerUI::SetVisible(bVisible);
    if (!IsVisible())
        CloseDropDown();
}

void CComboUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit)
{
    // The popup was built on the old manager's window, so it is closed before the link to that
    // manager is dropped.
    if (!pManager)
        CloseDropDown();
    CContainerUI::SetManager(pManager, pParent, bInit);
}

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus)
{
    // Choosing the current item again succeeds without a notification; so does asking for -1 when
    // nothing is chosen.
    if (iIndex == m_iCurSel)
        return true;
    // An index past the end, or an item disabled itself, changes nothing: the current item stays
    // (only -1 clears the choice). A combo that is disabled as a whole still takes the program's
    // choice, which it shows greyed.
    if (iIndex >= 0) {
        CControlUI* wanted = GetItemAt(iIndex);
        // The CControlUI:: prefix bypasses virtual dispatch, so an item class's own override of
        // IsEnabled is not consulted.
        if (!wanted || !wanted->CControlUI::IsEnabled())
            return false;
    }
    int old = m_iCurSel;
    // The old item is unmarked before the new one is marked, so two items are not marked at once.
    // Items without the ListItem interface are simply passed over.
    if (old >= 0)
        if (CControlUI* c = GetItemAt(old))
            if (auto* item = static_cast<IListItemUI*>(c->GetInterface(u"ListItem")))
                item->Select(false);
    m_iCurSel = -1;
    Invalidate();
    // A request for -1 ends here: the choice is cleared, the result is false and no "itemselect"
    // is sent.
    if (iIndex < 0)
        return false;
    CControlUI* c = GetItemAt(iIndex);
    if (!c)
        return false;
    if (auto* item = static_cast<IListItemUI*>(c->GetInterface(u"ListItem")))
        if (!item->Select(true))
            return false;
    m_iCurSel = iIndex;
    if (bTakeFocus)
        SetFocus();
    Invalidate();
    // Sent last, when m_iCurSel and the marks already agree, so a handler that calls GetCurSel
    // sees the new index. Going from item 1 to item 3 sends 3 and 1; a first choice sends -1 as
    // the old index.
    if (m_pManager)
        m_pManager->SendNotify(this, u"itemselect", static_cast<WPARAM>(m_iCurSel), old);
    return true;
}

// Tells the items from the given position onward where they now stand. It must run after the
// vector has changed, and a negative start is treated as 0.
void CComboUI::Reindex(int from)
{
    for (int i = std::max(0, from); i < GetCount(); ++i)
        if (auto* item = static_cast<IListItemUI*>(GetItemAt(i)->GetInterface(u"ListItem")))
            item->SetIndex(i);
}

bool CComboUI::SetItemIndex(CControlUI* pControl, int iIndex)
{
    // Looked up before the move, because afterwards the old position can no longer be found.
    int from = GetItemIndex(pControl);
    if (!CContainerUI::SetItemIndex(pControl, iIndex))
        return false;
    // Only items at or after the lower of the two positions can have shifted. Moving item 4 to
    // position 1 renumbers from 1 on.
    Reindex(std::min(from, iIndex));
    if (m_iCurSel == from)
        m_iCurSel = iIndex;
    return true;
}

bool CComboUI::Add(CControlUI* pControl)
{
    // Goes through this class's AddAt, so an appended item also gets its owner and index.
    return AddAt(pControl, GetCount());
}

bool CComboUI::AddAt(CControlUI* pControl, int iIndex)
{
    // An insertion at or before the current item pushes it one place down. With item 2 current,
    // inserting at 1 makes it 3, while inserting at 3 leaves it at 2.
    const bool shiftsCurrent = m_iCurSel >= 0 && m_iCurSel >= iIndex;
    if (!CContainerUI::AddAt(pControl, iIndex))
        return false;
    if (shiftsCurrent)
        ++m_iCurSel;
    if (auto* item = static_cast<IListItemUI*>(pControl->GetInterface(u"ListItem"))) {
        item->SetOwner(this);
        item->SetIndex(iIndex);
        // A skin item marked selected becomes the current item, silently: the window is not built yet.
        if (item->IsSelected() && m_iCurSel < 0)
            m_iCurSel = iIndex;
        else if (item->IsSelected())
            item->Select(false);
    }
    // The items behind the new one have moved up by one and still hold their old numbers.
    Reindex(iIndex);
    // The open list is a copy made earlier; its rows would no longer match the item indexes.
    CloseDropDown();
    return true;
}

bool CComboUI::Remove(CControlUI* pControl, bool bDoNotDestroy)
{
    int i = GetItemIndex(pControl);
    // Uses this class's RemoveAt, which also corrects the current index. An unknown control gives
    // -1 and false.
    return i >= 0 && RemoveAt(i, bDoNotDestroy);
}

bool CComboUI::RemoveAt(int iIndex, bool bDoNotDestroy)
{
    if (!CContainerUI::RemoveAt(iIndex, bDoNotDestroy))
        return false;
    Reindex(iIndex);
    // With item 3 current, removing item 1 makes it 2, and removing item 3 itself leaves no
    // choice. Neither sends a notification.
    if (iIndex == m_iCurSel)
        m_iCurSel = -1;
    else if (iIndex < m_iCurSel)
        --m_iCurSel;
    CloseDropDown();
    return true;
}

void CComboUI::RemoveAll()
{
    // Reset before the items are released, so the index does not refer to one that is going away.
    m_iCurSel = -1;
    CloseDropDown();
    CContainerUI::RemoveAll();
}

bool CComboUI::IsDropDownOpen() const
{
    // The pointer alone is not enough: after a click outside, the list is hidden at once but
    // exists until its deferred deletion runs.
    return m_popup && m_popup->isVisible();
}

void CComboUI::CloseDropDown()
{
    if (m_popup) {
        QListWidget* p = m_popup;
        // Cleared before hide(), which sends events: anything that calls back here during them
        // finds no list and does nothing.
        m_popup = nullptr;
        p->hide();
        // Not a direct delete, because this can be called from the list's own click signal or key
        // filter, which still has to return through the widget.
        p->deleteLater();
    }
}

bool CComboUI::Activate()
{
    if (!CControlUI::Activate() || !m_pManager)
        return false;
    // A second activation closes the list, so the same press or key works as a toggle.
    if (IsDropDownOpen()) {
        CloseDropDown();
        return true;
    }
    // Sent before the items are read below, so a handler can still fill or change them and the
    // list shows the result.
    m_pManager->SendNotify(this, u"dropdown");
    // The press that opens the drop-down took the mouse for the window; its release goes to the
    // drop-down, so the window would keep the mouse after it closes and a box opened by the
    // choice would get no click.
    m_pManager->ReleaseCapture();
    QWidget* window = m_pManager->GetPaintWidget();
    if (!window)
        return false;
    auto* popup = new QListWidget(window);
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // Deletion is left to CloseDropDown and the Hide handler of the watcher.
    popup->setAttribute(Qt::WA_DeleteOnClose, false);
    // A negative item font means that the rows use the combo's own font.
    popup->setFont(m_pManager->GetFont(m_ListInfo.nFont >= 0 ? m_ListInfo.nFont : m_iFont));
    popup->setUniformItemSizes(true);
    popup->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    popup->setStyleSheet(
        QStringLiteral(
            "QListWidget { background: #FFFFFF; border: 1px solid #C3C9D3; outline: 0; padding: 2px; color: "
            "#1F2430; }"
            "QListWidget::item { height: %1px; padding-left: 8px; border-radius: 3px; }"
            "QListWidget::item:hover { background: #E8EEF8; }"
            "QListWidget::item:selected { background: #1D4E9E; color: #FFFFFF; }"
            "QScrollBar:vertical { width: 8px; background: #F0F2F5; }"
            "QScrollBar::handle:vertical { background: #BCC2CC; border-radius: 4px; min-height: 24px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
            .arg(m_ListInfo.nItemHeight));
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        // Each item gets a row, even an invisible one, which is only hidden. Leaving it out would
        // shift the rows after it, and the row number is later used directly as the item index.
        auto* row = new QListWidgetItem(ToQ(c->GetText()), popup);
        if (!c->IsEnabled())
            row->setFlags(row->flags() & ~Qt::ItemIsEnabled);
        row->setHidden(!c->IsVisible());
    }
    popup->setCurrentRow(m_iCurSel);
    int rows = std::max(1, GetCount());
    // Without a configured height, at most 8 rows are shown and the rest scroll. At 26 pixels a
    // row, 3 items give 84 and 20 items give 214. The extra 6 matches the style sheet's 1 pixel
    // border and 2 pixel padding, top and bottom, so the two must change together.
    int height = m_szDropBox.cy > 0 ? static_cast<int>(m_szDropBox.cy)
                                    : std::min(rows, 8) * m_ListInfo.nItemHeight + 6;
    int width = m_szDropBox.cx > 0 ? static_cast<int>(m_szDropBox.cx) : m_rcItem.GetWidth();
    // A popup is a top-level window and is placed in screen coordinates, while m_rcItem is
    // relative to the window.
    QPoint below =
        window->mapToGlobal(QPoint(static_cast<int>(m_rcItem.left), static_cast<int>(m_rcItem.bottom) + 2));
    popup->setGeometry(below.x(), below.y(), width, height);
    // MapDropDown builds the row names from this role, so it must be set before that call.
    popup->setWindowRole(ToQ(GetName()));
    m_popup = popup;
    auto choose = [this](int row) {
        // The list is closed before the selection is made, so a handler of "itemselect" runs with
        // no popup in its way. The row arrives as a plain number and does not depend on the list
        // any more.
        CloseDropDown();
        SelectItem(row, false);
    };
    // With the popup as context object, the connection ends when the popup is destroyed. Clicks
    // and Return share the same choose function.
    QObject::connect(popup, &QListWidget::itemClicked, popup,
                     [popup, choose](QListWidgetItem* item) { choose(popup->row(item)); });
    popup->installEventFilter(new DropDownWatch(popup, choose, [this] { CloseDropDown(); }));
    popup->show();
    popup->setFocus();
    // Called after show(), when the list has its final size and scroll position and the row
    // rectangles can be measured.
    MapDropDown(popup);
    return true;
}

void CComboUI::SetPos(RECT rc)
{
    // The items live in the drop-down; the combo's own box is all that is laid out.
    CControlUI::SetPos(rc);
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags)
{
    // The items have no place in the window, so a search by point stops at the combo itself. Other
    // searches, such as by name, still go through the items.
    if (uFlags & UIFIND_HITTEST)
        return CControlUI::FindControl(Proc, pData, uFlags);
    return CContainerUI::FindControl(Proc, pData, uFlags);
}

void CComboUI::DoEvent(TEventUI& event)
{
    if (PassesMouseEventOn(event)) {
        CControlUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
        CControlUI::DoEvent(event);
        return;
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_PUSHED;
            Invalidate();
            // The list opens on the press, not on the release.
            Activate();
        }
        return;
    case UIEVENT_BUTTONUP:
        m_uButtonState &= ~UISTATE_PUSHED;
        Invalidate();
        return;
    case UIEVENT_KEYDOWN:
        if (!IsEnabled())
            return;
        // Up and Down move one step without opening the list. With no choice, Down picks item 0
        // and Up does nothing. A disabled neighbour stops the step, because SelectItem refuses it.
        if (event.chKey == VK_UP && m_iCurSel > 0)
            SelectItem(m_iCurSel - 1);
        else if (event.chKey == VK_DOWN && m_iCurSel + 1 < GetCount())
            SelectItem(m_iCurSel + 1);
        else if ((event.chKey == VK_SPACE || event.chKey == VK_RETURN || event.chKey == VK_F4) &&
                 !(event.lParam & KEY_REPEAT_FLAG))
            Activate();
        return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        FollowHot(m_uButtonState, event);
        return;
    case UIEVENT_SETCURSOR:
        if (m_pManager)
            SetCursorShape(m_pManager->GetPaintWindow(), CursorShape::Arrow);
        return;
    default:
        break;
    }
    CControlUI::DoEvent(event);
}

void CComboUI::DoPaint(QPainter& painter, const RECT& rcPaint)
{
    CRect tmp;
    if (!IntersectRect(&tmp, rcPaint, m_rcItem))
        return;
    // SetMouseEnabled does not clear the hot bit, so the bit alone could show a highlight on a
    // combo that ignores the mouse.
    bool hot = (m_uButtonState & UISTATE_HOT) && IsEnabled() && IsMouseEnabled();
    DWORD bk = !IsEnabled() ? look::DisabledFace : (m_dwBackColor ? m_dwBackColor : look::Panel);
    FillRect(painter, m_rcItem, bk, m_cxyBorderRound);
    bool drawn = false;
    // Disabled wins over pushed, and pushed over hot. A state whose image is not drawn falls back
    // to the normal image.
    if (!IsEnabled())
        drawn = DrawImage(painter, m_sDisabledImage);
    else if (m_uButtonState & UISTATE_PUSHED)
        drawn = DrawImage(painter, m_sPushedImage);
    else if (hot)
        drawn = DrawImage(painter, m_sHotImage);
    if (!drawn)
        DrawImage(painter, m_sNormalImage);

    CRect rc = m_rcItem;
    // The default right padding of 28 keeps the text clear of the chevron, which spans 11.5 to
    // 19.5 pixels from the right edge.
    rc.Deflate(m_rcTextPadding);
    DWORD color =
        !IsEnabled()
            ? (m_pManager ? m_pManager->GetDefaultDisabledColor() : look::TextDisabled)
            : (m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : look::Text));
    QFont f = m_pManager ? m_pManager->GetFont(m_iFont) : QFont();
    DrawText(painter, rc, GetText(), color, f, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);

    // The chevron appears only when no normal image is set.
    if (m_sNormalImage.IsEmpty()) {
        // The chevron of the drop-down.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(ToQColor(IsEnabled() ? look::TextMuted : look::TextDisabled));
        pen.setWidthF(1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // For a box with right 200, top 10 and bottom 36, the centre is (184.5, 23) and the line
        // runs (180.5, 21), (184.5, 25), (188.5, 21).
        double cx = m_rcItem.right - 15.5, cy = (m_rcItem.top + m_rcItem.bottom) / 2.0;
        QPainterPath p;
        p.moveTo(cx - 4, cy - 2);
        p.lineTo(cx, cy + 2);
        p.lineTo(cx + 4, cy - 2);
        painter.drawPath(p);
        painter.restore();
    }
    // The accent border also stays while the list is open, when the mouse and the focus may be in
    // the list instead.
    DWORD border =
        (hot || ShowsFocus() || IsDropDownOpen()) && IsEnabled() ? look::AccentHot : m_dwBorderColor;
    DrawBorder(painter, m_rcItem, border, m_nBorderSize, m_cxyBorderRound);
}

void CComboUI::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    CStdString n(pstrName);
    if (n == u"textpadding")
        m_rcTextPadding = ParseRect(pstrValue);
    else if (n == u"dropboxsize")
        m_szDropBox = ParseSize(pstrValue);
    else if (n == u"font")
        m_iFont = ParseInt(pstrValue);
    else if (n == u"textcolor")
        m_dwTextColor = ParseColor(pstrValue);
    else if (n == u"normalimage")
        m_sNormalImage = pstrValue;
    else if (n == u"hotimage")
        m_sHotImage = pstrValue;
    else if (n == u"pushedimage")
        m_sPushedImage = pstrValue;
    else if (n == u"disabledimage")
        m_sDisabledImage = pstrValue;
    else if (n == u"itemfont")
        m_ListInfo.nFont = ParseInt(pstrValue);
    else if (n == u"itemheight")
        m_ListInfo.nItemHeight = std::max(1, ParseInt(pstrValue));
    else if (n == u"itemtextcolor")
        m_ListInfo.dwTextColor = ParseColor(pstrValue);
    else if (n == u"itemtextpadding")
        m_ListInfo.rcTextPadding = ParseRect(pstrValue);
    else
        CContainerUI::SetAttribute(pstrName, pstrValue);
}
