// The Qt window layer seen through its Win32-style calls, on Qt's offscreen platform.
#include "platform/qt/Window.h"
#include "platform/qt/QtAccess.h"
#include "platform/qt/Shell.h"

#include "RecordingWindow.h"
#include "support/qt/PumpUntil.h"

#include "platform/Utf8.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using tessaro::test::PumpUntil;
using tessaro::test::RecordingWindow;

namespace {

// Drives platform windows through their Win32-style calls and compares what each window's
// RecordingWindow was told with what the calls report back. The thread running a test is the UI
// thread: a message sent there is handled at once, while posted messages and calls from worker
// threads wait until the test pumps, mostly through PumpUntil. A test therefore has to pump before
// it joins a worker whose call needs an answer. Recorders made with new go away with their window
// and must not be read after it is destroyed; those on the stack turn deleteOnFinal off and can be
// read afterwards.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made, so this comes ahead of
        // anything a test creates.
        EnsureApplication();
        // The result is dropped on purpose: taking the list empties it, so a test that counts the
        // boxes shown counts only its own.
        PlatformTest::TakeShownMessageBoxes();
    }
    // Handles what a test left in the queue, so that it is not delivered in the middle of the next
    // one.
    void TearDown() override { PumpMessages(); }
};

// Follows one window from WM_CREATE to WM_NCDESTROY, then tries the dead handle on several calls.
// The recorder lives on the stack because its message list is read after the window is gone.
TEST_F(WindowTest, CreationAndDestructionDeliverTheLifeCycleInOrder)
{
    RecordingWindow window;
    // The final callback must not delete an object on the stack, and the checks after
    // DestroyWindow still read it.
    window.deleteOnFinal = false;
    RecordingWindow* proc = &window;
    bool finalSeen = false;
    proc->onFinal = [&] { finalSeen = true; };
    // Position and size go in, edges come out: left 10 plus width 300 gives right 310, and top 20
    // plus height 200 gives bottom 220. Without WS_VISIBLE the window starts hidden.
    HWND hwnd = CreatePlatformWindow(proc, nullptr, u"Life", WS_POPUP, 0, 10, 20, 300, 200);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    ASSERT_FALSE(proc->messages.empty());
    EXPECT_EQ(proc->messages.front(), WM_CREATE);
    RECT rc;
    ASSERT_TRUE(GetWindowRect(hwnd, &rc));
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    EXPECT_EQ(rc.right, 310);
    EXPECT_EQ(rc.bottom, 220);
    EXPECT_EQ(GetWindowTextW(hwnd), u"Life");

    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // Drops the messages of creation and showing, so the list checked below holds only those of
    // the destruction.
    proc->messages.clear();
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_TRUE(finalSeen);
    // Both messages must be present before their order means anything: two searches that fail
    // would both yield end(). WM_NCDESTROY must also be the very last entry, since after it the
    // procedure may no longer exist.
    const auto& m = proc->messages;
    auto destroyAt = std::find(m.begin(), m.end(), WM_DESTROY);
    auto ncDestroyAt = std::find(m.begin(), m.end(), WM_NCDESTROY);
    ASSERT_NE(destroyAt, m.end());
    ASSERT_NE(ncDestroyAt, m.end());
    EXPECT_LT(destroyAt, ncDestroyAt);
    EXPECT_EQ(m.back(), WM_NCDESTROY);
    // A stale handle is refused everywhere.
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_FALSE(GetWindowRect(hwnd, &rc));
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
    // With no window to answer, the send yields 0 instead of waiting or reaching the old
    // procedure, which is still alive here.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
    EXPECT_EQ(PlatformWindowWidget(hwnd), nullptr);
}

