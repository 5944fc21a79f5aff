// The two popup menus with real windows on Qt's offscreen platform: where they open, how they
// close, and the item notifications their owner control receives. The menus are built from the
// program's own skin archives; a test skin embedded in this program gives a menu larger than any
// work area.
#include "platform/qt/Window.h"
#include "shell/CListMenuWnd.h"
#include "shell/CSysMenuWnd.h"
#include "shell/WindowImplBase.h"
#include "support/qt/PumpUntil.h"
#include "ui/CControlUI.h"
#include "ui/CListElementUI.h"
#include "ui/CListUI.h"
#include "ui/CPaintManagerUI.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Opens the list menu and the system menu over a real owner window, drives them with sent mouse
// and key messages, and checks the windows and what the owner is told. The fixture builds the
// owner from the test skin, then selects the program's English skin for the menus; a test that
// wants another archive selects it before opening a menu. A choice travels from the menu to the
// owner's button and ends in the owner's list of received notifications. Some effects arrive only
// through the message loop, so tests pump before they look. The selected archive and the deletion
// counters are static and outlast a single test.
extern const unsigned char shell_test_skin[];
extern const std::size_t shell_test_skin_size;

namespace {

using tessaro::test::PumpUntil;

// The selected archive is static state of CPaintManagerUI, so it serves the windows built from now
// on, until the next selection. A failed ASSERT leaves only this function; the calling test runs
// on.
void UseProgramSkin(const char16_t* archive)
{
    // The folder goes first because the archive is named by its bare file name.
    CPaintManagerUI::SetResourcePath(CStdString::FromUtf8(TESSARO_SKIN_DIR).GetData());
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(archive, false)) << CStdString(archive).ToUtf8();
}

void UseTestSkin()
{
    ASSERT_TRUE(
        CPaintManagerUI::SetResourceZip(shell_test_skin, static_cast<unsigned int>(shell_test_skin_size)));
}

// Counts its deletions, so that a test sees the menu object go with its window.
template <class Menu> class Counted : public Menu {
public:
    // The template gives each menu class a counter of its own. It runs on from test to test, so a
    // test compares it with a value read beforehand and not with zero.
    static inline int deleted = 0;
    // The override compiles only over a virtual destructor, which is also what makes a delete
    // through a base class pointer count here.
    ~Counted() override { ++deleted; }
};

// The window that opens the menus: its button is the owner control. It records the
// notifications it receives and the activation look it is asked for.
class OwnerWindow : public WindowImplBase {
public:
    const char16_t* GetWindowClassName() const override { return u"MenuOwner"; }
    CStdString GetSkinFile() override { return u"dialog.xml"; }
    // Other notification types are dropped, so an empty list means that no menu item was reported,
    // whatever else the window's own controls sent. The message is copied, but its pSender still
    // points at a control and is valid only while that control lives.
    void Notify(TNotifyUI& msg) override
    {
        if (msg.sType.Left(5) == u"menu_")
            received.push_back(msg);
    }
    LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override
    {
        // The value is noted before the base class handles the message. TRUE asks for the active
        // look, FALSE for the inactive one.
        ncActivate.push_back(wParam);
        return WindowImplBase::OnNcActivate(uMsg, wParam, lParam, bHandled);
    }
    // The button is looked up on each call, so after the owner's tree has been replaced this gives
    // the button of the new tree and not the one a menu was opened for.
    CControlUI* Button() { return m_PaintManager.FindControl(u"btnOK"); }

    std::vector<TNotifyUI> received;
    std::vector<WPARAM> ncActivate;
};

