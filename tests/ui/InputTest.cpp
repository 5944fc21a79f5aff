// Input sent as window messages to real windows: the notifications the windows rely on, with
// their senders, points and parameters; mouse-disabled and disabled controls stay silent.
#include "UiTestSupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using tessaro::test::PumpUntil;
using tessaro::uitest::SkinWindow;
using tessaro::uitest::UseArchive;

namespace {

// Hands out row texts on request and notes in asked every row index requested, so a test can
// compare the rows a paint touched with the rows that were visible.
class Rows : public IListCallbackUI {
public:
    std::set<int> asked;
    const char16_t* GetItemText(CControlUI* pControl, int iItem, int iSubItem) override
    {
        asked.insert(iItem);
        CStdString text;
        text.Format(u"row %d col %d", iItem, iSubItem);
        // The local text is destroyed on return, so it is parked in the control's user data and
        // handed out from there. Each request overwrites what the user data held before.
        pControl->SetUserData(text);
        return pControl->GetUserData();
    }
};

// Each test gets its own window, built from the skin and already laid out, with the skin's list
// looked up and still empty. Tests that need rows call Fill first and take row points only after
// that.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseArchive(u"basic.zip");
        wnd = std::make_unique<SkinWindow>(u"test.xml");
        ASSERT_TRUE(wnd->Open());
        ASSERT_NE(wnd->m_pm.GetRoot(), nullptr);
        // Positions exist only after a layout. It is forced here so that CenterOf and the hit
        // tests work without waiting for a paint.
        wnd->m_pm.UpdateLayout();
        // The cast is not checked at run time, so filelist has to be a list in the skin; the
        // assertion below catches only a missing name.
        list = static_cast<CListUI*>(wnd->Find(u"filelist"));
        ASSERT_NE(list, nullptr);
    }
    // Appends n rows whose texts come from the callback, then lays out so their positions can be
    // used at once. The rows are handed over to the list and not deleted here. A second call adds
    // to the rows already there.
    void Fill(int n)
    {
        list->SetTextCallback(&rows);
        for (int i = 0; i < n; ++i)
            list->Add(new CListTextElementUI);
        wnd->m_pm.UpdateLayout();
    }
    // The middle of row i where it lies now. A point taken before scrolling stays at the same
    // place in the window and then hits another row, which the wheel test makes use of.
    POINT RowPoint(int i)
    {
        CControlUI* row = list->GetItemAt(i);
        return wnd->CenterOf(row);
    }
    std::unique_ptr<SkinWindow> wnd;
    // Borrowed from the window's tree: it is good only as long as that tree is, so a test that
    // attaches a new tree must not use it afterwards.
    CListUI* list = nullptr;
    Rows rows;
};

} // namespace

TEST_F(InputTest, TheWindowTakesItsSizeFromTheSkinAndSaysWindowinit)
{
    RECT rc;
    // A client rectangle starts at 0,0, so right and bottom are the width and height themselves.
    GetClientRect(wnd->GetHWND(), &rc);
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 400);
    // Must be on before the new tree is laid out, so that its windowinit is among the recorded
    // notes.
    wnd->recordAll = true;
    // windowinit went out with the first layout, before this test looked; a new tree says it again.
    UseArchive(u"basic.zip");
    // The new tree takes the place of the one from SetUp, which is why this test does not touch
    // list from here on.
    wnd->m_pm.AttachDialog(CDialogBuilder().Create(u"test.xml", CStdString(), nullptr, &wnd->m_pm));
    wnd->m_pm.UpdateLayout();
    ASSERT_NE(wnd->First(u"windowinit"), nullptr);
    EXPECT_EQ(wnd->First(u"windowinit")->pSender, wnd->m_pm.GetRoot());
}

TEST_F(InputTest, MinInfoOfTheSkinBoundsTheWindowSize)
{
    MINMAXINFO info;
    // Only the maximised size is filled in beforehand, to show that it is left alone. The minimum
    // is not set here, so 320 and 200 must come from the handler.
    info.ptMaxSize = {1000, 800};
    LRESULT r = 0;
    // The handler writes its minimum into the structure yet returns false, so the message still
    // goes on to the window base for the rest.
    EXPECT_FALSE(wnd->m_pm.MessageHandler(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info), r));
    EXPECT_EQ(info.ptMinTrackSize.x, 320);
    EXPECT_EQ(info.ptMinTrackSize.y, 200);
    EXPECT_EQ(info.ptMaxSize.x, 1000); // the maximised size is the window base's affair
}

TEST_F(InputTest, ClickOnAButtonSaysClickWithSenderAndPoint)
{
    CControlUI* start = wnd->Find(u"btnStart");
    POINT pt = wnd->CenterOf(start);
    wnd->Click(pt);
    // First gives null when nothing matches, so the count is asserted before the result is
    // dereferenced.
    ASSERT_EQ(wnd->Count(u"click"), 1);
    const TNotifyUI* n = wnd->First(u"click");
    EXPECT_EQ(n->pSender, start);
    EXPECT_EQ(n->ptMouse.x, pt.x);
    EXPECT_EQ(n->ptMouse.y, pt.y);
    // The hit test and the notification must name the same control for the same point.
    EXPECT_EQ(wnd->m_pm.FindControl(pt), start);
}

TEST_F(InputTest, APressThatLeavesTheButtonBeforeTheReleaseIsNoClick)
{
    CControlUI* start = wnd->Find(u"btnStart");
    POINT in = wnd->CenterOf(start);
    // 200 pixels further down is outside the button but still within the 400 pixel high client
    // area.
    POINT out{in.x, in.y + 200};
    wnd->Send(WM_LBUTTONDOWN, in, MK_LBUTTON);
    EXPECT_TRUE(static_cast<CButtonUI*>(start)->GetButtonState() & UISTATE_PUSHED);
    // The pushed state follows the mouse while the button is held: it goes off on leaving, so the
    // release outside finds nothing to click.
    wnd->Send(WM_MOUSEMOVE, out, MK_LBUTTON);
    EXPECT_FALSE(static_cast<CButtonUI*>(start)->GetButtonState() & UISTATE_PUSHED);
    // The release carries no MK_LBUTTON, because in this message the button is already up.
    wnd->Send(WM_LBUTTONUP, out);
    EXPECT_EQ(wnd->Count(u"click"), 0);
}