// Covers two ways creation can fail. A procedure that answers WM_CREATE with -1 still gets its
// final callback, so a recorder made with new is cleaned up; one given with a bad owner is never
// called at all.
TEST_F(WindowTest, CreateFailsWhenTheProcedureRefusesWmCreate)
{
    auto* proc = new RecordingWindow;
    proc->createResult = -1;
    // Kept outside the recorder, because the recorder may already be deleted when the flag is
    // checked.
    bool finalSeen = false;
    proc->onFinal = [&] { finalSeen = true; };
    EXPECT_EQ(CreatePlatformWindow(proc, nullptr, u"", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
    EXPECT_TRUE(finalSeen);
    // And an unknown owner handle is refused before anything is made.
    RecordingWindow orphan;
    // No window is ever made for this recorder, so no final callback would come to delete it; it
    // lives on the stack instead.
    orphan.deleteOnFinal = false;
    EXPECT_EQ(CreatePlatformWindow(&orphan, reinterpret_cast<HWND>(0x4), u"", WS_POPUP, 0, 0, 0, 10, 10),
              nullptr);
    EXPECT_TRUE(orphan.messages.empty());
}

// Posts 500 numbered messages from a worker and expects them in the same order, each handled on
// the UI thread. The number travels in wParam, so a lost, doubled or swapped message shows up as a
// mismatch at its index.
TEST_F(WindowTest, PostedMessagesFromAnotherThreadArriveInOrderOnTheUiThread)
{
    auto* proc = new RecordingWindow;
    HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP, 0, 0, 0, 50, 50);
    ASSERT_NE(hwnd, nullptr);
    constexpr int kCount = 500;
    std::thread poster([hwnd] {
        for (int i = 0; i < kCount; ++i)
            PostMessageW(hwnd, WM_USER + 1, static_cast<WPARAM>(i), 7);
    });
    // Joining before pumping works because a post does not wait for its message to be handled. By
    // the next line all 500 are queued and none has been delivered.
    poster.join();
    EXPECT_TRUE(proc->posted.empty()) << "posted messages must wait for the UI thread's loop";
    ASSERT_TRUE(PumpUntil([&] { return proc->posted.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(proc->posted[i].wParam, static_cast<WPARAM>(i));
        EXPECT_TRUE(proc->posted[i].onUiThread);
    }
    DestroyWindow(hwnd);
}

// Messages still queued when their window dies must reach neither the old procedure nor a window
// made afterwards.
TEST_F(WindowTest, MessagesPostedToAWindowDestroyedMeanwhileAreDropped)
{
    RecordingWindow first; // outlives its window, so a late delivery would be seen
    first.deleteOnFinal = false;
    HWND hwnd = CreatePlatformWindow(&first, nullptr, u"", WS_POPUP, 0, 0, 0, 50, 50);
    std::thread([hwnd] {
        PostMessageW(hwnd, WM_USER + 2, 1, 0);
        PostMessageW(hwnd, WM_USER + 2, 2, 0);
    }).join();
    // Destroyed before anything is pumped, so both messages are still waiting at this point.
    DestroyWindow(hwnd);
    // A new window must not inherit the dead one's queue.
    auto* second = new RecordingWindow;
    HWND other = CreatePlatformWindow(second, nullptr, u"", WS_POPUP, 0, 0, 0, 50, 50);
    // A reused handle value would make the two queued messages look addressed to the new window.
    ASSERT_NE(other, hwnd);
    // Several rounds of pumping give a late delivery the chance to happen before the lists are
    // found empty.
    for (int i = 0; i < 5; ++i)
        PumpMessages();
    EXPECT_TRUE(first.posted.empty());
    EXPECT_TRUE(second->posted.empty());
    DestroyWindow(other);
}

// A send from a worker is handed to the UI thread and returns the procedure's own result, here 42.
// The same call made on the UI thread needs no pumping.
TEST_F(WindowTest, SendMessageFromAnotherThreadWaitsForTheUiThreadsAnswer)
{
    auto* proc = new RecordingWindow;
    proc->userResult = 42;
    HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP, 0, 0, 0, 50, 50);
    std::atomic<bool> done{false};
    LRESULT answer = 0;
    // The answer is written before the flag is set, and it is read only after join, so the plain
    // variable needs no lock.
    std::thread sender([&] {
        answer = SendMessageW(hwnd, WM_USER + 1, 5, 0);
        done = true;
    });
    // Gives the sender time to get into its call while this thread pumps nothing, so a send that
    // did not wait would have set the flag.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done) << "the sender must wait until the UI thread has handled the message";
    // Pumping has to come before the join: the sender is blocked until this thread handles its
    // message, so joining first would lock both threads.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_EQ(answer, 42);
    ASSERT_EQ(proc->posted.size(), 1u);
    EXPECT_TRUE(proc->posted[0].onUiThread);
    // On the UI thread itself the call is direct.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 6, 0), 42);
    // The direct send was recorded too, with no pump between the call and this check.
    EXPECT_EQ(proc->posted.size(), 2u);
    DestroyWindow(hwnd);
}

// Calls that change or read a window may come from a worker; they are carried out on the UI thread
// and hand their results back. The worker makes four such calls in a row while this thread pumps.
TEST_F(WindowTest, WindowCallsFromAnotherThreadRunOnTheUiThread)
{
    auto* proc = new RecordingWindow;
    HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 20, 30, 120, 80);
    std::atomic<bool> done{false};
    RECT rc{};
    // Both start as TRUE, the opposite of what is expected, so the checks pass only if the
    // worker's calls really returned FALSE. EnableWindow reports whether the window was disabled
    // before the call.
    BOOL wasDisabled = TRUE, enabledAfter = TRUE;
    std::thread worker([&] {
        wasDisabled = EnableWindow(hwnd, FALSE);
        enabledAfter = IsWindowEnabled(hwnd);
        // SWP_NOMOVE ignores the zeros given as position, so the window stays at 20,30 and only
        // the size changes: right becomes 20 + 150 = 170 and bottom 30 + 90 = 120.
        SetWindowPos(hwnd, nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER);
        GetWindowRect(hwnd, &rc);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(wasDisabled);
    EXPECT_FALSE(enabledAfter);
    EXPECT_EQ(rc.left, 20);
    EXPECT_EQ(rc.right, 170);
    EXPECT_EQ(rc.bottom, 120);
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    // WM_ENABLE came from the UI thread's side like every message.
    EXPECT_NE(std::find(proc->messages.begin(), proc->messages.end(), WM_ENABLE), proc->messages.end());
    std::thread([&] { DestroyWindow(hwnd); }).detach();
    // The destroying call needs this thread as well, so the test pumps until the handle is no
    // longer valid.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
}

// A box asked for by a worker is shown by the UI thread, and the worker sleeps until it has an
// answer. The first box is answered from the script, the second is opened for real and answered
// through the test hook.
TEST_F(WindowTest, MessageBoxFromAnotherThreadBlocksThatThreadUntilAnswered)
{
    auto* proc = new RecordingWindow;
    HWND owner = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100);

    // 1: a scripted answer, taken when the UI thread gets to the box.
    std::atomic<int> answer{0};
    std::thread asker(
        [&] { answer = MessageBoxW(owner, u"Replace?", u"Notice", MB_YESNO | MB_ICONQUESTION); });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(answer.load(), 0) << "nothing answers while the UI thread has not run";
    // Pushed while the worker is already waiting and this thread has not pumped since, so the box
    // finds the answer ready when its turn comes.
    PlatformTest::PushMessageBoxAnswer(IDNO);
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    asker.join();
    EXPECT_EQ(answer.load(), IDNO);

    // 2: a real box on the screen, its owner disabled until the user presses a button.
    answer = 0;
    std::thread asker2([&] { answer = MessageBoxW(owner, u"保存しますか？", u"Notice", MB_YESNO); });
    // The one scripted answer is used up, so this box really opens and stays open.
    ASSERT_TRUE(PumpUntil([] { return PlatformTest::OpenMessageBoxCount() == 1; }));
    EXPECT_FALSE(IsWindowEnabled(owner));
    // Pumping alone must not answer an open box: after ten rounds the worker is still waiting.
    for (int i = 0; i < 10; ++i)
        PumpMessages();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(PlatformTest::AnswerOpenMessageBox(IDYES));
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    asker2.join();
    EXPECT_EQ(answer.load(), IDYES);
    EXPECT_TRUE(IsWindowEnabled(owner));

    // Scripted and real boxes are both recorded, in the order they were asked for, with text,
    // caption, flags and owner.
    auto shown = PlatformTest::TakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, u"Replace?");
    EXPECT_EQ(shown[0].caption, u"Notice");
    EXPECT_EQ(shown[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(shown[0].owner, owner);
    EXPECT_EQ(shown[1].text, u"保存しますか？");
    DestroyWindow(owner);
}

// A box with only an OK button returns IDOK at once on the UI thread, although it is still open
// and its owner still disabled. A box that offers a choice returns only with the answer, because
// the caller depends on it.
TEST_F(WindowTest, AnOkBoxOnTheUiThreadDoesNotWaitButKeepsItsOwnerDisabled)
{
    auto* proc = new RecordingWindow;
    HWND owner = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 200, 100);
    EXPECT_EQ(MessageBoxW(owner, u"Success!", u"Notice", MB_OK), IDOK);
    EXPECT_EQ(PlatformTest::OpenMessageBoxCount(), 1);
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK));
    // Lets the answered box finish closing before its count and the owner's state are looked at.
    PumpMessages();
    EXPECT_EQ(PlatformTest::OpenMessageBoxCount(), 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // Two boxes over one owner: it stays disabled until the last one is closed.
    MessageBoxW(owner, u"First", u"Notice", MB_OK);
    MessageBoxW(owner, u"Second", u"Notice", MB_OK);
    EXPECT_EQ(PlatformTest::OpenMessageBoxCount(), 2);
    EXPECT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK)); // the newer one
    PumpMessages();
    // One of the two boxes is still open, so closing the newer one must not enable the owner yet.
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK));
    PumpMessages();
    EXPECT_TRUE(IsWindowEnabled(owner));
    // A box with a question waits for its answer even on the UI thread.
    PlatformTest::PushMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxW(owner, u"Go on?", u"Notice", MB_OKCANCEL), IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// An owned window, such as a dialog over its owner, keeps working while the owner is disabled, but