// Each test gets a new fixture object, so the owner's two lists start empty.
class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // The owner's "dialog.xml" is read from whichever archive is selected when Create runs.
        // The test skin must therefore be selected before Create, and the program skin only after
        // it.
        UseTestSkin();
        ASSERT_NE(m_owner.Create(nullptr, u"Owner", UI_WNDSTYLE_FRAME, 0, 100, 100, 0, 0), nullptr);
        ::ShowWindow(m_owner, SW_SHOW);
        ASSERT_NE(m_owner.Button(), nullptr);
        UseProgramSkin(u"TessaroEN.zip");
        MONITORINFO monitor;
        ASSERT_TRUE(GetMonitorInfoForWindow(m_owner, &monitor));
        // The tests place menus relative to this rectangle, so they hold for a screen of another
        // size or with another origin.
        m_work = monitor.rcWork;
    }
    void TearDown() override
    {
        // A test may have ended with the owner already destroyed.
        if (::IsWindow(m_owner))
            ::DestroyWindow(m_owner);
        // Messages still waiting are delivered now, while m_owner exists; it is a member and goes
        // right after this.
        PumpMessages();
    }

    // Opens a menu of the class at a screen point for the owner's button; null when it did not open.
    template <class Menu> HWND Open(int x, int y, Menu** menu = nullptr)
    {
        // Nobody deletes this object by hand: a failed OpenAt deletes it, and after a successful
        // one it goes with its window.
        auto* m = new Counted<Menu>;
        // After false the object is already gone, so m must not be used and the caller's pointer
        // stays as it was.
        if (!m->OpenAt(m_owner.Button(), x, y))
            return nullptr;
        if (menu)
            *menu = m;
        return m->GetHWND();
    }
    // The result is in screen coordinates, while CenterOf works in the window's own coordinates,
    // as mouse messages need them.
    static RECT RectOf(HWND hwnd)
    {
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        return rc;
    }
    // Positions are set by the layout, so call UpdateLayout on a freshly opened menu before asking
    // for a centre. An element from 10 to 30 across gives 20.
    static POINT CenterOf(CControlUI* c)
    {
        const RECT& rc = c->GetPos();
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    static void Press(HWND menu, POINT pt)
    {
        ::SendMessageW(menu, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        ::SendMessageW(menu, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        // The press alone may already have closed the menu, and then there is no window left for
        // the release.
        if (::IsWindow(menu))
            ::SendMessageW(menu, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    }
    // The names keep their order of arrival, so comparing the whole list also catches a
    // notification sent twice.
    std::vector<std::u16string> Received() const
    {
        std::vector<std::u16string> names;
        for (const TNotifyUI& n : m_owner.received)
            names.push_back(n.sType.GetStdString());
        return names;
    }

    OwnerWindow m_owner;
    // Filled in by SetUp; it has no value before that.
    RECT m_work;
};

} // namespace

TEST_F(PopupMenuTest, AMenuIsAnOwnedToolWindowAsLargeAsItsSkinAtTheRequestedPoint)
{
    CListMenuWnd* menu = nullptr;
    const HWND hwnd = Open<CListMenuWnd>(m_work.left + 40, m_work.top + 30, &menu);
    ASSERT_NE(hwnd, nullptr);
    // For a popup window GetParent returns the owner window, so this checks ownership and not a
    // child relation.
    EXPECT_EQ(::GetParent(hwnd), m_owner.GetHWND());
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & WS_POPUP, WS_POPUP);
    EXPECT_NE(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW, 0u);
    EXPECT_TRUE(::IsWindowVisible(hwnd));
    EXPECT_EQ(menu->GetOwnerControl(), m_owner.Button());
    const RECT rc = RectOf(hwnd);
    EXPECT_EQ(rc.left, m_work.left + 40);
    EXPECT_EQ(rc.top, m_work.top + 30);
    // This is the size the skin asks for; the window must have it without any growth for a frame.
    const SIZE skin = menu->GetPaintManager().GetInitSize();
    EXPECT_EQ(rc.right - rc.left, skin.cx);
    EXPECT_EQ(rc.bottom - rc.top, skin.cy);
    // back() needs at least one entry. The last one counts: opening the menu takes the activation
    // from the owner, which must still have been told to draw itself as active.
    ASSERT_FALSE(m_owner.ncActivate.empty());
    EXPECT_EQ(m_owner.ncActivate.back(), static_cast<WPARAM>(TRUE)) << "the owner keeps its active look";
    EXPECT_EQ(CStdString(menu->GetWindowClassName()), u"ListMenuWnd");
    ::DestroyWindow(hwnd);
}

// A menu that would stick out is pushed back until it touches the edge; it does not flip to the
// other side of the point. With a right edge at 800 and a menu 150 wide, a request at 797 opens at
// 650. The two directions are handled separately, which the single-edge cases show.
TEST_F(PopupMenuTest, NearTheBottomAndRightEdgesTheMenuMovesInsideTheWorkArea)
{
    const int deleted = Counted<CSysMenuWnd>::deleted;
    struct Case {
        const char* where;
        // Negative values step inwards from the right or bottom edge, positive ones from the left
        // or top.
        int dx, dy; // the requested point, from the work area's right and bottom edges (or left and top)
        bool fromRight, fromBottom;
        bool movesLeft, movesUp;
    };
    const Case cases[] = {
        {"bottom-right corner", -3, -3, true, true, true, true},
        {"bottom edge", 50, -10, false, true, false, true},
        {"right edge", -10, 50, true, false, true, false},
        {"top-left corner, used as it is", 0, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        // For the "bottom edge" case this gives left + 50 and, below, bottom - 10: x must stay as
        // requested and y must become bottom minus the menu's height.
        const int x = static_cast<int>((c.fromRight ? m_work.right : m_work.left) + c.dx);
        const int y = static_cast<int>((c.fromBottom ? m_work.bottom : m_work.top) + c.dy);
        CSysMenuWnd* menu = nullptr;
        const HWND hwnd = Open<CSysMenuWnd>(x, y, &menu);
        ASSERT_NE(hwnd, nullptr) << c.where;
        const SIZE size = menu->GetPaintManager().GetInitSize();
        const RECT rc = RectOf(hwnd);
        EXPECT_EQ(rc.left, c.movesLeft ? m_work.right - size.cx : x) << c.where;
        EXPECT_EQ(rc.top, c.movesUp ? m_work.bottom - size.cy : y) << c.where;
        EXPECT_LE(rc.right, m_work.right) << c.where;
        EXPECT_LE(rc.bottom, m_work.bottom) << c.where;
        ::DestroyWindow(hwnd);
    }
    // One deletion for each of the four cases. No messages are pumped after the last
    // DestroyWindow, so the object has to be gone by the time that call returns.
    EXPECT_EQ(Counted<CSysMenuWnd>::deleted, deleted + 4) << "each menu object went with its window";
}

TEST_F(PopupMenuTest, AMenuLargerThanTheWorkAreaOpensAtItsTopLeftCornerWithSmallRoundCorners)
{
    // Replaces the program skin that SetUp selected; the owner window is already built and keeps
    // its controls.
    UseTestSkin();
    CListMenuWnd* menu = nullptr;
    const HWND hwnd =
        Open<CListMenuWnd>(static_cast<int>(m_work.right - 20), static_cast<int>(m_work.bottom - 20), &menu);
    ASSERT_NE(hwnd, nullptr);
    const RECT rc = RectOf(hwnd);
    // Makes sure the case is real: with a menu that fits, the checks below would say nothing about
    // oversize.
    ASSERT_GT(rc.bottom - rc.top, m_work.bottom - m_work.top);
    // Pushing back from the bottom edge alone would give a point above the work area: a height of
    // 600 and a menu of 1000 give -400. The top and left edges win, so the start of the menu stays
    // reachable.
    EXPECT_EQ(rc.top, m_work.top);
    EXPECT_EQ(rc.left, m_work.left);
    // The skin asks for 10 by 10; menus always have 3 by 3.
    EXPECT_EQ(menu->GetPaintManager().GetRoundCorner().cx, 3);
    EXPECT_EQ(menu->GetPaintManager().GetRoundCorner().cy, 3);
    // The window region may be set only once messages run, so the test waits for it before asking
    // about single pixels.
    EXPECT_TRUE(PumpUntil([&] { return WindowHasRegion(hwnd) != FALSE; }));
    // A 10 by 10 ellipse would cut the edge pixel of the second row; 3 by 3 keeps it.
    EXPECT_TRUE(PtInWindowRegion(hwnd, POINT{0, 1}));
    // A pixel of the top row far from the corner, to show that the region is not simply cut short.
    EXPECT_TRUE(PtInWindowRegion(hwnd, POINT{100, 0}));
    ::DestroyWindow(hwnd);
}

TEST_F(PopupMenuTest, EscapeAndTheLossOfTheFocusCloseTheMenuKeysThatChooseNothingDoNothing)
{
    struct Case {
        const char* what;
        // A std::function, because one of the cases captures the fixture to reach the owner
        // window.
        std::function<void(HWND)> act;
        bool closes;
    };
    // WM_KILLFOCUS carries the window that gets the focus. The third case passes the menu itself,
    // which stands for the focus moving within it, and that must not close it.
    const Case cases[] = {
        {"ESC", [](HWND m) { ::SendMessageW(m, WM_KEYDOWN, VK_ESCAPE, 0); }, true},
        {"the focus going to the owner", [this](HWND) { ::SetFocus(m_owner); }, true},
        {"a focus change inside the menu",
         [](HWND m) { ::SendMessageW(m, WM_KILLFOCUS, reinterpret_cast<WPARAM>(m), 0); }, false},
        {"RETURN and SPACE with nothing highlighted, and keys a menu has no use for",
         [](HWND m) {
             // The braced list needs one element type, hence the cast of the letter.
             for (UINT vk : {VK_RETURN, VK_SPACE, VK_LEFT, VK_RIGHT, VK_TAB, UINT('A')})
                 ::SendMessageW(m, WM_KEYDOWN, vk, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        const int deleted = Counted<CListMenuWnd>::deleted;
        CListMenuWnd* menu = nullptr;
        const HWND hwnd = Open<CListMenuWnd>(m_work.left + 50, m_work.top + 50, &menu);
        ASSERT_NE(hwnd, nullptr) << c.what;
        // The menu may get the focus only after some messages. Without this wait the case in which
        // the focus goes to the owner might have no focus to take away.
        ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == hwnd; })) << c.what;
        auto* list = static_cast<CListUI*>(menu->GetPaintManager().FindControl(u"menulist"));
        ASSERT_NE(list, nullptr);
        c.act(hwnd);
        if (c.closes) {
            // From here on the menu and list pointers may be dangling; only the window handle and
            // the static counter are still read.
            EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); })) << c.what;
            EXPECT_EQ(Counted<CListMenuWnd>::deleted, deleted + 1) << c.what;
        } else {
            // Nothing signals that a close did not happen, so a delayed one is given twenty rounds
            // to show itself.
            for (int i = 0; i < 20; ++i)
                PumpMessages();
            ASSERT_TRUE(::IsWindow(hwnd)) << c.what;
            EXPECT_EQ(list->GetCurSel(), -1) << c.what;
            EXPECT_EQ(menu->GetHighlight(), nullptr) << c.what;
            ::DestroyWindow(hwnd);
        }
        // The list is not cleared between the cases, so a choice reported late by an earlier case
        // would show up here too.
        EXPECT_TRUE(m_owner.received.empty()) << c.what << ": nothing was chosen";
    }
}

