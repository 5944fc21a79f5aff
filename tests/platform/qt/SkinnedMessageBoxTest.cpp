// The message box as a user sees it: the program's own frame (no window-manager title bar with
// minimise and maximise), wide enough for its caption in every script, rounded corners, the
// buttons at the bottom right, a title-bar close button that answers as Escape and a title bar
// that moves the box.
#include "platform/qt/SkinnedMessageBox.h"
#include "platform/qt/Shell.h"
#include "platform/qt/Window.h"

#include "RecordingWindow.h"
#include "support/qt/PumpUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using tessaro::test::PumpUntil;
using tessaro::test::RecordingWindow;

namespace {

// Gives each test a visible owner window of 700 by 500 at (100, 100). TearDown closes boxes left
// open before it destroys the owner they belong to.
class SkinnedMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        PlatformTest::TakeShownMessageBoxes();
        auto* proc = new RecordingWindow;
        m_owner = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 100, 100, 700, 500);
    }
    void TearDown() override
    {
        // The second condition ends the loop when a box does not take IDOK, which would otherwise
        // keep it running forever. The pump lets an answered box close before the next count.
        while (PlatformTest::OpenMessageBoxCount() > 0 && PlatformTest::AnswerOpenMessageBox(IDOK))
            PumpMessages();
        DestroyWindow(m_owner);
        PumpMessages();
    }
    HWND m_owner = nullptr;
};

// Returns the first visible message box, or nullptr. The tests therefore wait for one box to
// disappear before they open the next.
QMessageBox* OpenBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Sends a left press and release directly to w, with at in its own coordinates. sendEvent does not
// look for a child under the point, so w itself must handle the click. The release names the left
// button but lists none as still held, as Qt reports it.
void Click(QWidget* w, QPoint at)
{
    const QPointF global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Each box has a single OK button and an owner, so MessageBoxW returns with the box still up and
// the checks simply follow the call. The answer and the wait at the end of the loop keep one
// case's box from being found by the next.
TEST_F(SkinnedMessageBoxTest, TheBoxHasTheProgramsFrameAndRoomForItsWholeCaption)
{
    // Short texts under long captions: the case where a box sized by its text cut the caption.
    struct Case {
        const char16_t* caption;
        const char16_t* text;
        UINT flags;
    };
    // The last case has a short caption too, so there the minimum width is what counts, not the
    // room for the caption.
    const Case cases[] = {
        {u"The protection of some files could not be removed", u"Done.", MB_OK},
        {u"保護を解除できなかったファイルがあります（詳しくは一覧）", u"成功しました！", MB_OK},
        {u"部分文件的保护无法解除，请查看列表中的状态", u"成功！", MB_OK | MB_ICONASTERISK},
        {u"提示", u"成功しました！", MB_OK},
    };
    // Used only to measure the captions: one that is 400 px wide in this font demands a box of at
    // least 400 + 40 + 46 = 486 px.
    QFont title(QStringLiteral("Noto Sans"));
    title.setPixelSize(13);
    title.setBold(true);
    const QFontMetrics metrics(title);
    for (const auto& c : cases) {
        const QString caption = QString::fromStdU16String(c.caption);
        MessageBoxW(m_owner, c.text, c.caption, c.flags);
        ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; })) << caption.toStdString();
        QMessageBox* box = OpenBox();
        PumpMessages();
        const Qt::WindowFlags flags = box->windowFlags();
        EXPECT_TRUE(flags & Qt::FramelessWindowHint) << caption.toStdString();
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(box->windowTitle(), caption);
        // The caption, the title bar's icon (some 40 px) and its close button (46 px) fit.
        EXPECT_GE(box->width(), metrics.horizontalAdvance(caption) + 40 + 46) << caption.toStdString();
        EXPECT_GE(box->width(), 300) << "a box reads as a dialog, not as a tooltip";
        EXPECT_LE(box->width(), 1000);

        // All four corners are rounded off, the middles of the edges are not.
        const QRegion mask = box->mask();
        // An empty mask contains no point, so the corner checks below would pass on a box without
        // any rounding.
        ASSERT_FALSE(mask.isEmpty());
        // The last pixel, not the size: a box 300 wide has its right edge at x = 299.
        const int r = box->width() - 1, b = box->height() - 1;
        // The extra point (1, 1) demands a rounding that cuts deeper than the single corner pixel.
        for (QPoint corner : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b), QPoint(1, 1)})
            EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
        for (QPoint edge : {QPoint(r / 2, 0), QPoint(0, b / 2), QPoint(r, b / 2), QPoint(r / 2, b)})
            EXPECT_TRUE(mask.contains(edge)) << edge.x() << "," << edge.y();

        // The box sits over its owner.
        RECT owner;
        GetWindowRect(m_owner, &owner);
        // An owner from x = 100 to 800 has its middle at 450; the box may miss it by up to 2 px,
        // which leaves room for rounding.
        EXPECT_LT(std::abs(box->geometry().center().x() - (owner.left + owner.right) / 2), 3);
        ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK));
        ASSERT_TRUE(PumpUntil([] { return OpenBox() == nullptr; }));
    }
}

