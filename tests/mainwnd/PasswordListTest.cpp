// A password for each file in the main window: the menus' "Password list…", "Generate passwords…"
// and "Clear password list", the key mark and its tooltip, the notice about files without a row,
// the refused Start, the notice of warnings before a run, and copies read back with pdfinfo.
#include "FormHarness.h"

#include <algorithm>
#include <span>

#include <sys/stat.h>

#include "core/PasswordList.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"
#include "shell/CListMenuWnd.h"
#include "shell/CSysMenuWnd.h"
#include "support/Corpus.h"
#include "support/Files.h"
#include "support/PdfFixtures.h"
#include "support/Readers.h"
#include "support/Skip.h"
#include "support/qt/PumpUntil.h"
#include "ui/CListUI.h"

namespace tessaro::test {
namespace {

namespace ids = core::ids;
// Loads and generates password lists through the menus of the real main window, then checks the
// rows, the notices and the copies a run writes. The fixture stores settings with passwords of
// their own, so that a copy which opens with one of those shows that the list was not used. A
// usual test opens the window, drops three files, loads or generates a list and presses Start,
// with the answer to each box queued before the step that shows it. The copies are opened with
// pdfinfo, whose exit code tells whether a password fits.
const char* const kPlain = "plain-simple-xetex.pdf";
// The mark stands in front of the state text in column 2, with a space between, so a marked cell
// is this prefix and the usual state.
const std::u16string kKey = u"\u26BF ";

class PasswordListWindow : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        if (!HaveCorpus())
            TESSARO_SKIP() << "no corpus";
        m_out = m_dir.Sub("out");
        Setting(u"OutputSetting", u"OutputPath", U16(m_out.string() + "/"));
        // Without the time suffix each copy keeps the name of its source, which lets the tests
        // find it by name in the output folder.
        Setting(u"OutputSetting", u"AddTimeToEnd", u"0");
        Setting(u"EncryptSetting", u"Version", u"4");
        Setting(u"EncryptSetting", u"UseOpenPassword", u"1");
        Setting(u"EncryptSetting", u"OpenPassword", u"settings open");
        Setting(u"EncryptSetting", u"UseOwnerPassword", u"1");
        Setting(u"EncryptSetting", u"OwnerPassword", u"settings owner");
    }

    // The three files are copies of one PDF and differ only in name, so any difference between
    // their rows comes from the list. Rows 0, 1 and 2 are anna, ben and carl.
    void AddThree()
    {
        Drop({Pdf(kPlain, "in", "anna.pdf"), Pdf(kPlain, "in", "ben.pdf"), Pdf(kPlain, "in", "carl.pdf")});
        ASSERT_EQ(Rows(), 3);
    }

    // The list lies beside the in folder, so its rows can name files as in/anna.pdf. A second call
    // replaces the first list, as the name is fixed.
    fs::path WriteList(const std::string& text)
    {
        const fs::path list = m_dir.path() / "slips.csv";
        WriteAll(list, text);
        ::chmod(list.c_str(), 0600);
        return list;
    }

    // Loads through the main menu, or through the menu of the control named in from. A caller that
    // expects a notice queues its answer first, because the box comes up while the list loads.
    void LoadList(const fs::path& list, const char16_t* from = u"menubtn")
    {
        PlatformTest::PushOpenFileAnswer({U16(list.string())});
        MenuItem(u"menu_PasswordList", from);
    }

    std::u16string Tooltip(int row)
    {
        Cell(row, 2); // the row learns its texts (and tooltip) when it asks for them
        return static_cast<CListUI*>(Find(u"filelist"))->GetItemAt(row)->GetToolTip().GetStdString();
    }

    // Queues the answer to the end notice last. Answers are used in the order they were queued, so
    // a caller that expects a box before the run queues that answer before calling.
    void RunToTheEnd()
    {
        PlatformTest::PushMessageBoxAnswer(IDOK); // the end-of-run notice
        Click(u"btnStart");
        ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive(); }));
        // Messages the worker sent before it ended may still be waiting; they are handled here so
        // that rows and boxes are final when the test looks.
        PumpMessages();
    }

    fs::path m_out;
};