TEST_F(InputTest, HoverMakesAButtonHotAndLeavingClearsIt)
{
    auto* start = static_cast<CButtonUI*>(wnd->Find(u"btnStart"));
    wnd->Send(WM_MOUSEMOVE, wnd->CenterOf(start));
    EXPECT_TRUE(start->GetButtonState() & UISTATE_HOT);
    // WM_MOUSELEAVE has no point or key state, so it is sent directly with zeros.
    SendMessageW(wnd->GetHWND(), WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(start->GetButtonState() & UISTATE_HOT);
}

TEST_F(InputTest, OptionGroupSaysSelectchangedOnBothOptions)
{
    auto* a = static_cast<COptionUI*>(wnd->Find(u"opA"));
    auto* b = static_cast<COptionUI*>(wnd->Find(u"opB"));
    wnd->Click(wnd->CenterOf(b));
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    // Two reports because two states change: opB goes on and opA, selected until now, goes off.
    ASSERT_EQ(wnd->Count(u"selectchanged"), 2);
    // A set, because the test does not fix which of the two options reports first.
    std::set<CControlUI*> senders;
    for (auto& n : wnd->notes)
        if (n.sType == u"selectchanged")
            senders.insert(n.pSender);
    EXPECT_EQ(senders, (std::set<CControlUI*>{a, b}));
    // The click itself is reported once, by one option only, unlike the change of selection.
    EXPECT_EQ(wnd->Count(u"click"), 1);

    // A click on the option already selected changes nothing.
    wnd->notes.clear();
    wnd->Click(wnd->CenterOf(b));
    EXPECT_EQ(wnd->Count(u"selectchanged"), 0);
    EXPECT_TRUE(b->IsSelected());

    // Selecting by code reports like a click, on both; without a change it reports nothing.
    wnd->notes.clear();
    a->Selected(true);
    EXPECT_EQ(wnd->Count(u"selectchanged"), 2);
    EXPECT_FALSE(b->IsSelected());
    wnd->notes.clear();
    a->Selected(true);
    EXPECT_EQ(wnd->Count(u"selectchanged"), 0);
}

TEST_F(InputTest, CheckBoxTogglesOnEveryClick)
{
    auto* check = static_cast<COptionUI*>(wnd->Find(u"opCheck"));
    EXPECT_FALSE(check->IsSelected());
    wnd->Click(wnd->CenterOf(check));
    EXPECT_TRUE(check->IsSelected());
    wnd->Click(wnd->CenterOf(check));
    EXPECT_FALSE(check->IsSelected());
    // One report per click, not two as in the group: this option has no partner that goes off when
    // it goes on.
    EXPECT_EQ(wnd->Count(u"selectchanged"), 2);
    EXPECT_TRUE(static_cast<COptionUI*>(wnd->Find(u"opA"))->IsSelected()); // other groups untouched
}

TEST_F(InputTest, ListClickSelectsAndSaysItemclickThenItemselect)
{
    Fill(50);
    wnd->Click(RowPoint(2));
    EXPECT_EQ(list->GetCurSel(), 2);
    std::vector<CStdString> types = wnd->Types();
    // The exact number matters, as the entries are then checked by position: the row reports the
    // click first, the list the new selection second.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0], u"itemclick");
    EXPECT_EQ(types[1], u"itemselect");
    EXPECT_EQ(wnd->notes[0].pSender, list->GetItemAt(2));
    EXPECT_EQ(wnd->notes[1].pSender, list);
    // For itemselect, wParam is the new index and lParam the one before it: 2 and -1 here as
    // nothing was selected, then 5 and 2 after the next click.
    EXPECT_EQ(wnd->notes[1].wParam, 2u);
    EXPECT_EQ(wnd->notes[1].lParam, -1);

    wnd->notes.clear();
    wnd->Click(RowPoint(5));
    ASSERT_NE(wnd->First(u"itemselect"), nullptr);
    EXPECT_EQ(wnd->First(u"itemselect")->wParam, 5u);
    EXPECT_EQ(wnd->First(u"itemselect")->lParam, 2);
    // The state of the rows has to agree with the list's index: the new row is marked and the old
    // one is released.
    EXPECT_TRUE(static_cast<CListElementUI*>(list->GetItemAt(5))->IsSelected());
    EXPECT_FALSE(static_cast<CListElementUI*>(list->GetItemAt(2))->IsSelected());

    // The same row again: a click, but no change of selection.
    wnd->notes.clear();
    wnd->Click(RowPoint(5));
    EXPECT_EQ(wnd->Count(u"itemclick"), 1);
    EXPECT_EQ(wnd->Count(u"itemselect"), 0);
}

TEST_F(InputTest, DoubleClickOnARowSaysItemactivate)
{
    Fill(10);
    wnd->DoubleClick(RowPoint(3));
    // The two presses of a double click add up to exactly one activation.
    ASSERT_EQ(wnd->Count(u"itemactivate"), 1);
    EXPECT_EQ(wnd->First(u"itemactivate")->pSender, list->GetItemAt(3));
    // Enter on the selected row does the same.
    wnd->notes.clear();
    // Needs the double click before it, which left row 3 selected; Enter names no row and acts on
    // the selection.
    SendMessageW(wnd->GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(wnd->Count(u"itemactivate"), 1);
    EXPECT_EQ(wnd->First(u"itemactivate")->pSender, list->GetItemAt(3));
}

TEST_F(InputTest, HeaderButtonSaysHeaderclick)
{
    CControlUI* header = wnd->Find(u"hbtnFilename");
    POINT pt = wnd->CenterOf(header);
    wnd->Click(pt);
    ASSERT_EQ(wnd->Count(u"headerclick"), 1);
    EXPECT_EQ(wnd->First(u"headerclick")->pSender, header);
    EXPECT_EQ(wnd->First(u"headerclick")->ptMouse.x, pt.x);
}

TEST_F(InputTest, RightClickOnTheListSaysMenuWithThePoint)
{
    Fill(6);
    POINT pt = RowPoint(4);
    // Off the centre on purpose: a menu reported at the row's middle instead of at the mouse would
    // fail the check of x.
    pt.x += 17;
    wnd->RightClick(pt);
    ASSERT_EQ(wnd->Count(u"menu"), 1);
    const TNotifyUI* n = wnd->First(u"menu");
    EXPECT_EQ(n->pSender, list);
    EXPECT_EQ(n->ptMouse.x, pt.x);
    EXPECT_EQ(n->ptMouse.y, pt.y);
    EXPECT_EQ(list->GetCurSel(), 4); // the row under the mouse is the one the menu acts on

    // Also below the last row, where no row is.
    wnd->notes.clear();
    // Six rows do not reach the bottom of the list, so 5 pixels above its lower edge is empty
    // space that still belongs to the list.
    POINT empty{pt.x, static_cast<long>(list->GetPos().bottom - 5)};
    wnd->RightClick(empty);
    EXPECT_EQ(wnd->Count(u"menu"), 1);
    EXPECT_EQ(wnd->Count(u"itemclick"), 0);
}

TEST_F(InputTest, MouseDisabledControlsKeepTheirLookAndStaySilent)
{
    Fill(10);
    CControlUI* start = wnd->Find(u"btnStart");
    CControlUI* opB = wnd->Find(u"opB");
    CControlUI* header = wnd->Find(u"hbtnFilename");
    QWidget* widget = wnd->m_pm.GetPaintWidget();
    // Taken before anything is switched off, as the reference for the comparison below.
    QImage before = widget->grab().toImage();
    // The header button is left out deliberately. It is clicked below as well and must be silent
    // because the list it belongs to ignores the mouse.
    for (CControlUI* c : {start, opB, static_cast<CControlUI*>(list)})
        c->SetMouseEnabled(false);
    EXPECT_EQ(widget->grab().toImage(), before); // the same look
    wnd->Click(wnd->CenterOf(start));
    wnd->Click(wnd->CenterOf(opB));
    wnd->Click(RowPoint(1));
    wnd->DoubleClick(RowPoint(1));
    wnd->RightClick(RowPoint(1));
    wnd->Click(wnd->CenterOf(header));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(wnd->notes.empty()) << wnd->notes.front().sType.ToUtf8();
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_FALSE(static_cast<COptionUI*>(opB)->IsSelected());
    EXPECT_TRUE(start->IsEnabled()); // not greyed
    // Code still works on them.
    EXPECT_TRUE(list->SelectItem(1));
    // Just one report, from SelectItem: the notes were still empty after all the clicks before it.
    EXPECT_EQ(wnd->Count(u"itemselect"), 1);

    for (CControlUI* c : {start, opB, static_cast<CControlUI*>(list)})
        c->SetMouseEnabled(true);
    // Drops the itemselect from the code path, so that what follows is counted from zero.
    wnd->notes.clear();
    wnd->Click(wnd->CenterOf(start));
    EXPECT_EQ(wnd->Count(u"click"), 1);
}

TEST_F(InputTest, DisabledButtonIsGreyAndGivesNoClick)
{
    auto* start = static_cast<CButtonUI*>(wnd->Find(u"btnStart"));
    start->SetEnabled(false);
    wnd->Click(wnd->CenterOf(start));
    EXPECT_EQ(wnd->Count(u"click"), 0);
    // Disabling goes further than ignoring the mouse: activation by code is refused too, and the
    // return value says so.
    EXPECT_FALSE(start->Activate());
}

TEST_F(InputTest, DisabledListTakesNoInputAndGreysItsRows)
{
    Fill(6);
    QWidget* widget = wnd->m_pm.GetPaintWidget();
    // The picture of the enabled list; the pixels have to differ from it once the list is
    // disabled.
    QImage before = widget->grab().toImage();
    list->SetEnabled(false);
    wnd->Click(RowPoint(1));
    wnd->DoubleClick(RowPoint(1));
    wnd->RightClick(RowPoint(1));
    wnd->Click(wnd->CenterOf(wnd->Find(u"hbtnFilename")));
    // Keys must be ignored like the mouse. Had Down got through, it would have selected a row and
    // left an itemselect in the notes.
    SendMessageW(wnd->GetHWND(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_TRUE(wnd->notes.empty()) << wnd->notes.front().sType.ToUtf8();
    // Nobody disabled the row itself; it reports the state of the list it is in.
    EXPECT_FALSE(list->GetItemAt(1)->IsEnabled());
    EXPECT_NE(widget->grab().toImage(), before); // drawn differently: greyed
    list->SetEnabled(true);
    wnd->Click(RowPoint(1));
    // Enabling the list is enough to make its rows take clicks again, with no step for each row.
    EXPECT_EQ(list->GetCurSel(), 1);
}

TEST_F(InputTest, DraggingTheScrollBarThumbScrolls)
{
    Fill(200);
    CListBodyUI* body = list->GetList();
    // 200 rows of 26 pixels make 5200, far more than the window's 400, so there must be a bar to
    // drag.
    ASSERT_TRUE(body->HasScrollBar());
    const RECT& rc = body->GetPos();
    // The list is not scrolled yet, so the thumb sits at the top of the bar; 5 pixels in from the
    // right and 6 down lands on it.
    POINT thumb{rc.right - 5, rc.top + 6};
    wnd->Send(WM_MOUSEMOVE, thumb);
    wnd->Send(WM_LBUTTONDOWN, thumb, MK_LBUTTON);
    POINT down{thumb.x, thumb.y + 60};
    wnd->Send(WM_MOUSEMOVE, down, MK_LBUTTON);
    wnd->Send(WM_LBUTTONUP, down);
    EXPECT_GT(body->GetScrollPos(), 0);
    // The position must stay within the range however far the thumb is pulled.
    EXPECT_LE(body->GetScrollPos(), body->GetScrollRange());
    EXPECT_EQ(wnd->Count(u"itemclick"), 0); // the bar is no row
    // A press in the track below the thumb pages down.
    int pos = body->GetScrollPos();
    // Just above the bottom of the bar, well below the thumb, which has moved down by 60 pixels
    // only.
    wnd->Click(POINT{rc.right - 5, rc.bottom - 4});
    EXPECT_GT(body->GetScrollPos(), pos);
}

TEST_F(InputTest, DraggingAHeaderEdgeSizesTheColumn)
{
    Fill(3);
    CControlUI* header = wnd->Find(u"hbtnFilename");
    int width = header->GetWidth();
    // Two pixels inside the right edge still count as the edge, so a press there takes hold of the
    // column border and not of the button.
    POINT edge{header->GetPos().right - 2, (header->GetPos().top + header->GetPos().bottom) / 2};
    wnd->Send(WM_MOUSEMOVE, edge);
    wnd->Send(WM_LBUTTONDOWN, edge, MK_LBUTTON);
    wnd->Send(WM_MOUSEMOVE, POINT{edge.x + 40, edge.y}, MK_LBUTTON);
    wnd->Send(WM_LBUTTONUP, POINT{edge.x + 40, edge.y});
    // The widths are read after a fresh layout, which places the header and the columns anew.
    wnd->m_pm.UpdateLayout();
    EXPECT_EQ(header->GetWidth(), width + 40);
    EXPECT_EQ(wnd->Count(u"headerclick"), 0); // sizing is no click
    // The rows draw by the columns in the list info, so the first column has to end where its
    // header ends; otherwise the texts would stand beside their titles.
    EXPECT_EQ(list->GetListInfo()->rcColumn[0].right, header->GetPos().right);
}

TEST_F(InputTest, PaintingAsksTextsOnlyForVisibleRowsAndWheelScrolls)
{
    Fill(5000);
    QWidget* w = wnd->m_pm.GetPaintWidget();
    ASSERT_NE(w, nullptr);
    // Forgets what earlier paints asked for, so the set holds the rows of this one paint alone.
    rows.asked.clear();
    w->grab();
    ASSERT_FALSE(rows.asked.empty());
    int visible = list->GetList()->GetPos().bottom - list->GetList()->GetPos().top;
    // Rows are 26 pixels high. The division gives the full rows, and two more allow for one cut
    // off at each end: a body of 300 pixels may ask for 11 + 2 = 13 rows out of 5000.
    EXPECT_LE(static_cast<int>(rows.asked.size()), visible / 26 + 2);
    // The set is sorted, so its first element is the topmost row asked for.
    EXPECT_EQ(*rows.asked.begin(), 0);

    POINT pt = RowPoint(1);
    POINT screen = pt;
    // Unlike the other mouse messages, WM_MOUSEWHEEL carries screen coordinates.
    ClientToScreen(wnd->GetHWND(), &screen);
    // Ten notches towards the user. The turn goes in the high word as a signed 16 bit value; the
    // cast to WORD stops the sign of -120 from spreading into higher bits before the shift.
    for (int i = 0; i < 10; ++i)
        SendMessageW(wnd->GetHWND(), WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16,
                     MAKELPARAM(screen.x, screen.y));
    // Each notch moves three rows of 26 pixels, so ten make 780.
    EXPECT_EQ(list->GetList()->GetScrollPos(), 10 * 3 * 26);
    rows.asked.clear();
    w->grab();
    ASSERT_FALSE(rows.asked.empty());
    // 780 / 26 = 30 is now the top row. One row above it is tolerated, and the upper limit below
    // allows the same margin past the last visible one.
    EXPECT_GE(*rows.asked.begin(), 29);
    EXPECT_LE(*rows.asked.rbegin(), 30 + visible / 26 + 1);

    // The row under the mouse after scrolling is the scrolled-to one.
    wnd->Click(pt);
    // The point was the middle of row 1 before scrolling; 30 rows further on, row 31 lies there.
    EXPECT_EQ(list->GetCurSel(), 31);

    // Keys move the selection and keep it in view.
    SendMessageW(wnd->GetHWND(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(list->GetCurSel(), 4999);
    // The last row is fully in view only at the end of the range, so End must scroll all the way.
    EXPECT_EQ(list->GetList()->GetScrollPos(), list->GetList()->GetScrollRange());
    SendMessageW(wnd->GetHWND(), WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(list->GetList()->GetScrollPos(), 0);
}

TEST_F(InputTest, ListRowsFollowAddRemoveAndTheSelection)
{
    Fill(5);
    list->SelectItem(2);
    auto* inserted = new CListTextElementUI;
    list->AddAt(inserted, 0);
    EXPECT_EQ(list->GetCurSel(), 3); // the same row, one place down
    // The rows behind the insertion are renumbered: the last of the five was 3 + 1 = 4 before its
    // new neighbours are counted, and each row knows its own place.
    EXPECT_EQ(static_cast<CListElementUI*>(list->GetItemAt(4))->GetIndex(), 4);
    wnd->notes.clear();
    // Removes the selected row itself. With six rows in the list, row 4 moves up to index 3 and
    // becomes the selected one.
    EXPECT_TRUE(list->RemoveAt(3));
    EXPECT_EQ(list->GetCount(), 5);
    EXPECT_EQ(list->GetCurSel(), 3); // the next row took its place
    // The number 3 is unchanged, but it now means another row, so the change is still reported,
    // and only once.
    EXPECT_EQ(wnd->Count(u"itemselect"), 1);
    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetCurSel(), -1);
    // An empty list has no index 0, so the call fails instead of selecting anything.
    EXPECT_FALSE(list->SelectItem(0));
}

TEST_F(InputTest, SelectingARowJustAddedScrollsItIntoView)
{
    Fill(3);
    list->SetTextCallback(&rows);
    // No UpdateLayout after this loop: the new rows have no positions yet, and SelectItem has to
    // cope with that before it can scroll to row 400.
    for (int i = 0; i < 500; ++i)
        list->Add(new CListTextElementUI);
    EXPECT_TRUE(list->SelectItem(400));
    const RECT& row = list->GetItemAt(400)->GetPos();
    const RECT& body = list->GetList()->GetPos();
    // The whole row must be inside the body, not just a part of it, hence the check of both edges.
    EXPECT_GE(row.top, body.top);
    EXPECT_LE(row.bottom, body.bottom);
}

// A hidden row (a menu item a skin leaves out) takes no room, and the rows around it still take
// the clicks and are painted.
TEST_F(InputTest, AHiddenRowLeavesTheRowsAroundItClickable)
{
    Fill(7);
    list->GetItemAt(3)->SetVisible(false);
    // Hiding changes the positions of the rows below only with the next layout, and RowPoint reads
    // those positions.
    wnd->m_pm.UpdateLayout();
    // Row 4 starts exactly where row 2 ends, so the hidden row between them has a height of
    // nothing.
    EXPECT_EQ(list->GetItemAt(4)->GetPos().top, list->GetItemAt(2)->GetPos().bottom);
    for (int i : {0, 1, 2, 4, 5, 6}) {
        wnd->notes.clear();
        wnd->Click(RowPoint(i));
        const TNotifyUI* click = wnd->First(u"itemclick");
        ASSERT_NE(click, nullptr) << "row " << i;
        EXPECT_EQ(click->pSender, list->GetItemAt(i)) << "row " << i;
    }
    rows.asked.clear();
    wnd->m_pm.RenderToImage();
    // Seven rows fit into the body, so one paint asks for all of them except row 3. Equality
    // catches both a row left out and the hidden one painted.
    EXPECT_EQ(rows.asked, (std::set<int>{0, 1, 2, 4, 5, 6}));
}

TEST_F(InputTest, ARowRemovedWhileItsOwnClickIsHandledDoesNoHarm)
{
    Fill(3);
    // Runs inside the delivery of the click, so the row is taken out of the list while its own
    // mouse handling is still on the stack.
    wnd->onNotify = [this](TNotifyUI& n) {
        if (n.sType == u"itemclick")
            list->RemoveAt(list->GetItemIndex(n.pSender));
    };
    wnd->Click(RowPoint(1));
    EXPECT_EQ(list->GetCount(), 2);
    // Counts by type only. The sender kept in that note is the removed row and must not be
    // followed.
    EXPECT_EQ(wnd->Count(u"itemclick"), 1);
}

TEST_F(InputTest, AsynchronousNotificationsArriveFromTheMessageLoop)
{
    CControlUI* start = wnd->Find(u"btnStart");
    // The last argument queues the notification instead of delivering it within the call.
    wnd->m_pm.SendNotify(start, u"menu_About", 7, 9, true);
    wnd->m_pm.SendNotify(start, u"menu_Help", 0, 0, true);
    EXPECT_TRUE(wnd->notes.empty());
    // Waits for both, then checks by position: queued notifications keep the order they were sent
    // in, with their parameters.
    ASSERT_TRUE(PumpUntil([&] { return wnd->notes.size() == 2; }));
    EXPECT_EQ(wnd->notes[0].sType, u"menu_About");
    EXPECT_EQ(wnd->notes[0].pSender, start);
    EXPECT_EQ(wnd->notes[0].wParam, 7u);
    EXPECT_EQ(wnd->notes[0].lParam, 9);
    EXPECT_EQ(wnd->notes[1].sType, u"menu_Help");

    wnd->m_pm.SendNotify(start, u"now", 1, 2, false);
    // No pumping in between: without the queue the note is there as soon as SendNotify returns.
    ASSERT_EQ(wnd->notes.size(), 3u);
    EXPECT_EQ(wnd->notes[2].sType, u"now");

    // A queued notification of a control removed meanwhile is dropped.
    auto* extra = new CButtonUI;
    static_cast<CContainerUI*>(wnd->Find(u"titlebar"))->Add(extra);
    wnd->m_pm.SendNotify(extra, u"late", 0, 0, true);
    static_cast<CContainerUI*>(wnd->Find(u"titlebar"))->Remove(extra);
    // Nothing can be waited for when a note must not come, so the queue is simply run, twice,
    // before counting.
    PumpMessages();
    PumpMessages();
    EXPECT_EQ(wnd->Count(u"late"), 0);
}

TEST_F(InputTest, NotifiersAndFiltersComeAndGo)
{
    struct Swallow : IMessageFilterUI {
        int seen = 0;
        LRESULT MessageHandler(UINT msg, WPARAM, LPARAM, bool& handled) override
        {
            if (msg == WM_LBUTTONDOWN) {
                ++seen;
                // Ends the message here, before the controls see it. Only the press is swallowed;
                // the release that follows is no click without it.
                handled = true;
            }
            return 0;
        }
    } filter;
    CControlUI* start = wnd->Find(u"btnStart");
    EXPECT_TRUE(wnd->m_pm.AddPreMessageFilter(&filter));
    // The same filter is not registered twice, so one removal is enough to be rid of it.
    EXPECT_FALSE(wnd->m_pm.AddPreMessageFilter(&filter));
    wnd->Click(wnd->CenterOf(start));
    EXPECT_EQ(filter.seen, 1);
    EXPECT_EQ(wnd->Count(u"click"), 0);
    EXPECT_TRUE(wnd->m_pm.RemovePreMessageFilter(&filter));
    wnd->Click(wnd->CenterOf(start));
    EXPECT_EQ(wnd->Count(u"click"), 1);

    EXPECT_TRUE(wnd->m_pm.RemoveNotifier(wnd.get()));
    wnd->Click(wnd->CenterOf(start));
    // The window is itself the recorder of the notes. Taken off the notifier list it hears
    // nothing, so the count stays at 1 although the button was clicked.
    EXPECT_EQ(wnd->Count(u"click"), 1);
    EXPECT_TRUE(wnd->m_pm.AddNotifier(wnd.get()));
}

// The three listener lists of a window: a listener that unregisters another one while a delivery
// is under way must keep that one from being called by the same delivery (a menu that removes
// itself while it closes is deleted right after).
TEST_F(InputTest, AListenerRemovedDuringADeliveryIsNotCalledByIt)
{
    // One type for all three lists: Notify serves the notifiers, MessageHandler both kinds of
    // filter, and both end in Called.
    struct Listener : INotifyUI, IMessageFilterUI {
        int calls = 0;
        std::function<void()> onCall;
        void Notify(TNotifyUI&) override { Called(); }
        LRESULT MessageHandler(UINT msg, WPARAM, LPARAM, bool&) override
        {
            // Other messages may reach the window during the test; counting this one alone keeps
            // the numbers exact.
            if (msg == WM_USER + 300)
                Called();
            return 0;
        }
        void Called()
        {
            ++calls;
            if (onCall)
                onCall();
        }
    };
    CPaintManagerUI& pm = wnd->m_pm;
    struct Case {
        const char* list;
        std::function<bool(Listener*)> add;
        std::function<bool(Listener*)> remove;
        std::function<void()> deliver;
    };
    // Each entry names a list and says how to join it, leave it and set off one delivery, so the
    // same steps run against all three.
    const Case cases[] = {
        {"notifiers", [&](Listener* l) { return pm.AddNotifier(l); },
         [&](Listener* l) { return pm.RemoveNotifier(l); },
         [&] { pm.SendNotify(wnd->Find(u"btnStart"), u"ping"); }},
        {"pre-message filters", [&](Listener* l) { return pm.AddPreMessageFilter(l); },
         [&](Listener* l) { return pm.RemovePreMessageFilter(l); },
         [&] { SendMessageW(*wnd, WM_USER + 300, 0, 0); }},
        {"message filters", [&](Listener* l) { return pm.AddMessageFilter(l); },
         [&](Listener* l) { return pm.RemoveMessageFilter(l); },
         [&] { SendMessageW(*wnd, WM_USER + 300, 0, 0); }},
    };
    for (const Case& c : cases) {
        Listener first, second;
        ASSERT_TRUE(c.add(&first)) << c.list;
        ASSERT_TRUE(c.add(&second)) << c.list;
        c.deliver();
        ASSERT_EQ(second.calls, 1) << c.list << ": both are called while both are registered";
        // Works because the first listener is called before the second, in the order of
        // registration; at that moment the second is still waiting its turn.
        first.onCall = [&] { c.remove(&second); };
        c.deliver();
        EXPECT_EQ(first.calls, 2) << c.list;
        EXPECT_EQ(second.calls, 1) << c.list << ": removed by the first, called all the same";
        // A listener that removes itself is not called again either, and the others still are.
        second.onCall = nullptr;
        ASSERT_TRUE(c.add(&second)) << c.list;
        first.onCall = [&] { c.remove(&first); };
        // The first takes part in this delivery, removes itself and misses the next: 2 + 1 = 3
        // calls. The second, back again, gets both: 1 + 2 = 3.
        c.deliver();
        c.deliver();
        EXPECT_EQ(first.calls, 3) << c.list;
        EXPECT_EQ(second.calls, 3) << c.list;
        // Both listeners are local to the loop body, so neither may stay registered past its end.
        // The first has already removed itself.
        c.remove(&second);
    }
}

TEST_F(InputTest, FocusMovesWithClicksAndSaysSetfocusAndKillfocus)
{
    wnd->recordAll = true;
    CControlUI* start = wnd->Find(u"btnStart");
    CControlUI* other = wnd->Find(u"btnOther");
    wnd->Click(wnd->CenterOf(start));
    wnd->Click(wnd->CenterOf(other));
    EXPECT_EQ(wnd->m_pm.GetFocus(), other);
    ASSERT_NE(wnd->First(u"killfocus"), nullptr);
    // Nothing had the focus before the first click, so the first loss comes from btnStart, when
    // btnOther takes over.
    EXPECT_EQ(wnd->First(u"killfocus")->pSender, start);
    EXPECT_EQ(wnd->Count(u"setfocus"), 2);
}

TEST_F(InputTest, EditOpensANativeEditorWithMaskAndLimit)
{
    auto* edit = static_cast<CEditUI*>(wnd->Find(u"edtPass"));
    // The native editor exists only while the edit has the focus, so it is clicked before the
    // editor is fetched.
    wnd->Click(wnd->CenterOf(edit));
    QLineEdit* native = edit->GetNativeEditor();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->echoMode(), QLineEdit::Password);
    EXPECT_EQ(native->maxLength(), 8);
    // Qt takes the mask character from the style sheet, so that is where it has to be looked for.
    EXPECT_TRUE(native->styleSheet().contains(QStringLiteral("lineedit-password-character: 35")));
    // Typed one key at a time. The limit of 8 keeps "secret-p" and the rest is refused; each
    // accepted key reports a textchanged, hence at least 8.
    QTest::keyClicks(native, QStringLiteral("secret-password"));
    EXPECT_EQ(edit->GetText(), u"secret-p");
    EXPECT_GE(wnd->Count(u"textchanged"), 8);
    // Only watches: handled is never set, so the keys go on to do their work.
    struct Keys : IMessageFilterUI {
        std::vector<WPARAM> keys;
        LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM, bool&) override
        {
            if (msg == WM_KEYDOWN)
                keys.push_back(wParam);
            return 0;
        }
    } filter;
    wnd->m_pm.AddPreMessageFilter(&filter);
    QTest::keyClick(native, Qt::Key_Return);
    EXPECT_EQ(wnd->Count(u"return"), 1);
    QTest::keyClick(native, Qt::Key_Escape);
    // The window's key filter sees Enter and Esc although the native editor has the keyboard.
    EXPECT_EQ(filter.keys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE}));
    wnd->m_pm.RemovePreMessageFilter(&filter);

    // Focus elsewhere closes the editor and keeps the text.
    wnd->Click(wnd->CenterOf(wnd->Find(u"btnStart")));
    EXPECT_EQ(edit->GetNativeEditor(), nullptr);
    EXPECT_EQ(edit->GetText(), u"secret-p");
    // A lower limit also cuts text that is already there, from 8 characters to 4.
    edit->SetMaxChar(4);
    EXPECT_EQ(edit->GetText(), u"secr");

    // A disabled edit opens nothing.
    edit->SetEnabled(false);
    wnd->Click(wnd->CenterOf(edit));
    EXPECT_EQ(edit->GetNativeEditor(), nullptr);
}

TEST_F(InputTest, TabLeavesTheEditForTheNextControl)
{
    auto* edit = static_cast<CEditUI*>(wnd->Find(u"edtPass"));
    wnd->Click(wnd->CenterOf(edit));
    ASSERT_NE(edit->GetNativeEditor(), nullptr);
    QTest::keyClicks(edit->GetNativeEditor(), QStringLiteral("ab"));
    QTest::keyClick(edit->GetNativeEditor(), Qt::Key_Tab);
    EXPECT_EQ(edit->GetNativeEditor(), nullptr);
    EXPECT_EQ(wnd->m_pm.GetFocus(), wnd->Find(u"cmbChoice"));
    EXPECT_EQ(edit->GetText(), u"ab");
}

TEST_F(InputTest, ComboSelectsByCodeAndFromItsDropDown)
{
    auto* combo = static_cast<CComboUI*>(wnd->Find(u"cmbChoice"));
    EXPECT_TRUE(combo->SelectItem(1));
    ASSERT_EQ(wnd->Count(u"itemselect"), 1);
    EXPECT_EQ(wnd->First(u"itemselect")->pSender, combo);
    EXPECT_EQ(wnd->First(u"itemselect")->wParam, 1u);
    // The combo starts on item 0, which is reported as the previous index.
    EXPECT_EQ(wnd->First(u"itemselect")->lParam, 0);
    EXPECT_EQ(combo->GetText(), u"Second");
    combo->SelectItem(1);
    EXPECT_EQ(wnd->Count(u"itemselect"), 1); // no change, no report

    wnd->notes.clear();
    wnd->Click(wnd->CenterOf(combo));
    EXPECT_EQ(wnd->Count(u"dropdown"), 1);
    ASSERT_TRUE(combo->IsDropDownOpen());
    // The drop-down is a real Qt widget below the paint widget and can be found there only while
    // it is open.
    QListWidget* drop = wnd->m_pm.GetPaintWidget()->findChild<QListWidget*>();
    ASSERT_NE(drop, nullptr);
    ASSERT_EQ(drop->count(), 3);
    EXPECT_EQ(drop->item(2)->text(), QStringLiteral("Third"));
    // Item rectangles are relative to the viewport, so the click has to be sent to the viewport
    // and not to the list widget.
    QRect r = drop->visualItemRect(drop->item(2));
    QTest::mouseClick(drop->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_FALSE(combo->IsDropDownOpen());
    ASSERT_NE(wnd->First(u"itemselect"), nullptr);
    EXPECT_EQ(wnd->First(u"itemselect")->wParam, 2u);

    // Items can be removed and inserted, as the permission combos need.
    combo->RemoveAt(1);
    EXPECT_EQ(combo->GetCurSel(), 1);
    auto* item = new CListLabelElementUI;
    item->SetText(u"Inserted");
    combo->AddAt(item, 1);
    EXPECT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetItemAt(1)->GetText(), u"Inserted");

    // Ignoring the mouse: no drop-down.
    wnd->notes.clear();
    combo->SetMouseEnabled(false);
    wnd->Click(wnd->CenterOf(combo));
    EXPECT_EQ(wnd->Count(u"dropdown"), 0);
}

TEST_F(InputTest, MessageLoopRunsUntilTheQuitMessage)
{
    CControlUI* start = wnd->Find(u"btnStart");
    wnd->onNotify = [](TNotifyUI& n) {
        if (n.sType == u"menu_Lang")
            PostQuitMessage(7);
    };
    // Queued, so that it is delivered by the loop itself. The handler then posts the quit message
    // from inside MessageLoop, and its 7 comes back as the result.
    wnd->m_pm.SendNotify(start, u"menu_Lang", 0, 0, true);
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 7);
    EXPECT_EQ(wnd->Count(u"menu_Lang"), 1);
}

TEST_F(InputTest, HoveringAControlWithATooltipShowsIt)
{
    CControlUI* other = wnd->Find(u"btnOther");
    wnd->Send(WM_MOUSEMOVE, wnd->CenterOf(other));
    // The tip appears after a delay, so events have to be pumped until it shows.
    ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Does the other thing"));
    // In the house look, not the desktop theme's yellow.
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), QColor(0x1F, 0x24, 0x30));
    EXPECT_EQ(QToolTip::font().family(), QStringLiteral("Noto Sans"));
    wnd->Send(WM_MOUSEMOVE, wnd->CenterOf(wnd->Find(u"btnStart")));
    EXPECT_TRUE(PumpUntil([] { return !QToolTip::isVisible(); })); // Qt lets it fade
}

