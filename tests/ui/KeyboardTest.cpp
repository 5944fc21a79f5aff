// The toolkit without the mouse: Tab and Shift+Tab through the controls in reading order, Return
// and Space on buttons and options, combos opened and chosen from the keyboard, and drop-downs
// that are deleted however they close.
#include "UiTestSupport.h"

#include "platform/qt/QtAccess.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using tessaro::uitest::SkinWindow;
using tessaro::uitest::UseArchive;

namespace {

// Opens the window as a mouse test would, but leaves it with no focus. Tests press keys through
// Press, which follows the focus, and read the outcome with FocusName or from the recorded notes.
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseArchive(u"basic.zip");
        wnd = std::make_unique<SkinWindow>(u"test.xml");
        ASSERT_TRUE(wnd->Open());
        wnd->m_pm.UpdateLayout();
    }

    // A key as a person types it: into the native editor while an edit has one, else the window.
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = PlatformWindowWidget(wnd->GetHWND());
        // The cast gives null both for no focus and for a control that is no edit, so in either
        // case the key goes to the window.
        if (auto* edit = dynamic_cast<CEditUI*>(wnd->m_pm.GetFocus()); edit && edit->GetNativeEditor())
            target = edit->GetNativeEditor();
        // An assertion in a helper ends only the helper: the test goes on, with the failure
        // recorded and no key sent.
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, mods);
    }

    std::u16string FocusName() const
    {
        CControlUI* focus = wnd->m_pm.GetFocus();
        return focus ? focus->GetName().GetStdString() : u"(none)";
    }

    // Counts the list widgets of the whole application, hidden ones included, so a drop-down that
    // was closed but never deleted is still found. Events are pumped first because a deletion may
    // be waiting in the queue.
    static int DropDownsAlive()
    {
        PumpMessages();
        int n = 0;
        for (QWidget* w : QApplication::allWidgets())
            n += qobject_cast<QListWidget*>(w) != nullptr;
        return n;
    }

    std::unique_ptr<SkinWindow> wnd;
};

TEST_F(KeyboardTest, TabAndShiftTabGoThroughTheControlsInReadingOrder)
{
    // The title bar's button, the tool row (the radio group one stop, at its checked button), the
    // edit and the combo, the list; labels take no focus.
    const std::u16string order[] = {u"closebtn", u"btnStart", u"btnOther",  u"opA",
                                    u"opCheck",  u"edtPass",  u"cmbChoice", u"filelist"};
    for (const std::u16string& name : order) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(FocusName(), name);
    }
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), order[0]) << "wraps around";
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusName(), order[7]);
    for (int i = 6; i >= 0; --i) {
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusName(), order[i]);
    }
}

TEST_F(KeyboardTest, TabSkipsWhatIsHiddenDisabledOrIgnoresTheMouse)
{
    // The four controls between btnStart and the edit each drop out for a different reason, so a
    // single Tab has to jump over all of them.
    wnd->Find(u"btnOther")->SetVisible(false);
    wnd->Find(u"opA")->SetEnabled(false);
    wnd->Find(u"opB")->SetMouseEnabled(false);
    wnd->Find(u"opCheck")->SetKeyboardEnabled(false);
    wnd->m_pm.UpdateLayout();
    wnd->Find(u"btnStart")->SetFocus();
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), u"edtPass");
    // Tab in the one-line edit moves on instead of typing a tab.
    QTest::keyClicks(static_cast<CEditUI*>(wnd->Find(u"edtPass"))->GetNativeEditor(), QStringLiteral("ab"));
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), u"cmbChoice");
    EXPECT_EQ(wnd->Find(u"edtPass")->GetText(), u"ab");
    // Two steps back from the combo: first to the edit, then over the four skipped controls to
    // btnStart.
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusName(), u"btnStart");
}

