// tessaro-batch with a password for each file (--passwords-from, --generate-passwords) and the run
// that writes nothing (--dry-run), as a script runs them. Every copy is opened by poppler's pdfinfo
// with its own password and refused with another file's; JSON lines are read back with jq.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "core/PasswordList.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"
#include "support/Corpus.h"
#include "support/Files.h"
#include "support/PdfFixtures.h"
#include "support/Process.h"
#include "support/Readers.h"
#include "support/Skip.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace tessaro::test;

namespace {

// TESSARO_BATCH_EXE has to be a string literal supplied by the build. Every run of the program in
// these tests starts this path, as the first argument that Command builds.
const std::string kExe = TESSARO_BATCH_EXE;
const char* const kPlain = "plain-simple-xetex.pdf";

// std::getline drops the '\n' but keeps a '\r', and a final newline adds no empty entry: "a\nb\n"
// gives two lines and empty text gives none. ReadGenerated relies on the '\r' still being there
// when it cuts the last cell.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One jq expression over every JSON line; the results, one per line ("null" for null).
std::vector<std::string> Jq(const std::string& json, const std::string& expression)
{
    // With -r jq prints strings without their JSON quotes, so results compare directly with plain
    // text. A result that itself held a newline would be split into several entries, so
    // expressions must give one line per object; lists are joined first, as the warnings are in
    // the dry-run test.
    const ProcessResult r = RunProcess({"jq", "-r", expression}, json);
    EXPECT_EQ(r.exitCode, 0) << r.err << json;
    return Lines(r.out);
}

std::u16string U16(const std::string& text)
{
    return Utf8ToUtf16(text);
}

// Expected messages come from the string table by id and arguments, so the tests follow a change
// of wording but still notice a wrong id, line number, path or count. They match only because
// Command asks for --lang en.
std::string English(UINT id, const std::vector<std::u16string>& arguments = {})
{
    return Utf16ToUtf8(LangStringIn(LANGID_ENGLISH_US, id, arguments));
}

// Each test works in a temporary folder of its own: Input puts PDFs into pay, List writes the
// password list beside that folder, and Command sends the copies to out. A row such as
// pay/anna.pdf is therefore relative to the folder of the list, and is expected to name the file
// that Input made.
class BatchPasswordList : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveCorpus())
            TESSARO_SKIP() << "PDF corpus not found";
        fs::create_directories(m_dir / "pay");
        fs::create_directories(m_dir / "out");
        WriteAll(m_dir / "setting.ini", "");
    }

    fs::path Input(const std::string& name, const char* corpus = kPlain)
    {
        return CopyCorpusFile(corpus, m_dir / "pay", name);
    }

    // The mode is narrowed to 0600 because a list that others can read draws a warning of its own,
    // which the test for unusable lists provokes on purpose with 0644. A second list under the
    // same name replaces the first, so tests that need several give each a name.
    fs::path List(const std::string& text, const std::string& name = "slips.csv")
    {
        const fs::path path = m_dir / name;
        WriteAll(path, text);
        ::chmod(path.c_str(), 0600);
        return path;
    }

    // The extra arguments follow the fixed ones, which lets a test end with its inputs and also
    // repeat an option: the dry-run test passes --level 3 after the --level 4 set here and expects
    // the later one to count. No password option is set here, so each test brings its own source
    // of passwords.
    std::vector<std::string> Command(std::vector<std::string> extra, const std::string& level = "4")
    {
        std::vector<std::string> args = {
            kExe,  "--settings", (m_dir / "setting.ini").string(), "--lang",        "en", "--level",
            level, "--output",   (m_dir / "out").string(),         "--time-suffix", "no"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    TempDir m_temp;
    // Members are initialized in the order of their declaration, so m_temp must stay above m_dir,
    // which takes its path from it.
    const fs::path m_dir = m_temp.path();
};

// A spreadsheet saved as CSV (byte-order mark, CRLF, quotes, a column of its own, paths spelled
// three ways): three files, each opening with its own password only.
TEST_F(BatchPasswordList, EachFileOpensWithThePasswordOfItsRowOnly)
{
    Input("anna.pdf");
    Input("ben, jr.pdf");
    Input("carl.pdf");
    // In a quoted cell a comma is text and a doubled quote stands for one quote: the second row
    // names pay/ben, jr.pdf, and its open password is Ben "B" Open. Carl's path goes through
    // pay/.. and is absolute, yet must match the file found by searching the folder. The Name
    // column must not disturb the others.
    const std::string list = "\xEF\xBB\xBFName,file,open_password,permissions_password\r\n"
                             "Anna,pay/anna.pdf,Anna-Open-1,Anna-Perm-1\r\n"
                             "Ben,\"./pay/ben, jr.pdf\",\"Ben \"\"B\"\" Open\",Ben-Perm-2\r\n"
                             "Carl," +
                             (m_dir / "pay" / ".." / "pay" / "carl.pdf").string() +
                             ",Carl-Open-3,Carl-Perm-3\r\n";
    const fs::path csv = List(list);
    const ProcessResult r =
        RunProcess(Command({"--passwords-from", csv.string(), "--json", (m_dir / "pay").string()}));
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(Jq(r.out, ".passwords"), (std::vector<std::string>{"list", "list", "list"}));
    const std::map<std::string, std::string> open = {
        {"anna.pdf", "Anna-Open-1"}, {"ben, jr.pdf", "Ben \"B\" Open"}, {"carl.pdf", "Carl-Open-3"}};
    for (const auto& [name, password] : open) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Pdfinfo(m_dir / "out" / name, password).exitCode, 0);
        EXPECT_EQ(Pdfinfo(m_dir / "out" / name).exitCode, 1); // no password: refused
        // Three files with two foreign passwords each make six attempts, and each must fail. This
        // is what would show rows attached to the wrong files, even if all the copies were
        // encrypted.
        for (const auto& [other, otherPassword] : open) {
            if (other != name) {
                EXPECT_NE(Pdfinfo(m_dir / "out" / name, otherPassword).exitCode, 0) << other;
            }
        }
    }
    // The third argument is the permissions password; the empty second one leaves the open
    // password out, so this shows that the permissions password opens the copy by itself.
    EXPECT_EQ(Pdfinfo(m_dir / "out" / "anna.pdf", {}, "Anna-Perm-1").exitCode, 0);
    // The JSON lines may say where a password came from, as the "list" above does, but neither
    // output stream may carry the password.
    for (const std::string secret : {"Anna-Open-1", "Anna-Perm-1", "Ben-Perm-2", "Carl-Open-3"}) {
        EXPECT_EQ(r.out.find(secret), std::string::npos);
        EXPECT_EQ(r.err.find(secret), std::string::npos);
    }
}

