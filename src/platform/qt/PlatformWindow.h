// The Qt widget behind one HWND. Internal to the platform layer: the rest of the program sees
// only the handle and the functions of Window.h.
#pragma once

#include "platform/qt/HeldKeys.h"
#include "platform/qt/Window.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <map>
#include <set>

namespace tessaro::platform {

class PlatformWindow : public QWidget {
    Q_OBJECT
public:
    PlatformWindow(IWindowProc* proc, HWND handle, HWND owner, QWidget* parentWidget, DWORD style,
                   DWORD exStyle);
    ~PlatformWindow() override;

    HWND handle() const { return m_handle; }
    HWND owner() const { return m_owner; }
    IWindowProc* proc() const { return m_proc; }
    // Delivers a message to the window procedure; 0 once the window is gone.
    LRESULT deliver(UINT msg, WPARAM wParam, LPARAM lParam);
    bool alive() const;
    // Cuts the window off its procedure: nothing is delivered afterwards.
    void detach();

    DWORD style = 0;
    DWORD exStyle = 0;
    bool destroying = false;
    bool zoomed = false;
    QRect normalGeometry;
    bool hasRegion = false;
    QRegion region;
    bool acceptFiles = false;
    std::map<std::uintptr_t, int> timers; // program id -> Qt timer id

    void applyMinTrackSize();
    void maximise();
    void restore();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Tab is a key like any other here: the window's procedure moves the focus itself.
    bool focusNextPrevChild(bool) override { return false; }

private:
    int hitTest(const QPoint& globalPos);
    bool beginFrameDrag(int hit, const QPoint& globalPos);
    void continueFrameDrag(const QPoint& globalPos);
    void startPendingMove(const QPoint& globalPos);
    WPARAM mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) const;

    IWindowProc* m_proc;
    HWND m_handle;
    HWND m_owner;
    bool m_detached = false;
    bool m_mouseInClient = false;
    // Buttons whose press went to the procedure as a client press (their release follows it).
    Qt::MouseButtons m_clientPressed;
    // The window's own key presses since it got the focus: the repeats and the release of any
    // other key belong to a press that went elsewhere (a box that closed on it, a window that
    // opened on it, a key held when the focus came) and reach the procedure as nothing.
    KeyPressTracker m_keys;
    // Manual move or resize when the window system does not take the drag.
    // A caption press waits for the pointer to move a few pixels before the window moves: a plain
    // click must not start a move that the window manager then holds until the next click.
    bool m_movePending = false;
    QPoint m_pressGlobal;
    int m_dragHit = 0;
    QPoint m_dragStart;
    QRect m_dragGeometry;
};

PlatformWindow* FindWindow(HWND hwnd); // null for a stale or unknown handle
HWND WindowOfWidget(const QWidget* widget);

// The pixels of a w by h rectangle at the origin whose corners are cut by an ellipse of
// ellipseWidth by ellipseHeight pixels; a plain rectangle when either is below 2. Window regions
// and the message boxes share it, so every rounded corner of the program has one shape.
QRegion RoundedRectRegion(int w, int h, int ellipseWidth, int ellipseHeight);

} // namespace tessaro::platform
