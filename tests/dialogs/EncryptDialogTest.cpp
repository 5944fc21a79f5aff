// The encryption settings dialog over the real main window: what it shows for each stored
// record, how its choices depend on each other, the checks on save, and that only a successful
// save changes the main window's record.
#include "DialogTestSupport.h"

#include "core/PasswordRules.h"
#include "core/StringIds.h"
#include "settings/SettingsFile.h"

#include <QListWidget>

using namespace tessaro::dialogtest;
namespace ids = core::ids;

namespace {

// The tests compare the whole DWORD with GetBkColor, so the top byte counts as much as the three
// colour bytes. Grey goes with a disabled password edit, white with one that takes input.
constexpr DWORD kGrey = 0xFFC0C0C0;
constexpr DWORD kWhite = 0xFFFFFFFF;

// The tests share one route: a record goes into the main window, the dialog is opened over it and
// operated through its controls, and the outcome is read back from the main window with
// FormSetting. Nothing is read from the dialog's own data, so a value counts as stored when it has
// reached the main window.
class EncryptDialogTest : public DialogTest {
protected:
    // The record must be in the main window before the click, because the dialog shows what the
    // main window holds when it opens. The function returns a value, so it can't use a fatal
    // ASSERT; a failed open gives null after a non-fatal failure, and the caller has to stop with
    // its own ASSERT_NE.
    HWND Open(const EncryptSetting& record)
    {
        m_form->SetEncryptSetting(record);
        FormCommand(u"click", u"btnEncrypt");
        HWND dialog = FindDialog(u"EncryptDialog");
        EXPECT_NE(dialog, nullptr);
        // The controls shown depend on the level, so the layout is brought up to date before a
        // test looks at the controls or clicks them.
        if (dialog)
            CPaintManagerUI::FromWindow(dialog)->UpdateLayout();
        return dialog;
    }
    // Callers use the result of these three without a check, so a name passed here has to exist in
    // the skin as a control of that type.
    static COptionUI* Opt(HWND d, const char16_t* name) { return FindAs<COptionUI>(d, name); }
    static CComboUI* Combo(HWND d, const char16_t* name) { return FindAs<CComboUI>(d, name); }
    static CEditUI* Edit(HWND d, const char16_t* name) { return FindAs<CEditUI>(d, name); }
    // A control that isn't found gives a text that matches no expected string, so the comparison
    // fails with a readable message instead of a null being followed.
    static std::u16string Text(HWND d, const char16_t* name)
    {
        CControlUI* c = Find(d, name);
        return c ? c->GetText().GetStdString() : u"(missing)";
    }
    // The texts are copied, so a list taken before a level change can still be compared after the
    // combo has been refilled.
    static std::vector<std::u16string> Items(CComboUI* combo)
    {
        std::vector<std::u16string> items;
        for (int i = 0; i < combo->GetCount(); ++i)
            items.push_back(combo->GetItemAt(i)->GetText().GetStdString());
        return items;
    }
    // The choice of a level as the user makes it: the drop-down opened and an item clicked.
    static void ChooseItem(HWND d, const char16_t* comboName, int index)
    {
        // A failed ASSERT in this helper returns from the helper alone; the calling test goes on,
        // and its own checks then fail as well.
        CComboUI* combo = Combo(d, comboName);
        ASSERT_NE(combo, nullptr);
        Click(d, combo);
        ASSERT_TRUE(combo->IsDropDownOpen()) << CStdString(comboName).ToUtf8();
        // The open list is a real Qt widget beneath the dialog's window, not a control of the
        // skin, so it is looked up by type instead of by name.
        QListWidget* drop = PlatformWindowWidget(d)->findChild<QListWidget*>();
        ASSERT_NE(drop, nullptr);
        // visualItemRect gives viewport coordinates, so the click has to go to the viewport and
        // not to the list widget itself.
        QTest::mouseClick(drop->viewport(), Qt::LeftButton, {},
                          drop->visualItemRect(drop->item(index)).center());
        PumpMessages();
        EXPECT_EQ(combo->GetCurSel(), index);
    }
    // The base record has both password options off but three different password texts. A check on
    // the one shared edit can therefore tell which password is in it, and a save can be checked
    // for keeping texts whose option is off. Callers change just the fields their case is about.
    static EncryptSetting Record(int version, int components)
    {
        EncryptSetting s;
        s.Version = version;
        s.Components = components;
        s.UseOpenPassword = 0;
        s.UseOwnerPassword = 0;
        s.OpenPassword = u"open-pw";
        s.AttachPassword = u"attach-pw";
        s.OwnerPassword = u"owner-pw";
        s.PrintAllowed = 0;
        s.ChangeAllowed = 0;
        s.Copy = 0;
        s.Access = 1;
        return s;
    }
    // Saves and answers the notice; the texts of the boxes that were shown.
    std::vector<std::u16string> Save(HWND d)
    {
        // The result is dropped on purpose: texts noted before the click must not be counted as
        // the answer to this save.
        ShownTexts();
        Click(d, u"savebtn");
        // The texts are taken before the boxes are closed. One entry means a single notice or
        // refusal; which of the two it was is for the caller to compare. The dialog may still be
        // closing on return, so a test that needs it gone waits with PumpUntil.
        std::vector<std::u16string> shown = ShownTexts();
        CloseEveryBox();
        return shown;
    }
};

// What each level shows, whatever the record says.
struct LevelRow {
    // Item counts of cmbPrint and cmbChange. A selection in them is an index, so the highest value
    // a level can hold is the count less one: 1 and 4 for 40-bit, 2 and 5 for the others.
    int printItems, changeItems;
    bool screenVisible, metaEnabled, attachEnabled;
    UINT copyLabel;
    const char16_t* levelText;
};
// Indexed by the record's Version, so the order of the rows matters. The two 128-bit RC4 rows
// differ just in whether opMeta can be chosen, and the two AES rows just in the level text.
const LevelRow kLevels[5] = {
    {2, 5, false, false, false, ids::CopyAndAccessLabel, u"40-bit RC4"},
    {3, 6, true, false, false, ids::CopyLabel, u"128-bit RC4"},
    {3, 6, true, true, false, ids::CopyLabel, u"128-bit RC4"},
    {3, 6, true, true, true, ids::CopyLabel, u"128-bit AES"},
    {3, 6, true, true, true, ids::CopyLabel, u"256-bit AES"},
};

struct ScopeCase {
    // The Version and Components of the record before the dialog opens. Version also picks the row
    // in kLevels, so it must be 0 to 4 here; levels outside that range have their own test.
    int level, stored;
    const char16_t* shown; // the option that is selected
    int saved;             // Components after a save
};
// The 40-bit and the first 128-bit RC4 level encrypt everything; level 2 has no attachments-only
// choice; 0 is shown (and stored) as everything.
const ScopeCase kScopes[] = {
    {0, 0, u"opAll", 1}, {0, 1, u"opAll", 1}, {0, 2, u"opAll", 1},  {0, 3, u"opAll", 1},
    {1, 0, u"opAll", 1}, {1, 1, u"opAll", 1}, {1, 2, u"opAll", 1},  {1, 3, u"opAll", 1},
    {2, 0, u"opAll", 1}, {2, 1, u"opAll", 1}, {2, 2, u"opMeta", 2}, {2, 3, u"opMeta", 2},
    {3, 0, u"opAll", 1}, {3, 1, u"opAll", 1}, {3, 2, u"opMeta", 2}, {3, 3, u"opAttach", 3},
    {4, 0, u"opAll", 1}, {4, 1, u"opAll", 1}, {4, 2, u"opMeta", 2}, {4, 3, u"opAttach", 3},
};

// Each case opens a record and saves it untouched, so any difference in the result comes from
// loading alone. For example, level 2 with Components 3 can't offer attachments only: opMeta is
// selected and 2 is stored. Level 3 with the same 3 keeps it and also switches the open password
// option on.
TEST_F(EncryptDialogTest, LoadSettingsShowsEachLevelAndScopeAndSavesWhatItShows)
{
    for (const ScopeCase& c : kScopes) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " components " << c.stored);
        const EncryptSetting record = Record(c.level, c.stored);
        HWND d = Open(record);
        ASSERT_NE(d, nullptr);
        // The layout is expected from the level alone; the scope and password checks further down
        // depend on the scope that is shown.
        const LevelRow& row = kLevels[c.level];
        EXPECT_EQ(Combo(d, u"cmbVersion")->GetCurSel(), c.level);
        EXPECT_EQ(Text(d, u"txtLevel"), row.levelText);
        EXPECT_EQ(Combo(d, u"cmbPrint")->GetCount(), row.printItems);
        EXPECT_EQ(Combo(d, u"cmbChange")->GetCount(), row.changeItems);
        EXPECT_EQ(Combo(d, u"cmbPrint")->GetCurSel(), 0);
        EXPECT_EQ(Combo(d, u"cmbChange")->GetCurSel(), 0);
        EXPECT_EQ(Opt(d, u"opScreen")->IsVisible(), row.screenVisible);
        EXPECT_EQ(Opt(d, u"opMeta")->IsEnabled(), row.metaEnabled);
        EXPECT_EQ(Opt(d, u"opAttach")->IsEnabled(), row.attachEnabled);
        EXPECT_EQ(Text(d, u"opCopy"), LangString(row.copyLabel));
        // All three options are checked, so a second one left selected beside the right one fails
        // the test too.
        for (const char16_t* scope : {u"opAll", u"opMeta", u"opAttach"})
            EXPECT_EQ(Opt(d, scope)->IsSelected(), CStdString(scope) == c.shown)
                << CStdString(scope).ToUtf8();
        // Chosen by the scope after correction, not by the stored one: a stored 0 has to show the
        // description for everything, and a stored 3 at level 2 the one for all but metadata.
        const UINT content = c.saved == 1   ? ids::EncryptAllDescription
                             : c.saved == 2 ? ids::EncryptAllButMetadataDescription
                                            : ids::EncryptAttachmentsDescription;
        EXPECT_EQ(Text(d, u"txtContent"), LangString(content));
        // Attachments only switch the attachment password on and the permissions password off.
        const bool attach = c.saved == 3;
        EXPECT_EQ(Opt(d, u"opUseUserPass")->IsSelected(), attach);
        EXPECT_EQ(Opt(d, u"opUseUserPass")->IsEnabled(), !attach);
        EXPECT_EQ(Text(d, u"opUseUserPass"),
                  LangString(attach ? ids::AttachPasswordLabel : ids::RequireOpenPasswordLabel));
        // One edit serves both passwords. The record gives them different texts, so showing the
        // wrong one can't pass unnoticed.
        EXPECT_EQ(Edit(d, u"edtUserPass")->GetText(), attach ? u"attach-pw" : u"open-pw");
        EXPECT_EQ(Text(d, u"txtPassRequire"),
                  LangString(attach ? ids::AttachPasswordRequired : ids::OpenPasswordNotRequired));

