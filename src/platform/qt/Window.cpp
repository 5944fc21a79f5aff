/*
 * Maps Win32-style window handles, calls and messages onto Qt widgets. A registry guarded by a
 * mutex turns a handle into its PlatformWindow; a call looks the handle up anew, and one made on
 * another thread is typically handed to the UI thread and repeated there. Functions bound for the
 * UI thread travel as events to the Dispatcher that EnsureApplication creates, so posting fails
 * until that has run. Messages reach the window's procedure through deliver(), at once, queued, or
 * queued with the sender waiting, and DefWindowProcW supplies the default answers. The procedure
 * may destroy its own window while it handles a message, which is why handles are checked again
 * after a delivery.
 */
#include "platform/qt/Window.h"

#include "platform/ModulePath.h"
#include "platform/qt/Dispatcher.h"
#include "platform/qt/PlatformWindow.h"
#include "platform/qt/QtAccess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QThread>
#include <QTranslator>
#include <QWindow>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <unordered_map>

using tessaro::platform::FindWindow;
using tessaro::platform::PlatformWindow;

namespace tessaro::platform {

namespace {

// Handles are never reused: a handle that outlived its window finds nothing, so a message posted
// to a destroyed window is dropped instead of reaching a newer one.
struct Registry {
    // Guards both members below. It is not recursive, so no code may call FindWindow or
    // DestroyWindow while holding it.
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, PlatformWindow*> windows;
    // The next handle to give out: the first window gets 0x10010, the second 0x10020. A number
    // stays used up even when the creation fails.
    std::uintptr_t next = 0x10010;
};

Registry& Windows()
{
    // Allocated once and not deleted, so a lookup made during static destruction still finds a
    // live registry.
    static Registry* registry = new Registry;
    return *registry;
}

// Null until EnsureApplication has run; atomic because PostToUiThread reads it from other threads.
std::atomic<Dispatcher*> g_dispatcher{nullptr};
// A quit that was asked for and has not ended a loop yet: set by PostQuitMessage, cleared by
// QuitIfLooping.
std::atomic<bool> g_quitPending{false};
std::atomic<int> g_quitCode{0};
// How many RunMessageLoop calls are running; at 0 a pending quit is kept for the next loop.
int g_loopDepth = 0;
// The window that asked for the mouse. It may name a window that is gone, so readers pass it
// through FindWindow first.
HWND g_capture = nullptr;

} // namespace

// The lock covers the lookup only, not the use of the returned pointer. Windows leave the registry
// on the UI thread, so the pointer may be dereferenced there; another thread may only test it for
// null, as IsWindow does.
PlatformWindow* FindWindow(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    auto& reg = Windows();
    std::lock_guard lock(reg.mutex);
    auto it = reg.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    return it == reg.windows.end() ? nullptr : it->second;
}

// Runs a posted function on the thread the dispatcher belongs to; this is the receiving end of
// PostToUiThread.
bool Dispatcher::event(QEvent* e)
{
    if (e->type() == FunctionEvent::Type) {
        static_cast<FunctionEvent*>(e)->run();
        return true;
    }
    return QObject::event(e);
}

QEvent::Type FunctionEvent::Type = static_cast<QEvent::Type>(QEvent::registerEventType());

// Before the application object exists there is no other thread to hand a call to.
bool IsUiThreadNow()
{
    // True as well while there is no application object, where IsUiThread() says false: early
    // calls then run directly instead of being forwarded to a thread that does not exist yet.
    return !QCoreApplication::instance() || IsUiThread();
}

// Callable from any thread. True means that the function is queued, not that it has run; Qt owns
// the event from then on and deletes it, run or not.
bool PostToUiThread(std::function<void()> fn)
{
    Dispatcher* d = g_dispatcher.load();
    if (!d)
        return false;
    QCoreApplication::postEvent(d, new FunctionEvent(std::move(fn)));
    return true;
}

namespace {

// Returns a snapshot of the handles of owned windows and direct children. DestroyWindow removes
// entries from the same map and takes the same lock, so it could not be called while iterating
// here.
std::vector<HWND> WindowsOwnedBy(HWND owner)
{
    std::vector<HWND> owned;
    auto& reg = Windows();
    std::lock_guard lock(reg.mutex);
    for (auto& [key, pw] : reg.windows) {
        if (pw->owner() == owner)
            owned.push_back(reinterpret_cast<HWND>(key));
        else if (auto* parent = qobject_cast<PlatformWindow*>(pw->parentWidget());
                 parent && parent->handle() == owner)
            owned.push_back(reinterpret_cast<HWND>(key));
    }
    return owned;
}

QString ToQ(const std::u16string& s)
{
    return QString::fromStdU16String(s);
}

// Does nothing outside a loop and leaves the request pending, so that RunMessageLoop can pick it
// up.
void QuitIfLooping()
{
    if (!g_quitPending || g_loopDepth == 0)
        return;
    // Cleared before the exit, so a second queued call, from a repeated PostQuitMessage, finds
    // nothing to do and cannot end a later loop.
    g_quitPending = false;
    QCoreApplication::exit(g_quitCode);
}

} // namespace

} // namespace tessaro::platform