// Which element of the menu shows the highlight (the hot look); "" for none, "(several)" when
// more than one does.
std::u16string HotElement(PopupMenuWnd* menu)
{
    std::vector<std::u16string> hot;
    // FindControl serves as a walk over the tree: the callback collects what it wants and returns
    // null, so no control counts as found and the search goes on to the next.
    menu->GetPaintManager().GetRoot()->FindControl(
        [](CControlUI* c, void* data) -> CControlUI* {
            // Null for a control that is not a list element, such as a layout around the list.
            auto* e = static_cast<CListElementUI*>(c->GetInterface(CListElementUI::kInterfaceName));
            if (e && e->IsHot())
                static_cast<std::vector<std::u16string>*>(data)->push_back(c->GetName().GetStdString());
            return nullptr;
        },
        &hot, UIFIND_ALL);
    // Two hot elements give "(several)", which equals no item name, so a highlight left behind on
    // the old item fails the comparison.
    return hot.empty() ? u"" : hot.size() == 1 ? hot[0] : u"(several)";
}

TEST_F(PopupMenuTest, UpAndDownMoveTheHighlightOverTheItemsThatCanBeChosenAndWrap)
{
    CListMenuWnd* menu = nullptr;
    const HWND hwnd = Open<CListMenuWnd>(m_work.left + 40, m_work.top + 40, &menu);
    ASSERT_NE(hwnd, nullptr);
    CPaintManagerUI& pm = menu->GetPaintManager();
    pm.UpdateLayout();
    EXPECT_EQ(HotElement(menu), u"") << "opened by the mouse: nothing highlighted";
    // The first item and one in the middle cannot be chosen now; "menu_AssignPage" is hidden.
    pm.FindControl(u"menu_Up")->SetEnabled(false);
    // Set on this menu's own controls, so the next menu opened has both items enabled again.
    pm.FindControl(u"menu_Decrypt")->SetEnabled(false);
    struct Step {
        WPARAM key;
        const char16_t* highlight;
    };
    // With menu_Up disabled, the first DOWN lands on menu_Down. DOWN and UP then go to
    // menu_DeleteThis and back, and the next UP wraps past the top to the last item,
    // menu_ClearPasswordList. DOWN wraps back to menu_Down. END and HOME go to the last and first
    // item that can be chosen, so HOME skips menu_Up as well.
    const Step steps[] = {
        {VK_DOWN, u"menu_Down"}, {VK_DOWN, u"menu_DeleteThis"},
        {VK_UP, u"menu_Down"},   {VK_UP, u"menu_ClearPasswordList"},
        {VK_DOWN, u"menu_Down"}, {VK_END, u"menu_ClearPasswordList"},
        {VK_HOME, u"menu_Down"},
    };
    for (const Step& step : steps) {
        ::SendMessageW(hwnd, WM_KEYDOWN, step.key, 0);
        EXPECT_EQ(HotElement(menu), step.highlight) << "key " << step.key;
        // The look of the elements and the menu's own idea of the highlight are separate answers;
        // both must name the same item.
        EXPECT_EQ(menu->GetHighlight(), pm.FindControl(step.highlight));
    }
    // The mouse takes the highlight where it goes, and the keys go on from there.
    const POINT docinfo = CenterOf(pm.FindControl(u"menu_Docinfo"));
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(docinfo.x, docinfo.y));
    EXPECT_EQ(HotElement(menu), u"menu_Docinfo");
    ::SendMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
    // The step starts at the element under the mouse. From menu_Down, where HOME left the
    // highlight, it would have gone to menu_DeleteThis.
    EXPECT_EQ(HotElement(menu), u"menu_PasswordList");
    EXPECT_TRUE(::IsWindow(hwnd)) << "moving chooses nothing";
    EXPECT_TRUE(m_owner.received.empty());
    ::DestroyWindow(hwnd);

    // An element that is not one of the menu's items is passed over like a separator.
    UseTestSkin();
    const HWND test = Open<CListMenuWnd>(0, 0, &menu);
    ASSERT_NE(test, nullptr);
    // DOWN, UP and DOWN again stay on the one item that can be chosen: each step passes over the
    // foreign element and wraps round to where it began.
    for (int i = 0; i < 3; ++i) {
        ::SendMessageW(test, WM_KEYDOWN, i == 1 ? VK_UP : VK_DOWN, 0);
        EXPECT_EQ(HotElement(menu), u"menu_AssignPage");
    }
    ::DestroyWindow(test);
}