        EXPECT_EQ(Save(d), std::vector<std::u16string>{LangString(ids::SaveSuccessfully)});
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
        // Apart from the two fields set below, the saved record must equal the loaded one,
        // including the password texts whose options are off. UseOwnerPassword needs no line here,
        // since Record already has it at 0.
        EncryptSetting expected = record;
        expected.Components = c.saved;
        expected.UseOpenPassword = attach ? 1 : 0;
        EXPECT_EQ(FormSetting(), expected);
    }
}

// On loading, the level is brought into 0 to 4 and the two permission indexes into the range that
// this level offers. Print 2 and change 5 at 40 bits become 1 and 4; print 9 and change 42 at
// level 4 become 2 and 5; -1 and -3 become 0. Level 9 becomes 4 and level -2 becomes 0.
TEST_F(EncryptDialogTest, AStoredChoiceTheLevelCannotHoldMovesToTheNearestItem)
{
    struct Case {
        // The first three numbers are stored in the record. The shown ones are expected twice, as
        // the selection in the combos and as the values after a save.
        const char* name;
        int version, print, change;
        int shownVersion, shownPrint, shownChange;
    };
    const Case cases[] = {
        {"40-bit with full-quality printing and the last change item", 0, 2, 5, 0, 1, 4},
        {"40-bit within its layout", 0, 1, 3, 0, 1, 3},
        {"128-bit at the ends of its layout", 3, 2, 5, 3, 2, 5},
        {"past the ends of any layout", 4, 9, 42, 4, 2, 5},
        {"below the first item", 1, -1, -3, 1, 0, 0},
        {"a level past the last", 9, 1, 1, 4, 1, 1},
        {"a level below the first", -2, 1, 1, 0, 1, 1},
    };
    for (const Case& c : cases)
        for (int owner : {1, 0}) { // the permission combos on, and greyed
            SCOPED_TRACE(testing::Message() << c.name << (owner ? "" : ", permissions password off"));
            EncryptSetting record = Record(c.version, 1);
            // With the option on, the save has to pass the password checks; the owner text from
            // Record is neither empty nor equal to the open password, so it does. With it off, the
            // corrected indexes must be stored although the combos are greyed.
            record.UseOwnerPassword = owner;
            record.PrintAllowed = c.print;
            record.ChangeAllowed = c.change;
            HWND d = Open(record);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(Combo(d, u"cmbVersion")->GetCurSel(), c.shownVersion);
            EXPECT_EQ(Combo(d, u"cmbPrint")->GetCurSel(), c.shownPrint);
            EXPECT_EQ(Combo(d, u"cmbChange")->GetCurSel(), c.shownChange);
            // A selection index by itself would not show that the combo also displays the item's
            // text.
            EXPECT_FALSE(Combo(d, u"cmbPrint")->GetText().IsEmpty());
            Save(d);
            const EncryptSetting saved = FormSetting();
            EXPECT_EQ(saved.Version, c.shownVersion);
            EXPECT_EQ(saved.PrintAllowed, c.shownPrint);
            EXPECT_EQ(saved.ChangeAllowed, c.shownChange);
        }
}