using namespace tessaro::platform;

// --- Application and loop ------------------------------------------------------------------

void EnsureApplication(int* argc, char** argv)
{
    // An application object created elsewhere is kept and only gets the dispatcher. A QObject
    // belongs to the thread that creates it, so the first call has to come from the UI thread.
    if (QCoreApplication::instance()) {
        if (!g_dispatcher.load())
            g_dispatcher.store(new Dispatcher);
        return;
    }
    // QApplication keeps a reference to the count and the pointer to the arguments as long as it
    // lives, hence the statics. A caller's argv must last as long; its own count is copied and
    // stays unchanged when Qt takes out the options it knows.
    static int s_argc = 1;
    static char s_name[] = "tessaro";
    static char* s_argv[] = {s_name, nullptr};
    char** args = s_argv;
    if (argc && argv && *argc > 0) {
        s_argc = *argc;
        args = argv;
    }
    // The windows place themselves (menus at the pointer, dialogs over their owner), which a
    // Wayland compositor does not let clients do: prefer the X server of the session when there
    // is one (XWayland on a Wayland desktop). An explicit platform choice is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Lives for the process: windows may outlive the caller's scope, and destroying the
    // application object during static destruction is not safe.
    auto* app = new QApplication(s_argc, args);
    app->setQuitOnLastWindowClosed(false);
    // The installed desktop entry's name: a Wayland compositor takes the window's icon and name
    // from it (on X11 the window class does the same).
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSARO_APP_ID));
    // Buttons of message boxes and the file dialogs speak the system's language until the
    // program chooses its own (SetToolkitLanguage).
    SetToolkitLanguage(QLocale::system().name().toStdString());
    g_dispatcher.store(new Dispatcher);
}

// Replaces the translator of an earlier call. The old one is removed and the default locale
// changed before the new catalogue is loaded, so a false from a failed load leaves Qt's texts in
// English, not in the previous language. Before the application exists it returns false and
// changes nothing.
bool SetToolkitLanguage(const std::string& localeName)
{
    static QTranslator* s_translator = nullptr;
    if (!QCoreApplication::instance())
        return false;
    if (s_translator) {
        QCoreApplication::removeTranslator(s_translator);
        delete s_translator;
        s_translator = nullptr;
    }
    const QLocale locale(QString::fromStdString(localeName));
    // The file dialogs name file types (and write sizes) by the default locale: without this a
    // Chinese dialog on a German desktop calls a PDF file "PDF-Dokument".
    QLocale::setDefault(locale);
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return true; // Qt's own texts are English
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Looks in Qt's translations folder for a catalogue that fits the locale, such as qtbase_de.qm
    // for German.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    s_translator = translator;
    return true;
}

// False when there is no application object; IsUiThreadNow() answers true in that case.
bool IsUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void PostQuitMessage(int exitCode)
{
    // The code is stored before the flag, so whoever sees the flag set also reads the code that
    // belongs to it.
    g_quitCode = exitCode;
    g_quitPending = true;
    // The result can be ignored: without a dispatcher the flag stays set, and RunMessageLoop looks
    // at it before it starts.
    PostToUiThread(&QuitIfLooping);
}

int RunMessageLoop()
{
    EnsureApplication();
    // A quit asked for while no loop ran ends this loop once what was queued before it is done.
    if (g_quitPending)
        PostToUiThread(&QuitIfLooping);
    // Raised before exec(), because the queued QuitIfLooping runs inside it and would ignore the
    // quit at depth 0.
    ++g_loopDepth;
    const int code = QCoreApplication::exec();
    --g_loopDepth;
    return code;
}

