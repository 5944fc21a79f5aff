// Password lists: the CSV reader, the matching of rows to files, the password rules per row, the
// passwords made here and the list file written for them.
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "CoreFixtures.h"
#include "core/PasswordList.h"
#include "core/SecretWipe.h"
#include "platform/Utf8.h"

namespace {

using core::PasswordListError;

// The parser puts its folder directly before a relative path, so the folder needs its closing
// slash: "/lists/" and "a.pdf" give "/lists/a.pdf".
std::u16string Folder(const fs::path& folder)
{
    return U16(folder.string() + "/");
}

struct Expected {
    std::size_t row;
    std::string path; // relative to the folder given to the parser
    std::u16string open;
    std::u16string owner;
};

// Feeds texts to the parser that differ in line ends, byte order mark, column order, quoting and
// gaps, and compares every row found. Spaces around a password must survive, since they are part
// of it.
TEST(PasswordList, ParsesWhatSpreadsheetsWrite)
{
    struct Case {
        const char* label;
        std::string text;
        std::vector<Expected> rows;
    } cases[] = {
        {"plain, LF",
         "file,open_password,permissions_password\na.pdf,o1,p1\nb.pdf,o2,p2\n",
         {{2, "a.pdf", u"o1", u"p1"}, {3, "b.pdf", u"o2", u"p2"}}},
        {"CRLF, BOM, no final line end",
         "\xEF\xBB\xBF"
         "file,open_password,permissions_password\r\na.pdf,o1,p1",
         {{2, "a.pdf", u"o1", u"p1"}}},
        {"columns in another order, others ignored, header spelled in capitals",
         "Name,Permissions_Password,FILE,Open_Password\r\nAnna,p1,a.pdf,o1\r\n",
         {{2, "a.pdf", u"o1", u"p1"}}},
        {"quotes: commas, doubled quotes, a line break and spaces kept",
         "file,open_password,permissions_password\r\n\"x, y.pdf\",\"say "
         "\"\"hi\"\"\",\"two\r\nlines\"\r\nb.pdf, lead,trail \r\n",
         {{2, "x, y.pdf", u"say \"hi\"", u"two\r\nlines"}, {3, "b.pdf", u" lead", u"trail "}}},
        {"an empty cell is that password off",
         "file,open_password,permissions_password\na.pdf,,p1\nb.pdf,o2,\n",
         {{2, "a.pdf", u"", u"p1"}, {3, "b.pdf", u"o2", u""}}},
        {"the file and one password column",
         "file,permissions_password\na.pdf,p\n",
         {{2, "a.pdf", u"", u"p"}}},
        {"blank lines and rows of empty cells are skipped, rows keep their numbers",
         "file,open_password,permissions_password\n\na.pdf,o1,p1\n,,\n",
         {{3, "a.pdf", u"o1", u"p1"}}},
        {"UTF-8 passwords and names",
         "file,open_password\n\xE6\x97\xA5\xE6\x9C\xAC.pdf,p\xC3\xA4ss\n",
         {{2, "\xE6\x97\xA5\xE6\x9C\xAC.pdf", u"p\u00E4ss", u""}}},
        {"absolute paths stay as they are",
         "file,open_password\n/abs/a.pdf,o\n",
         {{2, "/abs/a.pdf", u"o", u""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const core::PasswordListLoad load = core::ParsePasswordList(c.text, u"/lists/");
        ASSERT_TRUE(load) << static_cast<int>(load.error) << " at line " << load.line;
        // Must hold before the loop, which uses the expected count to index the parsed rows.
        ASSERT_EQ(load.list.Rows().size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const core::PasswordListRow& row = load.list.Rows()[i];
            EXPECT_EQ(row.row, c.rows[i].row);
            // A path that begins with a slash is expected unchanged; the others get the parser's
            // folder in front.
            const std::string expected =
                c.rows[i].path[0] == '/' ? c.rows[i].path : "/lists/" + c.rows[i].path;
            EXPECT_EQ(U8(row.path), expected);
            EXPECT_EQ(row.open, c.rows[i].open);
            EXPECT_EQ(row.owner, c.rows[i].owner);
        }
    }
}

// Gives the parser one broken text at a time and checks the kind of error and the place it names.
// The header's faults are told apart, so that a list with semicolons gets its own error and not
// the one for a missing column.
TEST(PasswordList, RefusesWhatIsNotAListWithTheLine)
{
    struct Case {
        const char* label;
        std::string text;
        PasswordListError error;
        std::size_t line;
    } cases[] = {
        {"a quoted cell that never ends", "file,open_password\na.pdf,ok\nb.pdf,\"open\n",
         PasswordListError::Malformed, 3},
        {"a quote inside a plain cell", "file,open_password\na.pdf,o\"pen\n", PasswordListError::Malformed,
         2},
        {"text after a closing quote", "file,open_password\na.pdf,\"open\"x\n", PasswordListError::Malformed,
         2},
        {"a row with more cells", "file,open_password\na.pdf,o,extra\n", PasswordListError::Malformed, 2},
        {"a row with fewer cells, after a quoted line break",
         "file,open_password,permissions_password\na.pdf,\"x\ny\",z\nb.pdf,o\n", PasswordListError::Malformed,
         4},
        {"no file column", "name,open_password\nAnna,o\n", PasswordListError::NoFileColumn, 1},
        {"only the file column", "file\na.pdf\n", PasswordListError::NoPasswordColumn, 1},
        {"semicolons, as a spreadsheet in a language with decimal commas saves",
         "\xEF\xBB\xBF"
         "File;Open_Password;Permissions_Password\r\na.pdf;o;p\r\n",
         PasswordListError::Semicolons, 1},
        {"a semicolon in a header without a file column", "name;x,open_password\nAnna;1,o\n",
         PasswordListError::NoFileColumn, 1},
        {"password columns named as a person writes them, after a blank line",
         "\r\nName,File,Open password,Permissions password\r\nAnna,a.pdf,o,p\r\n",
         PasswordListError::NoPasswordColumn, 2},
        {"nothing at all", "", PasswordListError::NoFileColumn, 1},
        {"a column named twice", "file,open_password,Open_Password\n", PasswordListError::DoubleColumn, 1},
        {"Latin-1, not UTF-8", "file,open_password\na.pdf,o\nb.pdf,gar\xE7on\n", PasswordListError::NotUtf8,
         3},
        {"an empty file cell", "file,open_password\n,o\n", PasswordListError::EmptyFile, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const core::PasswordListLoad load = core::ParsePasswordList(c.text, u"/lists/");
        EXPECT_EQ(load.error, c.error);
        EXPECT_EQ(load.line, c.line);
        // One bad row costs the whole list, even when good rows stand before it, as a.pdf does
        // before the unended quote. A caller cannot go on with half a list by mistake.
        EXPECT_TRUE(load.list.Empty());
    }
}

// Takes one list through two file modes, then tries a file on both sides of the size cap, a
// folder, a fifo and a missing path. Those last three must be told apart by their errors.
TEST(PasswordList, ReadsOnlyARegularFileWithinTheCap)
{
    TempDir tmp;
    const fs::path list = tmp.path() / "list.csv";
    WriteAll(list, "file,open_password\na.pdf,o\n");
    ::chmod(list.c_str(), 0600);
    core::PasswordListLoad load = core::ReadPasswordList(U16(list.string()));
    ASSERT_TRUE(load);
    EXPECT_FALSE(load.readableByOthers);
    // The relative path is taken from the folder of the list, whatever the working directory of
    // the process is.
    EXPECT_EQ(U8(load.list.Rows()[0].path), (tmp.path() / "a.pdf").string()); // beside the list

    ::chmod(list.c_str(), 0644);
    // Same file and same text; only the mode differs, so the flag has to come from the
    // permissions.
    EXPECT_TRUE(core::ReadPasswordList(U16(list.string())).readableByOthers);

    const fs::path big = tmp.path() / "big.csv";
    WriteAll(big, "file\n");
    fs::resize_file(big, core::kMaxPasswordListBytes + 1); // sparse: no 64 MB written
    EXPECT_EQ(core::ReadPasswordList(U16(big.string())).error, PasswordListError::TooLarge);
    fs::resize_file(big, core::kMaxPasswordListBytes);
    // The cap itself is still allowed: one byte more gives TooLarge, exactly kMaxPasswordListBytes
    // does not. Only that error is ruled out here, since the header followed by zero bytes is no
    // usable list and may fail for another reason.
    EXPECT_NE(core::ReadPasswordList(U16(big.string())).error, PasswordListError::TooLarge);

    EXPECT_EQ(core::ReadPasswordList(U16(tmp.path().string())).error, PasswordListError::NotRegular);
    const fs::path fifo = tmp.path() / "fifo";
    // A plain open of a fifo for reading waits until a writer comes, and none does here. A reader
    // that opened it that way would hang this test and not fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(core::ReadPasswordList(U16(fifo.string())).error, PasswordListError::NotRegular);
    const core::PasswordListLoad missing = core::ReadPasswordList(U16((tmp.path() / "none.csv").string()));
    EXPECT_EQ(missing.error, PasswordListError::Unreadable);
    // The system's own error number is kept beside the general error, so that a message can say
    // why the file could not be read.
    EXPECT_EQ(missing.systemError, ENOENT);
}

TEST(PasswordList, AFileTakesEveryRowThatNamesItWhateverTheSpelling)
{
    TempDir tmp;
    const fs::path pay = tmp.Sub("pay");
    WriteAll(pay / "anna.pdf", "x");
    WriteAll(pay / "ben.pdf", "x");
    fs::create_symlink(pay / "anna.pdf", tmp.path() / "link.pdf");
    // The header is row 1, so anna.pdf is row 2, ben.pdf 3, the link 4 and carl.pdf 5. The link is
    // written as an absolute path, the others relative to the folder.
    const std::string text = "file,open_password\n"
                             "pay/anna.pdf,a1\n"
                             "./pay/../pay//ben.pdf,b1\n" +
                             (tmp.path() / "link.pdf").string() +
                             ",a1\n"
                             "pay/carl.pdf,c1\n";
    const core::PasswordListLoad load = core::ParsePasswordList(text, Folder(tmp.path()));
    ASSERT_TRUE(load);
    const auto anna = load.list.RowsFor(U16((pay / "anna.pdf").string()));
    ASSERT_EQ(anna.size(), 2u); // its own row and the one through the link
    EXPECT_EQ(anna[0]->row, 2u);
    EXPECT_EQ(anna[1]->row, 4u);
    // The question is spelled with "/./" and the row with "./pay/../pay//", so a comparison of the
    // two texts would find nothing.
    const auto ben = load.list.RowsFor(U16((tmp.path() / "pay" / "." / "ben.pdf").string()));
    ASSERT_EQ(ben.size(), 1u);
    EXPECT_EQ(ben[0]->open, u"b1");
    // Rows() is indexed from 0 in list order, so 3 is the fourth data row, whose row number is 5.
    EXPECT_FALSE(load.list.Rows()[3].exists); // carl.pdf is not there
    // A row without a file behind it matches nothing, not even the same path that it was written
    // with.
    EXPECT_TRUE(load.list.RowsFor(U16((pay / "carl.pdf").string())).empty());
}

// RefusedColumn names the column whose password the level cannot take, or gives nothing when the
// row is fine. Level 3 refuses the Japanese password that level 4 takes, while the tab in the
// third row is refused even at level 4.
TEST(PasswordList, EachRowObeysTheLevelsPasswordRules)
{
    const std::string text = "file,open_password,permissions_password\n"
                             "/a.pdf,fine,\xE3\x83\x91\xE3\x82\xB9\n" // パス: no PDFDocEncoding code
                             "/b.pdf,caf\xC3\xA9,fine\n"              // é has one
                             "/c.pdf,tab\there,fine\n";               // no level takes a control character
    const core::PasswordListLoad load = core::ParsePasswordList(text, u"/");
    ASSERT_TRUE(load);
    struct Case {
        // Place in Rows(), from 0 and without the header: 0 is /a.pdf.
        std::size_t row;
        int level;
        int components;
        std::optional<std::string_view> column;
    } cases[] = {
        {0, 3, 1, core::kPermissionsPasswordColumn},
        {0, 4, 1, std::nullopt},
        {0, 3, 3, std::nullopt}, // attachments only: the permissions password is not used
        {1, 0, 1, std::nullopt},
        {2, 4, 1, core::kOpenPasswordColumn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << c.row << " level " << c.level << " scope " << c.components);
        // Only the level and the scope come from the setting; the passwords to be checked are
        // those of the row.
        EncryptSetting setting;
        setting.Version = c.level;
        setting.Components = c.components;
        EXPECT_EQ(core::RefusedColumn(load.list.Rows()[c.row], setting), c.column);
    }
}

// SettingForItem builds the setting for one file. Each case checks the passwords and their
// switches, and also that level, permissions and scope come through as the run had them.
TEST(PasswordList, OwnPasswordsReplaceTheSettingsPasswordsOnly)
{
    EncryptSetting run;
    run.Version = 4;
    run.PrintAllowed = 0;
    run.UseOpenPassword = 1;
    run.OpenPassword = u"settings-open";
    run.UseOwnerPassword = 1;
    run.OwnerPassword = u"settings-owner";
    struct Case {
        const char* label;
        bool own;
        std::u16string open, owner;
        int components;
        int useOpen, useOwner;
        std::u16string expectOpen, expectAttach, expectOwner;
    } cases[] = {
        {"no own passwords", false, u"", u"", 1, 1, 1, u"settings-open", u"", u"settings-owner"},
        {"both own", true, u"o", u"p", 1, 1, 1, u"o", u"o", u"p"},
        {"empty open cell: no open password", true, u"", u"p", 1, 0, 1, u"", u"", u"p"},
        {"empty permissions cell", true, u"o", u"", 1, 1, 0, u"o", u"o", u""},
        {"attachments only: the open cell opens them", true, u"o", u"p", 3, 1, 1, u"o", u"o", u"p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EncryptSetting setting = run;
        setting.Components = c.components;
        FileItem item;
        item.OwnPasswords = c.own;
        item.OwnOpenPassword = c.open;
        item.OwnOwnerPassword = c.owner;
        EncryptSetting applied = core::SettingForItem(setting, item);
        EXPECT_EQ(applied.UseOpenPassword, c.useOpen);
        EXPECT_EQ(applied.UseOwnerPassword, c.useOwner);
        EXPECT_EQ(applied.OpenPassword, c.expectOpen);
        // A file's own open password is expected in AttachPassword too, whatever the scope.
        // Without own passwords that field is not compared, and the table's empty string has no
        // meaning.
        if (c.own) {
            EXPECT_EQ(applied.AttachPassword, c.expectAttach);
        }
        EXPECT_EQ(applied.OwnerPassword, c.expectOwner);
        EXPECT_EQ(applied.Version, 4);
        EXPECT_EQ(applied.PrintAllowed, 0);
        EXPECT_EQ(applied.Components, c.components);
        core::WipeItemSecrets(item);
        // The flag has to go together with the texts. Left on over two empty texts, it would mean
        // a file with both passwords switched off, and not one that uses the settings.
        EXPECT_FALSE(item.OwnPasswords);
        EXPECT_TRUE(item.OwnOpenPassword.empty() && item.OwnOwnerPassword.empty());
    }
}

// Checks 200 passwords for their length and characters, then looks at them together: no two may be
// alike, and every character of the alphabet must turn up somewhere.
TEST(PasswordList, GeneratedPasswordsAreLongFreshAndFreeOfLookAlikes)
{
    std::set<std::u16string> seen;
    std::set<char16_t> used;
    for (int i = 0; i < 200; ++i) {
        const std::u16string password = core::GeneratePassword();
        ASSERT_EQ(password.size(), core::kGeneratedPasswordLength);
        for (char16_t c : password) {
            EXPECT_NE(core::kPasswordAlphabet.find(static_cast<char>(c)), std::string_view::npos)
                << U8(password);
            used.insert(c);
        }
        seen.insert(password);
    }
    EXPECT_EQ(seen.size(), 200u);
    // 4000 draws reach every one of the 55 characters (the chance to miss one is below 1e-30).
    EXPECT_EQ(used.size(), core::kPasswordAlphabet.size());
    for (char lookAlike : std::string("0O1lIo"))
        EXPECT_EQ(core::kPasswordAlphabet.find(lookAlike), std::string_view::npos) << lookAlike;
}

// Two rows that are hard to write as CSV: a name with a comma and quotes, and a row without an
// open password. Their output stays empty until a test fills it in.
std::vector<core::GeneratedRow> SomeRows()
{
    std::vector<core::GeneratedRow> rows(2);
    rows[0].file = u"/in/a, \"quoted\".pdf";
    rows[0].open = core::GeneratePassword();
    rows[0].owner = core::GeneratePassword();
    rows[1].file = u"/in/b.pdf";
    rows[1].owner = core::GeneratePassword(); // --no-open-password
    return rows;
}

TEST(PasswordList, AGeneratedListIsPrivateNewAndReadsBackAsAList)
{
    TempDir tmp;
    const fs::path path = tmp.path() / "generated.csv";
    std::vector<core::GeneratedRow> rows = SomeRows();
    // With an empty mask the system takes no permission bits away, so the 0600 checked below must
    // come from Create itself. The old mask is put back before the first ASSERT, because a failed
    // one leaves the test and the rest of the process would keep the empty mask.
    const mode_t oldMask = ::umask(0);
    core::GeneratedListFile file;
    const int created = file.Create(U16(path.string()), rows);
    ::umask(oldMask);
    ASSERT_EQ(created, 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Reads the file with the parser used for any list, so what is written here can serve as input
    // later. The parser ignores the output column, which is why the output is looked for in the
    // raw text.
    auto readBack = [&](const std::string& expectOutput) {
        const std::string text = ReadAll(path);
        EXPECT_EQ(text.substr(0, text.find("\r\n")), "file,open_password,permissions_password,output");
        const core::PasswordListLoad load = core::ParsePasswordList(text, u"/");
        ASSERT_TRUE(load);
        ASSERT_EQ(load.list.Rows().size(), 2u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(load.list.Rows()[i].path, rows[i].file);
            EXPECT_EQ(load.list.Rows()[i].open, rows[i].open);
            EXPECT_EQ(load.list.Rows()[i].owner, rows[i].owner);
        }
        EXPECT_NE(text.find(expectOutput), std::string::npos) << text;
    };
    // An empty last cell leaves its comma right before the line end. The header cannot match,
    // since it ends in "output".
    readBack(",\r\n"); // no outputs yet
    rows[0].output = u"/out/a, \"quoted\".pdf";
    ASSERT_EQ(file.Rewrite(rows), 0);
    // A cell with a comma or quotes is put in quotes, and each quote inside it is doubled.
    readBack(",\"/out/a, \"\"quoted\"\".pdf\"\r\n");
    // Asked again after the rewrite, which must not widen the permissions of the new content.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(FileNames(tmp.path()), std::vector<std::string>{"generated.csv"}); // no temporary left

    // Never over another file, and that file is left as it was.
    const fs::path other = tmp.path() / "other.csv";
    WriteAll(other, "mine");
    core::GeneratedListFile second;
    EXPECT_EQ(second.Create(U16(other.string()), rows), EEXIST);
    EXPECT_EQ(ReadAll(other), "mine");
    // A link to a file that does not exist: a check that follows it finds nothing there, and
    // writing through it would make elsewhere.csv. The link itself has to count as a taken name.
    fs::create_symlink(tmp.path() / "elsewhere.csv", tmp.path() / "dangling.csv");
    EXPECT_EQ(second.Create(U16((tmp.path() / "dangling.csv").string()), rows), EEXIST);
    EXPECT_FALSE(fs::exists(tmp.path() / "elsewhere.csv"));
}

} // namespace