TEST_F(PasswordListWindow, BothMenusOfferTheListInEveryLanguage)
{
    const std::vector<std::span<const char16_t* const>> menus = {CSysMenuWnd::kItems, CListMenuWnd::kItems};
    for (const std::span<const char16_t* const> items : menus) {
        for (const char16_t* name :
             {u"menu_PasswordList", u"menu_GeneratePasswords", u"menu_ClearPasswordList"})
            EXPECT_NE(std::find_if(items.begin(), items.end(),
                                   [&](const char16_t* item) { return std::u16string(item) == name; }),
                      items.end())
                << U8(name);
    }
    struct Case {
        const char* skin;
        std::vector<std::string> texts;
    } cases[] = {
        {"TessaroEN", {"Password list…", "Generate passwords…", "Clear password list"}},
        {"TessaroJP", {"パスワードリスト…", "パスワードを生成…", "パスワードリストを解除"}},
        {"TessaroCN", {"密码列表…", "生成密码…", "清除密码列表"}},
    };
    for (const Case& c : cases)
        for (const char* file : {"sys_menu.xml", "list_menu.xml"}) {
            // The skins are read from the source tree as plain text. The search includes the
            // quotes around the label, so a longer label that merely contains it does not count.
            const std::string xml = ReadAll(fs::path(TESSARO_SKIN_SOURCE_DIR) / c.skin / file);
            for (const std::string& text : c.texts)
                EXPECT_NE(xml.find("text=\"" + text + "\""), std::string::npos)
                    << c.skin << "/" << file << ": " << text;
        }
}

TEST_F(PasswordListWindow, ListedFilesShowAKeyAndTheirRowAndTheOthersAreCounted)
{
    Open();
    AddThree();
    // Rows are numbered as lines of the file with the header as 1, so anna is row 2 and carl row
    // 3. Ben has no row, which makes the count in the notice 1.
    const fs::path list = WriteList("file,open_password,permissions_password\r\n"
                                    "in/anna.pdf,Anna-1,Anna-P\r\n"
                                    "in/carl.pdf,Carl-3,Carl-P\r\n");
    PlatformTest::PushMessageBoxAnswer(IDOK);
    LoadList(list, u"filelist"); // the list menu's item
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::u16string>{LangString(ids::ListFilesWithoutRow, {u"1", U16(list.string())})});
    EXPECT_EQ(form->PasswordListPath(), U16(list.string()));
    EXPECT_EQ(Cell(0, 2), kKey + LangString(ids::StateUnencrypted));
    EXPECT_EQ(Cell(1, 2), LangString(ids::StateUnencrypted));
    EXPECT_EQ(Cell(2, 2), kKey + LangString(ids::StateUnencrypted));
    EXPECT_EQ(Tooltip(0), LangString(ids::ListRowTooltip, {u"2"}));
    // The same tooltip is also checked as literal text, so that a wrong string in the language
    // table cannot satisfy both sides of the comparison.
    EXPECT_EQ(Tooltip(0), u"Own password from the list, row 2");
    EXPECT_EQ(Tooltip(1), u"");
    EXPECT_EQ(Tooltip(2), LangString(ids::ListRowTooltip, {u"3"}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Cell(row, 2).find(u"Anna-1"), std::u16string::npos);

    // A file added later takes its row at once.
    const fs::path late = Pdf(kPlain, "in", "dora.pdf");
    // The new row is appended before its file is in the window, and the list is loaded again to
    // take it in. Ben still has no row, so this load shows its notice too.
    WriteAll(list, ReadAll(list) + "in/dora.pdf,Dora-4,Dora-P\r\n");
    PlatformTest::PushMessageBoxAnswer(IDOK);
    LoadList(list);
    TakeBoxes();
    Drop({late});
    EXPECT_EQ(Cell(3, 2), kKey + LangString(ids::StateUnencrypted));

    // Start refuses while ben.pdf has no row, and says how to go on; nothing is written.
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Click(u"btnStart");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(ids::ListStartRefused, {u"1"})});
    EXPECT_FALSE(form->IsRunActive());
    EXPECT_TRUE(FileNames(m_out).empty());

    // Without ben.pdf the run goes, each copy with its own passwords only.
    SelectRow(1);
    // Row 1 is ben, the one file without a row; anna, carl and dora remain and all are listed.
    Click(u"btnRemoveSel");
    RunToTheEnd();
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(ids::Success)});
    EXPECT_EQ(Pdfinfo(m_out / "anna.pdf", "Anna-1").exitCode, 0);
    // A copy must refuse another file's password and that of the settings, or it would not be
    // protected by its own row alone.
    EXPECT_NE(Pdfinfo(m_out / "anna.pdf", "Carl-3").exitCode, 0);
    EXPECT_NE(Pdfinfo(m_out / "anna.pdf", "settings open").exitCode, 0);
    EXPECT_EQ(Pdfinfo(m_out / "carl.pdf", "Carl-3").exitCode, 0);
    EXPECT_EQ(Pdfinfo(m_out / "dora.pdf", "Dora-4").exitCode, 0);

    // Cleared: no key, and the settings' passwords again; nothing of the list is saved.
    MenuItem(u"menu_ClearPasswordList", u"menubtn");
    EXPECT_TRUE(form->PasswordListPath().empty());
    EXPECT_EQ(Cell(0, 2), LangString(ids::StateUnencrypted));
    EXPECT_EQ(Tooltip(0), u"");
    // The folder is emptied because the worker asks before it replaces an existing copy, and the
    // single answer queued for the end notice would go to that question.
    fs::remove_all(m_out);
    fs::create_directories(m_out);
    RunToTheEnd();
    TakeBoxes();
    EXPECT_EQ(Pdfinfo(m_out / "anna.pdf", "settings open").exitCode, 0);
    EXPECT_NE(Pdfinfo(m_out / "anna.pdf", "Anna-1").exitCode, 0);
    form->SaveSettingsFile();
    // The list's file name is searched for in the saved settings, so a stored path to it would be
    // found.
    EXPECT_EQ(ReadAll(SettingsFile()).find("slips"), std::string::npos);
}

