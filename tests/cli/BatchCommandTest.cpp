// tessaro-batch run as a subprocess, the way a script runs it; outputs read back with poppler's
// pdfinfo, an independent reader.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"
#include "support/Corpus.h"
#include "support/Files.h"
#include "support/PdfFixtures.h"
#include "support/Process.h"
#include "support/Readers.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace tessaro::test;

namespace {

const std::string kExe = TESSARO_BATCH_EXE;

// Test passwords: distinctive, so that a leak into any stream is found by a plain search.
const std::string kOpenPw = "Op3n-Zebra-71";
const std::string kOwnerPw = "Own3r-Quail-42";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

class BatchCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveCorpus())
            GTEST_SKIP() << "PDF corpus not found";
        fs::create_directories(m_dir / "in");
        fs::create_directories(m_dir / "out");
        WriteAll(m_dir / "setting.ini", ""); // every key at its per-key default
        WriteAll(m_dir / "open.pw", kOpenPw + "\n");
        WriteAll(m_dir / "owner.pw", kOwnerPw + "\r\n");
    }
    // A writable copy of a corpus file (the folder intake skips read-only files, as the window does).
    fs::path Input(const std::string& corpusName, const std::string& asName = {})
    {
        return CopyCorpusFile(corpusName, m_dir / "in", asName);
    }

    std::vector<std::string> Command(std::vector<std::string> extra, const std::string& lang = "en")
    {
        std::vector<std::string> args = {kExe, "--settings", (m_dir / "setting.ini").string(), "--lang",
                                         lang};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // The usual protection: both passwords from files, into out/ without a time suffix.
    std::vector<std::string> Protect(const std::string& level, std::vector<std::string> paths)
    {
        std::vector<std::string> args = {"--level",
                                         level,
                                         "--open-password-file",
                                         (m_dir / "open.pw").string(),
                                         "--owner-password-file",
                                         (m_dir / "owner.pw").string(),
                                         "--output",
                                         (m_dir / "out").string(),
                                         "--time-suffix",
                                         "0"};
        args.insert(args.end(), paths.begin(), paths.end());
        return Command(args);
    }

    TempDir m_temp;
    const fs::path m_dir = m_temp.path();
};

} // namespace

TEST_F(BatchCommand, FolderOfThreeAtEveryLevelReadsBackWithBothPasswords)
{
    const std::vector<std::string> names = {"plain-simple-xetex.pdf", "plain-acrobat5-base-30p.pdf",
                                            "plain-linearized-info-xmp.pdf"};
    for (const std::string& name : names)
        Input(name);
    // pdfinfo's name of each level's cipher.
    const std::vector<std::string> algorithms = {"RC4", "RC4", "RC4", "AES", "AES-256"};
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        ProcessResult r = RunProcess(Protect(std::to_string(level), {(m_dir / "in").string()}));
        ASSERT_EQ(r.exitCode, 0) << r.err;

        std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 3u) << r.out;
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end()); // a folder is taken in name order
        for (std::size_t i = 0; i < 3; ++i) {
            const std::vector<std::string> f = Fields(lines[i]);
            ASSERT_EQ(f.size(), 3u) << lines[i];
            EXPECT_EQ(f[0], "Completed");
            EXPECT_EQ(f[1], (m_dir / "in" / sorted[i]).string());
            EXPECT_EQ(f[2], (m_dir / "out" / sorted[i]).string());

            const fs::path output = f[2];
            EXPECT_NE(Pdfinfo(output).exitCode, 0) << "opens without a password";
            PdfInfo user = Pdfinfo(output, kOpenPw);
            ASSERT_EQ(user.exitCode, 0) << user.text;
            PdfInfo owner = Pdfinfo(output, {}, kOwnerPw);
            ASSERT_EQ(owner.exitCode, 0) << owner.text;
            EXPECT_NE(Pdfinfo(output, "wrong").exitCode, 0);

            const std::string encrypted = user.Value("Encrypted");
            EXPECT_NE(encrypted.find("algorithm:" + algorithms[level] + ")"), std::string::npos) << encrypted;
            EXPECT_EQ(user.Value("Producer"), "Corvane  Tessaro");
            EXPECT_EQ(user.Value("Pages"), Pdfinfo(m_dir / "in" / sorted[i]).Value("Pages"));
        }
        EXPECT_NE(r.err.find("Success!"), std::string::npos) << r.err;
    }
}

