// tessaro-batch and the settings file it starts from: a file it cannot use, a stored password it
// cannot recover and a program folder it cannot write all refuse the run or move the settings,
// never a silent run with the defaults.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/StringIds.h"
#include "platform/DataProtection.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"
#include "support/Corpus.h"
#include "support/Disks.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Readers.h"
#include "support/Skip.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace tessaro::test;

namespace {

const std::string kExe = TESSARO_BATCH_EXE;

// The program, killed when it has not ended after `seconds`: a hang shows as a failure, not as a
// test that never ends.
ProcessResult RunWithin(const std::vector<std::string>& argv, int seconds = 20)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog;
    ProcessResult result = RunProcess(argv, {}, [&](pid_t pid) {
        watchdog = std::thread([&, pid] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!ended.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; }))
                ::kill(pid, SIGKILL);
        });
    });
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_all();
    if (watchdog.joinable())
        watchdog.join();
    return result;
}

class BatchSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "out");
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            m_savedEnv.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // The protection key and any settings of the user's own stay inside the test's folder.
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        setenv("HOME", (m_dir / "home").c_str(), 1);
        WriteAll(m_dir / "open.pw", "Op3n-Zebra-71\n");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_savedEnv) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    fs::path Input() { return CopyCorpusFile("plain-simple-xetex.pdf", m_dir, "in.pdf"); }
    std::size_t OutputCount() const { return FileNames(m_dir / "out").size(); }

    TempDir m_temp;
    const fs::path m_dir = m_temp.path();
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnv;
};

// Each of these would have run with the defaults: protection off, and a script none the wiser.
TEST_F(BatchSettings, SettingsFileThatCannotBeUsedRefusesTheRun)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "PDF corpus not found";
    const fs::path in = Input();
    std::string junk(600, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 151 + 17) % 256);
    WriteAll(m_dir / "utf16be.ini", std::string("\xFE\xFF\0[\0E\0]", 8));
    WriteAll(m_dir / "junk.ini", junk);
    WriteAll(m_dir / "notes.ini", "Passwords for the quarterly reports\n");
    WriteAll(m_dir / "big.ini", "[EncryptSetting]\n");
    fs::resize_file(m_dir / "big.ini", 5u << 20);
    fs::create_symlink("/dev/zero", m_dir / "zero.ini");
    ASSERT_EQ(::mkfifo((m_dir / "pipe.ini").c_str(), 0600), 0);
    fs::create_directory(m_dir / "folder.ini");

    const std::pair<const char*, const char*> cases[] = {
        {"utf16be.ini", "The file is not a settings file."},
        {"junk.ini", "The file is not a settings file."},
        {"notes.ini", "The file is not a settings file."},
        {"big.ini", "The settings file is larger than 4 MB"},
        {"zero.ini", "The settings file is not a regular file."},
        {"pipe.ini", "The settings file is not a regular file."},
        {"folder.ini", "The settings file is not a regular file."},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file);
        const fs::path settings = m_dir / file;
        const ProcessResult r = RunWithin({kExe, "--settings", settings.string(), "--lang", "en", "--output",
                                           (m_dir / "out").string(), in.string()});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(settings.string() + ": " + message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(OutputCount(), 0u);
}