// Handles what is waiting and returns without waiting for more.
void PumpMessages()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Carries out the deleteLater() of destroyed windows; processEvents() leaves those deletions
    // alone, so without this line they would pile up for a caller that pumps instead of running a
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// --- Windows -------------------------------------------------------------------------------

HWND CreatePlatformWindow(IWindowProc* proc, HWND parent, const std::u16string& title, DWORD style,
                          DWORD exStyle, int x, int y, int width, int height)
{
    if (!proc)
        return nullptr;
    // Comes before the thread check, as IsUiThread() is false without an application. Creation is
    // not forwarded: on another thread it returns null.
    EnsureApplication();
    if (!IsUiThread())
        return nullptr;
    PlatformWindow* parentWindow = nullptr;
    if (parent) {
        // A parent handle that finds no window fails the creation instead of yielding an unowned
        // window.
        parentWindow = FindWindow(parent);
        if (!parentWindow)
            return nullptr;
    }
    // With WS_CHILD the parent becomes the Qt parent widget; without it the new window is
    // top-level and the parent is merely its owner.
    const bool child = (style & WS_CHILD) && parentWindow;

    auto& reg = Windows();
    HWND hwnd;
    {
        std::lock_guard lock(reg.mutex);
        hwnd = reinterpret_cast<HWND>(reg.next);
        reg.next += 0x10;
    }
    // Visible and disabled are not kept in the stored style, as GetWindowLongW reads them from the
    // widget. They are applied at the end of the creation.
    auto* pw = new PlatformWindow(proc, hwnd, child ? nullptr : parent, child ? parentWindow : nullptr,
                                  style & ~(WS_VISIBLE | WS_DISABLED), exStyle);
    if (x == CW_USEDEFAULT)
        x = 0;
    if (y == CW_USEDEFAULT)
        y = 0;
    if (width == CW_USEDEFAULT || width < 0)
        width = 0;
    if (height == CW_USEDEFAULT || height < 0)
        height = 0;
    pw->move(x, y);
    // Both sides must be given: 800 by CW_USEDEFAULT becomes 800 by 0, and the widget keeps the
    // size it already has.
    if (width > 0 && height > 0)
        pw->resize(width, height);
    pw->setWindowTitle(ToQ(title));
    if (!child) {
        pw->winId(); // the native window exists before WM_CREATE
        // Tells the window manager which window this one belongs to, so that it is kept above its
        // owner. Both native windows must exist for that.
        if (parentWindow && pw->windowHandle() && parentWindow->window()->windowHandle())
            pw->windowHandle()->setTransientParent(parentWindow->window()->windowHandle());
    }
    {
        std::lock_guard lock(reg.mutex);
        // Registered before WM_CREATE, so the procedure can already use its own handle in that
        // message.
        reg.windows[reinterpret_cast<std::uintptr_t>(hwnd)] = pw;
    }
    // The procedure refuses the window with -1. It then goes through the full DestroyWindow, so
    // WM_DESTROY and OnFinalMessage still reach it.
    if (pw->deliver(WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!FindWindow(hwnd))
        return nullptr; // the procedure destroyed it during creation
    pw->applyMinTrackSize();
    // The handle is looked up again before pw is used further: a window destroyed in the step
    // above is no longer in the registry, and pw must not be touched then.
    if (!FindWindow(hwnd))
        return nullptr;
    if (exStyle & WS_EX_ACCEPTFILES)
        DragAcceptFiles(hwnd, TRUE);
    if (style & WS_DISABLED)
        pw->setEnabled(false);
    // Shown last, so the window appears with its final size and enabled state.
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    // Showing can run the procedure too, so the caller gets the handle only if the window has
    // survived it.
    return FindWindow(hwnd) ? hwnd : nullptr;
}

// Takes the window apart in a fixed order: owned windows, capture, timers, the last messages, the
// registry entry, the widget. FALSE means that the handle found no window.
BOOL DestroyWindow(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return DestroyWindow(hwnd); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    // A procedure that calls DestroyWindow again from WM_DESTROY ends here, so the messages below
    // are not sent twice.
    if (pw->destroying)
        return TRUE;
    pw->destroying = true;
    // Owned windows and children go first, as their procedures may still talk to this one.
    for (HWND owned : WindowsOwnedBy(hwnd))
        DestroyWindow(owned);
    // Done while the handle still resolves, because ReleaseCapture finds the widget to release
    // through it.
    if (g_capture == hwnd)
        ReleaseCapture();
    for (auto& [id, qtId] : pw->timers)
        pw->killTimer(qtId);
    pw->timers.clear();
    // Read before hide(), which takes the activation away.
    const bool wasActive = pw->isWindow() && pw->isActiveWindow();
    pw->hide();
    // Both messages go out while the window is still registered, so the procedure can still read
    // its title or rectangle by handle.
    pw->deliver(WM_DESTROY, 0, 0);
    pw->deliver(WM_NCDESTROY, 0, 0);
    // Fetched before detach(), for the call of OnFinalMessage below.
    IWindowProc* proc = pw->proc();
    {
        auto& reg = Windows();
        std::lock_guard lock(reg.mutex);
        // From here on the handle finds nothing, and messages still queued for it are dropped.
        reg.windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    }
    pw->detach();
    const HWND owner = pw->owner();
    // The widget may be in the middle of one of its own event handlers: delete it later.
    pw->deleteLater();
    // The last use of proc in this function; IsWindow() already answers FALSE for the handle here.
    if (proc)
        proc->OnFinalMessage(hwnd);
    // The activation goes back to the owner only if this window had it. An owner that is still
    // disabled, for example by another dialog, is left alone.
    if (wasActive) {
        if (PlatformWindow* ow = FindWindow(owner); ow && ow->isEnabled() && ow->isVisible())
            ow->activateWindow();
    }
    return TRUE;
}

// Callable from any thread, but off the UI thread the answer can be out of date as soon as it is
// returned.
BOOL IsWindow(HWND hwnd)
{
    return FindWindow(hwnd) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int command)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return ShowWindow(hwnd, command); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    // The result says whether the window was visible before, not whether the command worked; a
    // missing window gives FALSE too.
    const BOOL wasVisible = pw->isVisible() ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        pw->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        // A child has no minimised state of its own on the desktop, so it is simply shown.
        if (pw->isWindow())
            pw->showMinimized();
        else
            pw->show();
        break;
    case SW_SHOWMAXIMIZED:
        pw->show();
        pw->maximise();
        if (pw->isWindow()) {
            pw->raise();
            pw->activateWindow();
        }
        break;
    case SW_SHOWNOACTIVATE:
        // Set just around show(): left on, it would keep later shows from activating the window as
        // well.
        pw->setAttribute(Qt::WA_ShowWithoutActivating, true);
        pw->show();
        pw->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        if (pw->isMinimized())
            pw->showNormal();
        if (pw->zoomed)
            pw->restore();
        // The restored window is then shown, raised and activated like one shown with SW_SHOW,
        // which the default case handles.
        [[fallthrough]];
    default:
        pw->show();
        if (pw->isWindow()) {
            pw->raise();
            pw->activateWindow();
        }
        break;
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return IsWindowVisible(hwnd); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    return pw && pw->isVisible() ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return IsZoomed(hwnd); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    return pw && pw->zoomed ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return IsIconic(hwnd); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    return pw && pw->isMinimized() ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return MoveWindow(hwnd, x, y, width, height, repaint); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    // A negative side is passed on as 0: -5 by 20 becomes 0 by 20.
    pw->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    if (repaint)
        pw->update();
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    if (!(flags & SWP_NOMOVE))
        pw->move(x, y);
    if (!(flags & SWP_NOSIZE))
        pw->resize(std::max(cx, 0), std::max(cy, 0));
    // A visible top-level window goes to the top whatever insertAfter names; SWP_NOZORDER is the
    // way to keep the stacking.
    if (!(flags & SWP_NOZORDER) && pw->isWindow() && pw->isVisible())
        pw->raise();
    // Comes after the move and the resize, so the window does not appear at its old place first.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return GetWindowRect(hwnd, rect); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw || !rect)
        return FALSE;
    // pos() of a child is relative to its parent, hence the mapping to the screen. Right and
    // bottom lie just outside the window: 300 by 200 at (100, 50) gives {100, 50, 400, 250}.
    const QPoint origin = pw->isWindow() ? pw->pos() : pw->mapToGlobal(QPoint(0, 0));
    *rect = {origin.x(), origin.y(), origin.x() + pw->width(), origin.y() + pw->height()};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return GetClientRect(hwnd, rect); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw || !rect)
        return FALSE;
    *rect = {0, 0, pw->width(), pw->height()};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return ClientToScreen(hwnd, point); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw || !point)
        return FALSE;
    // The same origin as in GetWindowRect: in a window at (100, 50) the point (10, 20) becomes
    // (110, 70). ScreenToClient must use it too, or the two would not undo each other.
    const QPoint origin = pw->isWindow() ? pw->pos() : pw->mapToGlobal(QPoint(0, 0));
    point->x += origin.x();
    point->y += origin.y();
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return ScreenToClient(hwnd, point); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw || !point)
        return FALSE;
    const QPoint origin = pw->isWindow() ? pw->pos() : pw->mapToGlobal(QPoint(0, 0));
    point->x -= origin.x();
    point->y -= origin.y();
    return TRUE;
}

