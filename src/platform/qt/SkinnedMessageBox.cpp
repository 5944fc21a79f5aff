#include "platform/qt/SkinnedMessageBox.h"

#include "platform/qt/ControlMap.h"
#include "platform/qt/PlatformWindow.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace tessaro::platform {

namespace {

// The colours of the dialogs' skins.
const QColor kAccent(0x1D, 0x4E, 0x9E);
const QColor kBackground(0xF4, 0xF5, 0xF7);
const QColor kBorder(0xB9, 0xC0, 0xCB);
const QColor kCloseHot(0xE8, 0x11, 0x23);
const QColor kClosePressed(0xB5, 0x0F, 0x1C);

constexpr int kCloseWidth = 46;
constexpr int kTitleInset = 14; // left of the icon, right of the caption
constexpr int kIconSize = 16;
constexpr int kIconGap = 10;

// Every button is 2 px of frame around its text (a 1 px border and 1 px of padding, or a 2 px
// border when it is the default or has the focus), so all of one row share a size.
const char* const kStyle =
    "QMessageBox { background: transparent; }"
    // Cancel (or No) first, the answer that goes on last: the primary button at the bottom right.
    "QMessageBox QDialogButtonBox { button-layout: 3; }"
    "QMessageBox QLabel { color: #1F2430; font-family: 'Noto Sans'; font-size: 13px; }"
    "QMessageBox QPushButton { min-width: 80px; min-height: 28px; padding: 1px 13px; color: #1F2430;"
    " background: #FFFFFF; border: 1px solid #C3C9D3; border-radius: 6px; font-family: 'Noto Sans';"
    " font-size: 13px; }"
    "QMessageBox QPushButton:hover { background: #E8EEF8; border-color: #2A5FB5; }"
    "QMessageBox QPushButton:pressed { background: #D3DDEF; }"
    "QMessageBox QPushButton:focus { border: 2px solid #1D4E9E; padding: 0 12px; }"
    "QMessageBox QPushButton:default { color: #FFFFFF; background: #1D4E9E; border: 2px solid #1D4E9E;"
    " padding: 0 12px; font-weight: bold; }"
    "QMessageBox QPushButton:default:hover { background: #2A5FB5; border-color: #2A5FB5; }"
    "QMessageBox QPushButton:default:pressed { background: #163C7A; }"
    "QMessageBox QPushButton:default:focus { border-color: #0B2A5C; }";

// The title bar's shield, drawn as the skins' white line icon.
void DrawShield(QPainter& p, const QRectF& box)
{
    const qreal x = box.left(), y = box.top(), s = box.width() / 16.0;
    QPainterPath shield;
    shield.moveTo(x + 8 * s, y + 1.5 * s);
    shield.lineTo(x + 13.5 * s, y + 3.5 * s);
    shield.lineTo(x + 13.5 * s, y + 8 * s);
    shield.cubicTo(x + 13.5 * s, y + 11.5 * s, x + 11 * s, y + 13.5 * s, x + 8 * s, y + 14.8 * s);
    shield.cubicTo(x + 5 * s, y + 13.5 * s, x + 2.5 * s, y + 11.5 * s, x + 2.5 * s, y + 8 * s);
    shield.lineTo(x + 2.5 * s, y + 3.5 * s);
    shield.closeSubpath();
    QPen pen(Qt::white);
    pen.setWidthF(1.4 * s);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(x + 8 * s, y + 7.5 * s), 1.5 * s, 1.5 * s);
    p.drawRect(QRectF(x + 7.4 * s, y + 8 * s, 1.2 * s, 2.8 * s));
}

} // namespace

SkinnedMessageBox::SkinnedMessageBox(Icon icon, const QString& caption, const QString& text, bool closable)
    : QMessageBox(icon, caption, text, QMessageBox::NoButton), m_closable(closable)
{
    // The program draws its own frame: no window-manager title, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(QLatin1String(kStyle));
    setMouseTracking(true);
    setContentsMargins(1, kTitleHeight, 1, 1);
    setWindowRole(QStringLiteral("MessageBox"));
}