// A level change made by hand treats the selections differently from loading. Crossing between the
// 40-bit and the 128-bit layout refills both combos and puts them on item 0, while loading moves a
// stored index to the nearest item. A change inside the 128-bit levels leaves the combos alone.
TEST_F(EncryptDialogTest, TheLevelDecidesThePermissionLayout)
{
    EncryptSetting record = Record(3, 1);
    record.UseOwnerPassword = 1;
    record.PrintAllowed = 1;
    record.ChangeAllowed = 3;
    HWND d = Open(record);
    ASSERT_NE(d, nullptr);
    CComboUI* print = Combo(d, u"cmbPrint");
    CComboUI* change = Combo(d, u"cmbChange");
    // These copies are the reference for the lists after the level changes; the combos themselves
    // are refilled in place.
    const std::vector<std::u16string> print128 = Items(print);
    const std::vector<std::u16string> change128 = Items(change);
    ASSERT_EQ(print128.size(), 3u);
    ASSERT_EQ(change128.size(), 6u);
    EXPECT_EQ(print->GetCurSel(), 1);
    EXPECT_EQ(change->GetCurSel(), 3);

    // Down to 40 bits: two and five items, both on item 0, the 40-bit change item in place.
    ChooseItem(d, u"cmbVersion", 0);
    // The 40-bit print list leaves out the middle item, so index 1 now means what index 2 means at
    // 128 bits. The same number stands for different permissions in the two layouts.
    EXPECT_EQ(Items(print), (std::vector<std::u16string>{print128[0], print128[2]}));
    // Item 1 of the 128-bit list is gone and item 4 is replaced by the 40-bit text, which gives
    // five entries. Old item 2 is now at index 1, old item 3 at 2 and old item 5 at 4.
    EXPECT_EQ(Items(change),
              (std::vector<std::u16string>{change128[0], change128[2], change128[3],
                                           LangString(ids::ChangeLayoutFormsSigning40), change128[5]}));
    EXPECT_EQ(print->GetCurSel(), 0);
    EXPECT_EQ(change->GetCurSel(), 0);
    EXPECT_FALSE(Opt(d, u"opScreen")->IsVisible());
    EXPECT_TRUE(Opt(d, u"opAll")->IsSelected());
    EXPECT_EQ(Text(d, u"opCopy"), LangString(ids::CopyAndAccessLabel));
    EXPECT_EQ(Text(d, u"txtLevel"), u"40-bit RC4");

    // Back to 128-bit AES: the 128-bit items again, on item 0.
    ChooseItem(d, u"cmbVersion", 3);
    // Item 1 of both lists and item 4 of the change list are expected from string ids ending in
    // 40, although the level is 128-bit here. The remaining entries must equal the ones copied
    // when the dialog opened.
    EXPECT_EQ(Items(print),
              (std::vector<std::u16string>{print128[0], LangString(ids::PrintLowResolution40), print128[2]}));
    EXPECT_EQ(Items(change),
              (std::vector<std::u16string>{change128[0], LangString(ids::ChangeFormsSigning40), change128[2],
                                           change128[3], LangString(ids::ChangeAssembly40), change128[5]}));
    EXPECT_EQ(print->GetCurSel(), 0);
    EXPECT_TRUE(Opt(d, u"opScreen")->IsVisible());
    EXPECT_EQ(Text(d, u"opCopy"), LangString(ids::CopyLabel));

    // Between two 128-bit levels nothing moves.
    ChooseItem(d, u"cmbPrint", 2);
    ChooseItem(d, u"cmbChange", 4);
    ChooseItem(d, u"cmbVersion", 4);
    EXPECT_EQ(Items(print).size(), 3u);
    EXPECT_EQ(print->GetCurSel(), 2);
    EXPECT_EQ(change->GetCurSel(), 4);
    EXPECT_EQ(Text(d, u"txtLevel"), u"256-bit AES");
    Save(d);
    const EncryptSetting saved = FormSetting();
    EXPECT_EQ(saved.Version, 4);
    EXPECT_EQ(saved.PrintAllowed, 2);
    EXPECT_EQ(saved.ChangeAllowed, 4);
}