long GetWindowLongW(HWND hwnd, int index)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return GetWindowLongW(hwnd, index); }, 0L);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return 0;
    if (index == GWL_EXSTYLE)
        return static_cast<long>(pw->exStyle);
    if (index != GWL_STYLE)
        return 0;
    // The two state bits are added from the widget as it is now. A child of a disabled window
    // counts as disabled, as Qt passes that state down. An index other than the two styles gives
    // 0.
    DWORD style = pw->style;
    if (pw->isVisible())
        style |= WS_VISIBLE;
    if (!pw->isEnabled())
        style |= WS_DISABLED;
    return static_cast<long>(style);
}

long SetWindowLongW(HWND hwnd, int index, long value)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return SetWindowLongW(hwnd, index, value); }, 0L);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return 0;
    const long previous = GetWindowLongW(hwnd, index);
    // The state bits are dropped, so writing them neither shows nor disables a window; ShowWindow
    // and EnableWindow do that. A value read with GetWindowLongW can therefore be written back
    // whole.
    if (index == GWL_STYLE)
        pw->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED);
    else if (index == GWL_EXSTYLE)
        pw->exStyle = static_cast<DWORD>(value);
    return previous;
}

BOOL SetWindowTextW(HWND hwnd, const std::u16string& text)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return SetWindowTextW(hwnd, text); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    pw->setWindowTitle(ToQ(text));
    return TRUE;
}

