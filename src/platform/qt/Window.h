// Windows as the program sees them: opaque HWND handles, Win32-style calls, and every input
// event arriving as a window message at the window's procedure. Behind it each HWND is one Qt
// top-level (or child) widget; nothing here exposes Qt types except the painter handed over
// with WM_PAINT, which only src/ui/ uses.
//
// Message delivery: every message reaches IWindowProc::WindowProc on the UI thread. Qt events
// become the messages below; anything a procedure does not handle goes to DefWindowProc.
//   WM_CREATE       once, after the native widget exists, before it is shown; lParam 0;
//                   -1 makes the creation fail (the window is destroyed again)
//   WM_PAINT        wParam = QPainter* valid only during the call (already clipped to the
//                   update region, window coordinates); return 0
//   WM_SIZE         wParam SIZE_RESTORED / SIZE_MINIMIZED / SIZE_MAXIMIZED, lParam MAKELPARAM(w, h)
//   WM_MOUSEMOVE, WM_LBUTTON*, WM_RBUTTON*  lParam MAKELPARAM(x, y) in client coordinates,
//                   wParam MK_* flags; moves over the client part (HTCLIENT), and every move while
//                   a press that began there is held; a second press in quick succession is
//                   WM_LBUTTONDBLCLK / WM_RBUTTONDBLCLK. WM_MOUSELEAVE when the pointer leaves the
//                   window or its client part, or the window is disabled
//   WM_MOUSEWHEEL   wParam MAKEWPARAM(MK_*, delta) with delta in 120ths, lParam screen point
//   WM_NCHITTEST    lParam MAKELPARAM(screen x, screen y): sent before each mouse press and on
//                   hover; HTCAPTION starts a system move, a border code a system resize (and a
//                   resize cursor), HTCLIENT lets the press through as WM_LBUTTONDOWN
//   WM_SETCURSOR    after WM_NCHITTEST on hover, lParam LOWORD = hit-test code
//   WM_KEYDOWN/WM_KEYUP wParam = VK_* code (letters and digits as their upper-case ASCII);
//                   lParam has KEY_REPEAT_FLAG (bit 30) on a key-down repeated by a held key;
//                   WM_SYSKEYDOWN/UP for Alt combinations (DefWindowProc turns Alt+F4 into
//                   WM_SYSCOMMAND SC_CLOSE); WM_CHAR wParam = one UTF-16 unit of the typed text
//   WM_ENABLE       wParam TRUE/FALSE after EnableWindow changed the state
//   WM_SETFOCUS / WM_KILLFOCUS, WM_ACTIVATE (WA_ACTIVE / WA_INACTIVE), WM_NCACTIVATE (wParam TRUE/FALSE)
//   WM_SHOWWINDOW   wParam TRUE/FALSE
//   WM_SYSCOMMAND   wParam SC_CLOSE when the window system or Alt+F4 asks the window to close
//                   (DefWindowProc turns SC_CLOSE into WM_CLOSE; SC_MINIMIZE/MAXIMIZE/RESTORE act)
//   WM_CLOSE        DefWindowProc destroys the window
//   WM_DESTROY, then WM_NCDESTROY (last message; IWindowProc::OnFinalMessage follows)
//   WM_TIMER        wParam = timer id (SetTimer)
//   WM_DROPFILES    wParam = HDROP (DragQueryFileW / DragFinish), for windows with DragAcceptFiles
//   WM_GETMINMAXINFO lParam = MINMAXINFO*, sent before a maximise, before a resize by the user
//                   and after WM_CREATE; ptMinTrackSize becomes the window's minimum size
//   WM_NCLBUTTONDBLCLK wParam = hit-test code, on a double-click outside HTCLIENT (DefWindowProc
//                   maximises or restores on HTCAPTION when the style has WS_MAXIMIZEBOX)
//   WM_MOVE         lParam MAKELPARAM(x, y) of the client origin in screen coordinates
//   WM_KILLFOCUS    wParam = the window that gets the focus (null when none of ours; the window
//                   itself when one of its own native child editors takes the focus)
// Owned top-level windows are not Qt children of their owner: disabling the owner leaves its
// dialogs and message boxes usable, as EnableWindow does on Windows.
// Threads: windows are created on the UI thread. Every other call below may come from any
// thread; from another thread it is handed to the UI thread and the caller waits for it (so a
// thread that the UI thread is waiting for must not call them).
#pragma once

#include "platform/WinDefs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct RECT {
    long left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
    long x = 0, y = 0;
};
struct SIZE {
    long cx = 0, cy = 0;
};
struct MINMAXINFO {
    POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};
struct MONITORINFO {
    RECT rcMonitor; // the whole screen
    RECT rcWork;    // its available geometry (without panels)
};

struct HRGN__;
using HRGN = HRGN__*;
struct HDROP__;
using HDROP = HDROP__*;
struct HMENU__;
using HMENU = HMENU__*;

// WM_KEYDOWN's lParam bit for a key that was already down (auto-repeat), as on Windows.
constexpr LPARAM KEY_REPEAT_FLAG = LPARAM(1) << 30;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
// GetWindowLongW indices.
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;