TEST_F(InputTest, RichEditShowsItsTextInANativeViewThatScrolls)
{
    auto* rich = new CRichEditUI;
    rich->SetReadOnly(true);
    rich->SetFixedHeight(60);
    static_cast<CContainerUI*>(wnd->m_pm.GetRoot())->AddAt(rich, 1);
    // The view is fetched after this layout, which gives the newly added control its place.
    wnd->m_pm.UpdateLayout();
    QTextEdit* view = rich->GetNativeEditor();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isReadOnly());
    rich->SetText(u"");
    for (int i = 0; i < 40; ++i)
        rich->AppendText(u"A paragraph about the publisher and its products.\n");
    EXPECT_TRUE(view->toPlainText().startsWith(QStringLiteral("A paragraph")));
    EXPECT_FALSE(view->document()->isUndoAvailable()); // appended without undo
    // Forty paragraphs do not fit into a height of 60, so the view must have something to scroll.
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    rich->SetMouseEnabled(false);
    // The native view lies over the control and would catch the mouse itself, so the setting has
    // to be passed on to it.
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(InputTest, ATreeReplacedFromItsOwnClickIsReleasedAfterwards)
{
    // As a language change rebuilds the main window: the new tree arrives while the old one is busy.
    wnd->onNotify = [this](TNotifyUI& n) {
        // Limited to one button, since any other click would replace the tree as well.
        if (n.sType == u"click" && n.pSender->GetName() == u"btnStart") {
            CControlUI* fresh = CDialogBuilder().Create(u"test.xml", CStdString(), wnd.get(), &wnd->m_pm);
            wnd->m_pm.AttachDialog(fresh);
        }
    };
    CControlUI* oldStart = wnd->Find(u"btnStart");
    wnd->Click(wnd->CenterOf(oldStart));
    CControlUI* newStart = wnd->Find(u"btnStart");
    ASSERT_NE(newStart, nullptr);
    // oldStart is compared as an address and not followed. The addresses differ because the old
    // tree is still alive while the new one is built.
    EXPECT_NE(newStart, oldStart);
    // Without this the second click would replace the tree once more, and newStart would no longer
    // be the control in the window.
    wnd->onNotify = nullptr;
    wnd->notes.clear();
    wnd->m_pm.UpdateLayout();
    wnd->Click(wnd->CenterOf(newStart));
    ASSERT_EQ(wnd->Count(u"click"), 1);
    EXPECT_EQ(wnd->First(u"click")->pSender, newStart);
}