std::u16string GetWindowTextW(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return GetWindowTextW(hwnd); }, std::u16string());
    PlatformWindow* pw = FindWindow(hwnd);
    // An empty text can mean an untitled window or a missing one.
    return pw ? pw->windowTitle().toStdU16String() : std::u16string();
}

BOOL SetWindowRole(HWND hwnd, const std::u16string& role)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return SetWindowRole(hwnd, role); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    pw->setWindowRole(ToQ(role));
    return TRUE;
}

std::u16string GetWindowRole(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return GetWindowRole(hwnd); }, std::u16string());
    PlatformWindow* pw = FindWindow(hwnd);
    return pw ? pw->windowRole().toStdU16String() : std::u16string();
}

void SetWindowIconResource(HWND hwnd, UINT resourceId)
{
    if (!IsUiThreadNow())
        return (void)OnUiThread(
            [=] {
                SetWindowIconResource(hwnd, resourceId);
                return 0;
            },
            0);
    PlatformWindow* pw = FindWindow(hwnd);
    // Icon 101 is the only one with files behind it; other numbers leave the icon as it is.
    if (!pw || resourceId != 101)
        return;
    const QString folder = QString::fromStdU16String(GetModuleFolder());
    for (const char* name : {"tessaro.png", "tessaro.svg", "tessaro.ico"}) {
        // The name is appended without a separator, so the module folder has to end in one. The
        // first file found wins: PNG, then SVG, then ICO.
        const QString path = folder + QLatin1String(name);
        if (QFileInfo::exists(path)) {
            pw->setWindowIcon(QIcon(path));
            return;
        }
    }
}

HWND GetParent(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return GetParent(hwnd); }, HWND(nullptr));
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return nullptr;
    // The parent of a child comes first; otherwise the owner is returned, provided that it still
    // exists.
    if (auto* parent = qobject_cast<PlatformWindow*>(pw->parentWidget()))
        return parent->handle();
    return FindWindow(pw->owner()) ? pw->owner() : nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return EnableWindow(hwnd, enable); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    // Returns whether the window was disabled before, so FALSE is the normal answer for an enabled
    // window and no sign of failure.
    const BOOL wasDisabled = pw->isEnabled() ? FALSE : TRUE;
    pw->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return IsWindowEnabled(hwnd); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    return pw && pw->isEnabled() ? TRUE : FALSE;
}

