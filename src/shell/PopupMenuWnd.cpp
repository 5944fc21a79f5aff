#include "shell/PopupMenuWnd.h"

#include "shell/WindowImplBase.h"

#include "ui/CControlUI.h"
#include "ui/CDialogBuilder.h"
#include "ui/CListElementUI.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int kCornerEllipse = 3;

} // namespace

bool PopupMenuWnd::OpenAt(CControlUI* pOwner, int x, int y)
{
    CPaintManagerUI* ownerManager = pOwner ? pOwner->GetManager() : nullptr;
    if (!ownerManager || !::IsWindow(ownerManager->GetPaintWindow())) {
        delete this;
        return false;
    }
    m_pOwner = pOwner;
    m_pOwnerManager = ownerManager;
    m_ownerWindow = ownerManager->GetPaintWindow();
    m_ptRequested = POINT{x, y};

    bool finalRan = false;
    m_finalRan = &finalRan;
    const HWND hwnd = Create(m_ownerWindow, nullptr, WS_POPUP, WS_EX_TOOLWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT);
    if (finalRan)
        return false; // the window came and went, and took the object with it
    m_finalRan = nullptr;
    if (!hwnd) {
        delete this;
        return false;
    }

    HWND top = hwnd;
    while (HWND parent = ::GetParent(top))
        top = parent;
    m_pOwnerManager->SuppressToolTips(true);
    m_toolTipsSuppressed = true;
    if (m_pOwnerManager->IsKeyboardInput())
        MoveHighlight(1);
    ::ShowWindow(hwnd, SW_SHOW);
    // The menu must hold the focus: losing it is what closes the menu after a click elsewhere.
    ::SetFocus(hwnd);
    // The owner keeps its active look while the menu has the focus.
    if (::IsWindow(top) && top != hwnd)
        ::SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
    return true;
}

LRESULT PopupMenuWnd::OnCreate()
{
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile(), CStdString(), nullptr, &m_pm);
    if (!root)
        return -1; // a menu without items does not open
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    // Whatever the skin says: menus have small, even corners.
    m_pm.SetRoundCorner(kCornerEllipse, kCornerEllipse);
    Place();
    return 0;
}