TEST_F(KeyboardTest, ARadioGroupIsOneTabStopEnteredAtItsCheckedButton)
{
    auto* a = static_cast<COptionUI*>(wnd->Find(u"opA"));
    auto* b = static_cast<COptionUI*>(wnd->Find(u"opB"));
    struct Case {
        const char* what;
        COptionUI* checked; // null: none
        bool forward;
        const char16_t* from;
        const char16_t* enters;
    };
    const Case cases[] = {
        {"Tab, the second checked", b, true, u"btnOther", u"opB"},
        {"Shift+Tab, the second checked", b, false, u"opCheck", u"opB"},
        {"Tab, the first checked", a, true, u"btnOther", u"opA"},
        {"Tab, none checked: the first", nullptr, true, u"btnOther", u"opA"},
        {"Shift+Tab, none checked: the last", nullptr, false, u"opCheck", u"opB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a->Selected(c.checked == a, false);
        b->Selected(c.checked == b, false);
        wnd->Find(c.from)->SetFocus();
        if (c.forward)
            Press(Qt::Key_Tab);
        else
            Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusName(), c.enters);
        // One more key in the same direction leaves the group.
        if (c.forward)
            Press(Qt::Key_Tab);
        else
            Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusName(), c.forward ? u"opCheck" : u"btnOther");
    }
    // A checked button that cannot take the focus leaves the group to the one that can.
    a->Selected(true, false);
    a->SetEnabled(false);
    wnd->Find(u"btnOther")->SetFocus();
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusName(), u"opB");
}

TEST_F(KeyboardTest, TheArrowKeysMoveAndCheckInsideARadioGroup)
{
    auto* a = static_cast<COptionUI*>(wnd->Find(u"opA"));
    auto* b = static_cast<COptionUI*>(wnd->Find(u"opB"));
    a->SetFocus();
    // Each arrow checks the button it lands on, as a click does, and wraps at the ends.
    struct Step {
        Qt::Key key;
        COptionUI* lands;
    };
    for (Step step : {Step{Qt::Key_Down, b}, Step{Qt::Key_Down, a}, Step{Qt::Key_Up, b},
                      Step{Qt::Key_Left, a}, Step{Qt::Key_Right, b}}) {
        wnd->notes.clear();
        Press(step.key);
        EXPECT_EQ(wnd->m_pm.GetFocus(), step.lands) << "key " << step.key;
        EXPECT_TRUE(step.lands->IsSelected()) << "key " << step.key;
        EXPECT_NE(a->IsSelected(), b->IsSelected());
        ASSERT_EQ(wnd->Count(u"click"), 1) << "key " << step.key;
        EXPECT_EQ(wnd->First(u"click")->pSender, step.lands);
    }
    // A check box is no group: the arrows leave it and its state alone; a group with one button
    // the keyboard reaches stays where it is.
    auto* check = static_cast<COptionUI*>(wnd->Find(u"opCheck"));
    check->SetFocus();
    const bool checked = check->IsSelected();
    Press(Qt::Key_Down);
    EXPECT_EQ(wnd->m_pm.GetFocus(), check);
    EXPECT_EQ(check->IsSelected(), checked);
    a->SetVisible(false);
    wnd->m_pm.UpdateLayout();
    b->SetFocus();
    wnd->notes.clear();
    Press(Qt::Key_Up);
    EXPECT_EQ(wnd->m_pm.GetFocus(), b);
    EXPECT_EQ(wnd->Count(u"click"), 0);
}

TEST_F(KeyboardTest, TheFocusAClickGivesShowsOnlyOnceTheKeyboardIsUsed)
{
    auto look = [&](const char16_t* name) {
        wnd->m_pm.UpdateLayout();
        const RECT& rc = wnd->Find(name)->GetPos();
        return wnd->m_pm.RenderToImage().copy(static_cast<int>(rc.left), static_cast<int>(rc.top),
                                              static_cast<int>(rc.right - rc.left),
                                              static_cast<int>(rc.bottom - rc.top));
    };
    wnd->Find(u"btnStart")->SetFocusBorderColor(0xFF1D4E9E);           // as the program's skins give buttons
    static_cast<COptionUI*>(wnd->Find(u"opB"))->Selected(true, false); // as the click leaves it
    for (const char16_t* name : {u"btnStart", u"opB", u"cmbChoice"}) {
        const std::string what = CStdString(name).ToUtf8();
        wnd->Find(u"filelist")->SetFocus(); // given by the program: shown
        const QImage plain = look(name);
        wnd->Find(name)->SetFocus();
        const QImage focused = look(name);
        ASSERT_TRUE(focused != plain) << what << " has no focus look";
        wnd->Find(u"filelist")->SetFocus();
        // A click gives the focus without its look; the mouse then goes elsewhere.
        const POINT at = wnd->CenterOf(wnd->Find(name));
        wnd->Send(WM_MOUSEMOVE, at);
        wnd->Send(WM_LBUTTONDOWN, at, MK_LBUTTON);
        wnd->Send(WM_LBUTTONUP, at);
        ::SendMessageW(wnd->GetHWND(), WM_MOUSELEAVE, 0, 0);
        for (QWidget* w : QApplication::topLevelWidgets()) // a combo's drop-down
            if (w != PlatformWindowWidget(wnd->GetHWND()) && w->isVisible())
                w->close();
        PumpMessages();
        ASSERT_EQ(wnd->m_pm.GetFocus(), wnd->Find(name)) << what;
        EXPECT_TRUE(look(name) == plain) << what << " shows the focus a click gave";
        // Any key shows it.
        Press(Qt::Key_Shift);
        EXPECT_TRUE(look(name) == focused) << what << " hides its focus from the keyboard";
    }
}