// Receives the messages of a window. CWindowWnd implements it.
class IWindowProc {
public:
    virtual ~IWindowProc() = default;
    virtual LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // After WM_NCDESTROY; the handle is no longer valid afterwards.
    virtual void OnFinalMessage(HWND /*hwnd*/) {}
};

// Window styles (only those the program uses).
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_POPUPWINDOW = 0x80880000;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD UI_WNDSTYLE_FRAME = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
constexpr DWORD UI_WNDSTYLE_DIALOG = WS_VISIBLE | WS_POPUPWINDOW | WS_CAPTION;
constexpr UINT CS_DBLCLKS = 0x0008;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// WM_SIZE kinds, WM_ACTIVATE states, mouse-key flags.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;

// CombineRgn modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
// CombineRgn answers (0: failure).
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Cursor shapes for SetCursorShape.
enum class CursorShape { Arrow, SizeWE, SizeNS, SizeNWSE, SizeNESW, Hand, IBeam, Wait };

// --- Windows -------------------------------------------------------------------------------
HWND CreatePlatformWindow(IWindowProc* proc, HWND parent, const std::u16string& title, DWORD style,
                          DWORD exStyle, int x, int y, int width, int height);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND hwnd, RECT* rect); // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect); // (0, 0, width, height)
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// GWL_STYLE / GWL_EXSTYLE; SetWindowLongW returns the previous value (WS_VISIBLE and WS_DISABLED
// follow the window's state; the frame bits only matter to the window's own procedure).
long GetWindowLongW(HWND hwnd, int index);
long SetWindowLongW(HWND hwnd, int index, long value);
BOOL SetWindowTextW(HWND hwnd, const std::u16string& text);
// The window's role (on X11 its WM_WINDOW_ROLE): what kind of window it is, whatever its title
// says in the user's language. Window managers and scripts tell the windows apart by it.
BOOL SetWindowRole(HWND hwnd, const std::u16string& role);
std::u16string GetWindowRole(HWND hwnd);
// The application icon of a resource id (101: the icon installed beside the executable).
void SetWindowIconResource(HWND hwnd, UINT resourceId);
std::u16string GetWindowTextW(HWND hwnd);
HWND GetParent(HWND hwnd);                 // the owner for top-level windows
BOOL EnableWindow(HWND hwnd, BOOL enable); // returns TRUE when it was disabled before
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
// Brings a top-level window to the front: shown again when minimised, raised and activated (as
// far as the window manager lets it). FALSE when the window does not exist.
BOOL SetForegroundWindow(HWND hwnd);
HWND GetActiveWindow();
// The state of VK_SHIFT, VK_CONTROL or VK_MENU (Alt) as of the key or mouse message being handled,
// as on Windows: the high bit (0x8000) is set while the key is down. 0 for every other key.
short GetKeyState(int vk);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
// The window that has the mouse through SetCapture; null when none has.
HWND GetCapture();
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase); // rect null: the whole window
BOOL UpdateWindow(HWND hwnd);
void SetCursorShape(HWND hwnd, CursorShape shape);
void DragAcceptFiles(HWND hwnd, BOOL accept);
// Timers deliver WM_TIMER to the window on the UI thread.
std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, std::uintptr_t id);

// The monitor (screen) that holds most of the window.
BOOL GetMonitorInfoForWindow(HWND hwnd, MONITORINFO* info);

// --- Regions: a region set on a window becomes its mask ----------------------------------
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
BOOL DeleteObject(HRGN region);
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw); // takes ownership; null removes the mask
BOOL WindowHasRegion(HWND hwnd);                       // for tests and diagnostics
BOOL PtInWindowRegion(HWND hwnd, POINT clientPoint);   // true when no region is set

// --- Messages ------------------------------------------------------------------------------
// Posted messages are queued to the window's UI thread, in order, from any thread; a message for
// a window destroyed meanwhile is dropped.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// From the UI thread: a direct call. From another thread: handed to the UI thread, the caller waits.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Runs until PostQuitMessage; returns its exit code. Needs the application object (below).
int RunMessageLoop();
// Runs queued messages and events once, without waiting (tests).
void PumpMessages();
// True on the thread that runs the windows (the application object's thread).
bool IsUiThread();
// Qt's own texts (the standard buttons, the file dialogs) in the language of `localeName` ("ja",
// "zh_CN", "en"): the translation of the one before is removed. False when Qt has none for it
// (its texts are English then). UI thread.
bool SetToolkitLanguage(const std::string& localeName);
// Creates the process's application object once (argc/argv may be null); safe to call again.
void EnsureApplication(int* argc = nullptr, char** argv = nullptr);

// --- Dropped files --------------------------------------------------------------------------
UINT DragQueryFileW(HDROP drop, UINT index, std::u16string* path); // index 0xFFFFFFFF: the count
void DragFinish(HDROP drop);
// Hands paths to a window as if they had been dropped on it (WM_DROPFILES at its client origin)
// and brings the window to the front, whether or not it takes dropped files from the desktop
// right now (DragAcceptFiles): its WM_DROPFILES handler decides. On the UI thread it happens at
// once, from another thread it is queued for the UI thread. FALSE when the window does not exist.
BOOL DropFilesOnWindow(HWND hwnd, std::vector<std::u16string> paths);