TEST_F(InputTest, ReapObjectsForgetsTheTree)
{
    CControlUI* start = wnd->Find(u"btnStart");
    wnd->Click(wnd->CenterOf(start));
    ASSERT_EQ(wnd->m_pm.GetFocus(), start);
    // Together with the focus and the queued note, the timer gives the manager several ties to the
    // control, all of which must be gone after the reap.
    start->SetTimer(1, 1000);
    wnd->m_pm.SendNotify(start, u"queued", 0, 0, true);
    wnd->m_pm.ReapObjects(wnd->m_pm.GetRoot());
    EXPECT_EQ(wnd->m_pm.GetFocus(), nullptr);
    EXPECT_EQ(wnd->Find(u"btnStart"), nullptr);
    EXPECT_EQ(wnd->m_pm.GetOptionGroup(u"grp"), nullptr);
    PumpMessages();
    PumpMessages();
    EXPECT_EQ(wnd->Count(u"queued"), 0);
}

TEST_F(InputTest, ControlTimersSayTimer)
{
    CControlUI* start = wnd->Find(u"btnStart");
    ASSERT_TRUE(start->SetTimer(5, 10));
    // At 10 milliseconds the timer may fire more than once before the wait ends, so at least one
    // is asked for.
    ASSERT_TRUE(PumpUntil([&] { return wnd->Count(u"timer") >= 1; }));
    EXPECT_EQ(wnd->First(u"timer")->pSender, start);
    // wParam carries the timer's id, which tells several timers of one control apart.
    EXPECT_EQ(wnd->First(u"timer")->wParam, 5u);
    start->KillTimer(5);
}