// it does not outlive the owner.
TEST_F(WindowTest, DisablingAnOwnerLeavesItsOwnedWindowUsableAndDestroyingItTakesThemAlong)
{
    auto* ownerProc = new RecordingWindow;
    HWND owner = CreatePlatformWindow(ownerProc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200);
    auto* dialogProc = new RecordingWindow;
    // Held by the test, since the dialog's recorder is gone by the time the flag is checked.
    bool dialogFinal = false;
    dialogProc->onFinal = [&] { dialogFinal = true; };
    HWND dialog = CreatePlatformWindow(dialogProc, owner, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 80);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetParent(dialog), owner);
    // The return value tells about the state before the call: FALSE means the window was not
    // disabled, so the same call that disables it returns FALSE.
    EXPECT_FALSE(EnableWindow(owner, FALSE)); // was enabled
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(dialog));
    EXPECT_TRUE(EnableWindow(owner, TRUE)); // was disabled
    DestroyWindow(owner);
    EXPECT_TRUE(dialogFinal);
    EXPECT_FALSE(IsWindow(dialog));
}

// WM_KILLFOCUS carries in wParam the handle of the window that gets the focus, so a popup can tell
// its owner from a stranger. The focus is moved from the menu to its owner and that handle is
// checked.
TEST_F(WindowTest, APopupLosingTheFocusHearsWhichWindowTookIt)
{
    auto* mainProc = new RecordingWindow;
    HWND mainWnd = CreatePlatformWindow(mainProc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200);
    auto* menuProc = new RecordingWindow;
    HWND menu = CreatePlatformWindow(menuProc, mainWnd, u"", WS_POPUP, WS_EX_TOOLWINDOW, 50, 50, 100, 80);
    ShowWindow(menu, SW_SHOW);
    SetFocus(menu);
    // The focus change may arrive only through the event loop, so the test pumps until it shows
    // instead of checking straight away.
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == menu; }));
    EXPECT_EQ(GetActiveWindow(), menu);
    // Messages from opening the menu are dropped; only the focus loss caused by the next call
    // counts.
    menuProc->log.clear();
    SetFocus(mainWnd);
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == mainWnd; }));
    std::vector<WPARAM> killed;
    for (auto& [msg, wp] : menuProc->log)
        if (msg == WM_KILLFOCUS)
            killed.push_back(wp);
    ASSERT_FALSE(killed.empty());
    // The last WM_KILLFOCUS is the one that has to name the new window, whatever came before it.
    EXPECT_EQ(reinterpret_cast<HWND>(killed.back()), mainWnd);
    DestroyWindow(mainWnd);
    EXPECT_FALSE(IsWindow(menu));
}