// The program's own setting.ini: a named pipe there must not stop it until somebody writes.
TEST_F(BatchSettings, NamedPipeBesideTheProgramRefusesTheRunWithoutBlocking)
{
    fs::create_directories(m_dir / "program");
    const fs::path program = m_dir / "program" / "tessaro-batch";
    fs::copy_file(kExe, program);
    ASSERT_EQ(::mkfifo((m_dir / "program" / "setting.ini").c_str(), 0600), 0);
    const ProcessResult r = RunWithin({program.string(), "--lang", "en", "--show-settings"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("setting.ini: The settings file is not a regular file."), std::string::npos)
        << r.err;
}

// A protected value from another user or machine is not the password: taken as one, it would be a
// password everybody who can read the file knows.
TEST_F(BatchSettings, StoredPasswordThatCannotBeRecoveredRefusesTheRun)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "PDF corpus not found";
    const fs::path in = Input();
    const fs::path settings = m_dir / "setting.ini";
    WriteAll(settings, "[EncryptSetting]\nUseOpenPassword=1\nOpenPassword=TSP1:bm90LW91cnMtYXQtYWxs\n");
    const std::vector<std::string> run = {kExe, "--settings", settings.string(),        "--lang",
                                          "en", "--output",   (m_dir / "out").string(), "--time-suffix",
                                          "0"};

    std::vector<std::string> plain = run;
    plain.push_back(in.string());
    const ProcessResult refused = RunWithin(plain);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(
        refused.err.find(settings.string() + ": A password kept in the settings file cannot be recovered"),
        std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--open-password-file"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("bm90LW91cnMtYXQtYWxs"), std::string::npos)
        << "the stored text is never shown";
    EXPECT_EQ(OutputCount(), 0u);

    // Given again, or switched off, the lost password is no longer in the way.
    std::vector<std::string> given = run;
    given.insert(given.end(), {"--open-password-file", (m_dir / "open.pw").string(), in.string()});
    const ProcessResult withFile = RunWithin(given);
    EXPECT_EQ(withFile.exitCode, 0) << withFile.err;
    std::vector<std::string> off = run;
    off.insert(off.end(), {"--no-open-password", "--show-settings"});
    const ProcessResult switchedOff = RunWithin(off);
    EXPECT_EQ(switchedOff.exitCode, 0) << switchedOff.err;
    EXPECT_NE(switchedOff.out.find("UseOpenPassword=0\nOpenPassword=<empty>\n"), std::string::npos)
        << switchedOff.out;
}

// Settings from another user's home, with both passwords switched on: their protected values
// cannot be recovered here, or a faulty save left them empty. Nothing runs with an empty password
// or without a password the file asked for, unless the command line gives it again or switches it
// off; no copy ever opens without a password.
TEST_F(BatchSettings, SettingsFromAnotherHomeNeverGiveCopiesThatOpenWithoutAPassword)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "PDF corpus not found";
    const fs::path in = Input();
    setenv("XDG_CONFIG_HOME", (m_dir / "other-home").c_str(), 1);
    const std::optional<std::u16string> open = ProtectString(u"their open password");
    const std::optional<std::u16string> owner = ProtectString(u"their owner password");
    setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    ASSERT_TRUE(open && owner);
    WriteAll(m_dir / "lost.ini",
             "[EncryptSetting]\nVersion=4\nUseOpenPassword=1\nOpenPassword=" + Utf16ToUtf8(*open) +
                 "\nUseOwnerPassword=1\nOwnerPassword=" + Utf16ToUtf8(*owner) + "\n");
    WriteAll(m_dir / "empty.ini", "[EncryptSetting]\nVersion=4\nUseOpenPassword=1\nOpenPassword="
                                  "\nUseOwnerPassword=1\nOwnerPassword=\n");
    WriteAll(m_dir / "owner.pw", "Own3r-Heron-22\n");
    const std::string openFile = (m_dir / "open.pw").string();
    const std::string ownerFile = (m_dir / "owner.pw").string();
    struct Case {
        const char* settings;
        std::vector<std::string> options;
        int exitCode;
        const char* message; // on standard error, after "<settings file>: "
    };
    const Case cases[] = {
        {"lost.ini", {}, 2, "A password kept in the settings file cannot be recovered"},
        {"lost.ini",
         {"--open-password-file", openFile},
         2,
         "A password kept in the settings file cannot be recovered"},
        {"lost.ini",
         {"--owner-password-file", ownerFile},
         2,
         "A password kept in the settings file cannot be recovered"},
        {"lost.ini", {"--show-settings"}, 2, "A password kept in the settings file cannot be recovered"},
        {"empty.ini", {}, 2, "Please input a password to open the file!"},
        {"empty.ini", {"--open-password-file", openFile}, 2, "Please input a password to set permissions!"},
        {"empty.ini", {"--no-open-password"}, 2, "Please input a password to set permissions!"},
        {"lost.ini", {"--open-password-file", openFile, "--no-owner-password"}, 0, nullptr},
        {"lost.ini", {"--open-password-file", openFile, "--owner-password-file", ownerFile}, 0, nullptr},
        {"empty.ini", {"--open-password-file", openFile, "--owner-password-file", ownerFile}, 0, nullptr},
    };
    for (const Case& c : cases) {
        std::string trace = c.settings;
        for (const std::string& option : c.options)
            trace += " " + option;
        SCOPED_TRACE(trace);
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        const fs::path settings = m_dir / c.settings;
        std::vector<std::string> args = {kExe, "--settings", settings.string(),        "--lang",
                                         "en", "--output",   (m_dir / "out").string(), "--time-suffix",
                                         "0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(in.string());
        const ProcessResult r = RunWithin(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.message) {
            EXPECT_NE(r.err.find(settings.string() + ": " + c.message), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("--no-owner-password"), std::string::npos) << "what to do: " << r.err;
            // --show-settings shows what a run would refuse, and then why; nothing else writes.
            const bool shown =
                std::find(c.options.begin(), c.options.end(), "--show-settings") != c.options.end();
            EXPECT_EQ(r.out.find("\nOpenPassword=") != std::string::npos, shown) << r.out;
            if (!shown) {
                EXPECT_EQ(r.out, "");
            }
            EXPECT_EQ(OutputCount(), 0u);
            continue;
        }
        ASSERT_EQ(OutputCount(), 1u) << r.err;
        const fs::path copy = m_dir / "out" / "in.pdf";
        const PdfInfo closed = Pdfinfo(copy);
        EXPECT_NE(closed.exitCode, 0) << "opens without a password: " << closed.text;
        EXPECT_EQ(Pdfinfo(copy, "Op3n-Zebra-71").exitCode, 0);
    }
}

// A password that a file in UTF-16 or a NUL would have cut short: read whole, or refused with a
// message, never written weaker than it was given.
TEST_F(BatchSettings, PasswordFilesInUtf16AreReadWholeAndCutPasswordsRefuseTheRun)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "PDF corpus not found";
    const fs::path in = Input();
    const auto utf16 = [](const std::string& ascii, bool bigEndian, bool bom) {
        std::string bytes = bom ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (const char c : ascii)
            bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    WriteAll(m_dir / "be.pw", utf16("secret-pass\n", true, true));
    WriteAll(m_dir / "le.pw", utf16("secret-pass\r\n", false, true));
    const std::vector<std::string> run = {
        kExe, "--settings", (m_dir / "setting.ini").string(), "--lang",        "en", "--level",
        "4",  "--output",   (m_dir / "out").string(),         "--time-suffix", "0"};
    WriteAll(m_dir / "setting.ini", "");
    for (const char* file : {"be.pw", "le.pw"}) {
        SCOPED_TRACE(file);
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--owner-password-file", (m_dir / file).string(), in.string()});
        const ProcessResult r = RunWithin(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const fs::path out = m_dir / "out" / "in.pdf";
        EXPECT_TRUE(QpdfShowEncryption(out, "secret-pass").PasswordAccepted());
        EXPECT_FALSE(QpdfShowEncryption(out, "s").PasswordAccepted()) << "only the whole password opens it";
        EXPECT_EQ(Pdfinfo(out, {}, "secret-pass").exitCode, 0);
    }

    // Cut at its first NUL, each of these would have been a shorter password, or none at all.
    WriteAll(m_dir / "be-no-mark.pw", utf16("secret-pass\n", true, false));
    WriteAll(m_dir / "le-no-mark.pw", utf16("secret-pass\n", false, false));
    WriteAll(m_dir / "nul.pw", std::string("ab\0cd\n", 6));
    WriteAll(m_dir / "bell.pw", "ab\acd\n");
    fs::remove_all(m_dir / "out");
    fs::create_directories(m_dir / "out");
    // A NUL is refused at every level, and the message says how to save the file instead.
    const char* nul = "The password holds a NUL character (U+0000), which no password can hold";
    const char* level = "can't contain these characters at this encryption level: U+0007";
    const std::pair<const char*, const char*> cut[] = {
        {"be-no-mark.pw", nul}, {"le-no-mark.pw", nul}, {"nul.pw", nul}, {"bell.pw", level}};
    for (const auto& [file, text] : cut) {
        for (const char* option : {"--open-password-file", "--owner-password-file"}) {
            SCOPED_TRACE(std::string(file) + " " + option);
            std::vector<std::string> args = run;
            args.insert(args.end(), {option, (m_dir / file).string(), in.string()});
            const ProcessResult r = RunWithin(args);
            EXPECT_EQ(r.exitCode, 2) << r.err;
            EXPECT_NE(r.err.find((m_dir / file).string() + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    EXPECT_EQ(OutputCount(), 0u);

    // The same in a value of the settings file: the password is left out, and the run refused.
    WriteAll(m_dir / "setting.ini", "[EncryptSetting]\r\nUseOwnerPassword=1\r\nOwnerPassword=ab\x01"
                                    "cd\r\n");
    std::vector<std::string> args = run;
    args.push_back(in.string());
    const ProcessResult stored = RunWithin(args);
    EXPECT_EQ(stored.exitCode, 2) << stored.err;
    EXPECT_NE(stored.err.find((m_dir / "setting.ini").string() + ": "), std::string::npos) << stored.err;
    EXPECT_NE(stored.err.find("U+0001"), std::string::npos) << stored.err;
    EXPECT_EQ(OutputCount(), 0u);
}

// The unlock password is another tool's: it may hold a tab or another control character, which
// qpdf stores as given, but never a NUL, which only a UTF-16 file without its byte-order mark gives.
TEST_F(BatchSettings, UnlockPasswordFileRefusesANulButTakesWhatAnotherToolStores)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "PDF corpus not found";
    const fs::path in = Input();
    const std::string password = "ab\tcd\x1b";
    struct Locked {
        const char* name;
        std::vector<std::string> level; // qpdf's --encrypt arguments after the two passwords
    };
    const Locked locked[] = {{"aes128.pdf", {"128", "--use-aes=y"}}, {"aes256.pdf", {"256"}}};
    for (const Locked& file : locked) {
        std::vector<std::string> qpdf = {"qpdf", "--encrypt", "", password};
        qpdf.insert(qpdf.end(), file.level.begin(), file.level.end());
        qpdf.insert(qpdf.end(), {"--", in.string(), (m_dir / file.name).string()});
        const ProcessResult made = RunProcess(qpdf);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    WriteAll(m_dir / "control.pw", password + "\n");
    WriteAll(m_dir / "nul.pw", password + std::string("\0\n", 2));
    WriteAll(m_dir / "le-no-mark.pw", std::string("a\0b\0\n\0", 6));
    WriteAll(m_dir / "setting.ini", "");
    const std::vector<std::string> run = {kExe,
                                          "--settings",
                                          (m_dir / "setting.ini").string(),
                                          "--lang",
                                          "en",
                                          "--decrypt",
                                          "--output",
                                          (m_dir / "out").string(),
                                          "--time-suffix",
                                          "0",
                                          "--unlock-password-file"};

    for (const Locked& file : locked) {
        SCOPED_TRACE(file.name);
        std::vector<std::string> args = run;
        args.insert(args.end(), {(m_dir / "control.pw").string(), (m_dir / file.name).string()});
        const ProcessResult r = RunWithin(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const QpdfEncryption written = QpdfShowEncryption(m_dir / "out" / file.name);
        EXPECT_EQ(written.exitCode, 0) << written.text;
        EXPECT_FALSE(written.encrypted) << written.text;
        EXPECT_EQ(Pdfinfo(m_dir / "out" / file.name).Value("Encrypted"), "no");
    }
    fs::remove_all(m_dir / "out");
    fs::create_directories(m_dir / "out");
    for (const char* pw : {"nul.pw", "le-no-mark.pw"}) {
        SCOPED_TRACE(pw);
        std::vector<std::string> args = run;
        args.insert(args.end(), {(m_dir / pw).string(), (m_dir / "aes256.pdf").string()});
        const ProcessResult r = RunWithin(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find((m_dir / pw).string() + ": The password holds a NUL character (U+0000)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(OutputCount(), 0u);
}

// Installed, the program's folder cannot be written: the settings come from the user's folder.
TEST_F(BatchSettings, ReadOnlyProgramFolderReadsTheUsersSettingsFile)
{
    const ReadOnlyFolder folder(m_dir / "installed",
                                [](const fs::path& where) { fs::copy_file(kExe, where / "tessaro-batch"); });
    if (!folder.Made())
        TESSARO_SKIP() << "no read-only folder could be made";
    fs::create_directories(m_dir / "config" / "tessaro");
    WriteAll(m_dir / "config" / "tessaro" / "setting.ini", "[EncryptSetting]\nVersion=1\nPrintAllowed=1\n");
    const ProcessResult r =
        RunWithin({(folder.Path() / "tessaro-batch").string(), "--lang", "en", "--show-settings"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\nVersion=1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nPrintAllowed=1\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(folder.Path() / "setting.ini"));
}

// The messages come in the language of the settings file the run uses: the one --settings names,
// not setting.ini beside the program, also when the command line itself is wrong. A named file
// that is not there has no language: then the one beside the program gives it, either way.
TEST_F(BatchSettings, MessagesTakeTheLanguageOfTheNamedSettingsFile)
{
    struct Case {
        const char* beside;
        const char* named; // null: the named file is not there
        std::vector<std::string> extra;
        int index; // of the language the messages must be in
    };
    const Case cases[] = {
        {"2", "1", {"--no-such-option"}, 1}, // the parser's error
        {"1", "2", {"--no-such-option"}, 2},
        {"2", "1", {}, 1}, // the run's own (no input given)
        {"1", "2", {}, 2},
        {"2", "2", {"--lang", "zh", "--no-such-option"}, 0}, // --lang still comes first
        {"2", nullptr, {"--no-such-option"}, 2},
        {"2", nullptr, {}, 2},
    };
    fs::copy_file(kExe, m_dir / "tessaro-batch");
    for (const Case& c : cases) {
        WriteAll(m_dir / "setting.ini", std::string("[Language]\nLang=") + c.beside + "\n");
        fs::remove(m_dir / "named.ini");
        if (c.named)
            WriteAll(m_dir / "named.ini", std::string("[Language]\nLang=") + c.named + "\n");
        std::vector<std::string> argv = {(m_dir / "tessaro-batch").string(), "--settings",
                                         (m_dir / "named.ini").string()};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        const ProcessResult r = RunWithin(argv);
        const std::string tryHelp =
            Utf16ToUtf8(LangStringIn(LanguageIdForIndex(c.index), core::ids::UsageTryHelp));
        SCOPED_TRACE(std::string("beside ") + c.beside + ", named " + (c.named ? c.named : "none"));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        ASSERT_FALSE(tryHelp.empty());
        EXPECT_NE(r.err.find(tryHelp), std::string::npos) << r.err;
    }
}

} // namespace
