#include "shell/WindowImplBase.h"

#include "shell/ZipResource.h"
#include "ui/CControlUI.h"

#include <algorithm>

namespace {

bool IsClassNoCase(const char16_t* cls, const char16_t* name)
{
    return cls && CStdString(cls).CompareNoCase(name) == 0;
}

} // namespace

// Tells the system which part of the window lies under a screen point, so that it does the moving
// and resizing itself. The edges are tested before the caption, so a caption that reaches the top
// edge still leaves a strip for resizing.
LRESULT FrameHitTest(HWND hwnd, CPaintManagerUI& pm, LPARAM lParam,
                     std::span<const char16_t* const> clickable)
{
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(hwnd, &pt);
    RECT rcClient;
    ::GetClientRect(hwnd, &rcClient);

    if (!::IsZoomed(hwnd)) {
        // The size box holds the thickness of each edge, not a rectangle. With 4 on all sides and
        // a client area of 800 by 600, (2, 2) is the top left corner, (400, 2) the top edge and
        // (2, 300) the left edge.
        const RECT& box = pm.GetSizeBox();
        if (pt.y < rcClient.top + box.top) {
            if (pt.x < rcClient.left + box.left)
                return HTTOPLEFT;
            if (pt.x > rcClient.right - box.right)
                return HTTOPRIGHT;
            return HTTOP;
        }
        if (pt.y > rcClient.bottom - box.bottom) {
            if (pt.x < rcClient.left + box.left)
                return HTBOTTOMLEFT;
            if (pt.x > rcClient.right - box.right)
                return HTBOTTOMRIGHT;
            return HTBOTTOM;
        }
        if (pt.x < rcClient.left + box.left)
            return HTLEFT;
        if (pt.x > rcClient.right - box.right)
            return HTRIGHT;
    }

    // Left and right are insets from the client edges, while top and bottom are plain y
    // coordinates. With left 0, right 100, top 0 and bottom 30 in a window 800 wide, the caption
    // covers x 0 to 699 and y 0 to 29.
    const RECT& caption = pm.GetCaptionRect();
    if (pt.x >= rcClient.left + caption.left && pt.x < rcClient.right - caption.right &&
        pt.y >= caption.top && pt.y < caption.bottom) {
        // A control whose class is in the clickable list must get its own mouse messages, so it
        // counts as client area; over other controls the window can be dragged. A point with no
        // control under it is client area too.
        CControlUI* control = pm.FindControl(pt);
        if (control && std::none_of(clickable.begin(), clickable.end(), [&](const char16_t* cls) {
                return IsClassNoCase(control->GetClass(), cls);
            }))
            return HTCAPTION;
    }
    return HTCLIENT;
}

void SetRoundCornerRegion(HWND hwnd, const CPaintManagerUI& pm)
{
    const SIZE corner = pm.GetRoundCorner();
    if (::IsIconic(hwnd) || (corner.cx == 0 && corner.cy == 0))
        return;
    RECT rc;
    ::GetWindowRect(hwnd, &rc);
    const long w = rc.right - rc.left, h = rc.bottom - rc.top;
    // The region leaves out its right and bottom edges, so the extra 1 keeps the window's last
    // column and row visible.
    HRGN region = ::CreateRoundRectRgn(0, 0, static_cast<int>(w + 1), static_cast<int>(h + 1),
                                       static_cast<int>(corner.cx), static_cast<int>(corner.cy));
    // After a successful call the system owns the region and it must not be deleted here; only a
    // refused one is still ours.
    if (!::SetWindowRgn(hwnd, region, TRUE))
        ::DeleteObject(region);
}

const char16_t* WindowImplBase::GetSuperClassName() const
{
    return CWindowWnd::GetSuperClassName();
}

UINT WindowImplBase::GetClassStyle() const
{
    return CS_DBLCLKS;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    LRESULT lRes = 0;
    // Handlers start out as having taken the message: one that wants it to travel on must clear
    // the flag, or its return value becomes the final answer.
    bool bHandled = true;
    switch (uMsg) {
    case WM_CREATE:
        lRes = OnCreate(uMsg, wParam, lParam, bHandled);
        break;
    case WM_CLOSE:
        lRes = OnClose(uMsg, wParam, lParam, bHandled);
        break;
    case WM_DESTROY:
        lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
        break;
    case WM_NCACTIVATE:
        lRes = OnNcActivate(uMsg, wParam, lParam, bHandled);
        break;
    case WM_NCCALCSIZE:
        lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled);
        break;
    case WM_NCPAINT:
        lRes = OnNcPaint(uMsg, wParam, lParam, bHandled);
        break;
    case WM_NCHITTEST:
        lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
        break;
    case WM_GETMINMAXINFO:
        lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled);
        break;
    case WM_MOUSEWHEEL:
        lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled);
        break;
    case WM_SIZE:
        lRes = OnSize(uMsg, wParam, lParam, bHandled);
        break;
    case WM_SYSCOMMAND:
        lRes = OnSysCommand(uMsg, wParam, lParam, bHandled);
        break;
    case WM_KEYDOWN:
        lRes = OnKeyDown(uMsg, wParam, lParam, bHandled);
        break;
    case WM_KILLFOCUS:
        lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
        break;
    case WM_SETFOCUS:
        lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
        break;
    case WM_LBUTTONUP:
        lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled);
        break;
    case WM_LBUTTONDOWN:
        lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled);
        break;
    case WM_MOUSEMOVE:
        lRes = OnMouseMove(uMsg, wParam, lParam, bHandled);
        break;
    default:
        bHandled = false;
        break;
    }
    if (bHandled)
        return lRes;

    // Set again because the handler before has just cleared it; HandleCustomMessage follows the
    // same convention.
    bHandled = true;
    lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    if (bHandled)
        return lRes;

    if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes))
        return lRes;
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void WindowImplBase::OnFinalMessage(HWND /*hWnd*/)
{
    m_PaintManager.RemovePreMessageFilter(this);
    m_PaintManager.RemoveNotifier(this);
    m_PaintManager.ReapObjects(m_PaintManager.GetRoot());
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& bHandled)
{
    if (::IsIconic(m_hWnd)) {
        bHandled = false;
        return 0;
    }
    // Answering here keeps the default handling from drawing a standard title bar over the skin.
    // TRUE on deactivation lets the change go ahead.
    return wParam == 0 ? TRUE : FALSE;
}

LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, bool&)
{
    // Leaving the proposed rectangle as it is makes the client area fill the whole window, so the
    // skin draws right up to the edges.
    return 0;
}

LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, bool&)
{
    return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool&)
{
    static constexpr const char16_t* kClickable[] = {u"ButtonUI", u"OptionUI"};
    return FrameHitTest(m_hWnd, m_PaintManager, lParam, kClickable);
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, bool& bHandled)
{
    // The work area, not the whole monitor: a maximised window leaves the panels visible.
    MONITORINFO monitor;
    if (::GetMonitorInfoForWindow(m_hWnd, &monitor)) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMaxPosition = {0, 0};
        info->ptMaxSize = {monitor.rcWork.right - monitor.rcWork.left,
                           monitor.rcWork.bottom - monitor.rcWork.top};
    }
    // The skin's "mininfo" is the smallest size a user can drag the window to.
    const SIZE minimum = m_PaintManager.GetMinInfo();
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    // A dimension of 0 sets no limit and leaves the value already in the structure.
    if (minimum.cx > 0)
        info->ptMinTrackSize.x = minimum.cx;
    if (minimum.cy > 0)
        info->ptMinTrackSize.y = minimum.cy;
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM /*wParam*/, LPARAM, bool& bHandled)
{
    SetRoundCornerRegion(m_hWnd, m_PaintManager);
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& /*bHandled*/)
{
    if ((static_cast<UINT>(wParam) & 0xFFF0) == SC_CLOSE)
        return 0; // the system close does nothing here
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool&)
{
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE));
    ::SetWindowLongW(m_hWnd, GWL_STYLE,
                     static_cast<long>((style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    // SWP_FRAMECHANGED makes the system ask for the client area again, which brings the new style
    // and OnNcCalcSize into effect.
    RECT rcClient;
    ::GetClientRect(m_hWnd, &rcClient);
    ::SetWindowPos(m_hWnd, nullptr, static_cast<int>(rcClient.left), static_cast<int>(rcClient.top),
                   static_cast<int>(rcClient.right - rcClient.left),
                   static_cast<int>(rcClient.bottom - rcClient.top), SWP_FRAMECHANGED);

    m_PaintManager.Init(m_hWnd);
    m_PaintManager.AddPreMessageFilter(this);

    const CStdString folder = GetSkinFolder();
    CPaintManagerUI::SetResourcePath(folder.GetData());

    // The skin archive is shared through static state, so it is loaded only when none is set yet.
    // On failure the result is still 0, which lets the window be created, but InitWindow does not
    // run and m_skinBuilt is not set.
    if (CPaintManagerUI::GetResourceZip().IsEmpty() && !UseZipResourceAsSkin(101))
        return 0;

    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile(), CStdString(), this, &m_PaintManager);
    if (!root)
        return 0; // the window stays without controls
    // The tree is attached and notifications are connected before InitWindow, so derived classes
    // can look up their controls there.
    m_PaintManager.AttachDialog(root);
    m_PaintManager.AddNotifier(this);
    m_skinBuilt = true;
    InitWindow();
    return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

// Hook for derived classes: it sees messages without a case in HandleMessage and those whose
// handler passed them on.
LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& bHandled)
{
    bHandled = false;
    return 0;
}

CStdString WindowImplBase::GetSkinFolder()
{
    return CPaintManagerUI::GetInstancePath() + u"skin/";
}

// RETURN arrives here as well and is reported as not taken. An override decides for both keys,
// since MessageHandler relies on this result alone.
bool WindowImplBase::OnDefaultKey(UINT vk)
{
    if (vk == VK_ESCAPE) {
        Close(1);
        return true;
    }
    return false;
}

// Runs as the filter that OnCreate registers with the paint manager, apart from the routing in
// HandleMessage. Other keys and messages get FALSE.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&)
{
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE))
        return OnDefaultKey(static_cast<UINT>(wParam)) ? TRUE : FALSE;
    return FALSE;
}

// OnCreate hands this object to the builder as its callback; a derived class overrides this to
// supply control classes of its own.
CControlUI* WindowImplBase::CreateControl(const char16_t*)
{
    return nullptr;
}