// One usable row stands among the ways a row can fail: ben.pdf has none, carl.pdf has a password
// the chosen level cannot take, and dora.pdf has two that differ. Each failure must stay with its
// own file, so anna.pdf is still copied and the run ends with status 1, not 2.
TEST_F(BatchPasswordList, AFileWithoutAUsableRowIsRefusedAndTheOthersGoOn)
{
    Input("anna.pdf");
    Input("ben.pdf");
    Input("carl.pdf");
    Input("dora.pdf");
    const fs::path csv = List("file,open_password,permissions_password\n"
                              "pay/anna.pdf,Anna-Open-1,Anna-Perm-1\n"
                              "pay/carl.pdf,P\xC3\xA4ss-\xE3\x83\x91,Carl-Perm-3\n" // パ: not at 128-bit AES
                              "pay/dora.pdf,Dora-1,\n"
                              "pay/dora.pdf,Dora-2,\n"
                              "pay/erik.pdf,Erik-Open-5,\n");
    // Level 3 matters for carl.pdf: passwords for 128-bit AES are limited to PDFDocEncoding, which
    // has ä but no katakana. The folder's files come first in name order and missing.pdf last,
    // which fixes the order of the expected results.
    const ProcessResult r = RunProcess(Command({"--passwords-from", csv.string(), "--json",
                                                (m_dir / "pay").string(), (m_dir / "missing.pdf").string()},
                                               "3"));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(Jq(r.out, ".state"),
              (std::vector<std::string>{"completed", "refused", "refused", "refused", "refused"}));
    // Refused for its row: no passwords; refused at intake: where they would have come from.
    EXPECT_EQ(Jq(r.out, ".passwords"), (std::vector<std::string>{"list", "null", "null", "null", "list"}));
    const std::vector<std::string> messages = Jq(r.out, ".message");
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[1], English(core::ids::ListNoRow, {U16(csv.string())}));
    EXPECT_EQ(messages[2], English(core::ids::ListRowRefused, {u"3", u"open_password"}));
    EXPECT_EQ(messages[3], English(core::ids::ListRowsDisagree, {u"4", u"5"}));
    // The row for erik.pdf belongs to no input, so it has no JSON line to appear in and is told on
    // standard error, with its relative path made absolute.
    EXPECT_NE(r.err.find(English(core::ids::ListRowUnused, {u"6", U16((m_dir / "pay/erik.pdf").string())})),
              std::string::npos)
        << r.err;
    // Only the start of the password is searched for, so a message that quoted just the part
    // before the refused character would be caught too.
    EXPECT_EQ(r.err.find("P\xC3\xA4ss"), std::string::npos) << "a refused password was shown: " << r.err;
    EXPECT_EQ(FileNames(m_dir / "out"), std::vector<std::string>{"anna.pdf"});
    EXPECT_EQ(Pdfinfo(m_dir / "out" / "anna.pdf", "Anna-Open-1").exitCode, 0);
}