HWND GetFocus()
{
    return WindowOfWidget(QApplication::focusWidget());
}

HWND SetFocus(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return SetFocus(hwnd); }, HWND(nullptr));
    const HWND previous = GetFocus();
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return previous;
    // Qt gives key input to the focus widget of the active window, so the top-level window is
    // activated as well. A hidden one just remembers the focus for later.
    if (pw->window()->isVisible())
        pw->window()->activateWindow();
    pw->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND GetActiveWindow()
{
    return WindowOfWidget(QApplication::activeWindow());
}

HWND SetActiveWindow(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return SetActiveWindow(hwnd); }, HWND(nullptr));
    const HWND previous = GetActiveWindow();
    if (PlatformWindow* pw = FindWindow(hwnd); pw && pw->isWindow())
        pw->activateWindow();
    return previous;
}

HWND SetCapture(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return SetCapture(hwnd); }, HWND(nullptr));
    const HWND previous = FindWindow(g_capture) ? g_capture : nullptr;
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return previous;
    // Qt lets only a visible widget grab the mouse. For a hidden window the capture is just
    // recorded, and GetCapture reports it all the same.
    if (pw->isVisible())
        pw->grabMouse();
    g_capture = hwnd;
    return previous;
}

BOOL ReleaseCapture()
{
    if (!IsUiThreadNow())
        return OnUiThread([] { return ReleaseCapture(); }, FALSE);
    if (PlatformWindow* pw = FindWindow(g_capture))
        pw->releaseMouse();
    // Cleared even when the capturing window is gone and there is nothing to release.
    g_capture = nullptr;
    return TRUE;
}

HWND GetCapture()
{
    if (!IsUiThreadNow())
        return OnUiThread([] { return GetCapture(); }, HWND(nullptr));
    return FindWindow(g_capture) ? g_capture : nullptr;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return InvalidateRect(hwnd, rect, FALSE); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    // QRect takes its second corner as part of the area, while a RECT ends before it: {0, 0, 100,
    // 50} becomes the corners (0, 0) and (99, 49), which is 100 by 50 pixels.
    if (rect)
        pw->update(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
    else
        pw->update();
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return UpdateWindow(hwnd); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    // repaint() paints before it returns, where update() would queue the painting. A hidden window
    // is not painted, and the result is still TRUE.
    if (pw->isVisible())
        pw->repaint();
    return TRUE;
}

void SetCursorShape(HWND hwnd, CursorShape shape)
{
    if (!IsUiThreadNow())
        return (void)OnUiThread(
            [=] {
                SetCursorShape(hwnd, shape);
                return 0;
            },
            0);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return;
    Qt::CursorShape q = Qt::ArrowCursor;
    switch (shape) {
    case CursorShape::Arrow:
        q = Qt::ArrowCursor;
        break;
    case CursorShape::SizeWE:
        q = Qt::SizeHorCursor;
        break;
    case CursorShape::SizeNS:
        q = Qt::SizeVerCursor;
        break;
    // Qt's forward diagonal runs from top left to bottom right, the backward one from top right to
    // bottom left.
    case CursorShape::SizeNWSE:
        q = Qt::SizeFDiagCursor;
        break;
    case CursorShape::SizeNESW:
        q = Qt::SizeBDiagCursor;
        break;
    case CursorShape::Hand:
        q = Qt::PointingHandCursor;
        break;
    case CursorShape::IBeam:
        q = Qt::IBeamCursor;
        break;
    case CursorShape::Wait:
        q = Qt::WaitCursor;
        break;
    }
    // Set only on a change, as WM_SETCURSOR can ask for the same shape again and again while the
    // pointer moves.
    if (pw->cursor().shape() != q)
        pw->setCursor(q);
}

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    if (!IsUiThreadNow())
        return (void)OnUiThread(
            [=] {
                DragAcceptFiles(hwnd, accept);
                return 0;
            },
            0);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return;
    pw->acceptFiles = accept != FALSE;
    pw->setAcceptDrops(pw->acceptFiles);
}

