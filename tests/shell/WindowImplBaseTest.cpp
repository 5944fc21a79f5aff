// The window base of the dialogs and the pseudo-modal pattern, with real windows on Qt's
// offscreen platform and skins from an archive embedded in this test program.
#include "shell/WindowImplBase.h"
#include "platform/qt/QtAccess.h"
#include "platform/qt/Shell.h"
#include "platform/qt/Window.h"
#include "shell/ModalDialogBase.h"
#include "shell/ZipResource.h"
#include "ui/CControlUI.h"
#include "ui/CHorizontalLayoutUI.h"
#include "ui/CPaintManagerUI.h"
#include "ui/CVerticalLayoutUI.h"
#include "ui/UIResource.h"

#include "support/qt/PumpUntil.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

// Opens real windows from the embedded archive, drives them with window messages and Qt mouse and
// key events, and checks window state, recorded notifications and object counts.
// WindowImplBaseTest makes the archive current before a test and pumps the message queue after it.
// TestWindow objects belong to the test or the fixture, so their windows are closed before the
// objects go. ModalPatternTest adds a shown owner and opens heap-allocated TestDialog objects over
// it; these delete themselves on closing, so the tests hold on to the window handle and read
// TestDialog::alive.
extern const unsigned char shell_test_skin[];
extern const std::size_t shell_test_skin_size;

using tessaro::test::PumpUntil;

namespace {

// Containers that no point finds, so that a caption point over them has no control under it.
template <class Base> class Hollow : public Base {
public:
    // The base search runs first, so children are still found. A result is dropped when it is this
    // container itself and the search is a hit test; without UIFIND_HITTEST the base result passes
    // through unchanged.
    CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override
    {
        CControlUI* found = Base::FindControl(proc, data, flags);
        return (flags & UIFIND_HITTEST) && found == this ? nullptr : found;
    }
};

// A control whose class name differs from "ButtonUI" only in letter case.
class ShoutingButton : public CControlUI {
public:
    // The hit-test table expects HTCLIENT over this control at (280, 20), the same as over the
    // button at (185, 20), so letter case must not matter when a class name is compared.
    const char16_t* GetClass() const override { return u"BUTTONUI"; }
};

// A window whose skin file is chosen by the test. It records what the base calls on it, so that a
// test can check the calls afterwards.
class TestWindow : public WindowImplBase {
public:
    explicit TestWindow(const char16_t* skin) : m_skin(skin) {}
    const char16_t* GetWindowClassName() const override { return u"TestWindow"; }
    CStdString GetSkinFile() override { return m_skin; }
    void InitWindow() override { ++initCount; }
    // Logs a notification as "type:name", for example "click:bodybtn". Messages without a sender
    // are skipped because the name is read through that pointer.
    void Notify(TNotifyUI& msg) override
    {
        if (msg.pSender)
            notes.push_back(msg.sType.GetStdString() + u":" + msg.pSender->GetName().GetStdString());
    }
    CControlUI* CreateControl(const char16_t* cls) override
    {
        // Wrapped in a string so that == compares the text; on the raw pointer it would compare
        // addresses.
        const CStdString name(cls);
        if (name == u"HollowVertical")
            return new Hollow<CVerticalLayoutUI>;
        if (name == u"HollowHorizontal")
            return new Hollow<CHorizontalLayoutUI>;
        if (name == u"ShoutingButton")
            return new ShoutingButton;
        return nullptr;
    }
    // The flag is set after the base handler returns, so finalSeen also shows that the base got
    // through its own final step.
    void OnFinalMessage(HWND hWnd) override
    {
        WindowImplBase::OnFinalMessage(hWnd);
        finalSeen = true;
    }
    // WM_NCHITTEST carries screen coordinates, so the client point is converted first. With the
    // window at (50, 60), client point (4, 150) is sent as (54, 210), and the tables can stay in
    // client coordinates wherever the window is.
    int HitTest(POINT client)
    {
        ::ClientToScreen(m_hWnd, &client);
        return static_cast<int>(SendMessage(WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y)));
    }

