// The toolkit's window wrapper on Qt's offscreen platform.
#include "ui/CWindowWnd.h"
#include "platform/qt/Window.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what the wrapper reports and still passes each message to the base class, so the normal
// handling runs as well.
class PlainWindow : public CWindowWnd {
public:
    const char16_t* GetWindowClassName() const override { return u"PlainWindow"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // WM_CREATE arrives before Create has returned, so the member is already set here only if
        // the wrapper stores the handle early.
        if (msg == WM_CREATE)
            handleAtCreate = m_hWnd;
        if (msg == WM_CLOSE)
            closeResults.push_back(wParam);
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
    // Only counts. The tests keep most of these objects on the stack, so this override must not
    // delete the object.
    void OnFinalMessage(HWND) override { ++finals; }
    HWND handleAtCreate = nullptr;
    std::vector<WPARAM> closeResults;
    int finals = 0;
};

class CWindowWndTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    // Empties the message queue so that nothing posted by one test is delivered during the next.
    void TearDown() override { PumpMessages(); }
};

TEST_F(CWindowWndTest, CreateKnowsItsHandleFromWmCreateOnAndOnlyOnce)
{
    PlainWindow w;
    const HWND hwnd = w.Create(nullptr, u"Plain", WS_POPUP, 0, 10, 20, 200, 100);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(w.GetHWND(), hwnd);
    EXPECT_EQ(static_cast<HWND>(w), hwnd);
    EXPECT_EQ(w.handleAtCreate, hwnd) << "WM_CREATE handlers may already use the handle";
    EXPECT_EQ(GetWindowTextW(hwnd), u"Plain");
    EXPECT_EQ(w.Create(nullptr, u"Again", WS_POPUP, 0, 0, 0, 10, 10), nullptr) << "one window per object";
    w.ShowWindow(true, false);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    w.ShowWindow(false);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // Destroying takes effect at once: the handle is cleared and OnFinalMessage has run exactly
    // once, with no pumping in between.
    DestroyWindow(hwnd);
    EXPECT_EQ(w.GetHWND(), nullptr);
    EXPECT_EQ(w.finals, 1);
}

TEST_F(CWindowWndTest, ClosePostsWmCloseWithTheResult)
{
    PlainWindow w;
    const HWND hwnd = w.Create(nullptr, u"", WS_POPUP, 0, 0, 0, 50, 50);
    w.Close(7);
    EXPECT_TRUE(IsWindow(hwnd)) << "closing waits for the message loop";
    // The number of rounds is limited so that a window that never closes fails the test and does
    // not hang it.
    for (int i = 0; i < 5 && IsWindow(hwnd); ++i)
        PumpMessages();
    EXPECT_FALSE(IsWindow(hwnd));
    ASSERT_EQ(w.closeResults.size(), 1u);
    EXPECT_EQ(w.closeResults[0], 7u);
    w.Close(8); // no window: nothing happens
    PumpMessages();
    EXPECT_EQ(w.closeResults.size(), 1u);
}

TEST_F(CWindowWndTest, CenterWindowCentresOverAVisibleOwnerElseInTheWorkArea)
{
    PlainWindow owner;
    owner.Create(nullptr, u"", WS_POPUP, 0, 100, 80, 400, 300);
    PlainWindow child;
    child.Create(owner, u"", WS_POPUP, 0, 0, 0, 100, 50);

    child.CenterWindow(); // the owner is hidden: the work area decides
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    RECT rc;
    GetWindowRect(child, &rc);
    EXPECT_EQ(rc.left, work.left() + work.width() / 2 - 50);
    EXPECT_EQ(rc.top, work.top() + work.height() / 2 - 25);

    owner.ShowWindow(true);
    child.CenterWindow();
    GetWindowRect(child, &rc);
    // Owner's left edge plus half its width of 400, less half the child's 100, gives 250. The top
    // is 80 + 150 - 25 = 205.
    EXPECT_EQ(rc.left, 100 + 200 - 50);
    EXPECT_EQ(rc.top, 80 + 150 - 25);

    // An owner near the screen's corner does not push the window off the work area.
    SetWindowPos(owner, nullptr, work.right() - 60, work.bottom() - 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    child.CenterWindow();
    GetWindowRect(child, &rc);
    EXPECT_LE(rc.right, work.left() + work.width());
    EXPECT_LE(rc.bottom, work.top() + work.height());
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(child)) << "owned windows go with their owner";
}

TEST_F(CWindowWndTest, ResizeClientAndSetIcon)
{
    PlainWindow w;
    w.SetIcon(101); // before the window exists, as the start-up does
    w.Create(nullptr, u"", WS_POPUP, 0, 0, 0, 120, 90);
    // A side that is omitted or given as -1 keeps its size: the height stays 90 here, and the
    // width stays 300 in the next call.
    w.ResizeClient(300);
    RECT rc;
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 90);
    w.ResizeClient(-1, 200);
    GetClientRect(w, &rc);
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 200);
    EXPECT_EQ(w.SendMessage(WM_NULL), 0);
    EXPECT_TRUE(w.PostMessage(WM_NULL));
    DestroyWindow(w);
}

TEST_F(CWindowWndTest, DeletingTheObjectFirstTakesItsWindowDown)
{
    HWND hwnd;
    {
        auto w = std::make_unique<PlainWindow>();
        hwnd = w->Create(nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 50, 50);
        ASSERT_TRUE(IsWindow(hwnd));
        // The message is still queued when the object is deleted at the end of this block, so its
        // delivery must not reach the freed object.
        PostMessageW(hwnd, WM_USER + 9, 0, 0);
    }
    EXPECT_FALSE(IsWindow(hwnd));
    for (int i = 0; i < 5; ++i)
        PumpMessages(); // the posted message finds no window
}

} // namespace
