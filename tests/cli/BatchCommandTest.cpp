// tessaro-batch run as a subprocess, the way a script runs it; outputs read back with poppler's
// pdfinfo, an independent reader.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "cli/CliOwner.h"
#include "cli/CommandLine.h"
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

const std::string kExe = TESSARO_BATCH_EXE;

// Test passwords: distinctive, so that a leak into any stream is found by a plain search.
const std::string kOpenPw = "Op3n-Zebra-71";
const std::string kOwnerPw = "Own3r-Quail-42";

// getline drops the newline, and a final newline adds no empty line: "a\nb\n" gives two lines.
// Tests that compare with Line() therefore put the "\n" back.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Empty fields are kept, also the last one: "refused\t/in/x.pdf\t" gives three fields, the third
// empty. That is how a line without an output file still passes a check for three fields.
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
            TESSARO_SKIP() << "PDF corpus not found";
        fs::create_directories(m_dir / "in");
        fs::create_directories(m_dir / "out");
        WriteAll(m_dir / "setting.ini", ""); // every key at its per-key default
        WriteAll(m_dir / "open.pw", kOpenPw + "\n");
        WriteAll(m_dir / "owner.pw", kOwnerPw + "\r\n");
    }
    // A copy of a corpus file in the run's input folder.
    fs::path Input(const std::string& corpusName, const std::string& asName = {})
    {
        return CopyCorpusFile(corpusName, m_dir / "in", asName);
    }

    std::vector<std::string> Command(std::vector<std::string> extra, const std::string& lang = "en")
    {
        // The positions matter: "--lang" is element 3 and its value element 4, and
        // StdoutDoesNotChangeWithTheLanguage replaces or erases them by index. Naming the settings
        // file keeps the run from depending on one found elsewhere.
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
        // The paths come last here, and several tests append further options behind them, so the
        // runs also rely on options being accepted after paths.
        args.insert(args.end(), paths.begin(), paths.end());
        return Command(args);
    }

    // m_temp must stay declared before m_dir: members are initialised in the order of declaration,
    // and m_dir takes its path from m_temp.
    TempDir m_temp;
    const fs::path m_dir = m_temp.path();
};

// One stdout line as the contract gives it.
std::string Line(const std::string& state, const fs::path& source, const fs::path& output = {})
{
    return state + "\t" + source.string() + "\t" + output.string() + "\n";
}

// Matches do not overlap: "aa" is found twice in "aaaa". The part must not be empty, because the
// search would then never move on.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The command run with these locale variables (LC_ALL and LC_MESSAGES cleared).
std::vector<std::string> WithLocale(const std::string& lang, std::vector<std::string> command)
{
    // An empty LC_ALL or LC_MESSAGES counts as not set in the locale lookup, so LANG decides,
    // whatever the environment of the test run holds.
    std::vector<std::string> args = {"/usr/bin/env", "LC_ALL=", "LC_MESSAGES=", "LANG=" + lang};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

} // namespace

// One run for each level from 0 to 4 over the same three inputs. The exit status, the lines on
// standard output, the passwords and the cipher of each file are checked, the last two through
// pdfinfo.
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
        // The output names are the same at every level, and an existing file is not replaced by
        // default, so leftovers of the level before would make this run fail.
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        ProcessResult r = RunProcess(Protect(std::to_string(level), {(m_dir / "in").string()}));
        ASSERT_EQ(r.exitCode, 0) << r.err;

        std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 3u) << r.out;
        std::vector<std::string> sorted = names;
        // The names are listed above in another order than the sorted one, which begins with
        // plain-acrobat5-base-30p.pdf, so the order of the lines is really tested.
        std::sort(sorted.begin(), sorted.end()); // a folder is taken in name order
        for (std::size_t i = 0; i < 3; ++i) {
            const std::vector<std::string> f = Fields(lines[i]);
            ASSERT_EQ(f.size(), 3u) << lines[i];
            EXPECT_EQ(f[0], "completed");
            EXPECT_EQ(f[1], (m_dir / "in" / sorted[i]).string());
            EXPECT_EQ(f[2], (m_dir / "out" / sorted[i]).string());

            const fs::path output = f[2];
            EXPECT_NE(Pdfinfo(output).exitCode, 0) << "opens without a password";
            PdfInfo user = Pdfinfo(output, kOpenPw);
            ASSERT_EQ(user.exitCode, 0) << user.text;
            // Pdfinfo takes the open password second and the permissions password third; the empty
            // second argument makes this check rest on the permissions password alone.
            PdfInfo owner = Pdfinfo(output, {}, kOwnerPw);
            ASSERT_EQ(owner.exitCode, 0) << owner.text;
            EXPECT_NE(Pdfinfo(output, "wrong").exitCode, 0);

            const std::string encrypted = user.Value("Encrypted");
            // The closing bracket belongs to the search: "algorithm:AES)" does not match
            // "algorithm:AES-256)", so level 3 cannot pass with the cipher of level 4.
            EXPECT_NE(encrypted.find("algorithm:" + algorithms[level] + ")"), std::string::npos) << encrypted;
            EXPECT_EQ(user.Value("Producer"), "Corvane  Tessaro");
            // The page count is compared with that of the unprotected source, so a copy that opens
            // but has lost pages fails.
            EXPECT_EQ(user.Value("Pages"), Pdfinfo(m_dir / "in" / sorted[i]).Value("Pages"));
        }
        EXPECT_NE(r.err.find("Success!"), std::string::npos) << r.err;
        // Protect sets both passwords, so the warning about unprotected copies would be wrong
        // here.
        EXPECT_EQ(r.err.find("without any protection"), std::string::npos) << r.err;
    }
}

// Names and numbers are two spellings of the same choices; pdfinfo shows what reached the file.
TEST_F(BatchCommand, PermissionsOptionsReachTheFile)
{
    const fs::path in = Input("plain-simple-xetex.pdf");
    struct Row {
        std::vector<std::string> options;
        std::string encrypted; // pdfinfo's line
        std::string optimized;
    };
    // The first two rows ask for the same thing, once in numbers and once in names, and must give
    // identical results. The last two leave the extremes: "annotate" allows notes but no changes,
    // and "low" printing still shows as print:yes. All rows run at level 3, hence AES.
    const Row rows[] = {
        {{"--print", "0", "--change", "0", "--copy", "0", "--linearize", "1"},
         "yes (print:no copy:no change:no addNotes:no algorithm:AES)",
         "yes"},
        {{"--print", "none", "--change", "none", "--copy", "no", "--linearize", "yes"},
         "yes (print:no copy:no change:no addNotes:no algorithm:AES)",
         "yes"},
        {{"--print", "high", "--change", "annotate", "--copy", "yes"},
         "yes (print:yes copy:yes change:no addNotes:yes algorithm:AES)",
         "no"},
        {{"--print", "low", "--change", "all", "--copy", "no", "--linearize", "no"},
         "yes (print:yes copy:no change:yes addNotes:yes algorithm:AES)",
         "no"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.options));
        // The rows share one output name, and the default answer to an existing file is no.
        fs::remove(m_dir / "out" / in.filename());
        std::vector<std::string> args = Protect("3", {in.string()});
        args.insert(args.end(), row.options.begin(), row.options.end());
        ProcessResult r = RunProcess(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        PdfInfo info = Pdfinfo(m_dir / "out" / in.filename(), kOpenPw);
        EXPECT_EQ(info.Value("Encrypted"), row.encrypted);
        EXPECT_EQ(info.Value("Optimized"), row.optimized);
    }
    // The level-0 meaning of a name: 40-bit RC4 has no form filling of its own.
    std::vector<std::string> forms = Protect("0", {in.string()});
    // The value is known to the program but cannot be expressed at level 0. That is an error of
    // the command line, so the status is 2 and no input gets a line, although the path given is a
    // good one.
    forms.insert(forms.end(), {"--change", "forms"});
    ProcessResult refused = RunProcess(forms);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("--change forms has no equivalent at level 0"), std::string::npos)
        << refused.err;
}

