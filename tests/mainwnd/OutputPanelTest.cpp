// The output panel: the four folder choices, browsing, the time suffix and linearized output.
#include "FormHarness.h"

#include "core/StringIds.h"
#include "settings/LangString.h"
#include "ui/CComboUI.h"
#include "ui/COptionUI.h"

namespace tessaro::test {
namespace {

// Drives the output controls of a real form through clicks and combo choices, then compares what
// the controls show with the OutputSetting the form hands back. The helpers ask the form or its
// controls anew on every call, so a test can read them before and after a step. Answers for the
// folder dialog and for message boxes are queued first, because the click or choice that follows
// uses them up. Expected paths are built under m_dir.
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
    // The control that browses for a folder is the one named btnHide.
    bool BrowseEnabled() { return Find(u"btnHide")->IsEnabled(); }
    // The trailing slash matches the form in which the setting holds a folder, so the strings
    // compare equal.
    std::u16string Home(const char* sub) { return U16((m_dir / "home" / sub).string() + "/"); }
    // Beside the sources the suffix is never off: the pair the Start check refuses never appears.
    void ExpectNoSourceOverwrite()
    {
        const OutputSetting o = Output();
        EXPECT_FALSE(o.CoverSourceFile == 1 && o.AddTimeToEnd == 0);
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
    Click(u"opAddTimeToEnd");
    EXPECT_TRUE(TimeSelected()) << "beside the sources the time cannot be cleared";
    EXPECT_EQ(Output().AddTimeToEnd, 1);
    EXPECT_EQ(Output().CoverSourceFile, 1);
}

TEST_F(OutputPanel, TheFourChoices)
{
    Open();
    // The rows run in this order in one window, and the expected paths depend on it. Item 3
    // expects Desktop only because item 1 came just before it, and item 0 still reports Documents
    // from item 2.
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
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(OutputPanel, TheTimeSuffixFollowsTheChoice)
{
    Open();
    // The suffix can only be cleared away from item 0, so a folder is chosen before the click.
    Choose(2);
    Click(u"opAddTimeToEnd");
    EXPECT_FALSE(TimeSelected()) << "into a folder the time may be cleared";
    EXPECT_EQ(Output().AddTimeToEnd, 0);
    Choose(3);
    PlatformTest::PushFolderAnswer(U16((m_dir / "home").string()));
    Click(u"btnHide");
    // A browse that yields a folder must leave the suffix as the user set it, here still cleared
    // from item 2.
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
    // The combo stays on the custom item although the setting now says beside the sources, so the
    // item index alone does not tell CoverSourceFile.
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
    // Going back to item 0 keeps the browsed path. The next start showing item 3 therefore proves
    // that the mode comes from the saved path, not from the last item chosen.
    Choose(0);
    Click(u"closebtn");
    Close();

    Open();
    EXPECT_EQ(Chosen(), 3);
    EXPECT_TRUE(BrowseEnabled());
    EXPECT_EQ(Text(u"txtPath"), U16(chosen.string() + "/"));
    EXPECT_EQ(Output().CoverSourceFile, 0);
    EXPECT_EQ(Output().OutputPath, U16(chosen.string() + "/"));
}

TEST_F(OutputPanel, AMissingDocumentsFolderIsReportedWhenChosen)
{
    fs::remove_all(m_dir / "home" / "Documents");
    Open();
    // A listed file is needed because Start answers an empty list with a different box.
    Drop({Pdf("plain-simple-xetex.pdf", "in", "a.pdf")});
    // One answer is for the box raised by the choice, the other for the box raised by Start.
    PlatformTest::PushMessageBoxAnswer(IDOK);
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Choose(2);
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::OutputFolderMissing)});
    // The mode stays "into a folder" with no path; it does not fall back to beside the sources.
    EXPECT_EQ(Output().CoverSourceFile, 0);
    EXPECT_EQ(Output().OutputPath, u"");
    // Nothing is written into the working folder: Start asks for a folder first.
    Click(u"btnStart");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::NoOutputFolder)});
    EXPECT_FALSE(form->IsRunActive());
    EXPECT_EQ(Text(u"btnStart"), u"Start");
}

} // namespace
} // namespace tessaro::test
