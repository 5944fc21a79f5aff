/*
 * Turns the Qt events of one widget into Win32-style messages for its window procedure, and
 * answers GetKeyState from the modifiers those events carried. Event handlers translate buttons,
 * keys and positions and hand them to deliver, the single way into the procedure. The procedure
 * may cut the window off while it handles a message, so code that goes on afterwards checks
 * alive() first. Mouse handling starts with a WM_NCHITTEST query: client hits become button and
 * move messages, while frame hits start a move or resize whose state is carried from press through
 * motion to release. Key events pass through a tracker first, which drops those that belong to a
 * press made elsewhere.
 */
#include "platform/qt/PlatformWindow.h"

#include "platform/qt/HeldKeys.h"
#include "platform/qt/LocalPath.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

HDROP MakeDropHandle(std::vector<std::u16string> paths, POINT point); // Window.cpp

namespace tessaro::platform {

namespace {

// Relies on the border codes being consecutive from HTLEFT to HTBOTTOMRIGHT, with HTCAPTION and
// HTCLIENT outside that range.
bool IsBorderHit(int hit)
{
    return hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
}

// Serves both the window system's resize and the manual one. A corner gives two edges; a hit that
// is no border gives none.
Qt::Edges EdgesOfHit(int hit)
{
    switch (hit) {
    case HTLEFT:
        return Qt::LeftEdge;
    case HTRIGHT:
        return Qt::RightEdge;
    case HTTOP:
        return Qt::TopEdge;
    case HTBOTTOM:
        return Qt::BottomEdge;
    case HTTOPLEFT:
        return Qt::TopEdge | Qt::LeftEdge;
    case HTTOPRIGHT:
        return Qt::TopEdge | Qt::RightEdge;
    case HTBOTTOMLEFT:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HTBOTTOMRIGHT:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

// The modifiers of the input event being delivered (UI thread only), for GetKeyState.
Qt::KeyboardModifiers g_inputModifiers;

// Letters, digits and function keys are mapped by their offset in a run of consecutive codes: F5
// is four past F1 and gives 0x70 + 4 = 0x74. A result of 0 means the key has no code here; the key
// handlers then send no key message, though a press can still yield WM_CHAR from its text.
UINT VirtualKeyOf(const QKeyEvent* e)
{
    const int key = e->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<UINT>(0x70 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, a key of its own. Both become VK_TAB, and the procedure
    // tells the direction by asking GetKeyState for VK_SHIFT.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Menu:
        return VK_APPS;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return VK_DELETE;
    default:
        return 0;
    }
}

} // namespace

PlatformWindow::PlatformWindow(IWindowProc* proc, HWND handle, HWND owner, QWidget* parentWidget,
                               DWORD style_, DWORD exStyle_)
    : QWidget(parentWidget), style(style_), exStyle(exStyle_), m_proc(proc), m_handle(handle), m_owner(owner)
{
    // Window flags matter only for a top-level window; a child is placed inside its parent and
    // keeps Qt's defaults. The frame is left out because the procedure defines its own through the
    // hit test.
    if (!parentWidget) {
        // An owned window is a dialog of its owner: the window manager keeps it above the owner,
        // so a click on a disabled owner cannot bury the dialog that holds it.
        Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::FramelessWindowHint;
        if (exStyle & WS_EX_TOOLWINDOW)
            flags |= Qt::Tool | Qt::FramelessWindowHint;
        if (exStyle & WS_EX_TOPMOST)
            flags |= Qt::WindowStaysOnTopHint;
        setWindowFlags(flags);
        // Without an X server the mask only shapes the input; transparency shapes the picture.
        if (QGuiApplication::platformName() == QLatin1String("wayland"))
            setAttribute(Qt::WA_TranslucentBackground);
    }
    // Without tracking, Qt reports motion only while a button is down, and the hover, cursor and
    // leave messages of mouseMoveEvent would not come.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Text reaches the procedure from key events, as WM_CHAR, so no input method composes it.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

PlatformWindow::~PlatformWindow() = default;

bool PlatformWindow::alive() const
{
    return m_proc != nullptr && !m_detached;
}

// The procedure can call detach() from inside this call. The widget object itself must outlast the
// call, because callers read alive() and other members as soon as it returns.
LRESULT PlatformWindow::deliver(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!m_proc)
        return 0;
    return m_proc->WindowProc(m_handle, msg, wParam, lParam);
}

// Deletes neither the widget nor the procedure. Qt events may still arrive afterwards, but deliver
// then returns 0 and WindowOfWidget no longer gives out the handle.
void PlatformWindow::detach()
{
    m_proc = nullptr;
    m_detached = true;
}

// Asks the procedure for its limits and hands only the minimum to Qt, which then enforces it for
// resizes by the window system and by continueFrameDrag alike.
void PlatformWindow::applyMinTrackSize()
{
    MINMAXINFO info;
    info.ptMaxTrackSize = {32767, 32767};
    deliver(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (!alive())
        return;
    // When neither value is positive, the minimum set earlier stays. When only one is, the other
    // becomes 0, which is no limit for Qt.
    if (info.ptMinTrackSize.x > 0 || info.ptMinTrackSize.y > 0)
        setMinimumSize(static_cast<int>(std::max(0L, info.ptMinTrackSize.x)),
                       static_cast<int>(std::max(0L, info.ptMinTrackSize.y)));
}

// The procedure gets the monitor's size as a proposal and may change both size and position before
// they are used.
void PlatformWindow::maximise()
{
    if (!isWindow())
        return;
    MONITORINFO monitor;
    GetMonitorInfoForWindow(m_handle, &monitor);
    MINMAXINFO info;
    info.ptMaxSize = {monitor.rcMonitor.right - monitor.rcMonitor.left,
                      monitor.rcMonitor.bottom - monitor.rcMonitor.top};
    info.ptMaxTrackSize = {32767, 32767};
    deliver(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (!alive())
        return;
    // Only the first call records the geometry. A second one while maximised would store the
    // maximised rectangle, and restore() would have nothing to go back to.
    if (!zoomed)
        normalGeometry = geometry();
    // Set before setGeometry, because resizeEvent reads it to choose SIZE_MAXIMIZED.
    zoomed = true;
    // The position is relative to the work area, so that a maximised window never lies under a
    // panel at the top or left of the screen.
    const QRect target(static_cast<int>(monitor.rcWork.left + info.ptMaxPosition.x),
                       static_cast<int>(monitor.rcWork.top + info.ptMaxPosition.y),
                       static_cast<int>(info.ptMaxSize.x), static_cast<int>(info.ptMaxSize.y));
    if (target == geometry()) {
        // No resize event follows: tell the procedure about the new state anyway.
        deliver(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(width(), height()));
    } else {
        setGeometry(target);
    }
}

void PlatformWindow::restore()
{
    if (!zoomed)
        return;
    // Cleared before the geometry changes, so that resizeEvent reports SIZE_RESTORED.
    zoomed = false;
    // Setting the geometry the window already has brings no resize event, so in that case, and
    // when no valid geometry was saved, WM_SIZE is sent by hand.
    if (normalGeometry.isValid() && normalGeometry != geometry())
        setGeometry(normalGeometry);
    else
        deliver(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
}

// Besides building the key flags it stores the modifiers for GetKeyState, so it must run before
// the message is delivered. For a release, Qt's buttons() no longer contains the released button,
// so its flag is absent from the button-up message.
WPARAM PlatformWindow::mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) const
{
    g_inputModifiers = mods; // every mouse message is built here
    WPARAM keys = 0;
    if (buttons & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (mods & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        keys |= MK_CONTROL;
    return keys;
}

// Takes screen coordinates. The procedure may detach the window while it answers, so each caller
// checks alive() before it uses the result.
int PlatformWindow::hitTest(const QPoint& globalPos)
{
    return static_cast<int>(deliver(WM_NCHITTEST, 0, MAKELPARAM(globalPos.x(), globalPos.y())));
}

namespace {

// How far the pointer moves with the button down before a caption press moves the window.
constexpr int kMoveThreshold = 4;

} // namespace

// Returns whether a drag or a pending move has begun. Child windows and maximised windows are
// neither moved nor resized from their frame.
bool PlatformWindow::beginFrameDrag(int hit, const QPoint& globalPos)
{
    if (!isWindow() || zoomed)
        return false;
    if (hit == HTCAPTION) {
        // Only notes the press: mouseMoveEvent starts the move once the pointer has gone
        // kMoveThreshold pixels, and a release before that cancels it. The geometry is taken now
        // because the later offset counts from this press.
        m_movePending = true;
        m_pressGlobal = globalPos;
        m_dragGeometry = geometry();
        return true;
    }
    if (IsBorderHit(hit)) {
        // The limits are asked for anew at each resize, before either the window system or the
        // manual path needs them.
        applyMinTrackSize();
        if (!alive())
            return false;
        // On success the window system owns the drag. m_dragHit stays 0, so mouseMoveEvent does
        // not resize the window a second time.
        if (windowHandle() && windowHandle()->startSystemResize(EdgesOfHit(hit)))
            return true;
    } else {
        return false;
    }
    // The window system does not move or resize frameless windows here (no window manager, or
    // one without the move-resize protocol): follow the pointer ourselves.
    m_dragHit = hit;
    m_dragStart = globalPos;
    m_dragGeometry = geometry();
    return true;
}

void PlatformWindow::startPendingMove(const QPoint& globalPos)
{
    m_movePending = false;
    // On X11 the window follows the pointer itself: a window manager's move started this late
    // begins where the pointer is once it has taken it, so the motion in between is lost and the
    // window no longer sits under the hand. A Wayland client cannot place itself: there, and
    // wherever else the window system offers it, its own move goes on from here.
    if (QGuiApplication::platformName() != QLatin1String("xcb") && windowHandle() &&
        windowHandle()->startSystemMove())
        return;
    m_dragHit = HTCAPTION;
    // Counting from the press instead of the current position makes up for the threshold: pressed
    // at x = 100 and started at x = 104, the window moves 4 pixels at once and the pointer keeps
    // its place on the caption.
    m_dragStart = m_pressGlobal;
    continueFrameDrag(globalPos);
}

// Works from the geometry and pointer position at the start, not from the previous event, so
// limits hit on the way leave no error behind: when the pointer comes back, the edge is under it
// again.
void PlatformWindow::continueFrameDrag(const QPoint& globalPos)
{
    const QPoint delta = globalPos - m_dragStart;
    if (m_dragHit == HTCAPTION) {
        move(m_dragGeometry.topLeft() + delta);
        return;
    }
    QRect r = m_dragGeometry;
    const Qt::Edges edges = EdgesOfHit(m_dragHit);
    // At least 1, so that an edge dragged past its opposite cannot give an empty rectangle.
    const int minW = std::max(minimumWidth(), 1);
    const int minH = std::max(minimumHeight(), 1);
    // The dragged edge stops at the minimum size and the opposite one stays put. QRect::right() is
    // left + width - 1, hence the ones: with left 100, width 400 and a minimum of 200, right is
    // 499 and left can reach 499 + 1 - 200 = 300, leaving pixels 300 to 499.
    if (edges & Qt::LeftEdge)
        r.setLeft(std::min(r.left() + delta.x(), r.right() + 1 - minW));
    if (edges & Qt::RightEdge)
        r.setRight(std::max(r.right() + delta.x(), r.left() + minW - 1));
    if (edges & Qt::TopEdge)
        r.setTop(std::min(r.top() + delta.y(), r.bottom() + 1 - minH));
    if (edges & Qt::BottomEdge)
        r.setBottom(std::max(r.bottom() + delta.y(), r.top() + minH - 1));
    setGeometry(r);
}

// The procedure receives the painter through wParam. It lives on this stack frame, so the pointer
// must not be kept after WM_PAINT returns.
void PlatformWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    deliver(WM_PAINT, reinterpret_cast<WPARAM>(&painter), 0);
}

// Minimised takes precedence over maximised: a window can be both, since zoomed stays set while it
// is minimised.
void PlatformWindow::resizeEvent(QResizeEvent*)
{
    const WPARAM kind = isMinimized() ? SIZE_MINIMIZED : (zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED);
    deliver(WM_SIZE, kind, MAKELPARAM(width(), height()));
}

void PlatformWindow::moveEvent(QMoveEvent*)
{
    // Mapped to the screen because a child's own position is relative to its parent.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    deliver(WM_MOVE, 0, MAKELPARAM(origin.x(), origin.y()));
}

void PlatformWindow::showEvent(QShowEvent* event)
{
    // Spontaneous events come from the window system, for instance when the user minimises or
    // brings back the window; only a show the program asked for is reported. hideEvent keeps the
    // same rule.
    if (!event->spontaneous() && !destroying)
        deliver(WM_SHOWWINDOW, TRUE, 0);
}

void PlatformWindow::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous() && !destroying)
        deliver(WM_SHOWWINDOW, FALSE, 0);
}

void PlatformWindow::closeEvent(QCloseEvent* event)
{
    // The window system's close request is a system command; the procedure decides.
    event->ignore();
    // A disabled window, such as the owner of an open modal dialog, does not react to the close
    // request.
    if (!destroying && isEnabled())
        deliver(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void PlatformWindow::mousePressEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    const QPoint local = event->position().toPoint();
    if (isWindow() && !isActiveWindow())
        activateWindow();
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    const int hit = hitTest(global);
    if (!alive())
        return;
    if (hit == HTCLIENT) {
        // Recorded before delivery, so that a release handled while the procedure is still running
        // finds its press.
        m_clientPressed |= button;
        deliver(button == Qt::LeftButton ? WM_LBUTTONDOWN : WM_RBUTTONDOWN,
                mouseKeys(event->buttons(), event->modifiers()), MAKELPARAM(local.x(), local.y()));
    } else if (button == Qt::LeftButton) {
        // Outside the client area only the left button has an effect; a right press there sends no
        // button message.
        beginFrameDrag(hit, global);
    }
}

// Qt sends this event in place of the second press, so the client press must be recorded here as
// well, or its release would be dropped. A double click on the frame goes to the procedure and
// starts no drag.
void PlatformWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    const QPoint local = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    const int hit = hitTest(global);
    if (!alive())
        return;
    if (hit == HTCLIENT) {
        m_clientPressed |= button;
        deliver(button == Qt::LeftButton ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK,
                mouseKeys(event->buttons(), event->modifiers()), MAKELPARAM(local.x(), local.y()));
    } else if (button == Qt::LeftButton) {
        deliver(WM_NCLBUTTONDBLCLK, static_cast<WPARAM>(hit), MAKELPARAM(global.x(), global.y()));
    }
}

void PlatformWindow::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint local = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    // The release that ends a frame drag or a pending move is not reported, since the procedure
    // never got a button-down for it.
    if (button == Qt::LeftButton && (m_dragHit || m_movePending)) {
        m_dragHit = 0;
        m_movePending = false; // a click on the caption: nothing moves
        return;
    }
    // Drops the release of a press that was not delivered as a client press, so button-up messages
    // stay paired with button-downs.
    if (!(m_clientPressed & button))
        return;
    m_clientPressed &= ~button;
    deliver(button == Qt::LeftButton ? WM_LBUTTONUP : WM_RBUTTONUP,
            mouseKeys(event->buttons(), event->modifiers()), MAKELPARAM(local.x(), local.y()));
}

// The order of the checks matters: a pending move comes first, then a running frame drag, then a
// held client press, and only a free pointer is hit-tested for cursor and hover.
void PlatformWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    const QPoint local = event->position().toPoint();
    if (m_movePending) {
        // The button is already up, so its release never arrived here; the move is dropped instead
        // of starting without a button held.
        if (!(event->buttons() & Qt::LeftButton))
            m_movePending = false;
        else if ((global - m_pressGlobal).manhattanLength() >= kMoveThreshold)
            startPendingMove(global);
        return;
    }
    if (m_dragHit) {
        if (event->buttons() & Qt::LeftButton)
            continueFrameDrag(global);
        else
            m_dragHit = 0;
        return;
    }
    // Built before the hit test, so that GetKeyState already answers with this event's modifiers
    // during WM_NCHITTEST and WM_SETCURSOR.
    const WPARAM keys = mouseKeys(event->buttons(), event->modifiers());
    if (m_clientPressed) {
        // A press that began in the client area keeps the pointer (as a capture would).
        deliver(WM_MOUSEMOVE, keys, MAKELPARAM(local.x(), local.y()));
        // No hit test takes place, so the coordinates may lie outside the window, even below zero.
        return;
    }
    const int hit = hitTest(global);
    if (!alive())
        return;
    // The hit code goes in the low word and the triggering message in the high word. It comes
    // before WM_MOUSEMOVE and is sent for frame hits too, so the borders can have their own
    // cursors.
    deliver(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_handle), MAKELPARAM(hit, WM_MOUSEMOVE));
    if (!alive())
        return;
    if (hit == HTCLIENT) {
        m_mouseInClient = true;
        deliver(WM_MOUSEMOVE, keys, MAKELPARAM(local.x(), local.y()));
    } else if (m_mouseInClient) {
        // Moving from the client area onto the frame is no leave event for Qt, as both are the
        // same widget. Clearing the flag keeps leaveEvent from sending a second WM_MOUSELEAVE.
        m_mouseInClient = false;
        deliver(WM_MOUSELEAVE, 0, 0);
    }
}

void PlatformWindow::leaveEvent(QEvent*)
{
    if (m_mouseInClient) {
        m_mouseInClient = false;
        deliver(WM_MOUSELEAVE, 0, 0);
    }
}

void PlatformWindow::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal scroll has no vertical part and is not reported.
    if (delta == 0)
        return;
    const QPoint global = event->globalPosition().toPoint();
    const WPARAM keys = mouseKeys(event->buttons(), event->modifiers());
    // The signed delta goes into the high word by way of WORD, so a negative value does not spread
    // into the bits above: a notch towards the user is -120, or 0xFF88, and with no keys down
    // gives 0xFF880000.
    const WPARAM wParam =
        (keys & 0xFFFF) | (static_cast<WPARAM>(static_cast<WORD>(static_cast<short>(delta))) << 16);
    deliver(WM_MOUSEWHEEL, wParam, MAKELPARAM(global.x(), global.y()));
}

