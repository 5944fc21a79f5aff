// The message box in the program's own look: a borderless dialog with the dialogs' title bar (the
// caption, a close button when the box can be dismissed), rounded corners, a 1 px border and the
// buttons at the bottom right with the default one in the accent. It stays a QMessageBox, so its
// buttons, keys (Return, Escape, Tab) and answers are Qt's. Internal to the platform layer.
#pragma once

#include <QMessageBox>

namespace tessaro::platform {

class SkinnedMessageBox : public QMessageBox {
public:
    // closable: whether the title bar offers a close button (the box has an answer for closing).
    SkinnedMessageBox(Icon icon, const QString& caption, const QString& text, bool closable);

    static constexpr int kTitleHeight = 32;
    static constexpr int kCornerEllipse = 10;
    // The narrowest box: a few words still read as a dialog, not a tooltip.
    static constexpr int kMinimumWidth = 320;

    // The title bar's close button (empty when the box has none), in the box's coordinates.
    QRect closeButtonRect() const;
    // The width the title bar needs for the whole caption, its icon and the close button.
    int captionWidth() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Its buttons in the control map (ControlMap.h): the standard ones by their answer ("IDOK"),
    // the others as "answer<id>", the title bar's close button as "closebtn".
    void mapControls();
    void arrange();
    void fitWidth();
    QFont titleFont() const;

    bool m_closable;
    bool m_closeHot = false;
    bool m_closePressed = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace tessaro::platform