TEST_F(KeyboardTest, ReturnAndSpacePressTheFocusedButtonOrOption)
{
    struct Case {
        const char16_t* control;
        Qt::Key key;
    };
    for (Case c : {Case{u"btnStart", Qt::Key_Return}, Case{u"btnStart", Qt::Key_Space},
                   Case{u"btnOther", Qt::Key_Enter}}) {
        // Cleared for each case, so the count of 1 belongs to this key alone.
        wnd->notes.clear();
        wnd->Find(c.control)->SetFocus();
        Press(c.key);
        ASSERT_EQ(wnd->Count(u"click"), 1) << CStdString(c.control).ToUtf8() << " key " << c.key;
        EXPECT_EQ(wnd->First(u"click")->pSender, wnd->Find(c.control));
    }
    auto* check = static_cast<COptionUI*>(wnd->Find(u"opCheck"));
    check->SetFocus();
    Press(Qt::Key_Return);
    EXPECT_TRUE(check->IsSelected());
    Press(Qt::Key_Space);
    EXPECT_FALSE(check->IsSelected());
    auto* radio = static_cast<COptionUI*>(wnd->Find(u"opB"));
    radio->SetFocus();
    Press(Qt::Key_Return);
    EXPECT_TRUE(radio->IsSelected());
    EXPECT_FALSE(static_cast<COptionUI*>(wnd->Find(u"opA"))->IsSelected());
    // A held key presses once: its repeats do nothing.
    wnd->notes.clear();
    wnd->Find(u"btnStart")->SetFocus();
    // Pressed without a release, so that the repeats below arrive while the key is still down.
    QTest::keyPress(PlatformWindowWidget(wnd->GetHWND()), Qt::Key_Return);
    for (int i = 0; i < 5; ++i) {
        // The last argument marks the event as an automatic repeat, which is what sets it apart
        // from a fresh press.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(PlatformWindowWidget(wnd->GetHWND()), &repeat);
    }
    QTest::keyRelease(PlatformWindowWidget(wnd->GetHWND()), Qt::Key_Return);
    EXPECT_EQ(wnd->Count(u"click"), 1);
    // A disabled button ignores the keys.
    wnd->notes.clear();
    // Focused before it is disabled, so the key is pressed after the button has had the focus.
    wnd->Find(u"btnOther")->SetFocus();
    wnd->Find(u"btnOther")->SetEnabled(false);
    Press(Qt::Key_Return);
    EXPECT_EQ(wnd->Count(u"click"), 0);
}

TEST_F(KeyboardTest, AComboOpensAndChoosesFromTheKeyboard)
{
    auto* combo = static_cast<CComboUI*>(wnd->Find(u"cmbChoice"));
    combo->SetFocus();
    // The choice moves on by one for each opener, wrapping with the remainder of 3: from 0 to 1,
    // to 2, and back to 0. Every round therefore really changes the selection and reports it.
    for (Qt::Key opener : {Qt::Key_Return, Qt::Key_Space, Qt::Key_F4}) {
        wnd->notes.clear();
        const int before = combo->GetCurSel();
        Press(opener);
        ASSERT_TRUE(combo->IsDropDownOpen()) << "key " << opener;
        QListWidget* drop = wnd->m_pm.GetPaintWidget()->findChild<QListWidget*>();
        ASSERT_NE(drop, nullptr);
        EXPECT_EQ(drop->currentRow(), before) << "the current item is highlighted";
        const int next = (before + 1) % 3;
        drop->setCurrentRow(next); // what Down and Up do in the drop-down
        // Return goes to the drop-down, as it has the keyboard while it is open; the combo takes
        // over the highlighted row.
        QTest::keyClick(drop, Qt::Key_Return);
        EXPECT_FALSE(combo->IsDropDownOpen());
        EXPECT_EQ(combo->GetCurSel(), next);
        ASSERT_EQ(wnd->Count(u"itemselect"), 1);
        EXPECT_EQ(wnd->First(u"itemselect")->wParam, static_cast<WPARAM>(next));
        EXPECT_EQ(wnd->First(u"itemselect")->lParam, before);
    }
    // Closed, Up and Down step through the items.
    combo->SelectItem(0);
    Press(Qt::Key_Down);
    EXPECT_EQ(combo->GetCurSel(), 1);
    Press(Qt::Key_Up);
    // The second Up finds the combo on item 0 already and must stay there, not wrap to the last
    // item.
    Press(Qt::Key_Up);
    EXPECT_EQ(combo->GetCurSel(), 0);
}