void PopupMenuWnd::Place()
{
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    const long w = rc.right - rc.left;
    const long h = rc.bottom - rc.top;
    long x = m_ptRequested.x;
    long y = m_ptRequested.y;
    // At the requested point first, so that the monitor asked for is the one under the mouse.
    ::SetWindowPos(m_hWnd, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    MONITORINFO monitor;
    if (::GetMonitorInfoForWindow(m_hWnd, &monitor)) {
        const RECT& work = monitor.rcWork;
        // Only the bottom and right edges move the menu; a point near the top or left is kept.
        if (y + h > work.bottom)
            y = h < work.bottom - work.top ? work.bottom - h : work.top;
        if (x + w > work.right)
            x = w < work.right - work.left ? work.right - w : work.left;
    }
    ::SetWindowPos(m_hWnd, nullptr, static_cast<int>(x), static_cast<int>(y), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT PopupMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CREATE:
        return OnCreate();
    case WM_SIZE:
        SetRoundCornerRegion(m_hWnd, m_pm);
        break;
    case WM_KILLFOCUS:
        if (reinterpret_cast<HWND>(wParam) != m_hWnd)
            PostMessage(WM_CLOSE);
        return 0;
    case WM_KEYDOWN:
        // The menu's own keys; the list below would select rows, which closes the menu unchosen.
        OnKeyDown(wParam, lParam);
        return 0;
    default:
        break;
    }
    LRESULT lRes = 0;
    const bool handled = m_pm.MessageHandler(uMsg, wParam, lParam, lRes);
    if (uMsg == WM_MOUSEMOVE) {
        // The row under the mouse took the hot look: it is the highlight now, the only one.
        CControlUI* under = m_pm.FindControl(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        for (CListElementUI* item : ChoosableItems())
            if (item == under && item->IsHot())
                Highlight(item);
    }
    if (handled)
        return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

bool PopupMenuWnd::OnKeyDown(WPARAM key, LPARAM flags)
{
    switch (key) {
    case VK_ESCAPE:
        Dismiss();
        return true;
    case VK_UP:
        MoveHighlight(-1);
        return true;
    case VK_DOWN:
        MoveHighlight(1);
        return true;
    case VK_HOME:
    case VK_END: {
        const std::vector<CListElementUI*> items = ChoosableItems();
        if (!items.empty())
            Highlight(key == VK_HOME ? items.front() : items.back());
        return true;
    }
    case VK_RETURN:
    case VK_SPACE:
        // A held key chooses once; a choice needs a highlighted item.
        if (flags & KEY_REPEAT_FLAG)
            return true;
        if (CControlUI* item = GetHighlight()) {
            SendItem(item->GetName());
            Dismiss();
        }
        return true;
    default:
        return false; // swallowed
    }
}

std::vector<CListElementUI*> PopupMenuWnd::ChoosableItems() const
{
    std::vector<CListElementUI*> items;
    if (!m_pm.GetRoot())
        return items;
    struct Walk {
        const PopupMenuWnd* menu;
        std::vector<CListElementUI*>* items;
    } walk{this, &items};
    m_pm.GetRoot()->FindControl(
        [](CControlUI* c, void* data) -> CControlUI* {
            auto* w = static_cast<Walk*>(data);
            auto* element = static_cast<CListElementUI*>(c->GetInterface(CListElementUI::kInterfaceName));
            if (element && element->IsVisible() && element->IsEnabled() && w->menu->IsItem(c->GetName()))
                w->items->push_back(element);
            return nullptr;
        },
        &walk, UIFIND_ALL | UIFIND_ME_FIRST);
    return items;
}

CControlUI* PopupMenuWnd::GetHighlight() const
{
    for (CListElementUI* item : ChoosableItems())
        if (item->IsHot())
            return item;
    return nullptr;
}

void PopupMenuWnd::Highlight(CListElementUI* item)
{
    if (!m_pm.GetRoot())
        return;
    // Every element, also those that cannot be chosen now: the mouse may have left its look on one.
    m_pm.GetRoot()->FindControl(
        [](CControlUI* c, void* keep) -> CControlUI* {
            if (auto* e = static_cast<CListElementUI*>(c->GetInterface(CListElementUI::kInterfaceName)))
                e->SetHot(e == keep);
            return nullptr;
        },
        item, UIFIND_ALL | UIFIND_ME_FIRST);
}

void PopupMenuWnd::MoveHighlight(int step)
{
    const std::vector<CListElementUI*> items = ChoosableItems();
    if (items.empty())
        return;
    const auto n = static_cast<std::ptrdiff_t>(items.size());
    const auto current = std::find(items.begin(), items.end(), GetHighlight());
    std::ptrdiff_t next = step > 0 ? 0 : n - 1;
    if (current != items.end())
        next = ((current - items.begin()) + step + n) % n;
    Highlight(items[static_cast<std::size_t>(next)]);
}

void PopupMenuWnd::Dismiss()
{
    if (::IsWindow(m_ownerWindow) && ::GetFocus() == m_hWnd)
        ::SetFocus(m_ownerWindow);
    Close(1);
}

void PopupMenuWnd::OnFinalMessage(HWND)
{
    // The owner's window goes with its paint manager: only a window still there gets it back.
    if (m_toolTipsSuppressed && ::IsWindow(m_ownerWindow))
        m_pOwnerManager->SuppressToolTips(false);
    if (m_finalRan)
        *m_finalRan = true;
    delete this;
}

void PopupMenuWnd::Notify(TNotifyUI& msg)
{
    if (msg.sType == u"itemselect") {
        Dismiss();
    } else if (msg.sType == u"itemclick") {
        if (msg.pSender && IsItem(msg.pSender->GetName()))
            SendItem(msg.pSender->GetName());
    }
}

bool PopupMenuWnd::IsItem(const CStdString& name) const
{
    const auto items = GetItemNames();
    return std::any_of(items.begin(), items.end(), [&name](const char16_t* item) { return name == item; });
}

void PopupMenuWnd::SendItem(const CStdString& name)
{
    // The owner's tree may have been rebuilt while the menu was open: send only to the control
    // that opened the menu, if it is still in its window.
    if (!m_pOwner || !::IsWindow(m_ownerWindow) || !m_pOwnerManager->GetRoot())
        return;
    CControlUI* found = m_pOwnerManager->GetRoot()->FindControl(
        [](CControlUI* c, void* wanted) { return c == wanted ? c : nullptr; }, m_pOwner, UIFIND_ALL);
    if (found != m_pOwner)
        return;
    m_pOwnerManager->SendNotify(m_pOwner, name.GetData(), 0, 0, true);
}