// The boxes with two buttons hold up MessageBoxW until they are answered, so the layout is checked
// from a timer queued before the call, and the timer's last step gives the answer.
TEST_F(SkinnedMessageBoxTest, ButtonsSitAtTheBottomRightWithCancelBesideTheAnswer)
{
    struct Case {
        UINT flags;
        std::vector<QMessageBox::StandardButton> order; // left to right, as in the dialogs
        QMessageBox::StandardButton byDefault;
        int answer; // the button the test presses afterwards
    };
    // The buttons run opposite to the order in the flag names, with the answer at the far right.
    // MB_DEFBUTTON2 counts in the flag's order, so it picks No, which is the left button here.
    const Case cases[] = {
        {MB_OK, {QMessageBox::Ok}, QMessageBox::Ok, IDOK},
        {MB_OKCANCEL, {QMessageBox::Cancel, QMessageBox::Ok}, QMessageBox::Ok, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, {QMessageBox::No, QMessageBox::Yes}, QMessageBox::No, IDNO},
        {MB_RETRYCANCEL, {QMessageBox::Cancel, QMessageBox::Retry}, QMessageBox::Retry, IDCANCEL},
    };
    for (const auto& c : cases) {
        // Set only after the assertions in the timer have passed, since a failed ASSERT leaves
        // just the lambda. The lambda refers to this variable and to c, and for MB_OK it runs
        // after MessageBoxW has returned, so the wait below must stay within this iteration.
        bool checked = false;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = OpenBox();
            ASSERT_NE(box, nullptr);
            PumpMessages();
            QAbstractButton* last = box->button(c.order.back());
            ASSERT_NE(last, nullptr);
            // mapTo gives the position within the box even if the button sits inside a nested
            // widget.
            const QRect lastRect(last->mapTo(box, QPoint(0, 0)), last->size());
            // QRect::right() is the last pixel inside, so a button at x = 200 with width 80 ends
            // at 279, and in a box 300 wide the distance is 21.
            EXPECT_LE(box->width() - lastRect.right(), 24) << "the last button ends near the right edge";
            EXPECT_LE(box->height() - lastRect.bottom(), 24) << "the buttons are the box's bottom row";
            // Compares neighbours, so it starts at 1 and does nothing for the box with one button.
            for (size_t i = 1; i < c.order.size(); ++i) {
                QAbstractButton* left = box->button(c.order[i - 1]);
                QAbstractButton* right = box->button(c.order[i]);
                EXPECT_LT(left->mapTo(box, QPoint(0, 0)).x(), right->mapTo(box, QPoint(0, 0)).x());
                EXPECT_EQ(left->height(), right->height()) << "buttons of one row share a height";
            }
            auto* byDefault = qobject_cast<QPushButton*>(box->button(c.byDefault));
            ASSERT_NE(byDefault, nullptr);
            EXPECT_TRUE(byDefault->isDefault());
            checked = true;
            PlatformTest::AnswerOpenMessageBox(c.answer);
        });
        MessageBoxW(m_owner, u"Replace the file?", u"Notice", c.flags);
        // An OK box on the UI thread does not wait for its answer.
        EXPECT_TRUE(PumpUntil([&] { return checked; })) << c.flags;
        PumpMessages();
    }
}