TEST_F(BatchPasswordList, AListThatCannotBeUsedIsAUsageErrorWithTheLine)
{
    Input("anna.pdf");
    fs::create_directories(m_dir / "folder.csv");
    // Growing the file fills it with zero bytes, so one byte past the limit is reached without
    // writing the content out. The size alone must decide, and the message must be the one for
    // size, not one for malformed content.
    const fs::path big = List("file\n", "big.csv");
    fs::resize_file(big, core::kMaxPasswordListBytes + 1);
    struct Case {
        const char* label;
        fs::path list;
        std::string expected;
    } cases[] = {
        {"an unterminated quote", List("file,open_password\npay/anna.pdf,\"open\n", "a.csv"),
         English(core::ids::ListMalformed, {U16((m_dir / "a.csv").string()), u"2"})},
        {"a row of another width", List("file,open_password\n\npay/anna.pdf,o,x\n", "b.csv"),
         English(core::ids::ListMalformed, {U16((m_dir / "b.csv").string()), u"3"})},
        {"no file column", List("path,open_password\n", "c.csv"),
         English(core::ids::ListNoFileColumn, {U16((m_dir / "c.csv").string())})},
        {"semicolons", List("file;open_password\npay/anna.pdf;o\n", "e.csv"),
         English(core::ids::ListSemicolons, {U16((m_dir / "e.csv").string())})},
        // Read as it stands, this list would write Anna's copy without any password.
        {"no password column", List("File,Open password,Permissions password\npay/anna.pdf,o,p\n", "d.csv"),
         English(core::ids::ListNoPasswordColumn, {U16((m_dir / "d.csv").string())})},
        {"a folder", m_dir / "folder.csv",
         English(core::ids::ListNotRegular, {U16((m_dir / "folder.csv").string())})},
        {"larger than 64 MB", big, English(core::ids::ListTooLarge, {U16(big.string())})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProcessResult r =
            RunProcess(Command({"--passwords-from", c.list.string(), (m_dir / "pay").string()}));
        // Status 2 means that the run never began: anna.pdf is a good input, yet it gets neither a
        // result line nor a copy. Refusals of single files end with status 1 instead.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_TRUE(FileNames(m_dir / "out").empty());
    }

    // Readable by others: a warning, and the run goes on.
    const fs::path open = List("file,open_password\npay/anna.pdf,Anna-1\n", "open.csv");
    ::chmod(open.c_str(), 0644);
    const ProcessResult r =
        RunProcess(Command({"--passwords-from", open.string(), (m_dir / "pay").string()}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(English(core::ids::ListReadableByOthers, {U16(open.string())})), std::string::npos)
        << r.err;
}

// Reads a generated list: file -> (open, permissions, output).
std::map<std::string, std::vector<std::string>> ReadGenerated(const fs::path& list)
{
    // Reading with core::ReadPasswordList, not with a parser of the test's own, also requires a
    // generated list to be valid in the format of the lists that are given to the program.
    const core::PasswordListLoad load = core::ReadPasswordList(NativeToUtf16(list.string()));
    EXPECT_TRUE(load) << static_cast<int>(load.error);
    std::map<std::string, std::vector<std::string>> rows;
    const std::string text = ReadAll(list);
    for (const core::PasswordListRow& row : load.list.Rows())
        rows[Utf16ToNative(row.path)] = {Utf16ToUtf8(row.open), Utf16ToUtf8(row.owner)};
    // The output column, which the reader ignores: through jq-free CSV, the last cell of each line.
    for (const std::string& line : Lines(text)) {
        // Take "f,o,p,out\r", which has 10 characters: the last comma is at 5, so 10 - 5 - 2 = 3
        // characters from position 6 give "out". This holds only while the file comes first, the
        // output last, and neither path has a comma or needs quotes. The header is passed over
        // because its first cell is no key in rows.
        const std::size_t comma = line.rfind(',');
        const std::string file = line.substr(0, line.find(','));
        if (rows.count(file))
            rows[file].push_back(line.substr(comma + 1, line.size() - comma - 2)); // without the CR
    }
    return rows;
}

TEST_F(BatchPasswordList, GeneratedPasswordsAreSavedPrivatelyAndOpenTheirCopies)
{
    Input("anna.pdf");
    Input("ben.pdf");
    Input("carl.pdf");
    const fs::path list = m_dir / "generated.csv";
    const ProcessResult r =
        RunProcess(Command({"--generate-passwords", list.string(), "--json", (m_dir / "pay").string()}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Jq(r.out, ".passwords"), (std::vector<std::string>{"generated", "generated", "generated"}));
    struct stat st {};
    ASSERT_EQ(::stat(list.c_str(), &st), 0);
    // The mask keeps all permission bits, including set-user-ID and sticky, and drops the file
    // type; the list must be readable and writable by its owner and nobody else.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const auto rows = ReadGenerated(list);
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> opens;
    for (const auto& [file, cells] : rows) {
        SCOPED_TRACE(file);
        // The third cell is there only if the path cut from the raw line equals the one the reader
        // returned. The test must stop here otherwise, since cells[2] is used below.
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(cells[0].size(), 20u);
        EXPECT_EQ(cells[1].size(), 20u);
        EXPECT_NE(cells[0], cells[1]);
        EXPECT_EQ(cells[2], (m_dir / "out" / fs::path(file).filename()).string());
        EXPECT_EQ(Pdfinfo(cells[2], cells[0]).exitCode, 0);
        EXPECT_EQ(Pdfinfo(cells[2], {}, cells[1]).exitCode, 0);
        EXPECT_EQ(r.out.find(cells[0]), std::string::npos);
        EXPECT_EQ(r.err.find(cells[0]), std::string::npos);
        // The map goes through its paths in sorted order, so opens holds the passwords of anna,
        // ben and carl, in that order.
        opens.push_back(cells[0]);
    }
    EXPECT_NE(Pdfinfo(m_dir / "out" / "anna.pdf", opens[1]).exitCode, 0); // ben's password

    // Never over a file that exists: a usage error, and nothing is written.
    fs::remove_all(m_dir / "out");
    // The first run's copies are cleared away so that any file found in out afterwards must come
    // from the second run.
    fs::create_directories(m_dir / "out");
    const std::string before = ReadAll(list);
    const ProcessResult again =
        RunProcess(Command({"--generate-passwords", list.string(), (m_dir / "pay").string()}));
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err.find(English(core::ids::GeneratedListExists, {U16(list.string())})),
              std::string::npos);
    EXPECT_EQ(ReadAll(list), before);
    EXPECT_TRUE(FileNames(m_dir / "out").empty());

    // --no-open-password leaves that column empty: the copies open without a password.
    const fs::path permissionsOnly = m_dir / "perm.csv";
    const ProcessResult noOpen =
        RunProcess(Command({"--generate-passwords", permissionsOnly.string(), "--no-open-password",
                            (m_dir / "pay" / "anna.pdf").string()}));
    ASSERT_EQ(noOpen.exitCode, 0) << noOpen.err;
    const auto permRows = ReadGenerated(permissionsOnly);
    ASSERT_EQ(permRows.size(), 1u);
    const std::vector<std::string>& cells = permRows.begin()->second;
    EXPECT_EQ(cells[0], "");
    EXPECT_EQ(Pdfinfo(m_dir / "out" / "anna.pdf").exitCode, 0);
    // A copy that opens without a password could also be one that was never encrypted. Asking qpdf
    // with the generated permissions password rules that out.
    EXPECT_TRUE(QpdfShowEncryption(m_dir / "out" / "anna.pdf", cells[1]).encrypted);
}

// Killed right after its first copy, the run leaves a list that already opens that copy.
TEST_F(BatchPasswordList, AGeneratedListIsOnDiskBeforeTheFirstCopy)
{
    // Six long inputs and a single job leave work to do when the first copy is reported, so the
    // kill arrives in the middle of the run.
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"})
        Input(name, "plain-352-pages.pdf");
    const fs::path list = m_dir / "generated.csv";
    std::string firstOutput;
    const ProcessResult r =
        RunProcess(Command({"--generate-passwords", list.string(), "--jobs", "1", (m_dir / "pay").string()}),
                   {}, {}, [&](pid_t pid, const std::string& line) {
                       // The handler gets the output line by line while the program runs. A result
                       // line is state, source and output with tabs between them, so the text
                       // after the last tab is the path of the copy. Once firstOutput is set,
                       // lines that were still on their way are ignored, and the process is killed
                       // only once.
                       if (firstOutput.empty() && line.rfind("completed\t", 0) == 0) {
                           ::kill(pid, SIGKILL);
                           firstOutput = line.substr(line.rfind('\t') + 1);
                       }
                   });
    ASSERT_FALSE(firstOutput.empty()) << r.out << r.err;
    // 128 + 9 = 137 is the shell's way of reporting a death by SIGKILL. It shows that the run was
    // cut short; one that had finished would prove nothing about when the list was written.
    EXPECT_EQ(r.exitCode, 128 + SIGKILL);
    const auto rows = ReadGenerated(list);
    ASSERT_EQ(rows.size(), 6u); // whole: every input's row, not only the first one
    const auto first = rows.find((m_dir / "pay" / "a.pdf").string());
    ASSERT_NE(first, rows.end());
    EXPECT_EQ(Pdfinfo(firstOutput, first->second[0]).exitCode, 0);
}

// A one-page file whose XMP claims PDF/A-1b.
std::string PdfAFile()
{
    const std::string xmp =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>1</pdfaid:part>"
        "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>";
    // The references rely on the objects being numbered from 1 in this order: catalog 1, page tree
    // 2, page 3, metadata 4. Moving an entry breaks them. /Length counts only the XMP itself,
    // without the newline before endstream.
    return PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>",
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                           "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                               " >>\nstream\n" + xmp + "\nendstream"});
}

// Each input is chosen for the warnings it raises: a signature, a PDF/A claim, attachments, and an
// output that already exists. The passwords of attached.pdf are equal to raise one more. The same
// four files are then run twice, first without and then with permission to overwrite.
TEST_F(BatchPasswordList, ADryRunNamesWhatTheRunWouldDoAndWritesNothing)
{
    WriteAll(m_dir / "pay" / "signed.pdf", SignedPdf());
    WriteAll(m_dir / "pay" / "pdfa.pdf", PdfAFile());
    Input("attached.pdf", "plain-attachments-info-xmp.pdf");
    Input("plain.pdf");
    WriteAll(m_dir / "out" / "plain.pdf", "an earlier copy");
    const fs::path csv = List("file,open_password,permissions_password\n"
                              "pay/signed.pdf,Sig-Open,Sig-Perm\n"
                              "pay/pdfa.pdf,A-Open,A-Perm\n"
                              "pay/attached.pdf,Same-Pw,Same-Pw\n"
                              "pay/plain.pdf,Plain-Open,Plain-Perm\n");
    // --encrypt no-metadata is what brings the metadata-clear warning to the two files that carry
    // XMP, attached.pdf and pdfa.pdf.
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--passwords-from", csv.string(), "--encrypt", "no-metadata",
                                         "--dry-run"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back((m_dir / "pay").string());
        return RunProcess(Command(args));
    };
    const ProcessResult json = run({"--json"});
    EXPECT_EQ(json.exitCode, 1) << json.err; // plain.pdf would not replace its earlier copy
    // ltrimstr cuts the folder off, leaving bare names, and they come in name order although
    // signed.pdf was written first. The folder is pasted into a jq string literal, so its path
    // must not hold a quote or a backslash.
    EXPECT_EQ(Jq(json.out, ".source | ltrimstr(\"" + (m_dir / "pay/").string() + "\")"),
              (std::vector<std::string>{"attached.pdf", "pdfa.pdf", "plain.pdf", "signed.pdf"}));
    EXPECT_EQ(Jq(json.out, ".state"), (std::vector<std::string>{"ready", "ready", "refused", "ready"}));
    EXPECT_EQ(
        Jq(json.out, ".output"),
        (std::vector<std::string>{(m_dir / "out/attached.pdf").string(), (m_dir / "out/pdfa.pdf").string(),
                                  (m_dir / "out/plain.pdf").string(), (m_dir / "out/signed.pdf").string()}));
    // The order of the names within one file's warnings is part of what is compared. A refused
    // file lists the reason that stops it.
    EXPECT_EQ(Jq(json.out, ".warnings | join(\",\")"),
              (std::vector<std::string>{"attachments,metadata-clear,same-passwords", "pdfa,metadata-clear",
                                        "output-exists", "signed"}));
    EXPECT_EQ(FileNames(m_dir / "out"), std::vector<std::string>{"plain.pdf"});
    EXPECT_EQ(ReadAll(m_dir / "out" / "plain.pdf"), "an earlier copy");

    // With --overwrite every input is ready, and still nothing is written.
    const ProcessResult text = run({"--overwrite", "yes", "--level", "3"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    for (const std::string& line : Lines(text.out))
        EXPECT_EQ(line.rfind("ready\t", 0), 0u) << line;
    // The loop above would pass on empty output, so the number of lines has to be checked as well.
    EXPECT_EQ(Lines(text.out).size(), 4u);
    EXPECT_EQ(ReadAll(m_dir / "out" / "plain.pdf"), "an earlier copy");
    EXPECT_EQ(FileNames(m_dir / "out"), std::vector<std::string>{"plain.pdf"});
    // Standard error tells each kind once, with its number of files.
    const std::string weak = English(core::ids::WarnWeakLevel, {u"4"});
    EXPECT_NE(text.err.find(weak), std::string::npos) << text.err;
    // The first and the last match being at the same place means that the text occurs exactly
    // once. If it were absent both would be npos and equal too, so the check before this one is
    // needed.
    EXPECT_EQ(text.err.find(weak), text.err.rfind(weak));
    EXPECT_NE(text.err.find(English(core::ids::WarnMetadataClear, {u"2"})), std::string::npos) << text.err;
    // Each kind that not every input shares names its files below its count, as the JSON lines do.
    const std::string pdfa = English(core::ids::WarnPdfA, {u"1"}) +
                             "\ntessaro-batch:   " + (m_dir / "pay/pdfa.pdf").string() + "\n";
    EXPECT_NE(text.err.find(pdfa), std::string::npos) << text.err;
    const std::string metadata = English(core::ids::WarnMetadataClear, {u"2"}) +
                                 "\ntessaro-batch:   " + (m_dir / "pay/attached.pdf").string() +
                                 "\ntessaro-batch:   " + (m_dir / "pay/pdfa.pdf").string() + "\n";
    EXPECT_NE(text.err.find(metadata), std::string::npos) << text.err;
    // Once overwriting is allowed, plain.pdf has only the warning about the level, which applies
    // to all four files and so names none of them. Its path must therefore not appear in any list
    // of files.
    EXPECT_EQ(text.err.find("tessaro-batch:   " + (m_dir / "pay/plain.pdf").string()), std::string::npos)
        << "the level all four share lists no file: " << text.err;
}

// The counts differ by design: both files have attachments and both get the weak level 1, but only
// b.pdf has the same password twice, which gives 2, 2 and 1.
TEST_F(BatchPasswordList, ARealRunTellsTheWarningsOnceEachWithTheirCounts)
{
    Input("a.pdf", "plain-attachments-info-xmp.pdf");
    Input("b.pdf", "plain-attachments-info-xmp.pdf");
    const fs::path csv =
        List("file,open_password,permissions_password\npay/a.pdf,A-1,A-2\npay/b.pdf,B-1,B-1\n");
    const ProcessResult r =
        RunProcess(Command({"--passwords-from", csv.string(), (m_dir / "pay").string()}, "1"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const auto& [id, count] :
         std::vector<std::pair<UINT, std::u16string>>{{core::ids::WarnAttachments, u"2"},
                                                      {core::ids::WarnWeakLevel, u"2"},
                                                      {core::ids::WarnSamePasswords, u"1"}}) {
        // The count is part of the text searched for, so a warning with a wrong number of files is
        // not found at all.
        const std::string told = English(id, {count});
        EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(told), r.err.rfind(told)) << r.err;
    }
    // Equal passwords only draw a warning; the copy is still made and opens with that password.
    EXPECT_EQ(Pdfinfo(m_dir / "out" / "b.pdf", "B-1").exitCode, 0);
}

} // namespace