TEST_F(PopupMenuTest, ReturnOrSpaceChoosesTheHighlightedItemAndEscapeClosesTheFocusGoesBack)
{
    struct Case {
        WPARAM key;
        const char16_t* chosen; // null: nothing
    };
    // Two DOWN presses go to menu_Up and then to menu_Down, which is why both choosing keys expect
    // menu_Down.
    for (const Case c :
         {Case{VK_RETURN, u"menu_Down"}, Case{VK_SPACE, u"menu_Down"}, Case{VK_ESCAPE, nullptr}}) {
        // Adds the key code to failure messages, since the three rounds share their checks.
        SCOPED_TRACE(c.key);
        m_owner.received.clear();
        CListMenuWnd* menu = nullptr;
        const HWND hwnd = Open<CListMenuWnd>(m_work.left + 40, m_work.top + 40, &menu);
        ASSERT_NE(hwnd, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == hwnd; }));
        ::SendMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
        ::SendMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
        // A held key's repeats choose nothing; its first press does.
        if (c.chosen) {
            ::SendMessageW(hwnd, WM_KEYDOWN, c.key, KEY_REPEAT_FLAG);
            // A choice made by the repeat would close the menu or reach the owner within these
            // rounds.
            for (int i = 0; i < 5; ++i)
                PumpMessages();
            ASSERT_TRUE(::IsWindow(hwnd));
            EXPECT_TRUE(m_owner.received.empty());
        }
        ::SendMessageW(hwnd, WM_KEYDOWN, c.key, 0);
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); }));
        // The window is gone, but a notification may still be waiting, and a second one would be a
        // fault too.
        for (int i = 0; i < 10; ++i)
            PumpMessages();
        if (c.chosen) {
            ASSERT_EQ(Received(), std::vector<std::u16string>{c.chosen});
            // The sender is the owner's button and not the menu's element, which no longer exists
            // by now.
            EXPECT_EQ(m_owner.received[0].pSender, m_owner.Button());
        } else {
            EXPECT_TRUE(m_owner.received.empty());
        }
        EXPECT_EQ(::GetFocus(), m_owner.GetHWND()) << "the window the menu came from has the focus again";
    }
    // The main menu answers the same keys.
    m_owner.received.clear();
    const HWND sysMenu = Open<CSysMenuWnd>(m_work.left + 40, m_work.top + 40);
    ASSERT_NE(sysMenu, nullptr);
    // With nothing highlighted at first, two UP presses must end on menu_GeneratePasswords. RETURN
    // comes without the repeat flag and so chooses it.
    for (WPARAM vk : {VK_UP, VK_UP, VK_RETURN})
        ::SendMessageW(sysMenu, WM_KEYDOWN, vk, 0);
    // Both conditions are awaited, so the test does not depend on whether the window closes or the
    // notification arrives first.
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(sysMenu) && !m_owner.received.empty(); }));
    EXPECT_EQ(Received(), std::vector<std::u16string>{u"menu_GeneratePasswords"});
}