void PlatformWindow::keyPressEvent(QKeyEvent* event)
{
    g_inputModifiers = event->modifiers();
    const auto [own, repeat] = m_keys.Press(*event);
    if (!own) {
        // Accepted although unused, because Qt would pass an ignored key event on to the parent
        // widget.
        event->accept();
        return;
    }
    const UINT vk = VirtualKeyOf(event);
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (vk)
        deliver(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, repeat ? KEY_REPEAT_FLAG : 0);
    if (!alive())
        return;
    // With Ctrl or Alt held the press is a command, and its text can be a control character
    // (Ctrl+A gives 0x01), so no WM_CHAR follows.
    if (!alt && !(event->modifiers() & Qt::ControlModifier)) {
        const std::u16string text = event->text().toStdU16String();
        // One message for each UTF-16 unit: a character beyond U+FFFF arrives as two WM_CHAR, high
        // surrogate first. The window may go away between them.
        for (char16_t unit : text) {
            deliver(WM_CHAR, unit, 0);
            if (!alive())
                return;
        }
    }
    event->accept();
}

void PlatformWindow::keyReleaseEvent(QKeyEvent* event)
{
    g_inputModifiers = event->modifiers();
    if (!m_keys.Release(*event).own) {
        event->accept();
        return;
    }
    const UINT vk = VirtualKeyOf(event);
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (vk)
        deliver(alt ? WM_SYSKEYUP : WM_KEYUP, vk, 0);
    event->accept();
}

