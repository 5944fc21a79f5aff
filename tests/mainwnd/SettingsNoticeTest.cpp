// What the main window tells about its settings file: one it cannot use at start-up, a stored
// password it cannot recover, a save on the close button that fails. It goes on (or closes) all
// the same, never silently.
#include "FormHarness.h"

#include "core/StringIds.h"
#include "platform/qt/Window.h"
#include "settings/LangString.h"
#include "settings/SettingsFile.h"
#include "support/Disks.h"
#include "support/Files.h"
#include "support/qt/PumpUntil.h"
#include "ui/COptionUI.h"

#include <sys/stat.h>

namespace tessaro::test {
namespace {

class SettingsNotice : public FormTest {};

// Every box shown since the last call, as caption and text.
std::vector<std::pair<std::u16string, std::u16string>> TakeShown()
{
    PumpMessages();
    std::vector<std::pair<std::u16string, std::u16string>> boxes;
    for (const PlatformTest::ShownBox& box : PlatformTest::TakeShownMessageBoxes())
        boxes.emplace_back(box.caption, box.text);
    return boxes;
}

TEST_F(SettingsNotice, AFileThatCannotBeUsedIsReportedOnceAndTheDefaultsApply)
{
    // Binary junk where the settings should be: the defaults of a missing file, and one box.
    std::string junk(300, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>(i * 37 + 11);
    WriteAll(SettingsFile(), junk);
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Open();
    const auto boxes = TakeShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, LangString(core::ids::Warning));
    EXPECT_EQ(boxes[0].second, U16(SettingsFile().string()) + u"\n\n" +
                                   LangString(core::ids::NotSettingsFile) + u"\n\n" +
                                   LangString(core::ids::SettingsDefaultsUsed));
    EXPECT_TRUE(static_cast<COptionUI*>(Find(u"opAddTimeToEnd"))->IsSelected()) << "the defaults of no file";

    // A language change loads the file again, without telling it twice.
    form->SetLanguage(2);
    ::PostMessageW(*form, WM_RELOAD_SKIN, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return Text(u"btnAddFile") == u"ファイルを追加"; })) << "rebuilt";
    EXPECT_TRUE(TakeShown().empty());
    form->SetLanguage(1);
}

TEST_F(SettingsNotice, AStoredPasswordThatCannotBeRecoveredIsReportedAndLoadsEmpty)
{
    Setting(u"EncryptSetting", u"UseOpenPassword", u"1");
    Setting(u"EncryptSetting", u"OpenPassword", u"TSP1:bm90LXRoaXMtbWFjaGluZXM");
    Setting(u"EncryptSetting", u"UseOwnerPassword", u"1");
    Setting(u"EncryptSetting", u"OwnerPassword", u"TSP1:YW5vdGhlci11c2Vycw");
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Open();
    const auto boxes = TakeShown();
    ASSERT_EQ(boxes.size(), 1u) << "one box for both passwords";
    EXPECT_EQ(boxes[0].second,
              U16(SettingsFile().string()) + u"\n\n" + LangString(core::ids::StoredPasswordLost));
    EncryptSetting encrypt;
    form->GetEncryptSetting(encrypt);
    EXPECT_EQ(encrypt.OpenPassword, u"");
    EXPECT_EQ(encrypt.OwnerPassword, u"");
}

TEST_F(SettingsNotice, NothingToTellShowsNoBox)
{
    Setting(u"EncryptSetting", u"Version", u"2");
    Open();
    EXPECT_TRUE(TakeShown().empty());
}

// The close button still closes the window when the settings cannot be written, and says why.
TEST_F(SettingsNotice, ASaveThatFailsSaysWhyAndTheWindowStillCloses)
{
    Open();
    TakeShown();
    // Where the file should go, a folder now stands.
    fs::create_directories(SettingsFile());
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Click(u"closebtn");
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(*form); })) << "the window closes all the same";
    const auto boxes = TakeShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, LangString(core::ids::Warning));
    EXPECT_EQ(boxes[0].second, U16(SettingsFile().string()) + u"\n\n" +
                                   LangString(core::ids::SettingsNotSaved) + u" " +
                                   LangString(core::ids::SettingsFileNotRegular));
}

// An installed program's folder that cannot be written: the close button saves into the user's
// configuration folder, and the next start reads it from there.
TEST_F(SettingsNotice, ReadOnlyProgramFolderSavesIntoTheUsersConfiguration)
{
    const ReadOnlyFolder program(m_dir / "installed");
    if (!program.Made())
        GTEST_SKIP() << "no read-only folder could be made";
    const std::u16string path = SettingsFilePathFor(U16(program.Path().string() + "/"));
    ASSERT_EQ(path, UserSettingsFilePath());
    form = std::make_unique<CTessaroForm>();
    form->SetSettingsFilePath(path);
    form->SetLanguage(1);
    ASSERT_TRUE(form->Create(nullptr, u"Tessaro", UI_WNDSTYLE_FRAME, 0, 0, 0, 700, 450));
    ::ShowWindow(*form, SW_SHOW);
    PumpMessages();
    form->GetPaintManager().UpdateLayout();
    Click(u"opLineOut");
    Click(u"closebtn");
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(*form); }));
    EXPECT_TRUE(TakeShown().empty()) << "saved without a word";
    EncryptSetting encrypt;
    OutputSetting output;
    ASSERT_TRUE(LoadSettingsFile(path, encrypt, output));
    EXPECT_EQ(output.LineOut, 1);
    EXPECT_FALSE(fs::exists(program.Path() / "setting.ini"));
}

} // namespace
} // namespace tessaro::test