TEST_F(PopupMenuTest, ChoosingAnItemClosesTheMenuAndTellsTheOwnerControl)
{
    struct Case {
        bool listMenu;
        const char16_t* item;
    };
    std::vector<Case> cases;
    // Taken from the classes' own lists, so an item added there is tested without a change here.
    // The name is compared as a string, because comparing the two pointers would say nothing about
    // the text.
    for (const char16_t* item : CListMenuWnd::kItems)
        if (CStdString(item) != u"menu_AssignPage") // the program's skin does not show it
            cases.push_back({true, item});
    for (const char16_t* item : CSysMenuWnd::kItems)
        cases.push_back({false, item});
    for (const Case& c : cases) {
        const std::string name = CStdString(c.item).ToUtf8();
        m_owner.received.clear();
        PopupMenuWnd* menu = nullptr;
        HWND hwnd;
        if (c.listMenu) {
            // Open wants a pointer to a pointer of the exact menu class, and a CListMenuWnd** does
            // not convert to a PopupMenuWnd**. Hence the typed variable, assigned to the common
            // base afterwards.
            CListMenuWnd* m = nullptr;
            hwnd = Open<CListMenuWnd>(m_work.left + 60, m_work.top + 60, &m);
            menu = m;
        } else {
            CSysMenuWnd* m = nullptr;
            hwnd = Open<CSysMenuWnd>(m_work.left + 60, m_work.top + 60, &m);
            menu = m;
        }
        ASSERT_NE(hwnd, nullptr) << name;
        menu->GetPaintManager().UpdateLayout();
        CControlUI* element = menu->GetPaintManager().FindControl(c.item);
        ASSERT_NE(element, nullptr) << name;
        // The element and the menu may be gone after this call; the checks below use only the
        // handle, the name and the owner.
        Press(hwnd, CenterOf(element));
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd) && !m_owner.received.empty(); })) << name;
        ASSERT_EQ(Received(), std::vector<std::u16string>{c.item}) << name;
        EXPECT_EQ(m_owner.received[0].pSender, m_owner.Button()) << name;
        EXPECT_EQ(m_owner.received[0].wParam, 0u);
        EXPECT_EQ(m_owner.received[0].lParam, 0);
    }
}