// Each box keeps MessageBoxW waiting, so the timer clicks where the close button would be and
// notes whether the box is still there. Where Escape has an answer, the click alone must end the
// call with it.
TEST_F(SkinnedMessageBoxTest, TheCloseButtonAnswersAsEscapeAndOnlyWhereThereIsSuchAnAnswer)
{
    struct Case {
        UINT flags;
        bool closes;
        int answer;
    };
    const Case cases[] = {
        {MB_OKCANCEL, true, IDCANCEL},
        {MB_RETRYCANCEL, true, IDCANCEL},
        {MB_YESNOCANCEL, true, IDCANCEL},
        {MB_YESNO, false, IDYES}, // no close button: the click does nothing, Yes answers later
    };
    for (const auto& c : cases) {
        bool stillOpen = false;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = OpenBox();
            ASSERT_NE(box, nullptr);
            PumpMessages();
            Click(box, QPoint(box->width() - 20, 16)); // the title bar's right end
            PumpMessages();
            stillOpen = OpenBox() != nullptr;
            // Without this answer the Yes/No box would stay up and MessageBoxW would never return.
            if (stillOpen)
                PlatformTest::AnswerOpenMessageBox(c.answer);
        });
        EXPECT_EQ(MessageBoxW(m_owner, u"Go on?", u"Notice", c.flags), c.answer) << c.flags;
        // Needed beside the check of the result: a box that wrongly ignored the click gets the
        // same answer from the timer, and only this comparison shows the difference.
        EXPECT_EQ(stillOpen, !c.closes) << c.flags;
        EXPECT_TRUE(IsWindowEnabled(m_owner));
    }
}

// Counts the geometry changes a widget goes through while it is watched.
class GeometryChanges : public QObject {
public:
    int count = 0;

protected:
    // Returns false so that the watched widget still receives each event; the filter only counts.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            ++count;
        return false;
    }
};

// Opens a box over owners at different places and with no owner, watches it for geometry changes
// while events are pumped, and compares its final frame with the expected place. An owner partly
// off the screen must not pull the box along: the box is held at the nearest corner.
TEST_F(SkinnedMessageBoxTest, TheBoxOpensCentredOverItsOwnerWithinTheScreenAndStaysPut)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    enum class Where { OverOwner, ScreenCentre, TopLeft, BottomRight };
    struct Case {
        const char* name;
        bool owned;
        QRect owner;
        Where where;
    };
    // The owner off the top left is 700 by 500 and starts 600 left of and 420 above the screen's
    // corner, so its middle lies about 250 and 170 px outside. A box centred there would leave the
    // screen and has to be moved to the corner.
    const Case cases[] = {
        {"owner on the screen", true, QRect(screen.left() + 60, screen.top() + 40, 700, 500),
         Where::OverOwner},
        {"no owner", false, QRect(), Where::ScreenCentre},
        {"owner off the top left", true, QRect(screen.left() - 600, screen.top() - 420, 700, 500),
         Where::TopLeft},
        {"owner off the bottom right", true, QRect(screen.right() - 120, screen.bottom() - 90, 700, 500),
         Where::BottomRight},
    };
    for (const auto& c : cases) {
        HWND owner = nullptr;
        if (c.owned)
            owner = CreatePlatformWindow(new RecordingWindow, nullptr, u"", WS_POPUP | WS_VISIBLE, 0,
                                         c.owner.x(), c.owner.y(), c.owner.width(), c.owner.height());
        QRect placed;
        // Tells a check that never ran (-1) from a box that did not move (0).
        int changesWhileShown = -1;
        auto check = [&] {
            QMessageBox* box = OpenBox();
            ASSERT_NE(box, nullptr) << c.name;
            // A resize once the box is up is sent with whatever position Qt has for it while the
            // window manager frames it: it may land at the screen's corner.
            GeometryChanges changes;
            box->installEventFilter(&changes);
            PumpMessages();
            PumpMessages();
            // Removed before the answer, so that events from closing the box are not counted.
            box->removeEventFilter(&changes);
            changesWhileShown = changes.count;
            placed = box->frameGeometry();
            PlatformTest::AnswerOpenMessageBox(IDOK);
        };
        // With an owner the check can follow the call. Without one it is queued first, so that it
        // runs while the call is still waiting for the answer.
        if (c.owned) {
            // An OK box over a window returns at once, shown.
            MessageBoxW(owner, u"Success!", u"Tessaro", MB_OK);
            check();
        } else {
            QTimer::singleShot(0, check);
            MessageBoxW(nullptr, u"Program has been running.", u"Tessaro", MB_OK);
        }
        ASSERT_TRUE(PumpUntil([] { return OpenBox() == nullptr; })) << c.name;
        if (owner)
            DestroyWindow(owner);
        PumpMessages();

        EXPECT_EQ(changesWhileShown, 0) << c.name;
        EXPECT_TRUE(screen.contains(placed)) << c.name << ": " << placed.x() << "," << placed.y();
        switch (c.where) {
        case Where::OverOwner:
            // The horizontal and vertical distances are added: 1 px off in both directions passes,
            // 2 and 1 does not.
            EXPECT_LE((placed.center() - c.owner.center()).manhattanLength(), 2) << c.name;
            break;
        case Where::ScreenCentre:
            EXPECT_LE((placed.center() - screen.center()).manhattanLength(), 2) << c.name;
            break;
        case Where::TopLeft:
            EXPECT_EQ(placed.topLeft(), screen.topLeft()) << c.name;
            break;
        case Where::BottomRight:
            // Both corners are the last pixel inside their rectangles, so they can be compared
            // directly.
            EXPECT_EQ(placed.bottomRight(), screen.bottomRight()) << c.name;
            break;
        }
    }
}