// A popup without a frame has its client area at the window's own corner, so client 10,20 in a
// window at 100,50 is screen 110,70, and the way back returns the starting point.
TEST_F(WindowTest, CoordinatesConvertBetweenClientAndScreen)
{
    auto* proc = new RecordingWindow;
    HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP, 0, 100, 50, 200, 100);
    POINT p{10, 20};
    ASSERT_TRUE(ClientToScreen(hwnd, &p));
    EXPECT_EQ(p.x, 110);
    EXPECT_EQ(p.y, 70);
    ASSERT_TRUE(ScreenToClient(hwnd, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    RECT rc;
    ASSERT_TRUE(GetClientRect(hwnd, &rc));
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.right, 200);
    EXPECT_EQ(rc.bottom, 100);
    MONITORINFO mi;
    ASSERT_TRUE(GetMonitorInfoForWindow(hwnd, &mi));
    // Only width and height are compared, so the check holds wherever the work area begins on the
    // screen.
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(mi.rcWork.right - mi.rcWork.left, avail.width());
    EXPECT_EQ(mi.rcWork.bottom - mi.rcWork.top, avail.height());
    DestroyWindow(hwnd);
}

// The maximised size is the 640 by 400 the procedure asks for, not the screen's, and restoring
// brings back the old place and width. Each change is also reported to the procedure with its
// kind.
TEST_F(WindowTest, MaximiseTakesTheSizeTheProcedureGivesAndRestoreGoesBack)
{
    auto* proc = new RecordingWindow;
    proc->maxSize = {640, 400};
    HWND hwnd =
        CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX, 0, 30, 40, 200, 100);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(hwnd));
    RECT rc;
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 640);
    EXPECT_EQ(rc.bottom - rc.top, 400);
    EXPECT_EQ(proc->lastSizeKind, SIZE_MAXIMIZED);
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(hwnd));
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 30);
    EXPECT_EQ(rc.right - rc.left, 200);
    EXPECT_EQ(proc->lastSizeKind, SIZE_RESTORED);
    DestroyWindow(hwnd);
}

// Checks which pixels a region lets through, and that a region turns into the widget's mask and
// goes away with it. The regions passed to SetWindowRgn are not deleted here: the window takes
// them over, whereas regions used only for combining are deleted by the test.
TEST_F(WindowTest, RegionsBecomeTheWindowMask)
{
    // Corners of a rounded rectangle are cut, its edges' middles are not.
    HRGN round = CreateRoundRectRgn(0, 0, 101, 81, 12, 12);
    auto* proc = new RecordingWindow;
    HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP, 0, 0, 0, 100, 80);
    EXPECT_FALSE(WindowHasRegion(hwnd));
    // With no region set, even the corner pixel belongs to the window.
    EXPECT_TRUE(PtInWindowRegion(hwnd, {0, 0}));
    ASSERT_TRUE(SetWindowRgn(hwnd, round, TRUE));
    EXPECT_TRUE(WindowHasRegion(hwnd));
    struct Case {
        POINT p;
        bool inside;
    };
    // The window is 100 by 80, so its last pixels are 99 and 79. With a 12 by 12 ellipse the
    // rounding has a radius of 6: pixel 1,1 is still cut off while 6,6 lies inside.
    const Case cases[] = {
        {{0, 0}, false}, {{99, 0}, false}, {{0, 79}, false}, {{99, 79}, false}, // the four corners
        {{50, 0}, true}, {{0, 40}, true},  {{99, 40}, true}, {{50, 79}, true},  // edge middles
        {{6, 6}, true},  {{1, 1}, false},  {{50, 40}, true},
    };
    // Compared with FALSE first, since a BOOL counts as true for any value but zero.
    for (const auto& c : cases)
        EXPECT_EQ(PtInWindowRegion(hwnd, c.p) != FALSE, c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(PlatformWindowWidget(hwnd)->mask().isEmpty());

    // The main window's shape: a rounded top over a plain bottom.
    HRGN top = CreateRoundRectRgn(0, 0, 101, 81 - 6, 6, 6);
    HRGN bottom = CreateRectRgn(0, 6, 101, 81);
    // The union's target is also one of its sources. The plain part begins at y 6, below the
    // rounded corners at the top, and fills in the lower corners of the rounded part, so 0,0 stays
    // cut while 0,79 and 99,79 are inside.
    EXPECT_EQ(CombineRgn(top, top, bottom, RGN_OR), COMPLEXREGION);
    SetWindowRgn(hwnd, top, TRUE);
    DeleteObject(bottom);
    EXPECT_FALSE(PtInWindowRegion(hwnd, {0, 0}));
    EXPECT_TRUE(PtInWindowRegion(hwnd, {0, 79}));
    EXPECT_TRUE(PtInWindowRegion(hwnd, {99, 79}));

    // Small ellipses still cut their corners (a menu's 3 by 3 would otherwise stay square), and
    // every ellipse cuts a corner's rows and columns alike.
    for (int e : {3, 4, 6, 10, 12}) {
        // A shape given as 41 by 41 has its last corner at 39,39. The region replaces the previous
        // one, although the window itself is larger.
        HRGN small = CreateRoundRectRgn(0, 0, 41, 41, e, e);
        SetWindowRgn(hwnd, small, TRUE);
        for (POINT corner : {POINT{0, 0}, POINT{39, 0}, POINT{0, 39}, POINT{39, 39}})
            EXPECT_FALSE(PtInWindowRegion(hwnd, corner)) << e << ": " << corner.x << "," << corner.y;
        // Halfway along the ellipse the curve touches the edge: for 12 that is pixel 6,0 and its
        // mirror 0,6, for 3 it is 1,0 and 0,1.
        EXPECT_TRUE(PtInWindowRegion(hwnd, {e / 2, 0})) << e;
        EXPECT_TRUE(PtInWindowRegion(hwnd, {0, e / 2})) << e;
        // Swapping x and y must give the same answer in the whole e by e square, which means the
        // curve is the same on both sides of the diagonal.
        for (int y = 0; y < e; ++y)
            for (int x = 0; x < e; ++x)
                EXPECT_EQ(PtInWindowRegion(hwnd, {x, y}), PtInWindowRegion(hwnd, {y, x}))
                    << e << ": " << x << "," << y;
    }
    const HRGN three = CreateRoundRectRgn(0, 0, 41, 41, 3, 3);
    SetWindowRgn(hwnd, three, TRUE);
    // For the smallest ellipse only the corner pixel itself is cut: its neighbours in the first
    // row and column stay inside.
    EXPECT_TRUE(PtInWindowRegion(hwnd, {1, 0}));
    EXPECT_TRUE(PtInWindowRegion(hwnd, {0, 1}));

    // A null region takes the shape away, and the mask has to go with it or the widget would stay
    // clipped.
    SetWindowRgn(hwnd, nullptr, TRUE);
    EXPECT_FALSE(WindowHasRegion(hwnd));
    EXPECT_TRUE(PlatformWindowWidget(hwnd)->mask().isEmpty());
    // An empty ellipse is a plain rectangle.
    HRGN plain = CreateRoundRectRgn(0, 0, 10, 10, 0, 0);
    HRGN rect = CreateRectRgn(0, 0, 10, 10);
    // CombineRgn writes into an existing region, so an empty one is made to receive the result.
    // XOR keeps the pixels that only one source has, so an empty result proves that both cover the
    // same ones.
    HRGN diff = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(diff, plain, rect, RGN_XOR), NULLREGION);
    DeleteObject(plain);
    DeleteObject(rect);
    DeleteObject(diff);
    DestroyWindow(hwnd);
}