TEST_F(PopupMenuTest, OnlyTheMenusOwnItemsReachTheOwner)
{
    UseTestSkin();
    struct Case {
        const char16_t* element;
        bool sent;
    };
    // Both elements are in the same list and both can be clicked; they differ in whether their
    // name is among the menu's own items.
    for (const Case& c : {Case{u"menu_AssignPage", true}, Case{u"menu_Other", false}}) {
        m_owner.received.clear();
        CListMenuWnd* menu = nullptr;
        const HWND hwnd = Open<CListMenuWnd>(0, 0, &menu);
        ASSERT_NE(hwnd, nullptr);
        menu->GetPaintManager().UpdateLayout();
        Press(hwnd, CenterOf(menu->GetPaintManager().FindControl(c.element)));
        ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); })) << "a choice closes the menu either way";
        // The window closing does not prove that the notification has been delivered, and its
        // absence can only be shown by giving it time.
        for (int i = 0; i < 10; ++i)
            PumpMessages();
        EXPECT_EQ(Received().size(), c.sent ? 1u : 0u) << CStdString(c.element).ToUtf8();
    }
    // The system menu knows none of the file-list menu's items.
    m_owner.received.clear();
    CSysMenuWnd sysMenu;
    TNotifyUI click;
    click.sType = u"itemclick";
    CListLabelElementUI element;
    element.SetName(u"menu_Up");
    click.pSender = &element;
    sysMenu.Notify(click);
    PumpMessages();
    EXPECT_TRUE(m_owner.received.empty());
}