void PlatformWindow::focusInEvent(QFocusEvent*)
{
    // Must come before WM_SETFOCUS, so that the tracker already knows which keys were held when
    // the procedure starts to react.
    m_keys.Begin();
    deliver(WM_SETFOCUS, 0, 0);
}

// WM_KILLFOCUS names the window that takes the focus, or null when the focus goes to no live
// window of the program.
void PlatformWindow::focusOutEvent(QFocusEvent*)
{
    m_keys.Forget(); // their releases go to whoever has the focus now
    // By now the application already names the widget that takes the focus.
    deliver(WM_KILLFOCUS, reinterpret_cast<WPARAM>(WindowOfWidget(QApplication::focusWidget())), 0);
}

void PlatformWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isWindow()) {
        const bool active = isActiveWindow();
        // The frame message goes first, then WM_ACTIVATE, unless the procedure cut the window off
        // in between.
        deliver(WM_NCACTIVATE, active ? TRUE : FALSE, 0);
        if (alive())
            deliver(WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
    } else if (event->type() == QEvent::EnabledChange) {
        // A disabled window hears nothing from the mouse: let it drop its hover look now.
        if (!isEnabled() && m_mouseInClient) {
            m_mouseInClient = false;
            deliver(WM_MOUSELEAVE, 0, 0);
        }
        if (alive())
            deliver(WM_ENABLE, isEnabled() ? TRUE : FALSE, 0);
    }
    QWidget::changeEvent(event);
}