// Derives the screen position from the local one so that the two agree. Tests that move the
// pointer away from where the window expects it build their events by hand.
QMouseEvent Mouse(QEvent::Type type, QWidget* w, QPoint local, Qt::MouseButton button,
                  Qt::MouseButtons buttons)
{
    return QMouseEvent(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
}

// The procedure's hit test decides what a left press does: client presses are passed on as clicks,
// caption presses drag the window, and a press on the corner resizes it. The steps build on each
// other, as each one starts from the place and size the last one left.
TEST_F(WindowTest, TheHitTestAnswerDecidesBetweenClientPressMoveAndResize)
{
    auto* proc = new RecordingWindow;
    // Caption: the top 30 pixels; a 4 pixel border all round.
    proc->hitTest = [](HWND hwnd, POINT screen) {
        // The hit test is asked in screen coordinates; converting them keeps its limits right
        // after the window has moved or grown.
        ScreenToClient(hwnd, &screen);
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Only the bottom-right corner resizes here, and it is asked about first. At 300 by 200 it
        // begins at 296,196, which is why the press below at 298,198 hits it.
        if (screen.x >= rc.right - 4 && screen.y >= rc.bottom - 4)
            return HTBOTTOMRIGHT;
        if (screen.y < 30)
            return HTCAPTION;
        return HTCLIENT;
    };
    HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200);
    QWidget* w = PlatformWindowWidget(hwnd);
    ASSERT_NE(w, nullptr);

    // A client press reaches the procedure with client coordinates.
    auto press = Mouse(QEvent::MouseButtonPress, w, {50, 100}, Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(w, &press);
    auto release = Mouse(QEvent::MouseButtonRelease, w, {50, 100}, Qt::LeftButton, Qt::NoButton);
    QApplication::sendEvent(w, &release);
    // Press and release both count, so one click leaves two entries. The number is checked again
    // after the caption drag.
    ASSERT_EQ(proc->clicks.size(), 2u);
    EXPECT_EQ(proc->clicks[0].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(proc->clicks[0].x, 50);
    EXPECT_EQ(proc->clicks[0].y, 100);
    EXPECT_EQ(proc->clicks[1].msg, WM_LBUTTONUP);

    // A caption press moves the window with the pointer (here the window system leaves it to us).
    auto capPress = Mouse(QEvent::MouseButtonPress, w, {100, 10}, Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(w, &capPress);
    // The local position stays at the pressed point while the screen position is 40,25 further on,
    // so the window has to go from 100,100 to 140,125 to stay under the pointer.
    QMouseEvent drag(QEvent::MouseMove, QPointF(100, 10),
                     QPointF(w->mapToGlobal(QPoint(100, 10)) + QPoint(40, 25)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &drag);
    QMouseEvent capRelease(QEvent::MouseButtonRelease, QPointF(100, 10),
                           QPointF(w->mapToGlobal(QPoint(100, 10))), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
    QApplication::sendEvent(w, &capRelease);
    RECT rc;
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 140);
    EXPECT_EQ(rc.top, 125);
    EXPECT_EQ(proc->clicks.size(), 2u) << "a caption press is not a client click";

    // A border press resizes.
    auto edgePress = Mouse(QEvent::MouseButtonPress, w, {298, 198}, Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(w, &edgePress);
    // Moving the corner by 50,30 turns 300 by 200 into 350 by 230.
    QMouseEvent grow(QEvent::MouseMove, QPointF(298, 198),
                     QPointF(w->mapToGlobal(QPoint(298, 198)) + QPoint(50, 30)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &grow);
    // The release carries screen position 0,0, far from the corner; the size checked next shows
    // that letting go does not resize once more.
    QMouseEvent edgeRelease(QEvent::MouseButtonRelease, QPointF(348, 228), QPointF(0, 0), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &edgeRelease);
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, 350);
    EXPECT_EQ(rc.bottom, 230);

    // Hovering a border asks for the cursor and gets the resize shape by default.
    QMouseEvent hover(QEvent::MouseMove, QPointF(298, 228), QPointF(w->mapToGlobal(QPoint(348, 228))),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &hover);
    EXPECT_EQ(w->cursor().shape(), Qt::SizeFDiagCursor);
    DestroyWindow(hwnd);
}

// A caption press moves the window only once the pointer has moved a few pixels with the button
// down; a click, a tremble, and a pointer that moves after the release move nothing.
TEST_F(WindowTest, TheCaptionMovesTheWindowOnlyAfterAFewPixelsWithTheButtonDown)
{
    auto* proc = new RecordingWindow;
    proc->hitTest = [](HWND hwnd, POINT screen) {
        ScreenToClient(hwnd, &screen);
        return screen.y < 30 ? HTCAPTION : HTCLIENT;
    };
    HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200);
    QWidget* w = PlatformWindowWidget(hwnd);
    ASSERT_NE(w, nullptr);
    const QPoint at(100, 10);
    // Taken once, before anything moves, so every offset below is measured from the same screen
    // point even while the window follows the pointer.
    const QPoint origin = w->mapToGlobal(at);
    auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(origin + offset), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    struct Case {
        const char* name;
        std::vector<QPoint> whileDown; // pointer offsets with the button down
        QPoint afterRelease;           // where the pointer goes after the release
        QPoint moved;                  // how far the window moved
    };
    // The distance counts from the press, not from where the drag began: after offsets of 1, 3, 30
    // and 200 pixels the window has moved by exactly 200, and the small y offsets on the way leave
    // nothing behind. An offset of 2 pixels is still a tremble.
    const Case cases[] = {
        {"a click", {}, {60, 40}, {0, 0}},
        {"a tremble", {{1, 1}, {2, 0}}, {60, 40}, {0, 0}},
        {"a drag", {{1, 0}, {3, 2}, {30, 5}, {200, 0}}, {260, 60}, {200, 0}},
        {"a drag in one step", {{200, 0}}, {260, 60}, {200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the window back for each case, which also keeps the screen point taken above on the
        // caption.
        MoveWindow(hwnd, 100, 100, 300, 200, TRUE);
        send(QEvent::MouseButtonPress, {}, Qt::LeftButton, Qt::LeftButton);
        for (QPoint p : c.whileDown)
            send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        // The release happens where the last move left the pointer. A plain click has no moves,
        // and back() on an empty vector is not allowed, so it uses a zero offset.
        send(QEvent::MouseButtonRelease, c.whileDown.empty() ? QPoint() : c.whileDown.back(), Qt::LeftButton,
             Qt::NoButton);
        // The button is up now, so this move must not drag the window even though it goes far
        // beyond the few pixels needed.
        send(QEvent::MouseMove, c.afterRelease, Qt::NoButton, Qt::NoButton);
        RECT rc;
        GetWindowRect(hwnd, &rc);
        EXPECT_EQ(rc.left, 100 + c.moved.x());
        EXPECT_EQ(rc.top, 100 + c.moved.y());
        EXPECT_TRUE(proc->clicks.empty()) << "a caption press is no client click";
    }
    DestroyWindow(hwnd);
}

// Runs the same double-clicks on a window with WS_MAXIMIZEBOX and on one without. The first
// toggles to maximised and the second back; without the style neither does anything.
TEST_F(WindowTest, ADoubleClickOnTheCaptionMaximisesAndRestoresAWindowWithAMaximiseBox)
{
    for (DWORD style : {WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX, WS_POPUP | WS_VISIBLE}) {
        auto* proc = new RecordingWindow;
        proc->hitTest = [](HWND hwnd, POINT screen) {
            ScreenToClient(hwnd, &screen);
            return screen.y < 30 ? HTCAPTION : HTCLIENT;
        };
        HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", style, 0, 10, 10, 200, 100);
        QWidget* w = PlatformWindowWidget(hwnd);
        auto doubleClick = [&](QPoint local) {
            QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(local), QPointF(w->mapToGlobal(local)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
            // A real double-click ends with a release as well, so the handler is not left with the
            // button down before the next one.
            QMouseEvent r(QEvent::MouseButtonRelease, QPointF(local), QPointF(w->mapToGlobal(local)),
                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &r);
        };
        const bool maximisable = style & WS_MAXIMIZEBOX;
        doubleClick({50, 10});
        EXPECT_EQ(IsZoomed(hwnd) != FALSE, maximisable);
        doubleClick({50, 10});
        EXPECT_FALSE(IsZoomed(hwnd));
        // In the client part a double-click is the procedure's.
        doubleClick({50, 60});
        EXPECT_FALSE(IsZoomed(hwnd));
        ASSERT_FALSE(proc->clicks.empty());
        // The first recorded click is the one in the client part, which shows that the two
        // double-clicks on the caption were never passed on as client clicks.
        EXPECT_EQ(proc->clicks.front().msg, WM_LBUTTONDBLCLK);
        DestroyWindow(hwnd);
    }
}

// Alt+F4 and a close of the widget both arrive as SC_CLOSE, and since the procedure does not keep
// the window open, it is destroyed. Nothing is pumped, so all of it happens inside the event or
// the close call.
TEST_F(WindowTest, AltF4AndTheWindowSystemsCloseBecomeScCloseAndDestroyByDefault)
{
    for (int way = 0; way < 2; ++way) {
        RecordingWindow window;
        // The recorded commands are read after the window has destroyed itself, so the recorder
        // has to survive it.
        window.deleteOnFinal = false;
        RecordingWindow* proc = &window;
        bool finalSeen = false;
        proc->onFinal = [&] { finalSeen = true; };
        HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 100);
        QWidget* w = PlatformWindowWidget(hwnd);
        if (way == 0) {
            QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
            QApplication::sendEvent(w, &altF4);
        } else {
            w->close();
        }
        EXPECT_TRUE(finalSeen) << way;
        EXPECT_FALSE(IsWindow(hwnd));
        ASSERT_FALSE(proc->sysCommands.empty());
        EXPECT_EQ(proc->sysCommands.front(), SC_CLOSE);
    }
}

// Checks how Qt key and wheel events turn into messages. A key gives its virtual key, and its
// text, if any, gives WM_CHAR as well; with Alt down the key arrives as WM_SYSKEYDOWN.
TEST_F(WindowTest, KeysBecomeVirtualKeysAndCharactersAndTheWheelCountsIn120ths)
{
    auto* proc = new RecordingWindow;
    HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 100);
    QWidget* w = PlatformWindowWidget(hwnd);
    auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent e(type, key, mods, text);
        QApplication::sendEvent(w, &e);
    };
    // Picks the wParam values of one message out of the log in the order they came, so each kind
    // can be compared with a whole list.
    auto sent = [&](UINT msg) {
        std::vector<WPARAM> values;
        for (auto& [m, wp] : proc->log)
            if (m == msg)
                values.push_back(wp);
        return values;
    };
    // Messages from creating and showing the window are not part of the comparison.
    proc->log.clear();
    send(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    send(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    send(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    send(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString());
    send(QEvent::KeyPress, Qt::Key_F2, Qt::AltModifier, QString());
    send(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("日"));
    // The virtual key is 'A' although the text is a small a. The last key has no virtual key and
    // shows up only as its character, while Delete has no text and gives no WM_CHAR.
    EXPECT_EQ(sent(WM_KEYDOWN), (std::vector<WPARAM>{'A', VK_TAB, VK_DELETE}));
    EXPECT_EQ(sent(WM_KEYUP), (std::vector<WPARAM>{'A'}));
    EXPECT_EQ(sent(WM_SYSKEYDOWN), (std::vector<WPARAM>{0x71}));
    EXPECT_EQ(sent(WM_CHAR), (std::vector<WPARAM>{u'a', u'\t', 0x65E5}));
    EXPECT_TRUE(IsWindow(hwnd)) << "Alt+F2 is no close request";

    QWheelEvent wheel(QPointF(10, 10), QPointF(w->mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
    const auto wheels = sent(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 1u);
    // The turn sits in the high word as a signed number: -120 is stored as 0xFF88, so without the
    // cast to short it would read as 65416. The low word holds the keys held down.
    EXPECT_EQ(static_cast<short>(HIWORD(wheels[0])), -120);
    EXPECT_EQ(LOWORD(wheels[0]), MK_CONTROL);
    DestroyWindow(hwnd);
}

// A window hears the repeats and the release of a key only after it had the key's first press:
// the others belong to a press that went elsewhere (a box that closed on it).
TEST_F(WindowTest, RepeatsAndReleasesOfAKeyPressedElsewhereReachNothing)
{
    // Qt marks repeats with a flag on ordinary press and release events, so a held key can send
    // repeated releases too; Repeat and RepeatRelease stand for these.
    enum Step { Press, Repeat, Release, RepeatRelease, FocusOut };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<UINT> heard;
    };
    // A repeated release is passed on as WM_KEYUP but does not end the press: in the first case
    // the Repeat after it is still heard. A true release or a loss of focus does end it, so in the
    // last two cases nothing that follows gets through.
    const Case cases[] = {
        {"pressed here and held",
         {Press, Repeat, RepeatRelease, Repeat, Release},
         {WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP, WM_KEYDOWN, WM_KEYUP}},
        {"pressed elsewhere and held", {Repeat, RepeatRelease, Repeat, Release}, {}},
        {"pressed elsewhere, then again here", {Repeat, Release, Press, Release}, {WM_KEYDOWN, WM_KEYUP}},
        {"released twice", {Press, Release, Release, Repeat}, {WM_KEYDOWN, WM_KEYUP}},
        {"the focus went away meanwhile", {Press, FocusOut, Repeat, Release}, {WM_KEYDOWN}},
    };
    for (const Case& c : cases) {
        // A new window for each case, so no key counts as pressed from the case before.
        auto* proc = new RecordingWindow;
        HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 100);
        QWidget* w = PlatformWindowWidget(hwnd);
        for (Step step : c.steps) {
            if (step == FocusOut) {
                QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
                QApplication::sendEvent(w, &out);
                continue;
            }
            const bool press = step == Press || step == Repeat;
            QKeyEvent key(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier,
                          QStringLiteral("\r"), step == Repeat || step == RepeatRelease);
            QApplication::sendEvent(w, &key);
        }
        std::vector<UINT> heard;
        // Only the Return key's down and up are compared; its WM_CHAR and all other traffic stay
        // out.
        for (auto& [msg, wp] : proc->log)
            if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && wp == VK_RETURN)
                heard.push_back(msg);
        EXPECT_EQ(heard, c.heard) << c.name;
        DestroyWindow(hwnd);
    }
}

// Drops a mixed list of URLs and expects only the local files, in their order: four go in and
// three arrive, as the https one is left out. The file name that is not UTF-8 has to keep its
// bytes so that it can still be opened.
TEST_F(WindowTest, DroppedLocalFilesArriveAsADropHandle)
{
    auto* proc = new RecordingWindow;
    HWND hwnd =
        CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, WS_EX_ACCEPTFILES, 0, 0, 100, 100);
    QWidget* w = PlatformWindowWidget(hwnd);
    EXPECT_TRUE(w->acceptDrops());
    // The events only point to this object, so it has to live until the drop has been handled.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf")),
                  QUrl(QStringLiteral("https://x/y.pdf")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/文書.pdf")),
                  // A file manager's URL for a name that is not UTF-8 ("caf\xE9.pdf").
                  QUrl::fromEncoded("file:///tmp/caf%E9.pdf")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    ASSERT_EQ(proc->dropped.size(), 3u);
    EXPECT_EQ(proc->dropped[0], u"/tmp/a b.pdf");
    EXPECT_EQ(proc->dropped[1], u"/tmp/文書.pdf");
    EXPECT_EQ(Utf16ToNative(proc->dropped[2]), "/tmp/caf\xE9.pdf") << "the name's own bytes";
    // A finished handle answers nothing.
    EXPECT_EQ(DragQueryFileW(proc->lastDrop, 0xFFFFFFFFu, nullptr), 0u);
    DragAcceptFiles(hwnd, FALSE);
    EXPECT_FALSE(w->acceptDrops());
    DestroyWindow(hwnd);
}

// Hands paths to a window without any drag. On the UI thread the handler runs inside the call;
// from a worker the paths are queued, and the result tells only whether the window was there to
// take them.
TEST_F(WindowTest, PathsHandedToAWindowArriveAsADropAndBringItToTheFront)
{
    auto* proc = new RecordingWindow;
    HWND hwnd =
        CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, WS_EX_ACCEPTFILES, 0, 0, 100, 100);
    QWidget* w = PlatformWindowWidget(hwnd);
    // Minimised first, so that the check after the drop shows the window was brought back.
    w->showMinimized();
    EXPECT_TRUE(DropFilesOnWindow(hwnd, {u"/tmp/a.pdf", u"/tmp/報告/"}));
    EXPECT_EQ(proc->dropped, (std::vector<std::u16string>{u"/tmp/a.pdf", u"/tmp/報告/"}));
    EXPECT_FALSE(w->isMinimized());

    // From another thread: queued for the UI thread.
    proc->dropped.clear();
    std::atomic<BOOL> queued = FALSE;
    // Joined without pumping, which works because the call only queues the paths and does not wait
    // for the handler.
    std::thread([&] { queued = DropFilesOnWindow(hwnd, {u"/tmp/b.pdf"}); }).join();
    EXPECT_TRUE(queued);
    ASSERT_TRUE(PumpUntil([&] { return !proc->dropped.empty(); }));
    EXPECT_EQ(proc->dropped, (std::vector<std::u16string>{u"/tmp/b.pdf"}));

    // While dropping is off (a drop being taken in) the handler still hears of them.
    proc->dropped.clear();
    DragAcceptFiles(hwnd, FALSE);
    EXPECT_TRUE(DropFilesOnWindow(hwnd, {u"/tmp/c.pdf"}));
    EXPECT_EQ(proc->dropped, (std::vector<std::u16string>{u"/tmp/c.pdf"}));
    DestroyWindow(hwnd);
    EXPECT_FALSE(DropFilesOnWindow(hwnd, {u"/tmp/d.pdf"}));
    // The flag is still TRUE from the earlier call, so finding it FALSE shows that this one
    // refused the dead handle. The recorder is gone by now and is not looked at.
    std::thread([&] { queued = DropFilesOnWindow(hwnd, {u"/tmp/e.pdf"}); }).join();
    EXPECT_FALSE(queued);
}

// Timers fire from the loop until they are killed, and a quit request ends the loop with its code,
// whichever thread posted it and even if the loop was not yet running.
TEST_F(WindowTest, TimersAndQuitTravelThroughTheLoop)
{
    auto* proc = new RecordingWindow;
    HWND hwnd = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP, 0, 0, 0, 100, 100);
    EXPECT_EQ(SetTimer(hwnd, 7, 5), 7u);
    // Waiting for two ticks shows that the timer repeats and is not a single shot.
    ASSERT_TRUE(PumpUntil([&] { return proc->timers >= 2; }));
    EXPECT_TRUE(KillTimer(hwnd, 7));
    // The timer is already gone, so killing it again reports FALSE.
    EXPECT_FALSE(KillTimer(hwnd, 7));
    // The loop ends with the code of PostQuitMessage, also when posted before it runs.
    PostMessageW(hwnd, WM_USER + 1, 99, 0);
    PostQuitMessage(3);
    EXPECT_EQ(RunMessageLoop(), 3);
    ASSERT_EQ(proc->posted.size(), 1u) << "messages posted before the quit are handled first";
    EXPECT_EQ(proc->posted[0].wParam, 99u);
    std::thread([] { PostQuitMessage(4); }).join();
    // The loop can be run again after a quit: the 3 was used up by the first run, so this one ends
    // with 4.
    EXPECT_EQ(RunMessageLoop(), 4);
    DestroyWindow(hwnd);
}

} // namespace