TEST_F(PopupMenuTest, WithoutAnOwnerOrASkinNoMenuOpensAndTheObjectGoes)
{
    const int deleted = Counted<CListMenuWnd>::deleted;
    auto* menu = new Counted<CListMenuWnd>;
    // OpenAt has deleted the object when it returns false, so the variable is simply given a new
    // one below.
    EXPECT_FALSE(menu->OpenAt(nullptr, 10, 10));
    EXPECT_EQ(Counted<CListMenuWnd>::deleted, deleted + 1);
    // A control that belongs to no window is no owner either.
    CListLabelElementUI loose;
    menu = new Counted<CListMenuWnd>;
    EXPECT_FALSE(menu->OpenAt(&loose, 10, 10));
    EXPECT_EQ(Counted<CListMenuWnd>::deleted, deleted + 2);
    // A skin that builds nothing (the test archive has no "sys_menu.xml"): no empty window that
    // takes the focus, and the object is gone.
    UseTestSkin();
    const int sysDeleted = Counted<CSysMenuWnd>::deleted;
    auto* sysMenu = new Counted<CSysMenuWnd>;
    // The owner control is a good one this time, so only the skin can make the opening fail.
    EXPECT_FALSE(sysMenu->OpenAt(m_owner.Button(), 10, 10));
    EXPECT_EQ(Counted<CSysMenuWnd>::deleted, sysDeleted + 1);
    // A menu window would have the owner window as its parent, while the owner itself was created
    // without one.
    EXPECT_EQ(::GetParent(::GetActiveWindow()), nullptr) << "no menu window came up";
}