TEST_F(KeyboardTest, EveryClosedDropDownIsDeleted)
{
    auto* combo = static_cast<CComboUI*>(wnd->Find(u"cmbChoice"));
    ASSERT_EQ(DropDownsAlive(), 0);
    enum Way { Escape, OutsideClick, Tab, Choice };
    // Closing without a choice is repeated to show that the combo opens again after each way.
    // Choice comes last, as it alone changes the selection.
    for (Way way : {Escape, OutsideClick, Tab, Escape, OutsideClick, Choice}) {
        wnd->notes.clear();
        ASSERT_TRUE(combo->Activate());
        QListWidget* drop = wnd->m_pm.GetPaintWidget()->findChild<QListWidget*>();
        ASSERT_NE(drop, nullptr);
        switch (way) {
        case Escape:
            QTest::keyClick(drop, Qt::Key_Escape);
            break;
        case OutsideClick:
            drop->close(); // what Qt does with a popup when the mouse is pressed outside it
            break;
        case Tab:
            QTest::keyClick(drop, Qt::Key_Tab);
            break;
        case Choice:
            drop->setCurrentRow(2);
            QTest::keyClick(drop, Qt::Key_Enter);
            break;
        }
        EXPECT_FALSE(combo->IsDropDownOpen()) << "way " << way;
        EXPECT_EQ(DropDownsAlive(), 0) << "way " << way;
        // A drop-down left without choosing reports nothing; the choice of row 2 reports once.
        EXPECT_EQ(wnd->Count(u"itemselect"), way == Choice ? 1 : 0) << "way " << way;
    }
}

TEST_F(KeyboardTest, AnIndexTheComboCannotHoldKeepsTheCurrentItem)
{
    auto* combo = static_cast<CComboUI*>(wnd->Find(u"cmbChoice"));
    ASSERT_TRUE(combo->SelectItem(1));
    wnd->notes.clear();
    // The combo holds three items, so 3 is the first index past the end.
    EXPECT_FALSE(combo->SelectItem(3));
    EXPECT_FALSE(combo->SelectItem(1000));
    // A disabled item is refused like a missing one, although its index is in range.
    combo->GetItemAt(2)->SetEnabled(false);
    EXPECT_FALSE(combo->SelectItem(2));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetText(), u"Second");
    EXPECT_EQ(wnd->Count(u"itemselect"), 0);
    // A combo disabled as a whole takes the program's choice all the same.
    combo->GetItemAt(2)->SetEnabled(true);
    combo->SetEnabled(false);
    EXPECT_TRUE(combo->SelectItem(2));
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(wnd->Count(u"itemselect"), 1);
    // -1 still clears the choice, as the toolkit's callers expect.
    EXPECT_FALSE(combo->SelectItem(-1));
    EXPECT_EQ(combo->GetCurSel(), -1);
}

TEST_F(KeyboardTest, TheFirstFocusAskedForDuringTheBuildArrivesWithTheLayout)
{
    auto* edit = static_cast<CEditUI*>(wnd->Find(u"edtPass"));
    // The request is only noted. The control gets the focus, and with it the native editor, in the
    // next layout, when it has a place to show it.
    wnd->m_pm.SetFocusNeeded(edit);
    EXPECT_EQ(wnd->m_pm.GetFocus(), nullptr);
    wnd->m_pm.UpdateLayout();
    EXPECT_EQ(wnd->m_pm.GetFocus(), edit);
    ASSERT_NE(edit->GetNativeEditor(), nullptr);
    EXPECT_TRUE(edit->GetNativeEditor()->isVisible());
}

} // namespace