    // Stays 0 when no skin could be built, and is 1 after a normal creation.
    int initCount = 0;
    bool finalSeen = false;
    std::vector<std::u16string> notes;

private:
    CStdString m_skin;
};

// Must be created with new, because closing the dialog deletes the object.
class TestDialog : public ModalDialogBase {
public:
    // Counts constructed minus destroyed dialogs. It lets a test see the self-deletion without
    // touching a pointer that may already dangle.
    static inline int alive = 0;
    TestDialog() { ++alive; }
    ~TestDialog() override { --alive; }
    const char16_t* GetWindowClassName() const override { return u"TestDialog"; }
    CStdString GetSkinFile() override { return u"dialog.xml"; }
    // The sender is checked before its name is read. Nothing touches the object after CloseDialog,
    // since closing ends with its deletion.
    void Notify(TNotifyUI& msg) override
    {
        if (msg.sType == u"click" && msg.pSender && msg.pSender->GetName() == u"btnOK")
            CloseDialog();
    }
};

class WindowImplBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because Qt needs its application object before any widget is made.
        EnsureApplication();
        ASSERT_TRUE(CPaintManagerUI::SetResourceZip(shell_test_skin,
                                                    static_cast<unsigned int>(shell_test_skin_size)));
    }
    void TearDown() override
    {
        // Clears the entry that the fallback test registers, so that resource 101 does not carry
        // over into the next test.
        RegisterZipResource(101, nullptr, 0);
        PumpMessages();
    }
    // Width and height are 0, which leaves the size to the skin: 400 x 300 for hit.xml. The
    // position is passed on, but creation still puts the window at the origin, so a test that
    // needs another place calls SetWindowPos afterwards.
    static HWND Open(TestWindow& w, int x = 0, int y = 0)
    {
        return w.Create(nullptr, u"Test", UI_WNDSTYLE_FRAME, 0, x, y, 0, 0);
    }
    // Sends a left press and release to the middle of a control, straight to the window's widget.
    // The ASSERT lines leave this helper but not the calling test.
    static void Click(HWND hwnd, CControlUI* control)
    {
        ASSERT_NE(control, nullptr);
        const RECT& rc = control->GetPos();
        const QPoint local((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        QWidget* w = PlatformWindowWidget(hwnd);
        ASSERT_NE(w, nullptr);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(w->mapToGlobal(local)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        // The press may already have closed the window, which would leave w dangling, so the
        // handle is looked up again before the release.
        if (!PlatformWindowWidget(hwnd))
            return;
        // Qt reports the buttons still held after the event, hence LeftButton for the press and
        // NoButton here.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(w->mapToGlobal(local)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // Sends a key press without a release. sendEvent delivers it before returning, but a close
    // that the key triggers may still be queued, so callers pump before they check.
    static void Key(HWND hwnd, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* w = PlatformWindowWidget(hwnd);
        ASSERT_NE(w, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &press);
    }
};

TEST_F(WindowImplBaseTest, CreationBuildsTheSkinDropsTheCaptionStyleAndSitsAtTheOrigin)
{
    TestWindow w(u"hit.xml");
    // The requested position (120, 80) differs from the origin on purpose: the checks for 0 below
    // would prove nothing with a request for (0, 0).
    ASSERT_NE(Open(w, 120, 80), nullptr);
    EXPECT_TRUE(w.IsSkinBuilt());
    EXPECT_EQ(w.initCount, 1);
    EXPECT_NE(w.GetPaintManager().FindControl(u"capbtn"), nullptr);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE));
    // WS_CAPTION is made of two bits, so comparing with 0 requires both to be gone.
    EXPECT_EQ(style & WS_CAPTION, 0u);
    EXPECT_EQ(style & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN), WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    EXPECT_NE(style & WS_THICKFRAME, 0u);
    RECT rc;
    GetWindowRect(w, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right - rc.left, 400) << "the skin gives the size";
    EXPECT_EQ(rc.bottom - rc.top, 300);
    EXPECT_EQ(w.GetClassStyle(), CS_DBLCLKS);
    // The final message arrives inside this call, which is why finalSeen is checked without
    // pumping.
    DestroyWindow(w);
    EXPECT_TRUE(w.finalSeen);
}

TEST_F(WindowImplBaseTest, WithoutACurrentArchiveTheEmbeddedResource101IsTheFallback)
{
    // Undoes the archive choice of SetUp. Resource 101 is not registered yet, so the first window
    // finds no skin at all.
    tessaro::ui::ClearResourceArchive();
    ASSERT_TRUE(CPaintManagerUI::GetResourceZip().IsEmpty());
    {
        // No resource either: the window stays without controls and InitWindow does not run.
        TestWindow bare(u"hit.xml");
        ASSERT_NE(Open(bare), nullptr);
        EXPECT_FALSE(bare.IsSkinBuilt());
        EXPECT_EQ(bare.initCount, 0);
        EXPECT_EQ(bare.GetPaintManager().GetRoot(), nullptr);
        EXPECT_EQ(bare.HitTest({200, 150}), HTCLIENT);
        // Painting and resizing must cope with a null root. There is no value to compare; getting
        // through both calls is the test.
        UpdateWindow(bare);
        SendMessageW(bare, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
        DestroyWindow(bare);
    }
    RegisterZipResource(101, shell_test_skin, shell_test_skin_size);
    TestWindow w(u"hit.xml");
    ASSERT_NE(Open(w), nullptr);
    EXPECT_TRUE(w.IsSkinBuilt());
    EXPECT_EQ(w.initCount, 1);
    // The fallback does more than serve this one window: the archive from the resource becomes the
    // current one.
    EXPECT_FALSE(CPaintManagerUI::GetResourceZip().IsEmpty());
    DestroyWindow(w);
}

TEST_F(WindowImplBaseTest, AMissingSkinFileLeavesTheWindowWithoutControls)
{
    // Here the archive is present and the file name is not in it. The result matches that of no
    // archive: creation succeeds, without controls and without InitWindow.
    TestWindow w(u"no_such_skin.xml");
    ASSERT_NE(Open(w), nullptr);
    EXPECT_FALSE(w.IsSkinBuilt());
    EXPECT_EQ(w.initCount, 0);
    EXPECT_EQ(w.GetPaintManager().FindControl(u"capbtn"), nullptr);
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    DestroyWindow(w);
    EXPECT_TRUE(w.finalSeen);
}

TEST_F(WindowImplBaseTest, HitTesting)
{
    TestWindow w(u"hit.xml");
    ASSERT_NE(Open(w), nullptr);
    // Away from the origin, screen and client coordinates differ, so a mix-up of the two would
    // show in the results.
    SetWindowPos(w, nullptr, 50, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The window has not been shown, so the layout is brought up to date here before controls are
    // looked up by position.
    w.GetPaintManager().UpdateLayout();
    // Preconditions of the table: what lies under the caption points.
    ASSERT_EQ(CStdString(w.GetPaintManager().FindControl(POINT{50, 20})->GetClass()), u"LabelUI");
    ASSERT_EQ(CStdString(w.GetPaintManager().FindControl(POINT{130, 20})->GetClass()), u"TextUI");
    ASSERT_EQ(w.GetPaintManager().FindControl(POINT{330, 20}), nullptr);

    // Window 400 x 300, size box (4, 5, 6, 7), caption insets (10, 0, 12, 40).
    struct Case {
        const char* what;
        POINT p;
        // The expected code while the window is restored; the next field is the one for the
        // maximised window, where the size borders no longer count.
        int normal;
        int maximised;
    };
    // The rows sit on both sides of each limit. Left border: x below 4. Right border: x above 400
    // - 6 = 394, so 394 is inside and 395 is HTRIGHT. Bottom: y above 300 - 7 = 293. Top: y below
    // 5. The caption runs from x = 10 up to but excluding 400 - 12 = 388, with y below 40. Borders
    // win over the caption: (50, 4) is HTTOP, and turns into HTCAPTION once the window is
    // maximised.
    const Case cases[] = {
        {"top-left corner", {0, 0}, HTTOPLEFT, HTCLIENT},
        {"top edge", {200, 0}, HTTOP, HTCLIENT},
        {"top-right corner", {399, 0}, HTTOPRIGHT, HTCLIENT},
        {"left edge", {0, 150}, HTLEFT, HTCLIENT},
        {"right edge", {399, 150}, HTRIGHT, HTCLIENT},
        {"bottom-left corner", {0, 299}, HTBOTTOMLEFT, HTCLIENT},
        {"bottom edge", {200, 299}, HTBOTTOM, HTCLIENT},
        {"bottom-right corner", {399, 299}, HTBOTTOMRIGHT, HTCLIENT},
        {"last left-border column", {3, 150}, HTLEFT, HTCLIENT},
        {"on the left inset line", {4, 150}, HTCLIENT, HTCLIENT},
        {"on the right inset line", {394, 150}, HTCLIENT, HTCLIENT},
        {"first right-border column", {395, 150}, HTRIGHT, HTCLIENT},
        {"on the top inset line, over the label", {50, 5}, HTCAPTION, HTCAPTION},
        {"above the top inset line, over the label", {50, 4}, HTTOP, HTCAPTION},
        {"on the bottom inset line", {200, 293}, HTCLIENT, HTCLIENT},
        {"first bottom-border row", {200, 294}, HTBOTTOM, HTCLIENT},
        {"top-left, x on the inset line", {4, 2}, HTTOP, HTCLIENT},
        {"caption over a label", {50, 20}, HTCAPTION, HTCAPTION},
        {"caption over a text", {130, 20}, HTCAPTION, HTCAPTION},
        {"caption over a button", {185, 20}, HTCLIENT, HTCLIENT},
        {"caption over an option", {235, 20}, HTCLIENT, HTCLIENT},
        {"caption over a BUTTONUI", {280, 20}, HTCLIENT, HTCLIENT},
        {"caption over nothing", {330, 20}, HTCLIENT, HTCLIENT},
        {"left of the caption's left inset", {9, 20}, HTCLIENT, HTCLIENT},
        {"on the caption's left inset", {10, 20}, HTCAPTION, HTCAPTION},
        {"last caption column", {387, 20}, HTCAPTION, HTCAPTION},
        {"on the caption's right inset", {388, 20}, HTCLIENT, HTCLIENT},
        {"last caption row", {50, 39}, HTCAPTION, HTCAPTION},
        {"below the caption", {50, 40}, HTCLIENT, HTCLIENT},
        {"the body", {200, 150}, HTCLIENT, HTCLIENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(w.HitTest(c.p), c.normal) << c.what;

    SendMessageW(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ASSERT_TRUE(IsZoomed(w));
    // The same client points, now on the maximised window (its layout follows the new size, so
    // only the points whose controls keep their place are compared).
    RECT rc;
    GetClientRect(w, &rc);
    for (const auto& c : cases) {
        POINT p = c.p;
        if (p.x >= 390)
            p.x += rc.right - 400; // right-hand points stay at the right edge
        // Bottom points move down by the growth in height in the same way: in a client area 600
        // high, y = 299 becomes 599.
        if (p.y >= 290)
            p.y += rc.bottom - 300;
        // Tests the shifted point, so the top-right corner (399, 0) is left out here too, along
        // with (387, 20) and (388, 20).
        if (p.x >= 388 - 12 && p.y < 40)
            continue; // the caption's right part moved with the layout
        // Tests the original point. This leaves out (330, 20), the place with no control under it,
        // because the wider layout may put something else there.
        if (c.p.x >= 300 && c.p.x < 388 && c.p.y < 40)
            continue;
        EXPECT_EQ(w.HitTest(p), c.maximised) << c.what << " (maximised)";
    }
    DestroyWindow(w);
}

TEST_F(WindowImplBaseTest, TheRegionIsRoundedOnEveryResizeUnlessTheEllipseIsEmpty)
{
    TestWindow w(u"hit.xml");
    ASSERT_NE(Open(w), nullptr);
    ASSERT_TRUE(WindowHasRegion(w));
    // Starts with the size the window already has, then grows, then shrinks, so a region kept from
    // an earlier size would be noticed.
    for (SIZE size : {SIZE{400, 300}, SIZE{520, 340}, SIZE{260, 180}}) {
        SetWindowPos(w, nullptr, 0, 0, static_cast<int>(size.cx), static_cast<int>(size.cy),
                     SWP_NOMOVE | SWP_NOZORDER);
        // The last column and row inside the window: 399 and 299 for 400 x 300.
        const long r = size.cx - 1, b = size.cy - 1;
        for (POINT corner : {POINT{0, 0}, POINT{r, 0}, POINT{0, b}, POINT{r, b}})
            EXPECT_FALSE(PtInWindowRegion(w, corner))
                << size.cx << "x" << size.cy << " at " << corner.x << "," << corner.y;
        // Cut corners alone would also fit a region that is too small. The middles of the edges
        // show that it spans the new size: at 520 x 340, (519, 170) lies outside a region made for
        // 400 x 300.
        for (POINT edge :
             {POINT{size.cx / 2, 0}, POINT{0, size.cy / 2}, POINT{r, size.cy / 2}, POINT{size.cx / 2, b}})
            EXPECT_TRUE(PtInWindowRegion(w, edge))
                << size.cx << "x" << size.cy << " at " << edge.x << "," << edge.y;
    }
    DestroyWindow(w);

    TestWindow square(u"square.xml");
    ASSERT_NE(Open(square), nullptr);
    // The resize gives the window a chance to set a region, so the check covers more than the
    // state after creation.
    SetWindowPos(square, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_FALSE(WindowHasRegion(square));
    DestroyWindow(square);
}

TEST_F(WindowImplBaseTest, MaximisedSizeIsTheWorkAreaOfTheWindowsScreen)
{
    TestWindow w(u"square.xml");
    ASSERT_NE(Open(w, 30, 30), nullptr);
    MINMAXINFO info;
    // Values that no handler would produce, so the checks below fail if a field is left unwritten.
    info.ptMaxSize = {12345, 12345};
    info.ptMaxPosition = {77, 77};
    SendMessageW(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(info.ptMaxSize.x, work.width());
    EXPECT_EQ(info.ptMaxSize.y, work.height());
    // The reported position is (0, 0), while the maximised window further down is expected at the
    // work area's own left and top.
    EXPECT_EQ(info.ptMaxPosition.x, 0);
    EXPECT_EQ(info.ptMaxPosition.y, 0);

    ShowWindow(w, SW_SHOW);
    SendMessageW(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    RECT rc;
    GetWindowRect(w, &rc);
    EXPECT_EQ(rc.left, work.left());
    EXPECT_EQ(rc.top, work.top());
    EXPECT_EQ(rc.right - rc.left, work.width());
    EXPECT_EQ(rc.bottom - rc.top, work.height());
    DestroyWindow(w);
}

TEST_F(WindowImplBaseTest, FrameActivationSystemCloseAndKeys)
{
    TestWindow w(u"square.xml");
    ASSERT_NE(Open(w), nullptr);
    ShowWindow(w, SW_SHOW);
    // The answer is the reverse of the wParam: TRUE for deactivation, FALSE for activation.
    EXPECT_EQ(SendMessageW(w, WM_NCACTIVATE, FALSE, 0), TRUE);
    EXPECT_EQ(SendMessageW(w, WM_NCACTIVATE, TRUE, 0), FALSE);
    // No rectangle comes with this message, so the handler must answer 0 without reading through
    // lParam.
    EXPECT_EQ(SendMessageW(w, WM_NCCALCSIZE, 0, 0), 0);
    // The base swallows the system close.
    EXPECT_EQ(SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    // A close that was merely postponed would take effect here, before the window is checked.
    PumpMessages();
    EXPECT_TRUE(IsWindow(w));
    // The key filter never marks a key handled; RETURN closes nothing, ESC closes the base window.
    bool handled = false;
    // Called directly because the handled flag cannot be seen through SendMessageW.
    w.MessageHandler(WM_KEYDOWN, VK_RETURN, 0, handled);
    EXPECT_FALSE(handled);
    Key(w, Qt::Key_Return);
    PumpMessages();
    EXPECT_TRUE(IsWindow(w));
    // Comes last because it ends the window. The close may be queued, so the test pumps until the
    // handle is no longer valid.
    Key(w, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(w); }));
    EXPECT_TRUE(w.finalSeen);
}

class ModalPatternTest : public WindowImplBaseTest {
protected:
    void SetUp() override
    {
        WindowImplBaseTest::SetUp();
        TestDialog::alive = 0;
        ASSERT_NE(Open(owner, 100, 100), nullptr);
        SetWindowPos(owner, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ShowWindow(owner, SW_SHOW);
    }
    void TearDown() override
    {
        if (IsWindow(owner))
            DestroyWindow(owner);
        WindowImplBaseTest::TearDown();
    }
    TestDialog* OpenDialogObject()
    {
        auto* dialog = new TestDialog;
        if (!ModalDialogBase::OpenModal(dialog, owner))
            return nullptr;
        dialog->ShowWindow(true);
        return dialog;
    }
    HWND OpenDialog()
    {
        TestDialog* dialog = OpenDialogObject();
        return dialog ? HWND(*dialog) : nullptr;
    }
    TestWindow owner{u"hit.xml"};
};

TEST_F(ModalPatternTest, TheOwnerIsDisabledWhileTheDialogIsOpenAndTheDialogIsCentredOverIt)
{
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(dialog));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(GetParent(dialog), HWND(owner));
    RECT o, d;
    GetWindowRect(owner, &o);
    GetWindowRect(dialog, &d);
    EXPECT_EQ(d.right - d.left, 300);
    // The owner spans 100 to 500, with its centre at 300, so a dialog 300 wide should span 150 to
    // 450. The tolerance of 1 allows for rounding when a size difference is odd.
    EXPECT_NEAR((d.left + d.right) / 2.0, (o.left + o.right) / 2.0, 1.0);
    EXPECT_NEAR((d.top + d.bottom) / 2.0, (o.top + o.bottom) / 2.0, 1.0);
    // A disabled owner takes no clicks, so no second dialog can be opened from it.
    owner.notes.clear();
    Click(owner, owner.GetPaintManager().FindControl(u"bodybtn"));
    PumpMessages();
    EXPECT_EQ(std::count(owner.notes.begin(), owner.notes.end(), u"click:bodybtn"), 0);
    // Stricter than the count above: any notification at all is a failure, and its text is
    // reported.
    for (const auto& n : owner.notes)
        ADD_FAILURE() << CStdString(n).ToUtf8();
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

TEST_F(ModalPatternTest, EveryWayOfClosingEnablesTheOwnerAndDeletesTheDialog)
{
    enum Way { Button, SystemClose, AltF4 };
    // All rounds share one owner, so a round that left it disabled or held would also upset the
    // next one.
    for (Way way : {Button, SystemClose, AltF4}) {
        TestDialog* object = OpenDialogObject();
        ASSERT_NE(object, nullptr);
        // Taken while the object still exists, because the closing step may delete it at once.
        const HWND dialog = *object;
        ASSERT_EQ(TestDialog::alive, 1);
        ASSERT_FALSE(IsWindowEnabled(owner));
        switch (way) {
        case Button:
            Click(dialog, object->GetPaintManager().FindControl(u"btnOK"));
            break;
        case SystemClose:
            SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case AltF4:
            Key(dialog, Qt::Key_F4, Qt::AltModifier);
            break;
        }
        object = nullptr; // the dialog deletes itself from here on
        // The ways of closing need not finish inside their call, so the test waits for the window
        // to go before it looks at the owner and the count.
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(dialog); })) << "way " << way;
        EXPECT_TRUE(IsWindowEnabled(owner)) << "way " << way;
        EXPECT_EQ(TestDialog::alive, 0) << "way " << way;
    }
}

// A dialog that shows a box over its owner and closes at once (an OK box does not wait) must not
// make the owner usable under the box: the owner comes back only when both are gone.
TEST_F(ModalPatternTest, ABoxOverTheOwnerKeepsItDisabledAfterTheDialogCloses)
{
    enum Way { Button, SystemClose, AltF4 };
    for (Way way : {Button, SystemClose, AltF4}) {
        TestDialog* object = OpenDialogObject();
        ASSERT_NE(object, nullptr);
        const HWND dialog = *object;
        // The call returns IDOK straight away while the box stays open, so the dialog can be
        // closed underneath it.
        ASSERT_EQ(MessageBoxW(owner, u"text", u"caption", MB_OK), IDOK);
        ASSERT_EQ(PlatformTest::OpenMessageBoxCount(), 1);
        // The dialog holds the owner once and the box holds it once. Closing the dialog leaves one
        // hold, so the owner stays disabled; answering the box brings the count to 0 and enables
        // it.
        EXPECT_EQ(OwnerHoldCount(owner), 2);
        switch (way) {
        case Button:
            Click(dialog, object->GetPaintManager().FindControl(u"btnOK"));
            break;
        case SystemClose:
            SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case AltF4:
            Key(dialog, Qt::Key_F4, Qt::AltModifier);
            break;
        }
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(dialog); })) << "way " << way;
        EXPECT_FALSE(IsWindowEnabled(owner)) << "way " << way;
        ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK));
        ASSERT_TRUE(PumpUntil([&] { return PlatformTest::OpenMessageBoxCount() == 0; }));
        EXPECT_TRUE(IsWindowEnabled(owner)) << "way " << way;
        EXPECT_EQ(OwnerHoldCount(owner), 0) << "way " << way;
    }
    PlatformTest::TakeShownMessageBoxes();
}

TEST_F(ModalPatternTest, AnOwnerDisabledBeforeTheDialogStaysDisabled)
{
    // Disabled by the caller and not by a hold. Closing the dialog must bring back this earlier
    // state rather than simply enable the owner.
    EnableWindow(owner, FALSE);
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    // No pumping is needed: the system close destroys the dialog before SendMessageW returns.
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindowEnabled(owner));
    // The hold is released even though the owner stays disabled; the count and the enabled state
    // are separate.
    EXPECT_EQ(OwnerHoldCount(owner), 0);
}

// Escape answers as a dialog's close button, which this one has not: it stays. Return presses
// its primary button ("btnOK"), which closes it.
TEST_F(ModalPatternTest, EscapeNeedsACloseButtonAndReturnPressesTheOkButton)
{
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    Key(dialog, Qt::Key_Escape);
    for (int i = 0; i < 10; ++i)
        PumpMessages();
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(TestDialog::alive, 1);
    Key(dialog, Qt::Key_Return);
    for (int i = 0; i < 10; ++i)
        PumpMessages();
    EXPECT_EQ(TestDialog::alive, 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(ModalPatternTest, ClosingTheOwnerTakesAnOpenDialogAlong)
{
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog's window and object both go inside this call. TearDown then finds no owner window
    // and skips its own destroy.
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(TestDialog::alive, 0);
}

} // namespace