std::uintptr_t SetTimer(HWND hwnd, std::uintptr_t id, UINT elapseMs)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return SetTimer(hwnd, id, elapseMs); }, std::uintptr_t(0));
    PlatformWindow* pw = FindWindow(hwnd);
    // The id 0 is refused because 0 is the failure result.
    if (!pw || id == 0)
        return 0;
    // An id that is already running is restarted with the new interval, so one id has at most one
    // Qt timer.
    if (auto it = pw->timers.find(id); it != pw->timers.end())
        pw->killTimer(it->second);
    // At least 1 ms: Qt fires a timer of 0 ms whenever the event loop is idle, which would keep
    // the processor busy.
    const int qtId = pw->startTimer(static_cast<int>(std::max(elapseMs, 1u)));
    if (qtId == 0) {
        // The old timer was stopped above, so its entry must go; KillTimer would otherwise report
        // success for a timer that no longer runs.
        pw->timers.erase(id);
        return 0;
    }
    pw->timers[id] = qtId;
    return id;
}

BOOL KillTimer(HWND hwnd, std::uintptr_t id)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return KillTimer(hwnd, id); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    if (!pw)
        return FALSE;
    auto it = pw->timers.find(id);
    if (it == pw->timers.end())
        return FALSE;
    pw->killTimer(it->second);
    pw->timers.erase(it);
    return TRUE;
}

BOOL GetMonitorInfoForWindow(HWND hwnd, MONITORINFO* info)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return GetMonitorInfoForWindow(hwnd, info); }, FALSE);
    if (!info)
        return FALSE;
    EnsureApplication();
    QScreen* screen = nullptr;
    if (PlatformWindow* pw = FindWindow(hwnd)) {
        // The screen under the centre of the top-level window decides, so a window across two
        // screens belongs to the one holding its middle. With the centre off the screens Qt's own
        // choice is taken, and for a missing window the primary screen.
        screen = QGuiApplication::screenAt(pw->window()->geometry().center());
        if (!screen)
            screen = pw->window()->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return FALSE;
    const QRect all = screen->geometry();
    const QRect work = screen->availableGeometry();
    // Built from the width because QRect::right() is one less: a screen 1920 wide at 0 gives a
    // right edge of 1920, not 1919.
    info->rcMonitor = {all.left(), all.top(), all.left() + all.width(), all.top() + all.height()};
    info->rcWork = {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()};
    return TRUE;
}

// --- Messages ------------------------------------------------------------------------------

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hwnd))
        return FALSE;
    // The handle is looked up again on the UI thread: a window destroyed meanwhile drops it.
    return PostToUiThread([hwnd, msg, wParam, lParam] {
        if (PlatformWindow* pw = FindWindow(hwnd))
            pw->deliver(msg, wParam, lParam);
    })
               ? TRUE
               : FALSE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // On the UI thread the procedure runs at once, ahead of messages already posted. Another
    // thread queues the call and blocks until it has run, so the UI thread must not be waiting for
    // that thread meanwhile.
    if (IsUiThread()) {
        PlatformWindow* pw = FindWindow(hwnd);
        return pw ? pw->deliver(msg, wParam, lParam) : 0;
    }
    if (!IsWindow(hwnd))
        return 0;
    // Shared because std::function needs a callable that can be copied, and a promise can only be
    // moved.
    auto promise = std::make_shared<std::promise<LRESULT>>();
    std::future<LRESULT> answer = promise->get_future();
    if (!PostToUiThread([promise, hwnd, msg, wParam, lParam] {
            PlatformWindow* pw = FindWindow(hwnd);
            promise->set_value(pw ? pw->deliver(msg, wParam, lParam) : 0);
        }))
        return 0;
    promise.reset(); // only the queued call holds it now: a discarded call breaks the promise
    try {
        return answer.get();
    } catch (const std::future_error&) {
        // The call was discarded without running; the sender gets the same 0 as for a missing
        // window.
        return 0;
    }
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command, so 0xF012 is handled as 0xF010.
        switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_CLOSE:
            // Goes through WM_CLOSE instead of destroying directly, so the procedure can ask the
            // user or refuse.
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_SHOWMAXIMIZED);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4) {
            HWND top = hwnd;
            // Climbs from a child to its topmost parent, as Alt+F4 closes the whole window and not
            // the control with the focus. Owners are not followed.
            while (PlatformWindow* pw = FindWindow(top)) {
                auto* parent = qobject_cast<PlatformWindow*>(pw->parentWidget());
                if (!parent)
                    break;
                top = parent->handle();
            }
            SendMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_NCACTIVATE:
        return TRUE;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_SETCURSOR: {
        CursorShape shape = CursorShape::Arrow;
        // The low word holds the hit-test code as a signed 16-bit number, so 0xFFFE has to be read
        // as -2 and not as 65534.
        switch (static_cast<int>(static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))))) {
        case HTLEFT:
        case HTRIGHT:
            shape = CursorShape::SizeWE;
            break;
        case HTTOP:
        case HTBOTTOM:
            shape = CursorShape::SizeNS;
            break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            shape = CursorShape::SizeNWSE;
            break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT:
            shape = CursorShape::SizeNESW;
            break;
        default:
            break;
        }
        SetCursorShape(hwnd, shape);
        return TRUE;
    }
    case WM_NCLBUTTONDBLCLK:
        // Sent as a system command so that the procedure sees it first; a window without
        // WS_MAXIMIZEBOX ignores the double click.
        if (wParam == HTCAPTION && (static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_MAXIMIZEBOX))
            SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
        return 0;
    default:
        return 0;
    }
}