TEST_F(BatchCommand, PermissionsOptionsReachTheFile)
{
    const fs::path in = Input("plain-simple-xetex.pdf");
    std::vector<std::string> args = Protect("3", {in.string()});
    for (const char* extra : {"--print", "0", "--change", "0", "--copy", "0", "--linearize", "1"})
        args.push_back(extra);
    ProcessResult r = RunProcess(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    PdfInfo info = Pdfinfo(m_dir / "out" / "plain-simple-xetex.pdf", kOpenPw);
    EXPECT_EQ(info.Value("Encrypted"), "yes (print:no copy:no change:no addNotes:no algorithm:AES)");
    EXPECT_EQ(info.Value("Optimized"), "yes");
}

TEST_F(BatchCommand, ProtectedInputIsUnlockedByTheOwnerPassword)
{
    const fs::path plain = Input("plain-simple-xetex.pdf");
    const fs::path locked = Input("r6-aes-256-pdfbox-user-owner.pdf"); // open "user", permissions "owner"
    WriteAll(m_dir / "unlock.pw", "owner\n");
    std::vector<std::string> args = Protect("4", {plain.string(), locked.string()});
    args.insert(args.end(), {"--unlock-password-file", (m_dir / "unlock.pw").string()});
    ProcessResult r = RunProcess(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(Lines(r.out).size(), 2u) << r.out;
    EXPECT_EQ(Lines(r.out)[1],
              "Completed\t" + locked.string() + "\t" + (m_dir / "out" / locked.filename()).string());
    // The output carries only the new protection.
    PdfInfo info = Pdfinfo(m_dir / "out" / locked.filename(), kOpenPw);
    EXPECT_EQ(info.exitCode, 0) << info.text;
    EXPECT_NE(Pdfinfo(m_dir / "out" / locked.filename(), "user").exitCode, 0);
}

TEST_F(BatchCommand, InputThePasswordDoesNotUnlockIsLeftOut)
{
    const fs::path plain = Input("plain-simple-xetex.pdf");
    const fs::path locked = Input("r6-aes-256-pdfbox-user-owner.pdf");
    // A wrong password, and the open password of a file that has a permissions password: both refused.
    for (const std::string password : {"not-it", "user"}) {
        SCOPED_TRACE(password);
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        WriteAll(m_dir / "unlock.pw", password + "\n");
        std::vector<std::string> args = Protect("4", {plain.string(), locked.string()});
        args.insert(args.end(), {"--unlock-password-file", (m_dir / "unlock.pw").string()});
        ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out,
                  "Completed\t" + plain.string() + "\t" + (m_dir / "out" / plain.filename()).string() + "\n");
        EXPECT_NE(r.err.find(locked.string() + ": Notice: Invalid password or permission not enough!"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(m_dir / "out" / locked.filename()));
    }
}

TEST_F(BatchCommand, ProtectedInputWithoutUnlockRefusesTheRun)
{
    Input("plain-simple-xetex.pdf");
    Input("r6-aes-256-pdfbox-user-owner.pdf");
    ProcessResult r = RunProcess(Protect("4", {(m_dir / "in").string()}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Some PDF files need to decrypt."), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(m_dir / "out"));
}

TEST_F(BatchCommand, OverwriteAnswersTheExistingFileQuestion)
{
    const fs::path in = Input("plain-simple-xetex.pdf");
    const fs::path existing = m_dir / "out" / "plain-simple-xetex.pdf";
    WriteAll(existing, "an older file");

    std::vector<std::string> no = Protect("4", {in.string()});
    no.insert(no.end(), {"--overwrite", "no"});
    ProcessResult refused = RunProcess(no);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "Failed !\t" + in.string() + "\t\n");
    EXPECT_NE(refused.err.find("File exists, cover it?"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadAll(existing), "an older file");

    // The default is no as well.
    ProcessResult byDefault = RunProcess(Protect("4", {in.string()}));
    EXPECT_EQ(byDefault.exitCode, 1);
    EXPECT_EQ(ReadAll(existing), "an older file");

    std::vector<std::string> yes = Protect("4", {in.string()});
    yes.insert(yes.end(), {"--overwrite", "yes"});
    ProcessResult replaced = RunProcess(yes);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(replaced.out, "Completed\t" + in.string() + "\t" + existing.string() + "\n");
    EXPECT_EQ(Pdfinfo(existing, kOpenPw).exitCode, 0);
}

TEST_F(BatchCommand, ShowSettingsPrintsTheLoadedValuesInFileOrder)
{
    WriteAll(
        m_dir / "setting.ini",
        "[OutputSetting]\r\nAddTimeToEnd=5\r\nCoverSourceFile=0\r\nOutputPath=" + (m_dir / "gone").string() +
            "\r\nLineOut=5\r\n[EncryptSetting]\r\nVersion=7\r\nComponents=0\r\nUseOpenPassword=0\r\n"
            "OpenPassword=left-over\r\nAttachPassword=left-over\r\nUseOwnerPassword=1\r\nOwnerPassword=" +
            kOwnerPw + "\r\nPrintAllowed=3\r\nChangeAllowed=6\r\nCopy=2\r\nAccess=-1\r\n");
    ProcessResult r = RunProcess(Command({"--show-settings"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "AddTimeToEnd=1\nCoverSourceFile=1\nOutputPath=\nLineOut=0\n"
              "Version=3\nComponents=1\nUseOpenPassword=0\nOpenPassword=<empty>\nAttachPassword=<empty>\n"
              "UseOwnerPassword=1\nOwnerPassword=<set>\nPrintAllowed=0\nChangeAllowed=0\nCopy=1\nAccess=1\n");
    EXPECT_EQ(r.err, "");

    // Options change the run's copy, never the file.
    const std::string before = ReadAll(m_dir / "setting.ini");
    ProcessResult changed = RunProcess(
        Command({"--show-settings", "--level", "4", "--output", (m_dir / "out").string(), "--time-suffix",
                 "0", "--open-password-file", (m_dir / "open.pw").string(), "--no-owner-password"}));
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_EQ(
        changed.out,
        "AddTimeToEnd=0\nCoverSourceFile=0\nOutputPath=" + (m_dir / "out").string() +
            "/\nLineOut=0\n"
            "Version=4\nComponents=1\nUseOpenPassword=1\nOpenPassword=<set>\nAttachPassword=<empty>\n"
            "UseOwnerPassword=0\nOwnerPassword=<set>\nPrintAllowed=0\nChangeAllowed=0\nCopy=1\nAccess=1\n");
    EXPECT_EQ(ReadAll(m_dir / "setting.ini"), before);

    // With attachments only, the open password file gives the attachment password.
    ProcessResult attach = RunProcess(Command({"--show-settings", "--open-password-file",
                                               (m_dir / "open.pw").string(), "--encrypt", "attachments"}));
    ASSERT_EQ(attach.exitCode, 0) << attach.err;
    EXPECT_NE(
        attach.out.find("\nComponents=3\nUseOpenPassword=1\nOpenPassword=<empty>\nAttachPassword=<set>\n"),
        std::string::npos)
        << attach.out;
}

TEST_F(BatchCommand, PasswordsAppearInNoArgumentAndNoStream)
{
    const fs::path plain = Input("plain-simple-xetex.pdf");
    const fs::path locked = Input("r6-aes-256-pdfbox-user-owner.pdf");
    WriteAll(m_dir / "unlock.pw", "owner\n");
    // The open password comes through standard input; look at the process while it waits for it.
    std::vector<std::string> args = {kExe,
                                     "--settings",
                                     (m_dir / "setting.ini").string(),
                                     "--lang",
                                     "en",
                                     "--level",
                                     "4",
                                     "--open-password-file",
                                     "-",
                                     "--owner-password-file",
                                     (m_dir / "owner.pw").string(),
                                     "--unlock-password-file",
                                     (m_dir / "unlock.pw").string(),
                                     "--output",
                                     (m_dir / "out").string(),
                                     "--time-suffix",
                                     "0",
                                     plain.string(),
                                     locked.string()};
    std::string cmdline;
    ProcessResult r = RunProcess(args, kOpenPw + "\n", [&](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let it reach the read
        cmdline = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_FALSE(cmdline.empty());
    for (const std::string& secret : {kOpenPw, kOwnerPw, std::string("owner\n")}) {
        EXPECT_EQ(cmdline.find(secret), std::string::npos);
        EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
    EXPECT_EQ(Pdfinfo(m_dir / "out" / plain.filename(), kOpenPw).exitCode, 0);

    // A refused unlock and --show-settings do not show them either.
    WriteAll(m_dir / "unlock.pw", kOwnerPw + "\n");
    ProcessResult refused =
        RunProcess(Command({"--unlock-password-file", (m_dir / "unlock.pw").string(), "--show-settings",
                            "--owner-password-file", (m_dir / "owner.pw").string(), locked.string()}));
    EXPECT_EQ(refused.out.find(kOwnerPw), std::string::npos);
    EXPECT_EQ(refused.err.find(kOwnerPw), std::string::npos);
}

TEST_F(BatchCommand, JapaneseTexts)
{
    const fs::path in = Input("plain-simple-xetex.pdf");
    std::vector<std::string> args = Protect("4", {in.string()});
    args[4] = "ja";
    ProcessResult r = RunProcess(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Fields(Lines(r.out).at(0)).at(0), "変換終了");
    EXPECT_NE(r.err.find("提示: "), std::string::npos) << r.err; // the "Notice" caption

    ProcessResult refused = RunProcess(Command({"--beside-source", "--time-suffix", "0", in.string()}, "ja"));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err.find("Don't cover source file."), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("提示: "), std::string::npos) << refused.err;
}

TEST_F(BatchCommand, StartChecksRefuseTheRun)
{
    const fs::path in = Input("plain-simple-xetex.pdf");
    fs::create_directories(m_dir / "empty");
    ProcessResult empty = RunProcess(Command({(m_dir / "empty").string()}));
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_NE(empty.err.find("Please add PDF files to be converted."), std::string::npos) << empty.err;

    ProcessResult beside = RunProcess(Command({"--beside-source", "--time-suffix", "0", in.string()}));
    EXPECT_EQ(beside.exitCode, 2);
    EXPECT_NE(beside.err.find("Don't cover source file. Source file will be destroyed if an error occurs."),
              std::string::npos)
        << beside.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "in"), fs::directory_iterator()), 1);

    ProcessResult noSettings =
        RunProcess({kExe, "--settings", (m_dir / "missing.ini").string(), in.string()});
    EXPECT_EQ(noSettings.exitCode, 2);
    EXPECT_EQ(RunProcess({kExe, "--level", "9", in.string()}).exitCode, 2);
    WriteAll(m_dir / "empty.pw", "\n");
    ProcessResult emptyPw =
        RunProcess(Command({"--open-password-file", (m_dir / "empty.pw").string(), in.string()}));
    EXPECT_EQ(emptyPw.exitCode, 2);
    EXPECT_NE(emptyPw.err.find("Please input a password to open the file!"), std::string::npos)
        << emptyPw.err;
    EXPECT_EQ(emptyPw.out, "");
}

TEST_F(BatchCommand, BesideSourceWritesATimeSuffixedCopy)
{
    const fs::path in = Input("plain-simple-xetex.pdf", "Report.PDF");
    ProcessResult r = RunProcess(Command({"--beside-source", in.string()}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> f = Fields(Lines(r.out).at(0));
    ASSERT_EQ(f.size(), 3u);
    const std::string name = fs::path(f[2]).filename().string();
    // Report_YYYYMMDD_hhmmss.pdf beside the source, which is untouched.
    EXPECT_EQ(fs::path(f[2]).parent_path(), m_dir / "in");
    ASSERT_EQ(name.size(), std::string("Report_20240131_235959.pdf").size()) << name;
    EXPECT_EQ(name.substr(0, 7), "Report_");
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
    EXPECT_TRUE(fs::exists(f[2]));
    EXPECT_EQ(ReadAll(in), ReadAll(CorpusFile("plain-simple-xetex.pdf")));
}

TEST_F(BatchCommand, FolderIntakeSkipsWhatTheWindowSkips)
{
    Input("plain-simple-xetex.pdf", "a.pdf");
    Input("plain-simple-xetex.pdf", "B.PDF");
    Input("plain-simple-xetex.pdf", ".hidden.pdf");
    Input("plain-simple-xetex.pdf", "notes.txt");
    const fs::path readOnly = Input("plain-simple-xetex.pdf", "c.pdf");
    fs::permissions(readOnly, fs::perms::owner_read);
    fs::create_directories(m_dir / "in" / "sub");
    fs::copy_file(CorpusFile("plain-simple-xetex.pdf"), m_dir / "in" / "sub" / "d.pdf");
    Input("not-a-pdf.pdf", "e.pdf");

    ProcessResult r = RunProcess(Command({"--output", (m_dir / "out").string(), "--time-suffix", "0",
                                          (m_dir / "in").string(), (m_dir / "in" / "a.pdf").string()}));
    EXPECT_EQ(r.exitCode, 1) << r.err; // e.pdf was refused by the probe
    EXPECT_EQ(r.out, "Completed\t" + (m_dir / "in" / "B.PDF").string() + "\t" +
                         (m_dir / "out" / "B.PDF").string() + "\nCompleted\t" +
                         (m_dir / "in" / "a.pdf").string() + "\t" + (m_dir / "out" / "a.pdf").string() +
                         "\n");
    EXPECT_NE(r.err.find((m_dir / "in" / "e.pdf").string() + ": Notice: Invalid PDF file!"),
              std::string::npos)
        << r.err;
}

TEST_F(BatchCommand, InterruptCancelsBetweenFiles)
{
    for (int i = 0; i < 40; ++i)
        Input("plain-352-pages.pdf", "f" + std::to_string(100 + i) + ".pdf");
    bool signalled = false;
    ProcessResult r = RunProcess(
        Command({"--output", (m_dir / "out").string(), "--time-suffix", "0", (m_dir / "in").string()}), {},
        {}, [&](pid_t pid, const std::string&) {
            if (!signalled)
                ::kill(pid, SIGINT);
            signalled = true;
        });
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 40u) << r.out;
    std::size_t completed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        // The list keeps the folder's name order.
        EXPECT_EQ(f[1], (m_dir / "in" / ("f" + std::to_string(100 + i) + ".pdf")).string());
        if (f[0] == "Completed") {
            ++completed;
            EXPECT_EQ(Pdfinfo(f[2]).exitCode, 0) << "the file being written is finished whole";
        } else {
            EXPECT_EQ(f[0], "Waiting conversion");
            EXPECT_EQ(f[2], "");
        }
    }
    EXPECT_GE(completed, 1u);
    EXPECT_LT(completed, 40u);
    EXPECT_EQ(static_cast<std::size_t>(
                  std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator())),
              completed);
    EXPECT_EQ(r.err.find("Success!"), std::string::npos) << "a cancelled run shows no notice";
}

TEST_F(BatchCommand, SignedInputIsConvertedAndNamedOnStandardError)
{
    WriteAll(m_dir / "in" / "signed.pdf", SignedPdf());
    const fs::path plain = Input("plain-simple-xetex.pdf");
    SetCurrentLangId(1033);
    const std::string notice =
        Utf16ToUtf8(LangString(core::ids::Warning)) + ": " + Utf16ToUtf8(LangString(core::ids::SignedInput));
    ProcessResult r = RunProcess(Protect("4", {(m_dir / "in").string()}));
    ASSERT_EQ(r.exitCode, 0) << r.err; // a note, not a refusal
    EXPECT_NE(r.err.find((m_dir / "in" / "signed.pdf").string() + ": " + notice), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(plain.string() + ": " + notice), std::string::npos) << r.err;
    EXPECT_EQ(Pdfinfo(m_dir / "out" / "signed.pdf", kOpenPw).exitCode, 0);
}