// One unlock password serves the whole list: the unprotected file beside the protected one must be
// converted as usual and not be disturbed by it.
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
    // Index 1 is the locked file, since lines follow the order of the paths. Lines() has removed
    // the newline that Line() adds.
    EXPECT_EQ(Lines(r.out)[1] + "\n", Line("completed", locked, m_dir / "out" / locked.filename()));
    // The output carries only the new protection.
    PdfInfo info = Pdfinfo(m_dir / "out" / locked.filename(), kOpenPw);
    // The new open password works and the old one, "user", no longer does, so the copy was
    // protected anew and not just passed through.
    EXPECT_EQ(info.exitCode, 0) << info.text;
    EXPECT_NE(Pdfinfo(m_dir / "out" / locked.filename(), "user").exitCode, 0);
}

// The documented way to remove protection: unlock with the permissions password, no password on
// the copy.
TEST_F(BatchCommand, DecryptWritesUnprotectedCopiesOfProtectedInputs)
{
    // This input needs its permissions password before it can be read, which makes the result
    // "Encrypted: no" proof that protection was removed.
    const fs::path locked = Input("r6-aes-256-pdfbox-user-owner.pdf");
    WriteAll(m_dir / "unlock.pw", "owner\n");
    // The settings file would protect the copies; --decrypt overrules it.
    WriteAll(m_dir / "setting.ini", "[EncryptSetting]\r\nUseOwnerPassword=1\r\nOwnerPassword=kept\r\n");
    ProcessResult r =
        RunProcess(Command({"--decrypt", "--unlock-password-file", (m_dir / "unlock.pw").string(), "--output",
                            (m_dir / "out").string(), "--time-suffix", "no", locked.string()}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With one input, the whole of standard output is this line, so the note about missing
    // protection must have gone to standard error.
    EXPECT_EQ(r.out, Line("completed", locked, m_dir / "out" / locked.filename()));
    PdfInfo info = Pdfinfo(m_dir / "out" / locked.filename());
    ASSERT_EQ(info.exitCode, 0) << info.text;
    EXPECT_EQ(info.Value("Encrypted"), "no");
    EXPECT_EQ(Count(r.err, "--decrypt: the copies are written without protection."), 1u) << r.err;

    // --quiet keeps only problems: no note and no "Success!".
    fs::remove(m_dir / "out" / locked.filename());
    // The same run with -q. The earlier copy was removed first, as it would otherwise be in the
    // way, and standard output must stay identical: quiet touches the messages, not the result
    // lines.
    ProcessResult quiet =
        RunProcess(Command({"--decrypt", "-q", "--unlock-password-file", (m_dir / "unlock.pw").string(),
                            "--output", (m_dir / "out").string(), "--time-suffix", "no", locked.string()}));
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, r.out);
}

// The locked file comes first in the list, so the test also shows that a refusal does not stop the
// files after it: the plain one is still completed, while the run as a whole ends with status 1.
TEST_F(BatchCommand, InputThePasswordDoesNotUnlockIsRefused)
{
    const fs::path plain = Input("plain-simple-xetex.pdf");
    const fs::path locked = Input("r6-aes-256-pdfbox-user-owner.pdf");
    // A wrong password, and the open password of a file that has a permissions password: both refused.
    for (const std::string password : {"not-it", "user"}) {
        SCOPED_TRACE(password);
        // The second password would otherwise meet the copy of the plain file made in the first
        // round, and that file would fail as already existing.
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        WriteAll(m_dir / "unlock.pw", password + "\n");
        std::vector<std::string> args = Protect("4", {locked.string(), plain.string()});
        args.insert(args.end(), {"--unlock-password-file", (m_dir / "unlock.pw").string()});
        ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // A refused input keeps its place in the list and has an empty third field, as no file was
        // written for it.
        EXPECT_EQ(r.out,
                  Line("refused", locked) + Line("completed", plain, m_dir / "out" / plain.filename()));
        EXPECT_NE(
            r.err.find(locked.string() +
                       ": the password of --unlock-password-file does not unlock it. Where a file has a "
                       "permissions password, only that one does."),
            std::string::npos)
            << r.err;
        // The refusal must leave no output behind, not even an empty or partial file.
        EXPECT_FALSE(fs::exists(m_dir / "out" / locked.filename()));
        EXPECT_NE(r.err.find("Files not converted"), std::string::npos) << "the list is not all completed";
    }
}

TEST_F(BatchCommand, OverwriteAnswersTheExistingFileQuestion)
{
    const fs::path in = Input("plain-simple-xetex.pdf");
    const fs::path existing = m_dir / "out" / "plain-simple-xetex.pdf";
    // The content is no PDF, so a glance at the bytes tells later whether the file was kept or
    // replaced.
    WriteAll(existing, "an older file");

    std::vector<std::string> no = Protect("4", {in.string()});
    no.insert(no.end(), {"--overwrite", "no"});
    ProcessResult refused = RunProcess(no);
    EXPECT_EQ(refused.exitCode, 1);
    // The state is "failed" and not "refused": the input itself was accepted, and the conversion
    // stopped at its output. The third field is empty because the file at that place is not the
    // result of this run.
    EXPECT_EQ(refused.out, Line("failed", in));
    EXPECT_NE(refused.err.find(existing.string() + " exists; use --overwrite yes to replace it."),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("cover it?"), std::string::npos) << "a question nobody can answer";
    EXPECT_NE(refused.err.find("Files not converted: 1 of 1."), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("Success!"), std::string::npos) << refused.err;
    // The old file must be unchanged byte for byte, not truncated before the decision.
    EXPECT_EQ(ReadAll(existing), "an older file");

    // The default is no as well.
    ProcessResult byDefault = RunProcess(Protect("4", {in.string()}));
    EXPECT_EQ(byDefault.exitCode, 1);
    EXPECT_EQ(ReadAll(existing), "an older file");

    std::vector<std::string> yes = Protect("4", {in.string()});
    yes.insert(yes.end(), {"--overwrite", "yes"});
    ProcessResult replaced = RunProcess(yes);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(replaced.out, Line("completed", in, existing));
    EXPECT_EQ(replaced.err.find("exists"), std::string::npos) << replaced.err;
    // Opening with the new password shows that the old text was really replaced.
    EXPECT_EQ(Pdfinfo(existing, kOpenPw).exitCode, 0);
}

// --help speaks the language every other text takes: --lang, else the settings file's, else the
// locale's; only the option names, values and examples stay as typed.
TEST(BatchHelp, FollowsTheLanguageOfTheMessages)
{
    TempDir temp;
    WriteAll(temp / "none.ini", "");                            // no language: the locale decides
    WriteAll(temp / "chinese.ini", "[Language]\r\nLang=0\r\n"); // the language dialog's choice
    const std::string none = (temp / "none.ini").string();
    const std::string chinese = (temp / "chinese.ini").string();
    struct Case {
        std::vector<std::string> command;
        LANGID language;
        std::string line; // a line only that language's help has
    };
    const Case cases[] = {
        {{kExe, "--settings", none, "--lang", "ja", "--help"},
         LANGID_JAPANESE,
         "\n権限（権限パスワードが必要です）:\n"},
        {{kExe, "--settings", none, "--lang", "zh", "-h"},
         LANGID_CHINESE_SIMPLIFIED,
         "\n权限（需要权限密码）:\n"},
        {WithLocale("ja_JP.UTF-8", {kExe, "--settings", none, "--help"}), LANGID_JAPANESE,
         "\n入力とパスワード:\n"},
        {WithLocale("zh_CN.UTF-8", {kExe, "--settings", none, "--help"}), LANGID_CHINESE_SIMPLIFIED,
         "\n输入和密码:\n"},
        {WithLocale("ja_JP.UTF-8", {kExe, "--settings", chinese, "--help"}), LANGID_CHINESE_SIMPLIFIED,
         "\n退出状态:\n"},
        {WithLocale("ja_JP.UTF-8", {kExe, "--settings", chinese, "--help", "--lang", "en"}),
         LANGID_ENGLISH_US, "\nPermissions (they need a permissions password):\n"},
        {WithLocale("C.UTF-8", {kExe, "--settings", none, "--help"}), LANGID_ENGLISH_US, "\nExit status:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.command));
        const ProcessResult r = RunProcess(c.command);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        EXPECT_EQ(r.out, cli::UsageText(c.language));
    }
}

TEST_F(BatchCommand, ShowSettingsPrintsTheLoadedValuesInFileOrder)
{
    // Most values are outside what the program accepts, and the output below shows what each falls
    // back to: AddTimeToEnd=5 gives 1, Version=7 gives 3, Components=0 gives 1, ChangeAllowed=6
    // gives 0. OutputPath names a folder that does not exist and comes out empty. The left-over
    // passwords come out as <empty>, since UseOpenPassword is 0.
    WriteAll(
        m_dir / "setting.ini",
        "[OutputSetting]\r\nAddTimeToEnd=5\r\nCoverSourceFile=0\r\nOutputPath=" + (m_dir / "gone").string() +
            "\r\nLineOut=5\r\n[EncryptSetting]\r\nVersion=7\r\nComponents=0\r\nUseOpenPassword=0\r\n"
            "OpenPassword=left-over\r\nAttachPassword=left-over\r\nUseOwnerPassword=1\r\nOwnerPassword=" +
            kOwnerPw + "\r\nPrintAllowed=3\r\nChangeAllowed=6\r\nCopy=2\r\nAccess=-1\r\n");
    ProcessResult r = RunProcess(Command({"--show-settings"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The whole output is compared, so the order of the keys is checked too. A password is printed
    // as <set> or <empty>, never as its text.
    EXPECT_EQ(r.out,
              "AddTimeToEnd=1\nCoverSourceFile=1\nOutputPath=\nLineOut=0\n"
              "Version=3\nComponents=1\nUseOpenPassword=0\nOpenPassword=<empty>\nAttachPassword=<empty>\n"
              "UseOwnerPassword=1\nOwnerPassword=<set>\nPrintAllowed=0\nChangeAllowed=0\nCopy=1\nAccess=1\n");
    EXPECT_EQ(r.err, "");

    // Options change the run's copy, never the file.
    const std::string before = ReadAll(m_dir / "setting.ini");
    // The same bad file with options on top. The output folder gains a trailing slash, and
    // CoverSourceFile turns to 0 once a folder is given. --no-owner-password clears only the
    // switch: UseOwnerPassword is 0 while the stored password still shows as <set>.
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
    // Comparing the bytes also catches a file that was written back with its values corrected.
    EXPECT_EQ(ReadAll(m_dir / "setting.ini"), before);

    // With attachments only, the open password file gives the attachment password.
    ProcessResult attach = RunProcess(Command({"--show-settings", "--open-password-file",
                                               (m_dir / "open.pw").string(), "--encrypt", "attachments"}));
    ASSERT_EQ(attach.exitCode, 0) << attach.err;
    // The leading newline ties the match to the start of the Components line. The password moves
    // to AttachPassword and OpenPassword stays empty, although UseOpenPassword is 1.
    EXPECT_NE(
        attach.out.find("\nComponents=3\nUseOpenPassword=1\nOpenPassword=<empty>\nAttachPassword=<set>\n"),
        std::string::npos)
        << attach.out;
}

// Attachments only without an attachment password: a run refuses it, --show-settings shows it and
// says after it why a run would refuse it, with the status of a refusal.
TEST_F(BatchCommand, ShowSettingsShowsSettingsARunWouldRefuseAndThenWhy)
{
    WriteAll(m_dir / "setting.ini", "[EncryptSetting]\r\nVersion=4\r\nComponents=3\r\nUseOpenPassword=1\r\n"
                                    "AttachPassword=\r\nUseOwnerPassword=0\r\n");
    const ProcessResult shown = RunProcess(Command({"--show-settings"}));
    EXPECT_EQ(shown.exitCode, 2);
    EXPECT_NE(shown.out.find("Version=4\nComponents=3\nUseOpenPassword=1\nOpenPassword=<empty>\n"
                             "AttachPassword=<empty>\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.err.find((m_dir / "setting.ini").string() + ": "), std::string::npos) << shown.err;
    const ProcessResult run =
        RunProcess(Command({"--output", (m_dir / "out").string(), Input("plain-simple-xetex.pdf").string()}));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // The same reason in both.
    const std::string subject = (m_dir / "setting.ini").string() + ": ";
    std::string reason = shown.err.substr(shown.err.find(subject) + subject.size());
    reason = reason.substr(0, reason.find('\n'));
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err << " / " << reason;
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
    // Until the program's own path shows: before its exec the child still has the test's command line.
    const std::string program = args[0] + std::string(1, '\0');
    ProcessResult r = RunProcess(args, kOpenPw + "\n", [&](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            cmdline = ReadAll("/proc/" + std::to_string(pid) + "/cmdline");
            if (cmdline.rfind(program, 0) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < deadline);
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(cmdline.rfind(program, 0), 0u) << "the program's own command line never showed";
    for (const std::string& secret : {kOpenPw, kOwnerPw, std::string("owner\n")}) {
        EXPECT_EQ(cmdline.find(secret), std::string::npos);
        EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
    }
    EXPECT_EQ(Pdfinfo(m_dir / "out" / plain.filename(), kOpenPw).exitCode, 0);
    EXPECT_EQ(r.err.find("(not shown as you type)"), std::string::npos) << "a pipe is not asked";

    // A refused unlock and --show-settings do not show them either.
    WriteAll(m_dir / "unlock.pw", kOwnerPw + "\n");
    ProcessResult refused =
        RunProcess(Command({"--unlock-password-file", (m_dir / "unlock.pw").string(), "--show-settings",
                            "--owner-password-file", (m_dir / "owner.pw").string(), locked.string()}));
    EXPECT_EQ(refused.out.find(kOwnerPw), std::string::npos);
    EXPECT_EQ(refused.err.find(kOwnerPw), std::string::npos);
}

// Standard output is for scripts: the same bytes whatever the language of the messages, which
// follow --lang or the locale.
TEST_F(BatchCommand, StdoutDoesNotChangeWithTheLanguage)
{
    const fs::path good = Input("plain-simple-xetex.pdf", "good.pdf");
    const fs::path damaged = Input("not-a-pdf.pdf", "damaged.pdf");
    const fs::path taken = Input("plain-simple-xetex.pdf", "taken.pdf");
    WriteAll(m_dir / "out" / "taken.pdf", "an older file"); // fails: exists
    const fs::path missing = m_dir / "in" / "missing.pdf";
    const std::vector<std::string> paths = {good.string(), damaged.string(), taken.string(),
                                            missing.string()};
    const std::string expected = Line("completed", good, m_dir / "out" / "good.pdf") +
                                 Line("refused", damaged) + Line("failed", taken) + Line("refused", missing);

    auto run = [&](std::vector<std::string> args) {
        fs::remove(m_dir / "out" / "good.pdf");
        return RunProcess(args);
    };
    std::vector<std::string> japanese = Protect("4", paths);
    japanese[4] = "ja";
    std::vector<std::string> chinese = Protect("4", paths);
    chinese[4] = "zh";
    std::vector<std::string> byLocale = Protect("4", paths);
    byLocale.erase(byLocale.begin() + 3, byLocale.begin() + 5); // no --lang: the locale decides

    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string errorText; // a piece of the summary in that language
    };
    const Case cases[] = {
        // The end line points to the state lines, not to the window's list.
        {"--lang en", Protect("4", paths),
         "Files not converted: 3 of 4. The state lines on standard output name them.\n"},
        {"--lang ja", japanese,
         "変換されませんでした。どのファイルかは標準出力の状態の行に示されています。\n"},
        {"--lang zh", chinese, "未能转换。标准输出中的状态行列出了是哪些文件。\n"},
        {"LANG=ja_JP.UTF-8", WithLocale("ja_JP.UTF-8", byLocale), "標準出力の状態の行"},
        {"LANG=zh_CN.UTF-8", WithLocale("zh_CN.UTF-8", byLocale), "标准输出中的状态行"},
    };
    std::size_t englishLines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, expected);
        EXPECT_NE(r.err.find(c.errorText), std::string::npos) << r.err;
        if (englishLines == 0)
            englishLines = Count(r.err, "\n");
        EXPECT_EQ(Count(r.err, "\n"), englishLines) << "the same messages, in another language:\n" << r.err;
    }
}

// Each input that is not taken gets its line, in the order of the inputs, and a message that
// names it and the cause.
TEST_F(BatchCommand, EveryInputGetsOneLineAndEachRefusalItsCause)
{
    const fs::path first = Input("plain-simple-xetex.pdf", "first.pdf");
    const fs::path missing = m_dir / "in" / "missing.pdf";
    const fs::path notes = m_dir / "in" / "notes.txt";
    WriteAll(notes, "not a pdf");
    const fs::path damaged = Input("damaged-truncated.pdf", "damaged.pdf");
    fs::create_directories(m_dir / "empty");
    const fs::path certificate = Input("pubkey-security-handler.pdf", "certificate.pdf");
    const fs::path locked = Input("r6-aes-256-pdfbox-user-owner.pdf", "locked.pdf");
    const fs::path fifo = m_dir / "in" / "pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = m_dir / "in" / "loop.pdf";
    fs::create_symlink(loop.filename(), loop);
    const fs::path deep = m_dir / "in" / "deep.pdf";
    // /Count values that disagree with the kids all the way down: the probe has to look into
    // every level (a tree whose counts hold is taken at its word and fails when converted).
    WriteAll(deep, PageTreeChainPdf(5000, 2));
    // A kid that is a number, not a page; and a file cut to a third, whose page tree is gone.
    const fs::path numberKid = m_dir / "in" / "number-kid.pdf";
    WriteAll(numberKid,
             PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 2 /Kids [ 3 ] >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}));
    const fs::path cut = m_dir / "in" / "cut.pdf";
    const std::string whole = ReadAll(CorpusFile("plain-352-pages.pdf"));
    WriteAll(cut, whole.substr(0, whole.size() / 3));
    const fs::path last = Input("plain-simple-xetex.pdf", "last.pdf");

    struct Row {
        fs::path input;
        std::string state;
        std::string message; // after the path
    };
    const Row rows[] = {
        {first, "completed", ""},
        {missing, "refused", " does not exist."},
        {notes, "refused", " is not a PDF file (its name does not end in .pdf)."},
        {damaged, "refused", " is damaged or not a PDF file."},
        {m_dir / "empty", "refused",
         ": this folder holds no PDF file to take (sub-folders and hidden files are left out)."},
        {certificate, "refused",
         " uses certificate security (or another kind than passwords), which is not supported."},
        {locked, "refused",
         " is protected by a password: give that password in a file with --unlock-password-file (the "
         "permissions "
         "password where the file has one)."},
        {fifo, "refused", " is neither a file nor a folder."},
        {loop, "refused", " cannot be read: The system reports: Too many levels of symbolic links"},
        {deep, "refused", ": The page tree of this file is nested too deeply to be processed safely."},
        {numberKid, "refused",
         ": The file has no page that can be read: its page tree is missing or damaged."},
        {cut, "refused", ": The file has no page that can be read: its page tree is missing or damaged."},
        {first, "", ""}, // named twice: one line
        {last, "completed", ""},
    };
    std::vector<std::string> paths;
    std::string expected;
    for (const Row& row : rows) {
        paths.push_back(row.input.string());
        if (!row.state.empty())
            expected += Line(row.state, row.input,
                             row.state == "completed" ? m_dir / "out" / row.input.filename() : fs::path());
    }
    ProcessResult r = RunProcess(WithLocale("C", Protect("4", paths)));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, expected);
    for (const Row& row : rows) {
        if (!row.message.empty()) {
            EXPECT_NE(r.err.find("tessaro-batch: " + row.input.string() + row.message), std::string::npos)
                << row.input << "\n"
                << r.err;
        }
    }
    for (const char* vague : {"Invalid Path!", "Password error!", "Invalid PDF file!", "need to decrypt"})
        EXPECT_EQ(r.err.find(vague), std::string::npos) << vague << "\n" << r.err;
    EXPECT_EQ(FileNames(m_dir / "out"), (std::vector<std::string>{"first.pdf", "last.pdf"}));
}

TEST_F(BatchCommand, UnreadableFileGivesTheSystemsReason)
{
    const fs::path closed = Input("plain-simple-xetex.pdf", "closed.pdf");
    fs::permissions(closed, fs::perms::none);
    // Root reads every file: as root the program runs without the capabilities for that.
    ProcessResult r = RunProcess(WithFilePermissions(WithLocale("C", Protect("4", {closed.string()}))));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, Line("refused", closed));
    EXPECT_NE(r.err.find(closed.string() + " cannot be read: Permission denied."), std::string::npos)
        << r.err;
    fs::permissions(closed, fs::perms::owner_all);
}

// What the encryption dialog would not let through is refused before anything is read or written.
TEST_F(BatchCommand, SettingsTheDialogRefusesRefuseTheRun)
{
    const fs::path in = Input("plain-simple-xetex.pdf");
    struct Row {
        std::string name;
        std::vector<std::string> options;
        std::string message;
    };
    const std::string open = (m_dir / "open.pw").string();
    const std::string owner = (m_dir / "owner.pw").string();
    const Row rows[] = {
        {"attachments, no password",
         {"--encrypt", "attachments"},
         "Only the attachments are to be encrypted, and they need a password: give it with "
         "--open-password-file"},
        {"attachments, permissions password only",
         {"--encrypt", "attachments", "--owner-password-file", owner},
         "Only the attachments are to be encrypted"},
        {"level 0 without metadata",
         {"--level", "0", "--encrypt", "no-metadata", "--open-password-file", open},
         "--encrypt no-metadata needs --level 1 or higher"},
        {"level 0 attachments",
         {"--level", "0", "--encrypt", "attachments", "--open-password-file", open},
         "--encrypt attachments needs --level 1 or higher"},
        {"attachments, linearized",
         {"--encrypt", "attachments", "--open-password-file", open, "--linearize", "yes"},
         "--encrypt attachments does not go with linearized output"},
        {"missing output folder",
         {"--output", (m_dir / "nowhere").string()},
         (m_dir / "nowhere").string() +
             ": the output folder does not exist. Create it, or name another one with --output."},
        {"output folder is a file",
         {"--output", in.string()},
         in.string() + ": the output folder does not exist."},
        {"beside the source, no suffix",
         {"--beside-source", "--time-suffix", "no"},
         "Writing beside the sources needs the time suffix"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"--output", (m_dir / "out").string()};
        if (std::find(row.options.begin(), row.options.end(), "--output") != row.options.end() ||
            std::find(row.options.begin(), row.options.end(), "--beside-source") != row.options.end())
            args.clear();
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back(in.string());
        ProcessResult r = RunProcess(WithLocale("C", Command(args)));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(m_dir / "out"));
        EXPECT_EQ(FileNames(m_dir / "in"), std::vector<std::string>{in.filename().string()});
    }

    // Linearized output chosen by the settings file does not go with attachments-only either.
    WriteAll(m_dir / "setting.ini", "[OutputSetting]\r\nLineOut=1\r\n");
    ProcessResult linearized = RunProcess(Command({"--encrypt", "attachments", "--open-password-file", open,
                                                   "--output", (m_dir / "out").string(), in.string()}));
    EXPECT_EQ(linearized.exitCode, 2) << linearized.err;
    EXPECT_NE(linearized.err.find("--encrypt attachments does not go with linearized output"),
              std::string::npos)
        << linearized.err;
    EXPECT_TRUE(fs::is_empty(m_dir / "out"));

    // With --decrypt no password is needed for what the settings file chose.
    WriteAll(m_dir / "setting.ini", "[EncryptSetting]\r\nComponents=3\r\n");
    ProcessResult decrypt = RunProcess(
        Command({"--decrypt", "--output", (m_dir / "out").string(), "--time-suffix", "no", in.string()}));
    EXPECT_EQ(decrypt.exitCode, 0) << decrypt.err;
    EXPECT_EQ(decrypt.out, Line("completed", in, m_dir / "out" / in.filename()));
}

// A run with no password at all is allowed and ends with status 0, but the user must be told.
// Three inputs are used to show that the warning belongs to the run and not to each file.
TEST_F(BatchCommand, RunWithoutAnyPasswordSaysOnceThatItsCopiesAreUnprotected)
{
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
        Input("plain-simple-xetex.pdf", name);
    ProcessResult r = RunProcess(
        Command({"--output", (m_dir / "out").string(), "--time-suffix", "no", (m_dir / "in").string()}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 3u);
    EXPECT_EQ(Count(r.err,
                    "No password is set: the copies are written without any protection. To protect them, "
                    "give --open-password-file or --owner-password-file."),
              1u)
        << r.err;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
        EXPECT_EQ(Pdfinfo(m_dir / "out" / name).Value("Encrypted"), "no");

    // --quiet does not hide it: it is no note but a warning.
    fs::remove_all(m_dir / "out");
    fs::create_directories(m_dir / "out");
    // out/ was emptied first, since the copies of the run above would block this one. Here -q
    // removes the "Success!" text but must leave the warning, once.
    ProcessResult quiet = RunProcess(Command(
        {"-q", "--output", (m_dir / "out").string(), "--time-suffix", "no", (m_dir / "in").string()}));
    EXPECT_EQ(Count(quiet.err, "without any protection"), 1u) << quiet.err;
    EXPECT_EQ(quiet.err.find("Success!"), std::string::npos);
}

// The cases here stop before any conversion. Mistakes in the command line or its files give status
// 2; the last case, where the inputs were looked at and refused, gives 1.
TEST_F(BatchCommand, StartChecksRefuseTheRun)
{
    const fs::path in = Input("plain-simple-xetex.pdf");
    ProcessResult noPaths = RunProcess(Command({"--output", (m_dir / "out").string()}));
    EXPECT_EQ(noPaths.exitCode, 2);
    EXPECT_NE(noPaths.err.find("no PDF file or folder given"), std::string::npos) << noPaths.err;
    EXPECT_NE(noPaths.err.find("Try 'tessaro-batch --help'."), std::string::npos) << noPaths.err;

    // A --settings file that is not there, told in the language asked for.
    const fs::path missing = m_dir / "missing.ini";
    // The first element names the pair type and the others take it over. The number is the
    // language id under which the expected text is looked up in this process.
    for (const auto& [lang, language] :
         {std::pair<const char*, LANGID>{"en", 1033}, {"ja", 1041}, {"zh", 2052}}) {
        SCOPED_TRACE(lang);
        ProcessResult noSettings =
            RunProcess({kExe, "--settings", missing.string(), "--lang", lang, in.string()});
        EXPECT_EQ(noSettings.exitCode, 2);
        EXPECT_EQ(noSettings.out, "");
        // The expected text comes from the same string table as the program's, so a changed
        // translation needs no change here.
        const std::string told =
            Utf16ToUtf8(LangStringIn(language, core::ids::CliNoSuchSettingsFile, {missing.u16string()}));
        // This shows that the path was really put into the text; a text without it would make the
        // next comparison say little.
        ASSERT_NE(told.find(missing.string()), std::string::npos) << told;
        EXPECT_NE(noSettings.err.find("tessaro-batch: " + told + "\n"), std::string::npos) << noSettings.err;
    }
    // The language named: a setting.ini beside the program (another test's) would choose it otherwise.
    ProcessResult level = RunProcess({kExe, "--lang", "en", "--level", "9", in.string()});
    EXPECT_EQ(level.exitCode, 2);
    EXPECT_NE(level.err.find("--level expects 0|1|2|3|4, not '9'"), std::string::npos) << level.err;
    // A file holding just a newline gives an empty password, which is refused as missing input and
    // not taken as a wish for no password.
    WriteAll(m_dir / "empty.pw", "\n");
    ProcessResult emptyPw =
        RunProcess(Command({"--open-password-file", (m_dir / "empty.pw").string(), in.string()}));
    EXPECT_EQ(emptyPw.exitCode, 2);
    EXPECT_NE(emptyPw.err.find("Please input a password to open the file!"), std::string::npos)
        << emptyPw.err;
    EXPECT_EQ(emptyPw.out, "");
    EXPECT_EQ(FileNames(m_dir / "in"), std::vector<std::string>{in.filename().string()});

    // Nothing left to start once every input was refused: still one line each, and no "Success!".
    fs::create_directories(m_dir / "empty");
    // An empty folder is one input with one refusal, so the summary counts 1 of 1.
    ProcessResult empty =
        RunProcess(Command({"--output", (m_dir / "out").string(), (m_dir / "empty").string()}));
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.out, Line("refused", m_dir / "empty"));
    EXPECT_NE(empty.err.find("Files not converted: 1 of 1."), std::string::npos) << empty.err;
    EXPECT_EQ(empty.err.find("Success!"), std::string::npos) << empty.err;
}

// Here --lang stands after the mistyped option, yet the answer comes in its language: the language
// has to be found even though reading the options fails earlier in the line.
TEST_F(BatchCommand, MistypedOptionIsAnsweredWithTheNearestInTheChosenLanguage)
{
    ProcessResult en = RunProcess({kExe, "--lvel", "4", "--lang", "en", "x.pdf"});
    EXPECT_EQ(en.exitCode, 2);
    EXPECT_EQ(en.out, "");
    EXPECT_NE(en.err.find("unknown option '--lvel'; did you mean '--level'?"), std::string::npos) << en.err;
    ProcessResult ja = RunProcess({kExe, "--lvel", "4", "--lang", "ja", "x.pdf"});
    EXPECT_EQ(ja.exitCode, 2);
    // The suggestion is checked in Japanese as well, with the option name itself left
    // untranslated.
    EXPECT_NE(ja.err.find("'--level' のことですか"), std::string::npos) << ja.err;
    // A name with control characters is shown escaped.
    ProcessResult odd = RunProcess({kExe, "--\x1b[2J", "x.pdf"});
    // The raw escape byte must not reach the terminal, where it could clear the screen; the four
    // visible characters \x1b appear in its place.
    EXPECT_EQ(odd.err.find('\x1b'), std::string::npos) << odd.err;
    EXPECT_NE(odd.err.find("--\\x1b[2J"), std::string::npos) << odd.err;
}

TEST_F(BatchCommand, BesideSourceWritesATimeSuffixedCopy)
{
    // The extension is in capitals on purpose: the name of the copy ends in ".pdf" all the same.
    const fs::path in = Input("plain-simple-xetex.pdf", "Report.PDF");
    // No --time-suffix is given, so the suffix comes from the default of the empty settings file.
    // Without it the copy would have the name of its source.
    ProcessResult r = RunProcess(Command({"--beside-source", in.string()}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> f = Fields(Lines(r.out).at(0));
    ASSERT_EQ(f.size(), 3u);
    const std::string name = fs::path(f[2]).filename().string();
    // Report_YYYYMMDD_hhmmss.pdf beside the source, which is untouched.
    EXPECT_EQ(fs::path(f[2]).parent_path(), m_dir / "in");
    // The sample stands for the length only: 7 characters for "Report_", 15 for date, underscore
    // and time, 4 for ".pdf", 26 in all. The digits are not checked, as they depend on the clock.
    ASSERT_EQ(name.size(), std::string("Report_20240131_235959.pdf").size()) << name;
    EXPECT_EQ(name.substr(0, 7), "Report_");
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
    EXPECT_TRUE(fs::exists(f[2]));
    // The source is compared with the corpus file it was copied from, so any write to it would
    // show.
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
    // c.pdf is read-only and taken: a source is only read.
    EXPECT_EQ(r.out, Line("completed", m_dir / "in" / "B.PDF", m_dir / "out" / "B.PDF") +
                         Line("completed", m_dir / "in" / "a.pdf", m_dir / "out" / "a.pdf") +
                         Line("completed", m_dir / "in" / "c.pdf", m_dir / "out" / "c.pdf") +
                         Line("refused", m_dir / "in" / "e.pdf"));
    EXPECT_NE(r.err.find((m_dir / "in" / "e.pdf").string() + " is damaged or not a PDF file."),
              std::string::npos)
        << r.err;
}

// Tabs and newlines in names would break the lines, and control characters would reach the
// terminal raw.
TEST_F(BatchCommand, NamesWithControlCharactersAreEscaped)
{
    const fs::path tabbed = Input("plain-simple-xetex.pdf", "a\tb\nc.pdf");
    // The name holds two kinds of control: the escape byte, and the bytes c2 9b, which are UTF-8
    // for a single control character that some terminals read like escape and bracket. The .txt
    // ending gets the file refused, so its name also reaches standard error.
    const fs::path colour = m_dir / "in" / "red\x1b[31m\xc2\x9b.txt";
    WriteAll(colour, "not a pdf");
    // This name has a real backslash followed by a "t". It must be printed with the backslash
    // doubled, or it could not be told from a name with a tab.
    const fs::path slash = Input("plain-simple-xetex.pdf", "back\\t.pdf");
    const fs::path latin1 = Input("plain-simple-xetex.pdf", "caf\xe9.pdf"); // not UTF-8
    ProcessResult r =
        RunProcess(Protect("4", {tabbed.string(), colour.string(), slash.string(), latin1.string()}));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string in = (m_dir / "in").string() + "/";
    const std::string out = (m_dir / "out").string() + "/";
    // Each name is escaped in both columns, so the real tabs and newlines left are those that
    // separate fields and lines. Bytes that are not UTF-8 appear as \xe9, which lets a script
    // recover the exact name.
    EXPECT_EQ(r.out, "completed\t" + in + "a\\tb\\nc.pdf\t" + out + "a\\tb\\nc.pdf\n" + "refused\t" + in +
                         "red\\x1b[31m\\xc2\\x9b.txt\t\n" + "completed\t" + in + "back\\\\t.pdf\t" + out +
                         "back\\\\t.pdf\n" + "completed\t" + in + "caf\\xe9.pdf\t" + out + "caf\\xe9.pdf\n");
    EXPECT_TRUE(fs::exists(m_dir / "out" / "caf\xe9.pdf")); // the bytes of the name are kept
    EXPECT_TRUE(fs::exists(m_dir / "out" / "a\tb\nc.pdf")); // the file itself has its real name
    EXPECT_NE(r.err.find(in + "red\\x1b[31m\\xc2\\x9b.txt is not a PDF file"), std::string::npos) << r.err;
    for (const std::string* stream : {&r.out, &r.err}) {
        // Both streams are searched for the raw characters, whatever the message they might be
        // part of.
        EXPECT_EQ(stream->find('\x1b'), std::string::npos);
        EXPECT_EQ(stream->find("\xc2\x9b"), std::string::npos);
    }
}

TEST_F(BatchCommand, InterruptCancelsBetweenFiles)
{
    // Numbers from 100 to 139 have the same width, so the name order is the order of i and line i
    // can be checked against file i. Many long files leave time for the signal to arrive before
    // the last one.
    for (int i = 0; i < 40; ++i)
        Input("plain-352-pages.pdf", "f" + std::to_string(100 + i) + ".pdf");
    bool signalled = false;
    ProcessResult r = RunProcess(
        Command({"--output", (m_dir / "out").string(), "--time-suffix", "0", (m_dir / "in").string()}), {},
        {}, [&](pid_t pid, const std::string&) {
            // The callback can be called repeatedly as output arrives; the flag makes sure that
            // the program gets one interrupt and no second.
            if (!signalled)
                ::kill(pid, SIGINT);
            signalled = true;
        });
    // 130 is 128 plus 2, the number of SIGINT, as shells report a program ended by that signal.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // Files that were never started are listed too, as cancelled, so the number of lines equals
    // the number of inputs.
    ASSERT_EQ(lines.size(), 40u) << r.out;
    std::size_t completed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        // The list keeps the folder's name order.
        EXPECT_EQ(f[1], (m_dir / "in" / ("f" + std::to_string(100 + i) + ".pdf")).string());
        if (f[0] == "completed") {
            ++completed;
            EXPECT_EQ(Pdfinfo(f[2]).exitCode, 0) << "the file being written is finished whole";
        } else {
            EXPECT_EQ(f[0], "cancelled");
            EXPECT_EQ(f[2], "");
        }
    }
    // Neither none nor all: the signal must have come while the conversion was under way,
    // otherwise the test would show nothing about cancelling.
    EXPECT_GE(completed, 1u);
    EXPECT_LT(completed, 40u);
    // The files in out/ are counted against the completed lines, so a partial or temporary file
    // left behind is noticed.
    EXPECT_EQ(static_cast<std::size_t>(
                  std::distance(fs::directory_iterator(m_dir / "out"), fs::directory_iterator())),
              completed);
    EXPECT_EQ(r.err.find("Success!"), std::string::npos) << "a cancelled run shows no notice";
    EXPECT_EQ(r.err.find("Files not converted"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Interrupted: no further file was started"), std::string::npos) << r.err;
}

// Told by the kernel that somebody opens the file the test holds a lease on.
std::atomic<bool> g_leaseBroken{false};
// A signal handler may do very little, so this one just sets the atomic flag, which the waiting
// loop of the test polls.
extern "C" void OnLeaseBreak(int)
{
    g_leaseBroken = true;
}

// A Ctrl-C while the inputs are still being taken in: nothing is written, every input still gets
// its line, and the exit status says it was interrupted.
TEST_F(BatchCommand, InterruptDuringIntake)
{
    constexpr int kFiles = 60;
    for (int i = 0; i < kFiles; ++i)
        Input("plain-352-pages.pdf", "f" + std::to_string(100 + i) + ".pdf");
    // The missing file stands beside in/ and not inside it, and is given first. Its refusal is
    // thus settled before the interrupt and must be kept and not turned into "cancelled".
    const fs::path missing = m_dir / "in.missing.pdf";
    // The intake of 60 files takes a few milliseconds, too short a moment to catch from outside.
    // A write lease on a file of the second half holds the program's open of it until the lease
    // is given up: the interrupt then comes while the intake is there, however loaded the machine.
    const fs::path held = m_dir / "in" / ("f" + std::to_string(100 + kFiles / 2) + ".pdf");
    // The braces set the flags and the signal mask to zero, so the handler runs with no special
    // options.
    struct sigaction onBreak {};
    onBreak.sa_handler = OnLeaseBreak;
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGIO, &onBreak, &before), 0);
    g_leaseBroken = false;
    // A write lease is granted only while nobody else has the file open. O_CLOEXEC keeps the
    // descriptor out of the program started below, which would otherwise hold the leased file open
    // itself.
    const int lease = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lease, 0);
    // When another process opens the file, the kernel sends SIGIO to the holder of the lease,
    // which is why the handler has to be in place before this call. Not every file system grants
    // leases.
    if (::fcntl(lease, F_SETLEASE, F_WRLCK) != 0) {
        // The error is saved first because the two calls that follow may change errno.
        const int error = errno;
        ::close(lease);
        ::sigaction(SIGIO, &before, nullptr);
        GTEST_SKIP() << "no file lease here: " << std::strerror(error);
    }
    bool sawIntake = false;
    ProcessResult r = RunProcess(Command({"--output", (m_dir / "out").string(), "--time-suffix", "0",
                                          missing.string(), (m_dir / "in").string()}),
                                 {}, [&](pid_t pid) {
                                     // Bounded only so that a fault shows as a failure, not a hang.
                                     for (int i = 0; i < 30000 && !g_leaseBroken; ++i)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                     // The order counts: note whether the program reached the
                                     // file, send the interrupt while its open is still held, and
                                     // only then give up the lease so that it can go on. Giving it
                                     // up first would let the intake run to its end before the
                                     // signal came.
                                     sawIntake = g_leaseBroken;
                                     ::kill(pid, SIGINT);
                                     ::fcntl(lease, F_SETLEASE, F_UNLCK);
                                 });
    ::close(lease);
    ::sigaction(SIGIO, &before, nullptr);
    // This comes after the lease and the old handler are dealt with, since a failing ASSERT leaves
    // the test at once.
    ASSERT_TRUE(sawIntake) << "the intake never opened " << held;
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // 60 files and the missing one make 61 lines.
    ASSERT_EQ(lines.size(), kFiles + 1u) << r.out;
    EXPECT_EQ(lines[0] + "\n", Line("refused", missing));
    // The interrupt comes at f130.pdf, yet the files taken in before it are cancelled as well,
    // because no conversion had begun.
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(lines[i + 1] + "\n",
                  Line("cancelled", m_dir / "in" / ("f" + std::to_string(100 + i) + ".pdf")));
    EXPECT_TRUE(fs::is_empty(m_dir / "out"));
    EXPECT_NE(r.err.find("Interrupted"), std::string::npos) << r.err;
}

// At a terminal, '-' asks for the password and does not show it.
TEST_F(BatchCommand, PasswordFromTheTerminalIsAskedForAndNotShown)
{
    // The program is run on a terminal instead of pipes, as it asks and hides the typing only
    // there; with a pipe, PasswordsAppearInNoArgumentAndNoStream expects no prompt.
    const fs::path in = Input("plain-simple-xetex.pdf");
    std::vector<std::string> args = Command({"--level", "4", "--open-password-file", "-", "--output",
                                             (m_dir / "out").string(), "--time-suffix", "no", in.string()});
    TerminalProcess program(args);
    ASSERT_TRUE(program.Started());
    const std::string prompt =
        Utf16ToUtf8(LangStringIn(1033, core::ids::CliPasswordPrompt, {u"--open-password-file"}));
    // The password is typed only after the prompt has appeared. Text sent earlier could be echoed
    // by the terminal before the program is ready to hide it.
    ASSERT_TRUE(program.ReadUntil(prompt, 10)) << program.Shown();
    ASSERT_TRUE(program.Type(kOpenPw + "\n"));
    // The result is not checked: the call is there to collect the remaining output, so that the
    // search for an echoed password sees all of it.
    program.ReadUntil({}, 20); // all it shows, until it closes the terminal
    EXPECT_EQ(program.Wait(20), 0) << program.Shown();
    EXPECT_EQ(program.Shown().find(kOpenPw), std::string::npos) << "echoed: " << program.Shown();
    // The copy opens with the typed password, so the line was read whole and without its newline.
    EXPECT_EQ(Pdfinfo(m_dir / "out" / in.filename(), kOpenPw).exitCode, 0);
}

TEST(ProgressLine, OnlyAtATerminalAndNotOverOtherOutput)
{
    const struct {
        bool errTerminal, outTerminal, quiet, json, shown;
    } cases[] = {
        {true, true, false, false, true},   // all at the terminal: lines go above it
        {true, false, false, false, true},  // stdout to a file
        {true, false, false, true, true},   // JSON lines to a file
        {true, true, false, true, false},   // JSON lines to the terminal
        {true, true, true, false, false},   // --quiet
        {false, true, false, false, false}, // standard error is no terminal
        {false, false, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::ShowsProgressLine(c.errTerminal, c.outTerminal, c.quiet, c.json), c.shown)
            << c.errTerminal << c.outTerminal << c.quiet << c.json;
}

// At a terminal a run shows one progress line on standard error, drawn over itself and erased
// at the end; not with --quiet, and never when standard error is a pipe.
TEST_F(BatchCommand, AProgressLineAtATerminalOnly)
{
    for (int i = 0; i < 6; ++i)
        Input("plain-simple-xetex.pdf", "p" + std::to_string(i) + ".pdf");
    const std::string lastLine = Utf16ToUtf8(LangStringIn(1033, core::ids::CliProgress, {u"6", u"6"}));
    const std::string lastStart = lastLine.substr(0, lastLine.find(','));
    int runs = 0;
    auto command = [&](std::vector<std::string> extra) {
        const fs::path out = m_dir / ("out" + std::to_string(++runs)); // each run writes new files
        fs::create_directories(out);
        std::vector<std::string> args = {"--output", out.string(), "--time-suffix", "no",
                                         (m_dir / "in").string()};
        args.insert(args.begin(), extra.begin(), extra.end());
        return Command(args);
    };
    {
        SCOPED_TRACE("at a terminal");
        TerminalProcess program(command({}));
        ASSERT_TRUE(program.Started());
        program.ReadUntil({}, 30);
        EXPECT_EQ(program.Wait(20), 0) << program.Shown();
        const std::string shown = program.Shown();
        const std::size_t last = shown.rfind("\r" + lastStart);
        ASSERT_NE(last, std::string::npos) << shown;
        // The last state of the line, then erased before anything else is shown.
        const std::size_t erased = shown.find("\r\x1b[K", last + 1);
        ASSERT_NE(erased, std::string::npos) << shown;
        EXPECT_EQ(shown.find("files/s", erased), std::string::npos) << "drawn again after the end";
        // Every stdout line starts on a line of its own.
        for (const std::string& line : Lines(shown))
            if (line.find("completed\t") != std::string::npos) {
                const std::size_t at = line.find("completed\t");
                EXPECT_TRUE(at == 0 || line.compare(at - 4, 4, "\r\x1b[K") == 0 ||
                            line.compare(at - 3, 3, "\x1b[K") == 0)
                    << line;
            }
    }
    {
        SCOPED_TRACE("--quiet");
        TerminalProcess program(command({"--quiet"}));
        ASSERT_TRUE(program.Started());
        program.ReadUntil({}, 30);
        EXPECT_EQ(program.Wait(20), 0) << program.Shown();
        EXPECT_EQ(program.Shown().find("\x1b[K"), std::string::npos) << program.Shown();
    }
    {
        SCOPED_TRACE("standard error to a pipe");
        const ProcessResult r = RunProcess(command({}));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("\x1b[K"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("files/s"), std::string::npos) << r.err;
    }
}

TEST_F(BatchCommand, SignedInputIsConvertedAndNamedOnStandardError)
{
    WriteAll(m_dir / "in" / "signed.pdf", SignedPdf());
    const fs::path plain = Input("plain-simple-xetex.pdf");
    // This sets the language of the test process, so that LangString gives the English texts that
    // the program prints under --lang en.
    SetCurrentLangId(1033);
    const std::string notice =
        Utf16ToUtf8(LangString(core::ids::Warning)) + ": " + Utf16ToUtf8(LangString(core::ids::SignedInput));
    ProcessResult r = RunProcess(Protect("4", {(m_dir / "in").string()}));
    ASSERT_EQ(r.exitCode, 0) << r.err; // a note, not a refusal
    // The notice is searched together with the path before it. The plain file in the same folder
    // must not get it, which the next check shows, so the notice depends on the content of each
    // file.
    EXPECT_NE(r.err.find((m_dir / "in" / "signed.pdf").string() + ": " + notice), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(plain.string() + ": " + notice), std::string::npos) << r.err;
    EXPECT_EQ(Pdfinfo(m_dir / "out" / "signed.pdf", kOpenPw).exitCode, 0);
}

// A file the load takes but qpdf's linearizer cannot write (a number among the page tree's kids):
// the file is said to be damaged, not the disk to have failed.
TEST_F(BatchCommand, DamageMetWhileWritingIsReportedAsDamage)
{
    const fs::path mixed = m_dir / "in" / "mixed.pdf";
    WriteAll(mixed, PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Count 2 /Kids [ 3 0 R 7 ] >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}));
    std::vector<std::string> args = Protect("4", {mixed.string()});
    args.insert(args.end() - 1, {"--linearize", "yes"});
    ProcessResult r = RunProcess(WithLocale("C", args));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, Line("failed", mixed));
    SetCurrentLangId(1033);
    EXPECT_NE(r.err.find(Utf16ToUtf8(LangString(core::ids::DamagedWhileWriting))), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(Utf16ToUtf8(LangString(core::ids::SaveFailed))), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(m_dir / "out"));
    // Without linearization the same file is written, with the one page it has.
    r = RunProcess(WithLocale("C", Protect("4", {mixed.string()})));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const PdfInfo info = Pdfinfo(m_dir / "out" / "mixed.pdf", kOpenPw);
    EXPECT_EQ(info.Value("Pages"), "1") << info.text;
}