// Attachments only is chosen at a level that allows it and then taken away by the level change.
// The scope goes to opMeta, the nearest one level 2 offers, and the shared password edit has to
// stop being the attachment password's.
TEST_F(EncryptDialogTest, Level2MovesAttachmentsOnlyToAllButMetadata)
{
    HWND d = Open(Record(3, 3));
    ASSERT_NE(d, nullptr);
    // Without this the rest would prove nothing, as opMeta could have been selected from the
    // start.
    ASSERT_TRUE(Opt(d, u"opAttach")->IsSelected());
    ChooseItem(d, u"cmbVersion", 2);
    EXPECT_TRUE(Opt(d, u"opMeta")->IsSelected());
    EXPECT_FALSE(Opt(d, u"opAttach")->IsSelected());
    EXPECT_FALSE(Opt(d, u"opAttach")->IsEnabled());
    EXPECT_EQ(Text(d, u"txtContent"), LangString(ids::EncryptAllButMetadataDescription));
    EXPECT_EQ(Text(d, u"opUseUserPass"), LangString(ids::RequireOpenPasswordLabel));
    Save(d);
    // A refused save leaves the main window's record alone, so reading 2 for both fields, where 3
    // was loaded, also shows that the save went through.
    EXPECT_EQ(FormSetting().Components, 2);
    EXPECT_EQ(FormSetting().Version, 2);
}

// The scope and the password options are linked, but going back doesn't undo everything. The edit
// returns to the open password and both options can be used again, yet the open password option
// stays on and the permissions option stays off, even though the record had them the other way
// round.
TEST_F(EncryptDialogTest, AttachmentsOnlyTakeThePasswordOptionsAndEverythingGivesThemBack)
{
    EncryptSetting record = Record(4, 1);
    record.UseOwnerPassword = 1;
    HWND d = Open(record);
    ASSERT_NE(d, nullptr);
    // The permission controls must be enabled beforehand, or finding them disabled after the click
    // on opAttach would say nothing.
    ASSERT_TRUE(Combo(d, u"cmbPrint")->IsEnabled());

    Click(d, u"opAttach");
    EXPECT_TRUE(Opt(d, u"opUseUserPass")->IsSelected());
    EXPECT_FALSE(Opt(d, u"opUseUserPass")->IsEnabled());
    EXPECT_EQ(Text(d, u"opUseUserPass"), LangString(ids::AttachPasswordLabel));
    EXPECT_EQ(Text(d, u"txtPassRequire"), LangString(ids::AttachPasswordRequired));
    EXPECT_EQ(Edit(d, u"edtUserPass")->GetText(), u"attach-pw");
    EXPECT_EQ(std::u16string(Edit(d, u"edtUserPass")->GetPromptText()),
              LangString(ids::AttachPasswordPrompt));
    EXPECT_TRUE(Edit(d, u"edtUserPass")->IsEnabled());
    EXPECT_FALSE(Opt(d, u"opUseOwnerPass")->IsSelected());
    EXPECT_FALSE(Opt(d, u"opUseOwnerPass")->IsEnabled());
    // Switching the permissions password off takes its edit, both combos with their labels, and
    // the copy and screen-reader options with it.
    for (const char16_t* off :
         {u"edtOwnerPass", u"TextUI9", u"TextUI10", u"cmbPrint", u"cmbChange", u"opCopy", u"opScreen"})
        EXPECT_FALSE(Find(d, off)->IsEnabled()) << CStdString(off).ToUtf8();
    EXPECT_EQ(Edit(d, u"edtOwnerPass")->GetBkColor(), kGrey);

    Click(d, u"opAll");
    EXPECT_EQ(Text(d, u"opUseUserPass"), LangString(ids::RequireOpenPasswordLabel));
    EXPECT_TRUE(Opt(d, u"opUseUserPass")->IsEnabled());
    EXPECT_TRUE(Opt(d, u"opUseOwnerPass")->IsEnabled());
    EXPECT_FALSE(Opt(d, u"opUseOwnerPass")->IsSelected());
    EXPECT_EQ(Edit(d, u"edtUserPass")->GetText(), u"open-pw");
    EXPECT_EQ(std::u16string(Edit(d, u"edtUserPass")->GetPromptText()), LangString(ids::OpenPasswordPrompt));
    EXPECT_EQ(Text(d, u"txtPassRequire"), LangString(ids::OpenPasswordRequired));
    Save(d);
    // Both password texts must come through unchanged: each was in the shared edit at some moment,
    // and neither may have overwritten the other.
    EncryptSetting expected = record;
    expected.UseOpenPassword = 1; // attachments only switched it on
    expected.UseOwnerPassword = 0;
    EXPECT_EQ(FormSetting(), expected);
}