TEST_F(PopupMenuTest, AnItemChosenAfterTheOwnersTreeWasReplacedGoesNowhere)
{
    CListMenuWnd* menu = nullptr;
    const HWND hwnd = Open<CListMenuWnd>(m_work.left + 10, m_work.top + 10, &menu);
    ASSERT_NE(hwnd, nullptr);
    menu->GetPaintManager().UpdateLayout();
    // Found before the owner is rebuilt; the menu has a tree of its own, which the rebuild does
    // not touch.
    CControlUI* up = menu->GetPaintManager().FindControl(u"menu_Up");
    ASSERT_NE(up, nullptr);
    // The owner builds its window again, as the main window does after a language change.
    UseTestSkin();
    CDialogBuilder builder;
    CControlUI* root = builder.Create(u"dialog.xml", CStdString(), nullptr, &m_owner.GetPaintManager());
    ASSERT_NE(root, nullptr);
    // The button the menu was opened for goes with the old tree. The new tree is built from the
    // same "dialog.xml", but its button must not inherit the open menu.
    m_owner.GetPaintManager().AttachDialog(root);
    Press(hwnd, CenterOf(up));
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); }));
    for (int i = 0; i < 10; ++i)
        PumpMessages();
    // The choice still closed the menu; only its notification is dropped.
    EXPECT_TRUE(m_owner.received.empty());
}

// Every language's menus hold every item of their class, show each text whole, and fit their
// rows without a scroll bar.
TEST_F(PopupMenuTest, EachLanguagesMenusShowEveryItemWhole)
{
    for (const char16_t* archive : {u"TessaroEN.zip", u"TessaroJP.zip", u"TessaroCN.zip"}) {
        UseProgramSkin(archive);
        for (bool listMenu : {true, false}) {
            const std::string what = CStdString(archive).ToUtf8() + (listMenu ? " list menu" : " main menu");
            PopupMenuWnd* menu = nullptr;
            HWND hwnd;
            if (listMenu) {
                CListMenuWnd* m = nullptr;
                hwnd = Open<CListMenuWnd>(m_work.left, m_work.top, &m);
                menu = m;
            } else {
                CSysMenuWnd* m = nullptr;
                hwnd = Open<CSysMenuWnd>(m_work.left, m_work.top, &m);
                menu = m;
            }
            ASSERT_NE(hwnd, nullptr) << what;
            CPaintManagerUI& pm = menu->GetPaintManager();
            pm.UpdateLayout();
            auto* list = static_cast<CListUI*>(pm.FindControl(u"menulist"));
            ASSERT_NE(list, nullptr) << what;
            const QFontMetrics metrics(pm.GetFont(-1));
            long rowsBottom = 0;
            // The names come from the menu class and not from the skin, so an item that a
            // language's skin lacks fails here.
            for (const char16_t* item : menu->GetItemNames()) {
                CControlUI* element = pm.FindControl(item);
                ASSERT_NE(element, nullptr) << what << " " << CStdString(item).ToUtf8();
                // A hidden item must exist but takes up no row, so its text and position are not
                // checked.
                if (!element->IsVisible())
                    continue;
                EXPECT_FALSE(element->GetText().IsEmpty()) << what;
                const RECT& rc = element->GetPos();
                // The rows' text padding and, before the text, the item's 16 px icon with its gap.
                const TListInfoUI* info = list->GetListInfo();
                // A row 200 wide with 10 of padding on each side leaves 180; an icon takes 24 of
                // that, 16 for itself and 8 for the gap, so a text may be 156 wide.
                const int room = static_cast<int>(rc.right - rc.left - info->rcTextPadding.left -
                                                  info->rcTextPadding.right) -
                                 (static_cast<CListLabelElementUI*>(element)->GetIcon().IsEmpty() ? 0 : 24);
                EXPECT_LE(
                    metrics.horizontalAdvance(QString::fromStdU16String(element->GetText().GetStdString())),
                    room)
                    << what << " " << element->GetText().ToUtf8();
                rowsBottom = std::max(rowsBottom, rc.bottom);
            }
            // The lowest visible row must end within the list's own rectangle; a row below it
            // could be reached only by scrolling.
            EXPECT_LE(rowsBottom, list->GetPos().bottom) << what << ": every row fits";
            ::DestroyWindow(hwnd);
        }
    }
}