QFont SkinnedMessageBox::titleFont() const
{
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

QRect SkinnedMessageBox::closeButtonRect() const
{
    if (!m_closable)
        return {};
    return QRect(width() - 1 - kCloseWidth, 1, kCloseWidth, kTitleHeight - 1);
}

int SkinnedMessageBox::captionWidth() const
{
    const QFontMetrics metrics(titleFont());
    return kTitleInset + kIconSize + kIconGap + metrics.horizontalAdvance(windowTitle()) + kTitleInset +
           (m_closable ? kCloseWidth : 0) + 2;
}

void SkinnedMessageBox::arrange()
{
    if (QLayout* grid = layout()) {
        grid->setContentsMargins(16, 18, 16, 16);
        if (auto* g = qobject_cast<QGridLayout*>(grid)) {
            g->setHorizontalSpacing(8);
            g->setVerticalSpacing(18);
        }
    }
    // The buttons sit at the bottom right, as in the program's dialogs.
    if (auto* buttons = findChild<QDialogButtonBox*>())
        buttons->setCenterButtons(false);
}

void SkinnedMessageBox::fitWidth()
{
    // Qt sizes a box by its text and leaves the title to a window-manager frame; here the title
    // bar is the box's own, so the box is made wide enough for the whole caption.
    int wanted = std::max(kMinimumWidth, captionWidth());
    // A row of many buttons (or long labels) keeps every label whole.
    if (const auto* buttons = findChild<QDialogButtonBox*>()) {
        const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
        wanted = std::max(wanted, buttons->sizeHint().width() + margins.left() + margins.right() + 2);
    }
    if (width() >= wanted)
        return;
    int height = this->height();
    if (QLayout* grid = layout()) {
        grid->activate();
        height =
            grid->hasHeightForWidth() ? grid->totalHeightForWidth(wanted) : grid->totalMinimumSize().height();
    }
    setFixedSize(wanted, height);
}

bool SkinnedMessageBox::event(QEvent* event)
{
    // Sized once on showing. QMessageBox sizes itself again on a relayout, and a resize while the
    // window manager maps the box goes out with the position Qt believes then (the corner of the
    // new frame), which puts the box at the screen's top left.
    if (event->type() == QEvent::LayoutRequest && isVisible()) {
        fitWidth();
        return QDialog::event(event);
    }
    const bool result = QMessageBox::event(event);
    // Qt sizes the box again on these; the caption's width holds all the same.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange)
        if (isVisible())
            fitWidth();
    return result;
}

void SkinnedMessageBox::showEvent(QShowEvent* event)
{
    // Placed by its centre before it is shown; Qt's sizing on showing keeps that centre here.
    const QPoint centre = geometry().center();
    arrange();
    QMessageBox::showEvent(event);
    fitWidth();
    QRect placed(QPoint(), size());
    placed.moveCenter(centre);
    if (const QScreen* at =
            QGuiApplication::screenAt(centre) ? QGuiApplication::screenAt(centre) : screen()) {
        const QRect area = at->availableGeometry();
        placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
        placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    }
    move(placed.topLeft());
}

void SkinnedMessageBox::resizeEvent(QResizeEvent* event)
{
    QMessageBox::resizeEvent(event);
    setMask(RoundedRectRegion(width(), height(), kCornerEllipse, kCornerEllipse));
}

void SkinnedMessageBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.fillRect(QRect(0, 0, width(), kTitleHeight), kAccent);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRect close = closeButtonRect();
    if (!close.isEmpty() && (m_closeHot || m_closePressed)) {
        p.fillRect(close, m_closePressed ? kClosePressed : kCloseHot);
    }
    DrawShield(p, QRectF(kTitleInset, (kTitleHeight - kIconSize) / 2.0, kIconSize, kIconSize));
    p.setPen(Qt::white);
    p.setFont(titleFont());
    const int textLeft = kTitleInset + kIconSize + kIconGap;
    const int textRight = (close.isEmpty() ? width() : close.left()) - kTitleInset;
    p.drawText(QRect(textLeft, 0, std::max(0, textRight - textLeft), kTitleHeight),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, windowTitle());
    if (!close.isEmpty()) {
        QPen pen(Qt::white);
        pen.setWidthF(1.4);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QPointF c = QRectF(close).center();
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
    }
    // The 1 px border around the whole box, following the rounded corners.
    p.setPen(QPen(kBorder, 1));
    p.setBrush(Qt::NoBrush);
    const qreal radius = kCornerEllipse / 2.0;
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    mapControls();
}

void SkinnedMessageBox::mapControls()
{
    if (!ControlMapWanted())
        return;
    std::vector<MappedControl> controls;
    if (const QRect close = closeButtonRect(); !close.isEmpty())
        controls.push_back({u"closebtn", close.x(), close.y(), close.width(), close.height(), true});
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->objectName().isEmpty() || !button->isVisible())
            continue;
        const QRect at(button->mapTo(this, QPoint(0, 0)), button->size());
        controls.push_back({button->objectName().toStdU16String(), at.x(), at.y(), at.width(), at.height(),
                            button->isEnabled()});
    }
    MapControls(this, std::move(controls));
}

void SkinnedMessageBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && closeButtonRect().contains(at)) {
        m_closePressed = true;
        update(closeButtonRect());
        return;
    }
    if (event->button() == Qt::LeftButton && at.y() < kTitleHeight) {
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QMessageBox::mousePressEvent(event);
}

void SkinnedMessageBox::mouseMoveEvent(QMouseEvent* event)
{
    const bool hot = closeButtonRect().contains(event->position().toPoint());
    if (hot != m_closeHot) {
        m_closeHot = hot;
        update(closeButtonRect());
    }
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    QMessageBox::mouseMoveEvent(event);
}

void SkinnedMessageBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_closePressed) {
        m_closePressed = false;
        update(closeButtonRect());
        if (closeButtonRect().contains(event->position().toPoint()))
            close(); // answered as Escape would answer
        return;
    }
    m_dragging = false;
    QMessageBox::mouseReleaseEvent(event);
}

void SkinnedMessageBox::leaveEvent(QEvent* event)
{
    if (m_closeHot) {
        m_closeHot = false;
        update(closeButtonRect());
    }
    QMessageBox::leaveEvent(event);
}

} // namespace tessaro::platform