// The lock goes one way. Copying on selects screen-reader access and disables it; copying off
// enables it again but leaves it selected, so the user has to clear it with a click of their own.
TEST_F(EncryptDialogTest, CopyingLocksScreenReaderAccessOn)
{
    EncryptSetting record = Record(3, 1);
    // The copy and screen-reader options can be used only while the permissions password is on.
    record.UseOwnerPassword = 1;
    record.Access = 0;
    HWND d = Open(record);
    ASSERT_NE(d, nullptr);
    COptionUI* copy = Opt(d, u"opCopy");
    COptionUI* screen = Opt(d, u"opScreen");
    // Access starts off, so finding it selected later can be put down to the click on copy.
    ASSERT_FALSE(screen->IsSelected());
    ASSERT_TRUE(screen->IsEnabled());
    Click(d, copy);
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_TRUE(screen->IsSelected());
    EXPECT_FALSE(screen->IsEnabled());
    Click(d, copy);
    EXPECT_FALSE(copy->IsSelected());
    EXPECT_TRUE(screen->IsSelected()) << "unlocked, not cleared";
    EXPECT_TRUE(screen->IsEnabled());
    Click(d, screen);
    Save(d);
    EXPECT_EQ(FormSetting().Copy, 0);
    EXPECT_EQ(FormSetting().Access, 0);
    // A record that copies opens with access locked on.
    record.Copy = 1;
    // The record still has Access 0 beside Copy 1. The 1 found after this save was therefore put
    // in by the dialog, not carried over from the record.
    d = Open(record);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Opt(d, u"opScreen")->IsSelected());
    EXPECT_FALSE(Opt(d, u"opScreen")->IsEnabled());
    Save(d);
    EXPECT_EQ(FormSetting().Access, 1);
}

// Both edits follow their option: disabled and grey while it is off, enabled and white while it is
// on. The limit of 32 characters applies to typing, so 40 typed characters leave 32.
TEST_F(EncryptDialogTest, ThePasswordEditsAreMaskedLimitedAndWhiteOnlyWhenOn)
{
    HWND d = Open(Record(3, 1));
    ASSERT_NE(d, nullptr);
    for (const char16_t* name : {u"edtUserPass", u"edtOwnerPass"}) {
        CEditUI* edit = Edit(d, name);
        EXPECT_TRUE(edit->IsPasswordMode());
        EXPECT_EQ(edit->GetPasswordChar(), u'*');
        EXPECT_EQ(edit->GetMaxChar(), 32u);
        EXPECT_FALSE(edit->IsEnabled());
        EXPECT_EQ(edit->GetBkColor(), kGrey);
    }
    struct Toggle {
        const char16_t* option;
        const char16_t* edit;
    };
    for (Toggle t : {Toggle{u"opUseUserPass", u"edtUserPass"}, Toggle{u"opUseOwnerPass", u"edtOwnerPass"}}) {
        Click(d, t.option);
        EXPECT_TRUE(Edit(d, t.edit)->IsEnabled());
        EXPECT_EQ(Edit(d, t.edit)->GetBkColor(), kWhite);
        Type(d, t.edit, std::u16string(40, u'x'));
        EXPECT_EQ(Edit(d, t.edit)->GetText().GetLength(), 32);
        // The mode of the Qt editor is checked apart from the control's own IsPasswordMode,
        // because the editor is what draws the characters while the user types.
        EXPECT_EQ(Edit(d, t.edit)->GetNativeEditor()->echoMode(), QLineEdit::Password);
        Click(d, t.option);
        EXPECT_FALSE(Edit(d, t.edit)->IsEnabled());
        EXPECT_EQ(Edit(d, t.edit)->GetBkColor(), kGrey);
    }
    // The options were switched on and off again in the loop, so the hint must be back at its
    // starting text.
    EXPECT_EQ(Text(d, u"txtPassRequire"), LangString(ids::OpenPasswordNotRequired));
}