TEST_F(SkinnedMessageBoxTest, TheTitleBarMovesTheBoxAndItsTextDoesNot)
{
    MessageBoxW(m_owner, u"Done.", u"Notice", MB_OK);
    ASSERT_TRUE(PumpUntil([] { return OpenBox() != nullptr; }));
    QMessageBox* box = OpenBox();
    PumpMessages();
    const QPoint before = box->pos();
    // Sends press, move and release to the box itself, shifting the local and the global position
    // by the same amount. The global start is worked out anew for each drag, so the second one
    // begins where the first left the box. A move event names no button of its own but lists the
    // left one as held.
    auto drag = [box](QPoint from, QPoint by) {
        const QPointF global(box->mapToGlobal(from));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), global + QPointF(by), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), global + QPointF(by),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(box, &release);
        PumpMessages();
    };
    // y = 12 lies in the title bar, so the box must follow by exactly the distance dragged.
    drag(QPoint(60, 12), QPoint(30, 20));
    EXPECT_EQ(box->pos(), before + QPoint(30, 20));
    const QPoint moved = box->pos();
    drag(QPoint(60, box->height() / 2), QPoint(30, 20)); // the box's body is no handle
    EXPECT_EQ(box->pos(), moved);
    // The same box is still open, so neither drag was taken for an answer.
    EXPECT_EQ(OpenBox(), box);
}

} // namespace

// A box with labels of its own: in the given order, every label whole however long, Return
// gives the default's answer and Escape or the close button the escape answer.
TEST_F(SkinnedMessageBoxTest, ABoxWithItsOwnButtonsKeepsTheirOrderLabelsAndAnswers)
{
    const std::vector<MessageBoxButton> buttons = {{102, u"中止"},
                                                   {101, u"すべてスキップ"},
                                                   {2, u"スキップ"},
                                                   {100, u"すべて置き換え"},
                                                   {1, u"置き換え"}};
    struct Case {
        const char* how;
        int answer;
    };
    for (const Case c : {Case{"return", 1}, Case{"escape", 2}, Case{"close button", 2}, Case{"click", 101}}) {
        SCOPED_TRACE(c.how);
        int answer = 0;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = OpenBox();
            ASSERT_NE(box, nullptr);
            PumpMessages();
            const QList<QAbstractButton*> shown = box->buttons();
            ASSERT_EQ(shown.size(), 5);
            std::vector<std::pair<int, QString>> byPosition;
            for (QAbstractButton* b : shown) {
                EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 20)
                    << b->text().toStdString();
                byPosition.emplace_back(b->mapTo(box, QPoint(0, 0)).x(), b->text());
            }
            std::sort(byPosition.begin(), byPosition.end());
            for (std::size_t i = 0; i < buttons.size(); ++i)
                EXPECT_EQ(byPosition[i].second.toStdU16String(), buttons[i].label);
            const std::string how = c.how;
            if (how == "return" || how == "escape") {
                QKeyEvent key(QEvent::KeyPress, how == "return" ? Qt::Key_Return : Qt::Key_Escape,
                              Qt::NoModifier);
                QApplication::sendEvent(box, &key);
            } else if (how == "close button") {
                Click(box,
                      static_cast<tessaro::platform::SkinnedMessageBox*>(box)->closeButtonRect().center());
            } else {
                ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(101));
            }
        });
        answer = MessageBoxButtonsW(m_owner, u"Replace it?", u"Notice", MB_ICONQUESTION, buttons, 1, 2);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(PlatformTest::TakeShownMessageBoxes().back().buttons.size(), 5u);
    }
}
