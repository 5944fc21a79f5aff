// The toolkit's window wrapper: one object per window, owning its handle and receiving its
// messages through HandleMessage.
#pragma once

#include "platform/qt/Window.h"

class CWindowWnd : public IWindowProc {
public:
    CWindowWnd() = default;
    // An object deleted while its window still exists takes the window down first, so that no
    // message ever reaches a deleted object (only the base handling runs by then).
    ~CWindowWnd() override;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // Creates the window; the procedure sees WM_CREATE before this returns. The window's role is
    // its class name (GetWindowClassName), its title pstrName. parent is the owner
    // of a top-level window (WS_CHILD makes it a child). Null when the window was not created.
    HWND Create(HWND hwndParent, const char16_t* pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT& rc,
                HMENU hMenu = nullptr);
    HWND Create(HWND hwndParent, const char16_t* pstrName, DWORD dwStyle, DWORD dwExStyle,
                int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT,
                HMENU hMenu = nullptr);

    void ShowWindow(bool bShow = true, bool bTakeFocus = true);
    // Asks the window to close: WM_CLOSE is posted with the result in wParam.
    void Close(UINT nRet = IDOK);
    // Centres over the owner when it is visible and not minimised, else in the work area of the
    // window's screen; the window is kept inside that work area.
    void CenterWindow();
    // Sets the icon of a resource id; may be called before Create (it is applied on creation).
    void SetIcon(UINT nRes);
    // Resizes the client area; -1 keeps that dimension.
    void ResizeClient(int cx = -1, int cy = -1);

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);

    // IWindowProc
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) final;
    void OnFinalMessage(HWND /*hWnd*/) override {}

    virtual const char16_t* GetWindowClassName() const = 0;
    virtual const char16_t* GetSuperClassName() const { return nullptr; }
    virtual UINT GetClassStyle() const { return 0; }
    // The window's messages; the base gives them the default handling.
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);

protected:
    HWND m_hWnd = nullptr;

private:
    UINT m_iconResource = 0;
};