TEST_F(PasswordListWindow, AListThatCannotBeUsedIsRefusedAndTheOldOneStays)
{
    Open();
    AddThree();
    // This list ends its lines with a bare line feed, while the one in the test above uses
    // carriage return and line feed; both load.
    const fs::path good = WriteList("file,open_password\nin/anna.pdf,A\nin/ben.pdf,B\nin/carl.pdf,C\n");
    LoadList(good);
    EXPECT_TRUE(TakeBoxes().empty()) << "every file has its row: nothing to tell";
    const fs::path bad = m_dir.path() / "bad.csv";
    WriteAll(bad, "file,open_password\nin/anna.pdf,\"A\n");
    PlatformTest::PushMessageBoxAnswer(IDOK);
    LoadList(bad);
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::u16string>{LangString(ids::ListMalformed, {U16(bad.string()), u"2"})});
    EXPECT_EQ(form->PasswordListPath(), U16(good.string()));
    // Ben's row keeps its key, which shows that the rows of the old list are still in use and not
    // just its path.
    EXPECT_EQ(Cell(1, 2), kKey + LangString(ids::StateUnencrypted));
    // Columns headed as a person writes them: no file would get a password from this list.
    const fs::path unnamed = m_dir.path() / "unnamed.csv";
    // The second heading has a space where open_password has an underscore, so it is not taken as
    // a password column. The notice points at row 1, the header.
    WriteAll(unnamed, "File,Open password\nin/anna.pdf,A\nin/ben.pdf,B\nin/carl.pdf,C\n");
    PlatformTest::PushMessageBoxAnswer(IDOK);
    LoadList(unnamed);
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{
                               LangString(ids::ListNoPasswordColumn, {U16(unnamed.string()), u"1"})});
    EXPECT_EQ(form->PasswordListPath(), U16(good.string()));
    // A row whose password the level cannot carry refuses the Start and names the row and column.
    WriteAll(good, "file,open_password\nin/anna.pdf,A\nin/ben.pdf,\xE3\x83\x91\nin/carl.pdf,C\n");
    LoadList(good);
    // The list was loaded while the level was 4 and raised no box. Only Version is changed
    // afterwards, so the refusal has to come from a check at Start against the level then set. Ben
    // is the second file after the header, hence row 3.
    form->SetEncryptSetting([&] {
        EncryptSetting s;
        form->GetEncryptSetting(s);
        s.Version = 3;
        return s;
    }());
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Click(u"btnStart");
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::u16string>{LangString(ids::ListRowRefusedStart, {u"3", u"open_password"})});
    EXPECT_FALSE(form->IsRunActive());
}

