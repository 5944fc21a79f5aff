// What the main window tells about its settings file: one it cannot use at start-up, a stored
// password it cannot recover, a save on the close button that fails. It goes on (or closes) all
// the same, never silently.
#include "FormHarness.h"

#include "core/StringIds.h"
#include "platform/qt/Window.h"
#include "settings/LangString.h"
#include "settings/SettingsFile.h"
#include "support/Corpus.h"
#include "support/Disks.h"
#include "support/Files.h"
#include "support/Readers.h"
#include "support/Skip.h"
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

// Settings from another user's home: both options on, neither password recoverable here. The
// options go off and the notice says so, and Start is refused as the encryption dialog would
// refuse an empty password, until the user has chosen the passwords again: no copy is written
// without the protection the file asked for, and none with an empty password.
TEST_F(SettingsNotice, AStoredPasswordThatCannotBeRecoveredSwitchesItsOptionOffAndHoldsTheStart)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    const fs::path out = m_dir.Sub("out");
    Setting(u"OutputSetting", u"OutputPath", U16(out.string() + "/"));
    Setting(u"OutputSetting", u"AddTimeToEnd", u"0");
    Setting(u"EncryptSetting", u"UseOpenPassword", u"1");
    Setting(u"EncryptSetting", u"OpenPassword", u"TSP1:bm90LXRoaXMtbWFjaGluZXM");
    Setting(u"EncryptSetting", u"UseOwnerPassword", u"1");
    Setting(u"EncryptSetting", u"OwnerPassword", u"TSP1:YW5vdGhlci11c2Vycw");
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Open();
    const auto boxes = TakeShown();
    ASSERT_EQ(boxes.size(), 1u) << "one box for both passwords";
    EXPECT_EQ(boxes[0].second, U16(SettingsFile().string()) + u"\n\n" +
                                   LangString(core::ids::StoredPasswordLost) + u"\n\n" +
                                   LangString(core::ids::PasswordOptionsSwitchedOff));
    EncryptSetting encrypt;
    form->GetEncryptSetting(encrypt);
    EXPECT_EQ(encrypt.OpenPassword, u"");
    EXPECT_EQ(encrypt.OwnerPassword, u"");
    EXPECT_EQ(encrypt.UseOpenPassword, 0);
    EXPECT_EQ(encrypt.UseOwnerPassword, 0);

    Drop({Pdf("plain-simple-xetex.pdf", "in", "a.pdf")});
    ASSERT_EQ(Rows(), 1);
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Click(u"btnStart");
    EXPECT_EQ(TakeShown(), (std::vector<std::pair<std::u16string, std::u16string>>{
                               {LangString(core::ids::Notice), LangString(core::ids::NeedOpenPassword)}}));
    EXPECT_FALSE(form->IsRunActive());
    EXPECT_TRUE(FileNames(out).empty());

    // The encryption dialog's save hands the form new settings: the run goes, with them.
    encrypt.UseOpenPassword = 1;
    encrypt.OpenPassword = u"typed again";
    form->SetEncryptSetting(encrypt);
    PlatformTest::PushMessageBoxAnswer(IDOK); // go on at 128-bit AES (the warnings before the run)
    PlatformTest::PushMessageBoxAnswer(IDOK); // the end-of-run notice
    Click(u"btnStart");
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive() && !form->IsRunActive(); }));
    TakeShown();
    ASSERT_EQ(FileNames(out), std::vector<std::string>{"a.pdf"});
    EXPECT_NE(Pdfinfo(out / "a.pdf").exitCode, 0) << "opens without a password";
    EXPECT_EQ(Pdfinfo(out / "a.pdf", "typed again").exitCode, 0);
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
        TESSARO_SKIP() << "no read-only folder could be made";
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