// Each case ends with one box, a dialog that stays open and a main window record equal to the one
// loaded. The record is compared as a whole, so storing a part of it before a later check fails
// would be noticed.
TEST_F(EncryptDialogTest, SaveRefusesAndStoresNothingUntilEveryCheckPasses)
{
    struct Case {
        const char* name;
        EncryptSetting record;
        std::vector<std::pair<const char16_t*, std::u16string>> typed; // edits the user fills in
        std::vector<const char16_t*> clicks;                           // before typing
        // A non-zero id must match the whole text of the box. With 0 the test looks for the
        // description of the refused characters inside the text instead.
        UINT message;                                                  // 0: a password refusal
    };
    // Starts from Record but empties the attachment password, so the case that clicks opAttach
    // really meets an empty edit and not the default text.
    auto with = [this](int version, int components, int useOpen, int useOwner, std::u16string open,
                       std::u16string owner) {
        EncryptSetting s = Record(version, components);
        s.UseOpenPassword = useOpen;
        s.UseOwnerPassword = useOwner;
        s.OpenPassword = std::move(open);
        s.OwnerPassword = std::move(owner);
        s.AttachPassword.clear();
        return s;
    };
    // The two cases with equal passwords load different ones and make them equal by typing. In the
    // second of them the open password option is off, yet its stored text still takes part in the
    // comparison, since that text stays in the record.
    const Case cases[] = {
        {"open password on, edit empty", with(3, 1, 1, 0, u"", u""), {}, {}, ids::NeedOpenPassword},
        {"attachment password empty", with(3, 1, 0, 0, u"", u""), {}, {u"opAttach"}, ids::NeedAttachPassword},
        {"permissions password on, edit empty", with(3, 1, 0, 1, u"", u""), {}, {}, ids::NeedOwnerPassword},
        {"both the same",
         with(3, 1, 1, 1, u"same", u"other"),
         {{u"edtOwnerPass", u"same"}},
         {},
         ids::SamePasswords},
        {"the same as the kept open password, its option off",
         with(3, 1, 0, 1, u"kept", u"x"),
         {{u"edtOwnerPass", u"kept"}},
         {},
         ids::SamePasswords},
        {"japanese below 256-bit AES", with(3, 1, 1, 0, u"", u""), {{u"edtUserPass", u"秘密の鍵"}}, {}, 0},
        // Nobody types a tab into the edit; a settings file can hold one, and the edit shows it.
        {"a control character at 256-bit AES", with(4, 1, 0, 1, u"", u"ab\tcd"), {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND d = Open(c.record);
        ASSERT_NE(d, nullptr);
        // Clicks come before typing because a click can enable an edit or change which password it
        // holds.
        for (const char16_t* name : c.clicks)
            Click(d, name);
        for (const auto& [edit, text] : c.typed)
            Type(d, edit, text);
        const std::vector<std::u16string> shown = Save(d);
        ASSERT_EQ(shown.size(), 1u);
        if (c.message) {
            EXPECT_EQ(shown[0], LangString(c.message));
        } else {
            // The refusal names every character that cannot be used.
            const std::u16string password = c.typed.empty() ? c.record.OwnerPassword : c.typed.front().second;
            const std::u16string refused = core::RefusedPasswordCharacters(password, c.record.Version);
            // Searching for an empty string succeeds in any text, so an empty set of refused
            // characters could let the next check pass without proving anything.
            ASSERT_FALSE(refused.empty());
            EXPECT_NE(shown[0].find(core::DescribeCharacters(refused)), std::u16string::npos)
                << CStdString(shown[0]).ToUtf8();
        }
        EXPECT_TRUE(IsWindow(d)) << "the dialog stays open";
        // The dialog is modal: the main window stays disabled as long as the dialog is open, also
        // after the refusal has been answered.
        EXPECT_FALSE(IsWindowEnabled(Form()));
        EXPECT_EQ(FormSetting(), c.record) << "nothing stored";
        // The refused dialog has to be closed and gone before the next case opens its own.
        Click(d, u"cancelbtn");
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
    }
}

// Goes through every step of a successful save: edits of all kinds, the notice, the main window's
// record and the file. The password in Japanese script is the one refused at level 3 in the test
// before, so the level must be raised to 4 before the save.
TEST_F(EncryptDialogTest, ASuccessfulSaveStoresTheWholeWorkingCopyAndCloses)
{
    HWND d = Open(Record(3, 1));
    ASSERT_NE(d, nullptr);
    ChooseItem(d, u"cmbVersion", 4);
    Click(d, u"opUseUserPass");
    Type(d, u"edtUserPass", u"秘密の鍵"); // 256-bit AES takes any script
    Click(d, u"opUseOwnerPass");
    Type(d, u"edtOwnerPass", u"owner-2");
    // The two combos and opCopy are greyed until the permissions password is on, so these steps
    // have to follow the click on opUseOwnerPass.
    ChooseItem(d, u"cmbPrint", 1);
    ChooseItem(d, u"cmbChange", 2);
    Click(d, u"opCopy");
    // The Save helper isn't used here because it answers the notice at once, and the state between
    // the closing of the dialog and the answer is what gets checked.
    ShownTexts();
    Click(d, u"savebtn");
    EXPECT_EQ(ShownTexts(), std::vector<std::u16string>{LangString(ids::SaveSuccessfully)});
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
    // The notice is over the main window, which stays disabled until it is answered.
    EXPECT_FALSE(IsWindowEnabled(Form()));
    CloseEveryBox();
    EXPECT_TRUE(IsWindowEnabled(Form()));
    EncryptSetting expected = Record(4, 1);
    expected.UseOpenPassword = 1;
    expected.OpenPassword = u"秘密の鍵";
    expected.UseOwnerPassword = 1;
    expected.OwnerPassword = u"owner-2";
    expected.PrintAllowed = 1;
    expected.ChangeAllowed = 2;
    expected.Copy = 1;
    expected.Access = 1;
    EXPECT_EQ(FormSetting(), expected);
    // On disk at once, not only when the window closes.
    {
        // Read into fresh objects, so equal values can have come only from the file. The output
        // settings are loaded because the call needs them; they aren't checked.
        EncryptSetting onDisk;
        OutputSetting output;
        ASSERT_TRUE(LoadSettingsFile(SettingsPath(), onDisk, output));
        EXPECT_EQ(onDisk, expected);
    }
    // A password whose option is off is not read from its edit: it keeps its stored value.
    EncryptSetting kept = expected;
    kept.UseOwnerPassword = 0;
    d = Open(kept);
    ASSERT_NE(d, nullptr);
    // The text is set through the control because a greyed edit can't be typed into. If the save
    // read the edit regardless of its option, this text would replace the stored owner-2.
    Edit(d, u"edtOwnerPass")->SetText(u"never-read");
    Save(d);
    EXPECT_EQ(FormSetting().OwnerPassword, u"owner-2");
}

// The dialog works on a copy, so leaving by either button must drop everything. Choosing level 0
// alone would move the scope from 2 to everything and the print item from 2 to 0, and the password
// steps add more changes; none of it may reach the main window.
TEST_F(EncryptDialogTest, CancelAndCloseLeaveTheRecordAsItWas)
{
    EncryptSetting record = Record(2, 2);
    record.UseOwnerPassword = 1;
    record.PrintAllowed = 2;
    record.Copy = 1;
    for (const char16_t* closer : {u"cancelbtn", u"closebtn"}) {
        HWND d = Open(record);
        ASSERT_NE(d, nullptr);
        ChooseItem(d, u"cmbVersion", 0);
        Click(d, u"opUseUserPass");
        Type(d, u"edtUserPass", u"changed");
        Click(d, u"opUseOwnerPass");
        Click(d, u"initbtn"); // does nothing, and the dialog stays
        EXPECT_TRUE(IsWindow(d));
        Click(d, closer);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
        EXPECT_TRUE(IsWindowEnabled(Form()));
        EXPECT_EQ(FormSetting(), record) << CStdString(closer).ToUtf8();
        // Leaving with unsaved changes neither asks nor tells the user anything.
        EXPECT_TRUE(ShownTexts().empty());
    }
}

// Runs the whole dialog with key presses alone and ends with a save. Controls join or leave the
// tab order as options are switched, so the stops found at the start differ from those on the way
// through.
TEST_F(EncryptDialogTest, TheWholeDialogWorksFromTheKeyboard)
{
    HWND d = Open(Record(3, 1));
    ASSERT_NE(d, nullptr);
    // The limit of 30 presses turns a control that can't be reached into a failed check instead of
    // an endless loop. Nothing is pressed if the control already has the focus.
    auto tabTo = [&](const char16_t* name) {
        for (int i = 0; i < 30 && FocusName(d) != name; ++i)
            Press(d, Qt::Key_Tab);
        ASSERT_EQ(FocusName(d), name);
    };
    // Reading order with only the level and the two options on; the three scope buttons are one
    // stop, at the checked one.
    std::vector<std::u16string> visited;
    // There are six stops, so the seventh press must come round to the first one again. The
    // disabled edits, combos and permission options are passed over.
    for (int i = 0; i < 7; ++i) {
        Press(d, Qt::Key_Tab);
        visited.push_back(FocusName(d));
    }
    EXPECT_EQ(visited,
              (std::vector<std::u16string>{u"cmbVersion", u"opAll", u"opUseUserPass", u"opUseOwnerPass",
                                           u"cancelbtn", u"savebtn", u"cmbVersion"}));

    tabTo(u"cmbVersion");
    // On a closed combo the Down key changes the selection directly, from 3 to 4 here, without
    // opening the list.
    Press(d, Qt::Key_Down); // 256-bit AES
    tabTo(u"opAll");
    Press(d, Qt::Key_Down); // all but the metadata
    EXPECT_EQ(FocusName(d), u"opMeta");
    tabTo(u"opUseUserPass");
    Press(d, Qt::Key_Space);
    Press(d, Qt::Key_Tab);
    // Switching the option on has enabled its edit, which now comes next in the tab order.
    EXPECT_EQ(FocusName(d), u"edtUserPass");
    QTest::keyClicks(Edit(d, u"edtUserPass")->GetNativeEditor(), QStringLiteral("open-secret"));
    Press(d, Qt::Key_Tab);
    EXPECT_EQ(FocusName(d), u"opUseOwnerPass");
    // Return switches an option just as Space did for the one above.
    Press(d, Qt::Key_Return);
    Press(d, Qt::Key_Tab);
    QTest::keyClicks(Edit(d, u"edtOwnerPass")->GetNativeEditor(), QStringLiteral("owner-secret"));
    Press(d, Qt::Key_Tab);
    EXPECT_EQ(FocusName(d), u"cmbPrint");
    // The drop-down opens with Return, Down moves the highlight, Return chooses.
    Press(d, Qt::Key_Return);
    ASSERT_TRUE(Combo(d, u"cmbPrint")->IsDropDownOpen());
    QListWidget* drop = PlatformWindowWidget(d)->findChild<QListWidget*>();
    ASSERT_NE(drop, nullptr);
    // While the list is open the keys go to the list widget, not to the dialog's window.
    QTest::keyClick(drop, Qt::Key_Down);
    QTest::keyClick(drop, Qt::Key_Return);
    PumpMessages();
    EXPECT_EQ(Combo(d, u"cmbPrint")->GetCurSel(), 1);
    Press(d, Qt::Key_Tab);
    EXPECT_EQ(FocusName(d), u"cmbChange");
    // Again a closed combo: one press takes it from item 0 to item 1, the value expected in the
    // saved record.
    Press(d, Qt::Key_Down);
    Press(d, Qt::Key_Tab);
    EXPECT_EQ(FocusName(d), u"opCopy");
    Press(d, Qt::Key_Space);
    Press(d, Qt::Key_Tab);
    EXPECT_EQ(FocusName(d), u"cancelbtn") << "screen-reader access is locked with copying";
    Press(d, Qt::Key_Tab);
    EXPECT_EQ(FocusName(d), u"savebtn");
    ShownTexts();
    Press(d, Qt::Key_Return);
    EXPECT_EQ(ShownTexts(), std::vector<std::u16string>{LangString(ids::SaveSuccessfully)});
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
    CloseEveryBox();
    // Each value follows from the keys: level 3 plus one Down is 4, print and change go from 0 to
    // 1, and one Down from opAll gives scope 2. Space on opCopy sets Copy.
    const EncryptSetting saved = FormSetting();
    EXPECT_EQ(saved.Version, 4);
    EXPECT_EQ(saved.Components, 2);
    EXPECT_EQ(saved.UseOpenPassword, 1);
    EXPECT_EQ(saved.OpenPassword, u"open-secret");
    EXPECT_EQ(saved.UseOwnerPassword, 1);
    EXPECT_EQ(saved.OwnerPassword, u"owner-secret");
    EXPECT_EQ(saved.PrintAllowed, 1);
    EXPECT_EQ(saved.ChangeAllowed, 1);
    EXPECT_EQ(saved.Copy, 1);
    EXPECT_EQ(saved.Access, 1);
}

// The three options act as one radio group: Tab enters it at the checked button, and an arrow
// moves the focus and the check together, wrapping at the ends and skipping a disabled button.
TEST_F(EncryptDialogTest, TheScopeButtonsAreOneTabStopAndTheArrowsMoveAndCheckInside)
{
    struct Step {
        Qt::Key key;
        const char16_t* lands; // focused and checked after the key
    };
    struct Case {
        const char* what;
        int level, stored;
        const char16_t* entered; // where Tab from the level enters the group
        std::vector<Step> steps;
    };
    // Both cases must finish on opMeta, because the checks after the steps expect that button and
    // its scope. In the first, Down from opAttach wraps to opAll and Up wraps back; in the second,
    // Down from opMeta goes straight to opAll since opAttach is disabled.
    const Case cases[] = {
        {"128-bit AES, three buttons, wrapping both ways",
         3,
         2,
         u"opMeta",
         {{Qt::Key_Down, u"opAttach"},
          {Qt::Key_Down, u"opAll"},
          {Qt::Key_Up, u"opAttach"},
          {Qt::Key_Left, u"opMeta"},
          {Qt::Key_Right, u"opAttach"},
          {Qt::Key_Up, u"opMeta"}}},
        {"128-bit RC4 1.5, attachments only disabled and passed over",
         2,
         1,
         u"opAll",
         {{Qt::Key_Down, u"opMeta"}, {Qt::Key_Down, u"opAll"}, {Qt::Key_Up, u"opMeta"}}},
    };
    const char16_t* const scope[] = {u"opAll", u"opMeta", u"opAttach"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND d = Open(Record(c.level, c.stored));
        ASSERT_NE(d, nullptr);
        // The focus is put on the level directly, so one Tab is enough to enter the group in both
        // cases.
        Find(d, u"cmbVersion")->SetFocus();
        Press(d, Qt::Key_Tab);
        EXPECT_EQ(FocusName(d), c.entered);
        for (const Step& step : c.steps) {
            Press(d, step.key);
            EXPECT_EQ(FocusName(d), step.lands);
            // Looking at all three options shows that the arrow also cleared the button it left.
            for (const char16_t* option : scope)
                EXPECT_EQ(Opt(d, option)->IsSelected(), CStdString(option) == step.lands)
                    << CStdString(option).ToUtf8() << " after " << CStdString(step.lands).ToUtf8();
        }
        // Tab leaves the group, Shift+Tab comes back to the checked button.
        Press(d, Qt::Key_Tab);
        EXPECT_EQ(FocusName(d), u"opUseUserPass");
        // Qt reports Shift+Tab as its own key, Key_Backtab, so the test sends that along with the
        // modifier.
        Press(d, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusName(d), u"opMeta");
        Press(d, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusName(d), u"cmbVersion");
        // The dialog heard each choice as a click: the last one is what it saves.
        EXPECT_EQ(Save(d), std::vector<std::u16string>{LangString(ids::SaveSuccessfully)});
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
        EXPECT_EQ(FormSetting().Components, core::kEncryptAllButMetadata);
    }
}

// A settings file that cannot be written: the Save says why, never that all was saved.
TEST_F(EncryptDialogTest, ASaveThatCannotReachTheDiskSaysSo)
{
    // A directory with the file's name makes writing fail while the rest of the settings folder
    // stays usable. It must exist before the save.
    const tessaro::test::fs::path folder = m_settingsDir / "setting.ini";
    tessaro::test::fs::create_directories(folder); // a folder where the file should be
    HWND d = Open(Record(3, 1));
    ASSERT_NE(d, nullptr);
    ShownTexts();
    Click(d, u"savebtn");
    const std::vector<std::u16string> shown = ShownTexts();
    // Just one box may come up, so an error followed by the usual success notice would fail here.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown.front(), LangString(ids::SaveSuccessfully));
    EXPECT_NE(shown.front().find(SettingsPath()), std::u16string::npos) << "the box names the file";
    // The failed save must not have removed or replaced what stands in the file's place.
    EXPECT_TRUE(tessaro::test::fs::is_directory(folder));
}

} // namespace