// The passwords exist only in the generated file, so the test reads them back from it to open the
// copies. That works only if the file was saved before the run and its rows were used for it.
TEST_F(PasswordListWindow, GeneratedPasswordsAreSavedFirstAndProtectTheNextRun)
{
    Open();
    AddThree();
    const fs::path list = m_dir.path() / "generated.csv";
    PlatformTest::PushSaveFileAnswer(U16(list.string()));
    PlatformTest::PushMessageBoxAnswer(IDOK);
    MenuItem(u"menu_GeneratePasswords", u"menubtn");
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::u16string>{LangString(ids::GeneratedListSaved, {u"3", U16(list.string())})});
    struct stat st {};
    ASSERT_EQ(::stat(list.c_str(), &st), 0);
    // The mask drops the file type and keeps all permission bits, so the comparison fails if group
    // or others have any access.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(FileNames(m_out).empty()) << "the list comes before any copy";
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Cell(row, 2), kKey + LangString(ids::StateUnencrypted));

    RunToTheEnd();
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(ids::Success)});
    const core::PasswordListLoad load = core::ReadPasswordList(U16(list.string()));
    ASSERT_TRUE(load);
    ASSERT_EQ(load.list.Rows().size(), 3u);
    std::vector<std::string> opens;
    for (const core::PasswordListRow& row : load.list.Rows()) {
        // A row holds the path of the source; its copy has the same file name in the output
        // folder.
        const fs::path copy = m_out / fs::path(Utf16ToNative(row.path)).filename();
        SCOPED_TRACE(copy.string());
        EXPECT_EQ(row.open.size(), 20u);
        // Both passwords of the row are tried, the first as the open password and the next as the
        // owner password, since either could be wrong alone.
        EXPECT_EQ(Pdfinfo(copy, U8(row.open)).exitCode, 0);
        EXPECT_EQ(Pdfinfo(copy, {}, U8(row.owner)).exitCode, 0);
        EXPECT_NE(Pdfinfo(copy, "settings open").exitCode, 0);
        opens.push_back(U8(row.open));
    }
    // Passwords must differ between files: the one from the second row must not open anna's copy.
    EXPECT_NE(Pdfinfo(m_out / "anna.pdf", opens[1]).exitCode, 0);
    // After the run the list names each copy, and stays private.
    const std::string text = ReadAll(list);
    // The copy's path has to be the last field of its line, so the search runs from the comma
    // before it to the line end.
    for (const char* name : {"anna.pdf", "ben.pdf", "carl.pdf"})
        EXPECT_NE(text.find("," + (m_out / name).string() + "\r\n"), std::string::npos) << text.substr(0, 60);
    // Writing the names of the copies into the list must not widen its access, so the mode is read
    // again after the run.
    ASSERT_EQ(::stat(list.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Never over an existing file: it is left as it was, and the list in use stays.
    const std::string before = ReadAll(list);
    PlatformTest::PushSaveFileAnswer(U16(list.string()));
    PlatformTest::PushMessageBoxAnswer(IDOK);
    MenuItem(u"menu_GeneratePasswords", u"menubtn");
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::u16string>{LangString(ids::GeneratedListExists, {U16(list.string())})});
    EXPECT_EQ(ReadAll(list), before);
}

TEST_F(PasswordListWindow, TheNoticeBeforeARunNamesEveryWarningWithItsCount)
{
    Open();
    // The folder is made here because the signed file is written into it before any fixture file
    // is copied there.
    fs::create_directories(m_dir.path() / "in");
    WriteAll(m_dir.path() / "in" / "signed.pdf", SignedPdf());
    Drop({m_dir.path() / "in" / "signed.pdf", Pdf("plain-attachments-info-xmp.pdf", "in", "a.pdf"),
          Pdf("plain-attachments-info-xmp.pdf", "in", "b.pdf")});
    ASSERT_EQ(Rows(), 3);
    // One line for each kind of warning with its number of files, here one signed and two with
    // attachments, all in a single box. The fixture's level and passwords add no line of their
    // own.
    const std::u16string lines =
        LangString(ids::WarnSigned, {u"1"}) + u"\n" + LangString(ids::WarnAttachments, {u"2"});
    PlatformTest::PushMessageBoxAnswer(IDCANCEL);
    Click(u"btnStart");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(ids::WarningsStartAnyway, {lines})});
    EXPECT_FALSE(form->IsRunActive());
    EXPECT_TRUE(FileNames(m_out).empty());
    // Going on runs the files.
    PlatformTest::PushMessageBoxAnswer(IDOK);
    // The answer queued just above goes to the warnings, and the one queued inside this call goes
    // to the end notice.
    RunToTheEnd();
    const std::vector<std::u16string> boxes = TakeBoxes();
    // The size is asserted first because the next check reads the second box.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], LangString(ids::Success));
    EXPECT_EQ(FileNames(m_out).size(), 3u);
}

} // namespace
} // namespace tessaro::test