// The map runs from program id to Qt id, so the Qt id is searched for. An id that is not in the
// map is ignored.
void PlatformWindow::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, qtId] : timers) {
        if (qtId == event->timerId()) {
            deliver(WM_TIMER, id, 0);
            // Leaves the loop at once: the procedure may have set or killed timers, and the
            // iterator into the map may no longer be valid.
            return;
        }
    }
}

namespace {
// URLs that name no local file are skipped, so a drop of two files and a web link gives two paths.
std::vector<std::u16string> LocalFiles(const QMimeData* mime)
{
    std::vector<std::u16string> paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (std::optional<std::u16string> path = LocalPathOfUrl(url))
            paths.push_back(std::move(*path));
    return paths;
}
} // namespace

void PlatformWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // At least one local file is needed; a drag of text or web links alone is refused at the
    // border.
    if (acceptFiles && !LocalFiles(event->mimeData()).empty())
        event->acceptProposedAction();
}

void PlatformWindow::dragMoveEvent(QDragMoveEvent* event)
{
    // Qt sends move events only after the enter event was accepted, so the list of files need not
    // be built again for each motion.
    if (acceptFiles)
        event->acceptProposedAction();
}

void PlatformWindow::dropEvent(QDropEvent* event)
{
    if (!acceptFiles)
        return;
    auto paths = LocalFiles(event->mimeData());
    // Checked before accepting, so the procedure never gets a drop handle without paths.
    if (paths.empty())
        return;
    event->acceptProposedAction();
    const QPoint local = event->position().toPoint();
    HDROP drop = MakeDropHandle(std::move(paths), POINT{local.x(), local.y()});
    deliver(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

// Stops at the nearest PlatformWindow, counting the widget itself. If that one is detached the
// answer is null, even when a live window encloses it.
HWND WindowOfWidget(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* pw = qobject_cast<const PlatformWindow*>(w))
            return pw->alive() ? pw->handle() : nullptr;
    }
    return nullptr;
}

} // namespace tessaro::platform

// Answers from the last modifiers stored by a mouse or key event, not from the keyboard as it is
// now. Only Shift, Control and Alt are known; other codes read as not pressed.
short GetKeyState(int vk)
{
    using tessaro::platform::g_inputModifiers;
    Qt::KeyboardModifier modifier;
    switch (vk) {
    case VK_SHIFT:
        modifier = Qt::ShiftModifier;
        break;
    case VK_CONTROL:
        modifier = Qt::ControlModifier;
        break;
    case VK_MENU:
        modifier = Qt::AltModifier;
        break;
    default:
        return 0;
    }
    // Only the top bit is used, which makes the short negative, so tests for < 0 and for & 0x8000
    // both work. The low toggle bit is never set.
    return (g_inputModifiers & modifier) ? static_cast<short>(0x8000) : static_cast<short>(0);
}
