// The output panel: the four folder choices, browsing, the time suffix and linearized output.
#include "FormHarness.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "platform/qt/QtAccess.h"
#include "support/qt/PumpUntil.h"

#include "core/StringIds.h"
#include "settings/LangString.h"
#include "ui/CComboUI.h"
#include "ui/COptionUI.h"

namespace tessaro::test {
namespace {

// Drives the output controls of the real main window and checks, after each step, both what the
// panel shows and what GetOutputSetting returns. The tests pick a place by its position in the
// drop-down: 0 is beside the sources, 1 the Desktop, 2 Documents and 3 a folder of the user's own.
// They seed settings or folders before Open, since the window starts from what it finds there, and
// queue folder and box answers before the click that needs them. The later tests take folders
// away, before the window opens or just before Start.
class OutputPanel : public FormTest {
protected:
    OutputSetting Output()
    {
        OutputSetting output;
        form->GetOutputSetting(output);
        return output;
    }
    void Choose(int item) { static_cast<CComboUI*>(Find(u"cmbFolderSet"))->SelectItem(item); }
    int Chosen() { return static_cast<CComboUI*>(Find(u"cmbFolderSet"))->GetCurSel(); }
    bool TimeSelected() { return static_cast<COptionUI*>(Find(u"opAddTimeToEnd"))->IsSelected(); }
    bool BrowseEnabled() { return Find(u"btnHide")->IsEnabled(); }
    // The panel shows and stores folders with a closing slash, which a path's string lacks, so it
    // is added here: "Desktop" gives home/Desktop/ under the test's folder.
    std::u16string Home(const char* sub) { return U16((m_dir / "home" / sub).string() + "/"); }
    // Beside the sources the suffix is never off: the pair the Start check refuses never appears.
    void ExpectNoSourceOverwrite()
    {
        const OutputSetting o = Output();
        EXPECT_FALSE(o.CoverSourceFile == 1 && o.AddTimeToEnd == 0);
        // The option and the stored value are compared too, so that a change which reaches only
        // one of them is caught.
        EXPECT_EQ(TimeSelected(), o.AddTimeToEnd == 1);
    }
};

TEST_F(OutputPanel, TheFirstStartWritesBesideTheSourcesWithTheTime)
{
    Open();
    EXPECT_EQ(Chosen(), 0);
    EXPECT_EQ(Text(u"txtPath"), LangString(core::ids::SaveAsSourceFile));
    EXPECT_FALSE(BrowseEnabled());
    EXPECT_TRUE(TimeSelected());
    // This click tries to switch the suffix off; the option has to come back on by itself, and the
    // setting with it.
    Click(u"opAddTimeToEnd");
    EXPECT_TRUE(TimeSelected()) << "beside the sources the time cannot be cleared";
    EXPECT_EQ(Output().AddTimeToEnd, 1);
    EXPECT_EQ(Output().CoverSourceFile, 1);
}

TEST_F(OutputPanel, TheFourChoices)
{
    Open();
    // The rows run in this order on one window, and each expected path depends on the row before.
    // Item 3 still has the Desktop path from item 1, and item 0 still has the Documents path from
    // item 2, so reordering the rows changes what is right.
    const struct {
        int item;
        bool browse;
        std::u16string text;
        std::int32_t cover;
        std::u16string path;
    } cases[] = {
        {1, false, Home("Desktop"), 0, Home("Desktop")},
        {3, true, LangString(core::ids::CustomFolder), 0, Home("Desktop")}, // unchanged until a browse
        {2, false, Home("Documents"), 0, Home("Documents")},
        {0, false, LangString(core::ids::SaveAsSourceFile), 1, Home("Documents")}, // the path is kept
    };
    for (const auto& c : cases) {
        Choose(c.item);
        EXPECT_EQ(BrowseEnabled(), c.browse) << c.item;
        EXPECT_EQ(Text(u"txtPath"), c.text) << c.item;
        EXPECT_EQ(Output().CoverSourceFile, c.cover) << c.item;
        EXPECT_EQ(Output().OutputPath, c.path) << c.item;
        ExpectNoSourceOverwrite();
    }
    // Both folders exist here, so no choice has a reason to show a box.
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(OutputPanel, TheTimeSuffixFollowsTheChoice)
{
    Open();
    Choose(2);
    Click(u"opAddTimeToEnd");
    EXPECT_FALSE(TimeSelected()) << "into a folder the time may be cleared";
    EXPECT_EQ(Output().AddTimeToEnd, 0);
    Choose(3);
    PlatformTest::PushFolderAnswer(U16((m_dir / "home").string()));
    Click(u"btnHide");
    // Browsing to a folder leaves the suffix as it was: cleared under Documents, it is still off
    // after the custom folder is picked.
    EXPECT_EQ(Output().AddTimeToEnd, 0);
    Choose(0);
    EXPECT_TRUE(TimeSelected()) << "beside the sources it is on again";
    EXPECT_EQ(Output().AddTimeToEnd, 1);
    ExpectNoSourceOverwrite();
    Click(u"opLineOut");
    EXPECT_EQ(Output().LineOut, 1);
    Click(u"opLineOut");
    EXPECT_EQ(Output().LineOut, 0);
}

TEST_F(OutputPanel, ACancelledBrowseGoesBesideTheSources)
{
    Open();
    Choose(2);
    Click(u"opAddTimeToEnd");
    Choose(3);
    PlatformTest::PushFolderAnswer(u"");
    Click(u"btnHide");
    // After the cancel the drop-down stays at item 3 while the output goes beside the sources, so
    // the chosen item alone does not tell the mode. The suffix cleared under Documents is forced
    // on again for the same reason as with item 0.
    EXPECT_EQ(Chosen(), 3);
    EXPECT_EQ(Text(u"txtPath"), LangString(core::ids::CustomFolderDefault));
    EXPECT_EQ(Output().CoverSourceFile, 1);
    EXPECT_TRUE(TimeSelected());
    ExpectNoSourceOverwrite();
}

TEST_F(OutputPanel, AKeptFolderDecidesTheModeAtTheNextStart)
{
    const fs::path chosen = m_dir.Sub("out");
    Open();
    Choose(3);
    PlatformTest::PushFolderAnswer(U16(chosen.string()));
    Click(u"btnHide");
    EXPECT_EQ(Text(u"txtPath"), U16(chosen.string() + "/"));
    // The window is left at item 0 on purpose: if the mode were kept, the next start would show 0.
    // It shows 3, because the stored path decides.
    Choose(0);
    // The close button saves the settings, the chosen path among them, and the second Open reads
    // them back.
    Click(u"closebtn");
    Close();

    Open();
    EXPECT_EQ(Chosen(), 3);
    EXPECT_TRUE(BrowseEnabled());
    EXPECT_EQ(Text(u"txtPath"), U16(chosen.string() + "/"));
    EXPECT_EQ(Output().CoverSourceFile, 0);
    EXPECT_EQ(Output().OutputPath, U16(chosen.string() + "/"));
}

// A missing Desktop or Documents folder is named in the notice, and the panel goes back to the
// folder it showed before: it never shows one that will not be used.
TEST_F(OutputPanel, AMissingFolderIsNamedAndThePanelKeepsTheFolderItUses)
{
    const fs::path custom = m_dir.Sub("custom");
    // The Desktop is tried twice because the place to go back to differs: item 0 with browsing off
    // on a first start, item 3 with browsing on when a custom folder was stored.
    const struct {
        const char* missing;
        int item;
        bool customBefore;
    } cases[] = {{"Documents", 2, false}, {"Desktop", 1, false}, {"Desktop", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.missing) + (c.customBefore ? " after a custom folder" : ""));
        // Every case starts afresh: the case before removed one of these folders, and a settings
        // file it left could change the item the window opens with.
        fs::create_directories(m_dir / "home" / "Desktop");
        fs::create_directories(m_dir / "home" / "Documents");
        fs::remove_all(m_dir / "home" / c.missing);
        fs::remove(SettingsFile());
        if (c.customBefore)
            Setting(u"OutputSetting", u"OutputPath", U16(custom.string() + "/"));
        Open();
        const int chosenBefore = Chosen();
        const std::u16string pathBefore = Text(u"txtPath");
        const OutputSetting before = Output();
        EXPECT_EQ(chosenBefore, c.customBefore ? 3 : 0);
        Choose(c.item);
        EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{
                                   LangString(core::ids::OutputFolderNotFound, {Home(c.missing)})});
        EXPECT_EQ(Chosen(), chosenBefore);
        EXPECT_EQ(Text(u"txtPath"), pathBefore);
        // The whole setting is compared, so that a refused choice cannot leave even one field
        // changed.
        EXPECT_EQ(Output(), before);
        EXPECT_EQ(BrowseEnabled(), c.customBefore);
        Close();
    }
}

// The notice of a missing folder, shown from the drop-down's click, answers the mouse: the click
// that opened the drop-down leaves the window without the mouse, and a click on OK closes it.
TEST_F(OutputPanel, TheMissingFolderNoticeClosesWithAClick)
{
    fs::remove_all(m_dir / "home" / "Desktop");
    Open();
    auto* combo = static_cast<CComboUI*>(Find(u"cmbFolderSet"));
    // The press opens the drop-down; its release goes to the drop-down, not to the window.
    const POINT at = CenterOf(combo);
    ::SendMessageW(*form, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    ::SendMessageW(*form, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PumpMessages();
    ASSERT_TRUE(combo->IsDropDownOpen());
    EXPECT_EQ(::GetCapture(), nullptr)
        << "the window keeps the mouse the drop-down's release never gave back";
    QListWidget* drop = PlatformWindowWidget(*form)->findChild<QListWidget*>();
    ASSERT_NE(drop, nullptr);
    // The view takes its mouse input through the viewport, so the click goes there, at the middle
    // of item 1, the Desktop.
    QTest::mouseClick(drop->viewport(), Qt::LeftButton, {}, drop->visualItemRect(drop->item(1)).center());
    // No answer is queued in this test, so the box stays open and a real click has to close it.
    ASSERT_TRUE(PumpUntil([] { return PlatformTest::OpenMessageBoxCount() == 1; }));
    QMessageBox* box = nullptr;
    // The application's top-level widgets include hidden ones, hence the test for a visible box.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdU16String(), LangString(core::ids::OutputFolderNotFound, {Home("Desktop")}));
    EXPECT_EQ(::GetCapture(), nullptr);
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([] { return PlatformTest::OpenMessageBoxCount() == 0; }));
    EXPECT_EQ(Chosen(), 0);
    // The window is disabled while the box is up and must take input again afterwards.
    EXPECT_TRUE(::IsWindowEnabled(*form));
}

// A folder that went away after it was chosen: Start names it and nothing runs.
TEST_F(OutputPanel, StartNamesAnOutputFolderThatIsGone)
{
    const fs::path gone = m_dir.Sub("gone");
    Setting(u"OutputSetting", u"OutputPath", U16(gone.string() + "/"));
    Open();
    ASSERT_EQ(Chosen(), 3);
    Drop({Pdf("plain-simple-xetex.pdf", "in", "a.pdf")});
    // Removed only after the window has opened with the folder and taken a file, so that it is
    // Start that finds it missing.
    fs::remove_all(gone);
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Click(u"btnStart");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{
                               LangString(core::ids::OutputFolderGone, {U16(gone.string() + "/")})});
    EXPECT_FALSE(form->IsRunActive());
    EXPECT_EQ(Text(u"btnStart"), u"Start");
    // Start must not make the folder again to get round the refusal.
    EXPECT_FALSE(fs::exists(gone));
}

} // namespace
} // namespace tessaro::test
