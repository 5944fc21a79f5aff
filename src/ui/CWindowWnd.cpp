/*
 * Ties a C++ object to one native window for as long as the handle lives. Create makes the window
 * and applies its role and icon; messages enter through WindowProc, which keeps m_hWnd in step
 * with the window and passes them to the virtual HandleMessage, whose base version falls back to
 * the default procedure. Several methods test the handle with IsWindow first and do nothing
 * without a live window.
 */
#include "ui/CWindowWnd.h"

#include <algorithm>

CWindowWnd::~CWindowWnd()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
}

HWND CWindowWnd::Create(HWND hwndParent, const char16_t* pstrName, DWORD dwStyle, DWORD dwExStyle,
                        const RECT& rc, HMENU hMenu)
{
    return Create(hwndParent, pstrName, dwStyle, dwExStyle, static_cast<int>(rc.left),
                  static_cast<int>(rc.top), static_cast<int>(rc.right - rc.left),
                  static_cast<int>(rc.bottom - rc.top), hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, const char16_t* pstrName, DWORD dwStyle, DWORD dwExStyle, int x,
                        int y, int cx, int cy, HMENU)
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        return nullptr; // one window per object
    // A stale handle must go before creation, because WindowProc adopts the new one only while
    // m_hWnd is null.
    m_hWnd = nullptr;
    const HWND hwnd =
        CreatePlatformWindow(this, hwndParent, pstrName ? std::u16string(pstrName) : std::u16string(),
                             dwStyle, dwExStyle, x, y, cx, cy);
    if (!hwnd)
        return nullptr;
    m_hWnd = hwnd;
    // The class names the kind of window for the window manager and for scripts; the title is
    // the user's text and changes with the language.
    if (const char16_t* kind = GetWindowClassName())
        SetWindowRole(m_hWnd, kind);
    // An icon chosen with SetIcon before creation was only stored; 0 means none was chosen.
    if (m_iconResource)
        SetWindowIconResource(m_hWnd, m_iconResource);
    return m_hWnd;
}

LRESULT CWindowWnd::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The handle is known from the first message on, so that WM_CREATE handlers can use it.
    if (!m_hWnd)
        m_hWnd = hwnd;
    // The handler runs while m_hWnd is still set and the member is cleared after it, so a handler
    // of this message must not delete the object. Once it is cleared, Create can be used again.
    if (msg == WM_NCDESTROY) {
        const LRESULT result = HandleMessage(msg, wParam, lParam);
        m_hWnd = nullptr;
        return result;
    }
    return HandleMessage(msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus)
{
    if (!::IsWindow(m_hWnd))
        return;
    ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

void CWindowWnd::Close(UINT nRet)
{
    if (!::IsWindow(m_hWnd))
        return;
    // Posting does not wait for the message to be handled, so callers cannot count on the window
    // being gone on return.
    PostMessage(WM_CLOSE, static_cast<WPARAM>(nRet), 0);
}

void CWindowWnd::CenterWindow()
{
    if (!::IsWindow(m_hWnd))
        return;
    RECT rcDlg;
    ::GetWindowRect(m_hWnd, &rcDlg);
    MONITORINFO monitor;
    ::GetMonitorInfoForWindow(m_hWnd, &monitor);
    const RECT rcArea = monitor.rcWork;
    RECT rcCenter = rcArea;
    const HWND owner = ::GetParent(m_hWnd);
    // For a WS_CHILD window GetParent gives the parent, not an owner, so the style test leaves
    // such a window centred in the work area.
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner) &&
        !(static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_STYLE)) & WS_CHILD))
        ::GetWindowRect(owner, &rcCenter);
    const long w = rcDlg.right - rcDlg.left;
    const long h = rcDlg.bottom - rcDlg.top;
    // For an owner spanning 100 to 500 and a window 200 wide, x is 300 - 100 = 200.
    long x = (rcCenter.left + rcCenter.right) / 2 - w / 2;
    long y = (rcCenter.top + rcCenter.bottom) / 2 - h / 2;
    // Keep it inside the work area (its top-left corner wins when it is larger).
    x = std::max(rcArea.left, std::min(x, rcArea.right - w));
    y = std::max(rcArea.top, std::min(y, rcArea.bottom - h));
    ::SetWindowPos(m_hWnd, nullptr, static_cast<int>(x), static_cast<int>(y), -1, -1,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes)
{
    m_iconResource = nRes;
    if (::IsWindow(m_hWnd))
        SetWindowIconResource(m_hWnd, nRes);
}

void CWindowWnd::ResizeClient(int cx, int cy)
{
    RECT rc;
    // The current client rectangle supplies whichever dimension is kept; it starts at 0,0, so
    // right and bottom are the width and height.
    if (!::GetClientRect(m_hWnd, &rc))
        return;
    if (cx != -1)
        rc.right = cx;
    if (cy != -1)
        rc.bottom = cy;
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, static_cast<int>(rc.right - rc.left),
                   static_cast<int>(rc.bottom - rc.top), SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}