TEST_F(InputTest, FindControlByPointHonoursTheCaptionLayout)
{
    // What the window base's hit test looks at: a label in the caption, a button, nothing.
    EXPECT_EQ(CStdString(wnd->m_pm.FindControl(POINT{100, 18})->GetClass()), u"LabelUI");
    EXPECT_EQ(CStdString(wnd->m_pm.FindControl(POINT{620, 18})->GetClass()), u"ButtonUI");
    // The window is 640 wide, so x = 700 lies outside the tree and no control is found.
    EXPECT_EQ(wnd->m_pm.FindControl(POINT{700, 18}), nullptr);
}

// A hovered control that stops hearing the mouse (its window runs what it started) still drops
// its hot look when the mouse leaves, so that it looks as before once it hears the mouse again.
TEST_F(InputTest, AControlThatIgnoresTheMouseStillLosesItsHotLookWhenTheMouseLeaves)
{
    auto look = [&](CControlUI* c) {
        wnd->m_pm.UpdateLayout();
        const RECT& rc = c->GetPos();
        return wnd->m_pm.RenderToImage().copy(static_cast<int>(rc.left), static_cast<int>(rc.top),
                                              static_cast<int>(rc.right - rc.left),
                                              static_cast<int>(rc.bottom - rc.top));
    };
    for (const char16_t* name : {u"btnStart", u"opB", u"cmbChoice", u"edtPass", u"hbtnPages"}) {
        const std::string what = CStdString(name).ToUtf8();
        CControlUI* c = wnd->Find(name);
        ASSERT_NE(c, nullptr) << what;
        const QImage before = look(c);
        wnd->Send(WM_MOUSEMOVE, wnd->CenterOf(c));
        ASSERT_TRUE(look(c) != before) << what << " has no hot look";
        c->SetMouseEnabled(false);
        wnd->Send(WM_MOUSELEAVE, POINT{0, 0});
        c->SetMouseEnabled(true);
        EXPECT_TRUE(look(c) == before) << what << " keeps a hot look";
    }
}