// --- Dropped files --------------------------------------------------------------------------

struct HDROP__ {
    std::vector<std::u16string> paths;
    POINT point;
};

namespace {
// Held while the paths are read, too, so DragFinish on another thread cannot delete a list that
// DragQueryFileW is copying from.
std::mutex g_dropMutex;
std::set<HDROP> g_drops; // live handles: a stale or doubly finished handle is ignored
} // namespace

// The caller gets a live handle; the list stays in memory until somebody passes the handle to
// DragFinish.
HDROP MakeDropHandle(std::vector<std::u16string> paths, POINT point)
{
    auto* drop = new HDROP__{std::move(paths), point};
    std::lock_guard lock(g_dropMutex);
    g_drops.insert(drop);
    return drop;
}

UINT DragQueryFileW(HDROP drop, UINT index, std::u16string* path)
{
    std::lock_guard lock(g_dropMutex);
    if (!g_drops.count(drop))
        return 0;
    // This index asks for the number of files. Any other returns the length of that path in UTF-16
    // units, 8 for "/a/b.pdf", and fills in the path when the caller wants it; past the end the
    // result is 0.
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size())
        return 0;
    if (path)
        *path = drop->paths[index];
    return static_cast<UINT>(drop->paths[index].size());
}

void DragFinish(HDROP drop)
{
    std::lock_guard lock(g_dropMutex);
    // The erase succeeds once per handle, so a second finish deletes nothing.
    if (g_drops.erase(drop))
        delete drop;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    if (!IsUiThreadNow())
        return OnUiThread([=] { return SetForegroundWindow(hwnd); }, FALSE);
    PlatformWindow* pw = FindWindow(hwnd);
    // A child cannot come to the foreground by itself and gives FALSE.
    if (!pw || !pw->isWindow())
        return FALSE;
    if (pw->isMinimized())
        pw->showNormal();
    pw->raise();
    pw->activateWindow();
    return TRUE;
}

BOOL DropFilesOnWindow(HWND hwnd, std::vector<std::u16string> paths)
{
    // From another thread the drop is queued, not waited for: the UI thread may be about to end
    // and wait for that very thread.
    if (!IsUiThreadNow()) {
        if (!IsWindow(hwnd))
            return FALSE;
        // TRUE means queued here; whether the window still exists is settled when the call runs on
        // the UI thread.
        return PostToUiThread([hwnd, paths]() mutable { DropFilesOnWindow(hwnd, std::move(paths)); }) ? TRUE
                                                                                                      : FALSE;
    }
    PlatformWindow* pw = FindWindow(hwnd);
    // Delivered even while the window has dropping switched off (a drop being taken in): the
    // window's own handler decides, and a handed-over list is never lost on the way.
    if (!pw || !pw->isWindow())
        return FALSE;
    SetForegroundWindow(hwnd);
    // The handle passes to the procedure, which has to end it with DragFinish. There is no pointer
    // position for such a drop, so the point is (0, 0).
    pw->deliver(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDropHandle(std::move(paths), POINT{0, 0})), 0);
    return TRUE;
}

// --- Qt access for the toolkit --------------------------------------------------------------

QWidget* PlatformWindowWidget(HWND hwnd)
{
    PlatformWindow* pw = FindWindow(hwnd);
    // Stricter than FindWindow: a window that is registered but no longer alive() gives null as
    // well.
    return pw && pw->alive() ? pw : nullptr;
}

HWND PlatformWindowFromWidget(const QWidget* widget)
{
    return WindowOfWidget(widget);
}