// Sources that a helper keeps swapping for named pipes and back while the run reads them: the
// run never waits on a pipe (each file is opened once, without blocking, and checked as opened),
// ends by itself with a line per input, and a SIGTERM ends it as documented. A run that hung
// would be killed by the watchdog (exit 137).
TEST_F(BatchCommand, SourcesSwappedForPipesNeverBlockTheRun)
{
    const fs::path master = Input("plain-352-pages.pdf", "master.bin");
    std::vector<fs::path> sources;
    std::vector<fs::path> originals; // one file of its own per source: links to one file are one input
    for (int i = 0; i < 8; ++i) {
        sources.push_back(m_dir / "in" / ("s" + std::to_string(i) + ".pdf"));
        originals.push_back(m_dir / ("original" + std::to_string(i) + ".bin"));
        fs::copy_file(master, originals.back());
        fs::copy_file(master, sources.back());
    }
    // One swapper per source, each turning its source into a pipe and back as fast as it can.
    std::atomic<bool> stop{false};
    std::vector<std::thread> swappers;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        swappers.emplace_back([&, i] {
            const fs::path fifo = m_dir / ("swap" + std::to_string(i) + ".fifo");
            const fs::path pdf = m_dir / "in" / ("swap" + std::to_string(i) + ".bin");
            while (!stop.load()) {
                ::unlink(fifo.c_str());
                if (::mkfifo(fifo.c_str(), 0600) == 0)
                    ::rename(fifo.c_str(), sources[i].c_str());
                ::unlink(pdf.c_str());
                if (::link(originals[i].c_str(), pdf.c_str()) == 0)
                    ::rename(pdf.c_str(), sources[i].c_str());
            }
        });
    }
    struct Stop {
        std::atomic<bool>& stop;
        std::vector<std::thread>& threads;
        ~Stop()
        {
            stop = true;
            for (std::thread& thread : threads)
                thread.join();
        }
    } stopper{stop, swappers};

    std::vector<std::string> paths;
    for (const fs::path& source : sources)
        paths.push_back(source.string());
    for (bool terminate : {false, true}) {
        SCOPED_TRACE(terminate ? "SIGTERM during the run" : "the run ends by itself");
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        std::atomic<bool> ended{false};
        std::atomic<bool> signalled{false};
        std::thread watchdog;
        std::vector<std::string> args = Protect("4", paths);
        args.insert(args.begin() + 5, {"--jobs", "1"}); // one file at a time: the run lasts a while
        ProcessResult r = RunProcess(
            WithLocale("C", args), {},
            [&](pid_t pid) {
                watchdog = std::thread([pid, &ended] {
                    for (int tenth = 0; tenth < 600 && !ended.load(); ++tenth)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (!ended.load())
                        ::kill(pid, SIGKILL);
                });
            },
            [&, terminate](pid_t pid, const std::string&) {
                if (terminate && !signalled.exchange(true))
                    ::kill(pid, SIGTERM); // at the first input's line
            });
        ended = true;
        watchdog.join();
        ASSERT_NE(r.exitCode, 128 + SIGKILL) << "the run hung\n" << r.err;
        if (terminate && r.exitCode == 128 + SIGTERM) {
            EXPECT_NE(r.err.find("Interrupted"), std::string::npos) << r.err;
        } else if (terminate) {
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << "\n" << r.err; // done before it
        } else {
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << "\n" << r.err;
            EXPECT_EQ(Lines(r.out).size(), sources.size()) << r.out;
        }
        for (const std::string& line : Lines(r.out)) {
            const std::vector<std::string> f = Fields(line);
            if (f[0] == "completed") {
                EXPECT_EQ(Pdfinfo(f[2], kOpenPw).Value("Pages"), "352") << line;
            }
        }
    }
}
