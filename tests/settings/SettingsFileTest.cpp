// "setting.ini": the load's checks, the save, and the file as the Windows functions would see it.
#include "settings/SettingsFile.h"

#include "core/PasswordRules.h"
#include "core/StringIds.h"
#include "platform/DataProtection.h"
#include "platform/ModulePath.h"
#include "platform/Profile.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

#include "support/Disks.h"
#include "support/Files.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace tessaro::test;

namespace {

// Puts the low byte of each UTF-16 unit first and adds no byte-order mark, so the result can be
// searched for anywhere inside a saved file. For instance U+79D8 becomes the bytes D8 79. A caller
// that needs the mark passes it as U+FEFF, which comes out as FF FE.
std::string ToUtf16LeForTest(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::string ToUtf16LeForTest(std::string_view ascii)
{
    // Goes through UTF-16 first, so a character beyond ASCII would turn into its proper code units
    // instead of one unit per byte.
    return ToUtf16LeForTest(Utf8ToUtf16(ascii));
}
std::string ToUtf16LeForTest(const char* ascii)
{
    return ToUtf16LeForTest(std::string_view(ascii));
}

// Gives each test its own folder tree: "bin" holds the settings file, "out" is an output folder
// that exists, and "config" and "home" stand in for the user's folders. Tests write raw bytes with
// WriteText, call the load or the save on Path(), and look at the records or at RawBytes().
class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_root / "bin");
        fs::create_directories(m_root / "out");
        // ProtectString and the user's settings path both depend on this variable, so it has to
        // point into the temporary tree before a test touches either. It is process-wide state,
        // but SetUp sets it again for the next test of this fixture, which is why a test may
        // redirect or unset it.
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        setenv("HOME", (m_root / "home").c_str(), 1);
        m_file = m_root / "bin" / "setting.ini";
    }
    std::u16string Path() const { return Utf8ToUtf16(m_file.string()); }
    void WriteText(const std::string& text) const { WriteAll(m_file, text); }
    std::string RawBytes() const { return ReadAll(m_file); }
    // Ends in a slash because the load hands back the output folder in that form, even when the
    // file names it without one. A comparison with a loaded OutputPath would fail otherwise.
    std::string OutFolder() const { return (m_root / "out").string() + "/"; }

    TempDir m_temp;
    // Initialised from m_temp, so m_temp has to stay declared above it: members are built in the
    // order of their declaration.
    const fs::path m_root = m_temp.path();
    // Not const, because the full-disk test points it at another disk; Path(), WriteText and
    // RawBytes follow the change.
    fs::path m_file;
};

// Values nobody loads by chance, to show what a load changed and what it left alone.
void FillWithSentinels(EncryptSetting& encrypt, OutputSetting& output)
{
    // The numbers run from 11 to 21 over both records without a repeat, so a value that lands in
    // the wrong field shows up in a comparison. They also lie outside what the load lets through,
    // as in Version 11 where 4 is the highest value the tests see kept.
    encrypt = {.Version = 11,
               .Components = 12,
               .UseOpenPassword = 13,
               .OpenPassword = u"sentinel-open",
               .AttachPassword = u"sentinel-attach",
               .UseOwnerPassword = 14,
               .OwnerPassword = u"sentinel-owner",
               .PrintAllowed = 15,
               .ChangeAllowed = 16,
               .Copy = 17,
               .Access = 18};
    output = {.AddTimeToEnd = 19, .CoverSourceFile = 20, .OutputPath = u"/sentinel/", .LineOut = 21};
}

// What every key gives when the file is there but empty.
std::pair<EncryptSetting, OutputSetting> PerKeyDefaults()
{
    // These differ from the values for no file at all. An empty file gives PrintAllowed 0,
    // ChangeAllowed 0, Copy 0 and Access 0, while ApplyMissingFileDefaults gives 2, 5, 1 and 1.
    // Mixing the two sets up would change what a user with an empty file is allowed to do.
    EncryptSetting encrypt{.Version = 3,
                           .Components = 1,
                           .UseOpenPassword = 0,
                           .OpenPassword = u"",
                           .AttachPassword = u"",
                           .UseOwnerPassword = 0,
                           .OwnerPassword = u"",
                           .PrintAllowed = 0,
                           .ChangeAllowed = 0,
                           .Copy = 0,
                           .Access = 0};
    OutputSetting output{.AddTimeToEnd = 0, .CoverSourceFile = 0, .OutputPath = u"", .LineOut = 0};
    return {encrypt, output};
}

// Each row writes a small file, takes the per-key defaults, applies the row's changes to them and
// compares whole records. A row therefore also proves that the keys it does not name got their
// defaults.
TEST_F(SettingsFileTest, EdgeCasesOfTheLoad)
{
    struct Case {
        const char* name;
        std::string fileText; // "[E]" and "[O]" stand for the two section headers
        std::function<void(EncryptSetting&, OutputSetting&)> expect; // changes to the per-key defaults
    };
    const std::string out = OutFolder();
    // Numbers out of range fall back to the key's default: Version 7 and -1 give 3, Components 0
    // and 4 give 1. The switches differ among themselves. AddTimeToEnd, CoverSourceFile, Copy and
    // Access turn other non-zero numbers into 1, whereas LineOut and UseOpenPassword are on at 1
    // alone, so LineOut=5 and UseOpenPassword=2 both load as 0. Text that is no number reads as 0
    // before the range check, hence Version=abc gives 0 but Components=x gives 1.
    const Case cases[] = {
        {"empty file", "", [](auto&, auto&) {}},
        {"version 7", "[E]\nVersion=7\n", [](auto&, auto&) {}},
        {"version -1", "[E]\nVersion=-1\n", [](auto&, auto&) {}},
        {"version 4 stays", "[E]\nVersion=4\n", [](auto& e, auto&) { e.Version = 4; }},
        {"version 0 stays", "[E]\nVersion=0\n", [](auto& e, auto&) { e.Version = 0; }},
        {"components 0", "[E]\nComponents=0\n", [](auto&, auto&) {}},
        {"components 4", "[E]\nComponents=4\n", [](auto&, auto&) {}},
        {"components 3 stays", "[E]\nComponents=3\n", [](auto& e, auto&) { e.Components = 3; }},
        {"print 3", "[E]\nPrintAllowed=3\n", [](auto&, auto&) {}},
        {"print 2 stays", "[E]\nPrintAllowed=2\n", [](auto& e, auto&) { e.PrintAllowed = 2; }},
        {"change 6", "[E]\nChangeAllowed=6\n", [](auto&, auto&) {}},
        {"change 5 stays", "[E]\nChangeAllowed=5\n", [](auto& e, auto&) { e.ChangeAllowed = 5; }},
        {"time 5 becomes 1, linearize 5 becomes 0", "[O]\nAddTimeToEnd=5\nLineOut=5\n",
         [](auto&, auto& o) { o.AddTimeToEnd = 1; }},
        {"cover -3 becomes 1", "[O]\nCoverSourceFile=-3\n", [](auto&, auto& o) { o.CoverSourceFile = 1; }},
        {"linearize 1 stays", "[O]\nLineOut=1\n", [](auto&, auto& o) { o.LineOut = 1; }},
        {"copy 2 and access -1 become 1", "[E]\nCopy=2\nAccess=-1\n",
         [](auto& e, auto&) { e.Copy = 1, e.Access = 1; }},
        {"non-numeric values read as 0", "[E]\nVersion=abc\nComponents=x\nCopy=yes\n[O]\nAddTimeToEnd=on\n",
         [](auto& e, auto&) { e.Version = 0, e.Components = 1; }},
        {"use-open 2 is off", "[E]\nUseOpenPassword=2\nOpenPassword=typed\n", [](auto&, auto&) {}},
        {"passwords with their flags 0",
         "[E]\nUseOpenPassword=0\nOpenPassword=open\nAttachPassword=attach\n"
         "UseOwnerPassword=0\nOwnerPassword=owner\n",
         [](auto&, auto&) {}},
        {"open flag 1 keeps open and attachment",
         "[E]\nUseOpenPassword=1\nOpenPassword=open\nAttachPassword=attach\n"
         "OwnerPassword=owner\n",
         [](auto& e, auto&) {
             // The attachment password hangs on UseOpenPassword too, having no flag of its own.
             // The owner password in the same file is dropped, since its absent flag reads as 0.
             e.UseOpenPassword = 1, e.OpenPassword = u"open", e.AttachPassword = u"attach";
         }},
        {"only the owner password survives",
         "[E]\nUseOpenPassword=0\nOpenPassword=open\nAttachPassword=attach\n"
         "UseOwnerPassword=1\nOwnerPassword=owner\n",
         [](auto& e, auto&) { e.UseOwnerPassword = 1, e.OwnerPassword = u"owner"; }},
        {"flag after its password still counts as loaded first",
         "[E]\nOwnerPassword=owner\nUseOwnerPassword=1\n",
         [](auto& e, auto&) { e.UseOwnerPassword = 1, e.OwnerPassword = u"owner"; }},
        {"flag 1 with an empty password", "[E]\nUseOpenPassword=1\nOpenPassword=\n",
         [](auto& e, auto&) { e.UseOpenPassword = 1; }},
        {"deleted output folder", "[O]\nOutputPath=" + (m_root / "deleted").string() + "/\n",
         [](auto&, auto&) {}},
        {"output folder that exists", "[O]\nOutputPath=" + out + "\n",
         [out](auto&, auto& o) { o.OutputPath = Utf8ToUtf16(out); }},
        {"output folder without its final slash", "[O]\nOutputPath=" + out.substr(0, out.size() - 1) + "\n",
         [out](auto&, auto& o) { o.OutputPath = Utf8ToUtf16(out); }},
        {"output path naming a file", "[O]\nOutputPath=" + m_file.string() + "\n", [](auto&, auto&) {}},
        {"other letter case and blanks", "[outputsetting]\n lineout = 1 \n[ENCRYPTSETTING]\nversion= 0x2\n",
         [](auto& e, auto& o) { o.LineOut = 1, e.Version = 2; }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.fileText;
        // Expands the two short headers wherever they occur. The inner loop ends because neither
        // long header contains its short form: "[EncryptSetting]" has "[En", not "[E]".
        for (const auto& [from, to] :
             {std::pair{"[E]", "[EncryptSetting]"}, std::pair{"[O]", "[OutputSetting]"}})
            for (std::size_t at; (at = text.find(from)) != std::string::npos;)
                text.replace(at, 3, to);
        // Has to come before the load for another reason as well: the row whose output path names
        // a file uses this very file. Once written it exists, so the path is refused for being a
        // file and not for being absent.
        WriteText(text);

        auto [expectedEncrypt, expectedOutput] = PerKeyDefaults();
        c.expect(expectedEncrypt, expectedOutput);
        EncryptSetting encrypt;
        OutputSetting output;
        // With the records filled beforehand, an expected default can come from the load alone. A
        // key the load forgot would keep its sentinel and fail the comparison.
        FillWithSentinels(encrypt, output);
        ASSERT_TRUE(LoadSettingsFile(Path(), encrypt, output));
        EXPECT_EQ(encrypt, expectedEncrypt);
        EXPECT_EQ(output, expectedOutput);
    }
}

// Covers the split of work for a file that is not there: the load reports failure and leaves the
// records untouched, and the caller then asks for the defaults in a separate call.
TEST_F(SettingsFileTest, NoFileChangesNothingAndTheWindowAppliesItsDefaults)
{
    EncryptSetting encrypt;
    OutputSetting output;
    FillWithSentinels(encrypt, output);
    const EncryptSetting encryptBefore = encrypt;
    const OutputSetting outputBefore = output;
    EXPECT_FALSE(LoadSettingsFile(Path(), encrypt, output));
    EXPECT_EQ(encrypt, encryptBefore);
    EXPECT_EQ(output, outputBefore);
    // A load must not create the file it looked for. An empty file left behind would switch the
    // next start from the no-file defaults to the stricter per-key ones.
    EXPECT_FALSE(fs::exists(m_file));

    encrypt = {};
    output = {};
    // Set to 0 so that the 1 expected below has to come from ApplyMissingFileDefaults and not from
    // the record's own initial value.
    output.AddTimeToEnd = 0;
    ApplyMissingFileDefaults(encrypt, output);
    EXPECT_EQ(encrypt, (EncryptSetting{.Version = 3,
                                       .Components = 1,
                                       .UseOpenPassword = 0,
                                       .OpenPassword = u"",
                                       .AttachPassword = u"",
                                       .UseOwnerPassword = 0,
                                       .OwnerPassword = u"",
                                       .PrintAllowed = 2,
                                       .ChangeAllowed = 5,
                                       .Copy = 1,
                                       .Access = 1}));
    EXPECT_EQ(output,
              (OutputSetting{.AddTimeToEnd = 1, .CoverSourceFile = 1, .OutputPath = u"", .LineOut = 0}));
    // With no folder stored, the rule asks for CoverSourceFile 1 and AddTimeToEnd 1. The no-file
    // defaults already hold both, so the two steps agree and the rule changes nothing here.
    EXPECT_EQ(ApplyOutputFolderRule(output), OutputFolderChoice::SameAsSource);
    EXPECT_EQ(output.CoverSourceFile, 1);
    EXPECT_EQ(output.AddTimeToEnd, 1);
}

TEST_F(SettingsFileTest, OutputFolderOverrulesCoverSourceFile)
{
    // The record contradicts itself on purpose: a folder is set and CoverSourceFile is 1. The
    // folder wins and the flag goes to 0, while AddTimeToEnd and LineOut keep their values.
    OutputSetting withFolder{
        .AddTimeToEnd = 0, .CoverSourceFile = 1, .OutputPath = u"/srv/out/", .LineOut = 1};
    EXPECT_EQ(ApplyOutputFolderRule(withFolder), OutputFolderChoice::CustomFolder);
    EXPECT_EQ(
        withFolder,
        (OutputSetting{.AddTimeToEnd = 0, .CoverSourceFile = 0, .OutputPath = u"/srv/out/", .LineOut = 1}));

    // The opposite contradiction: no folder, and CoverSourceFile 0. The rule sets that flag to 1
    // and AddTimeToEnd from 0 to 1 as well, so an empty folder touches two fields where a set
    // folder touches one.
    OutputSetting withoutFolder{.AddTimeToEnd = 0, .CoverSourceFile = 0, .OutputPath = u"", .LineOut = 0};
    EXPECT_EQ(ApplyOutputFolderRule(withoutFolder), OutputFolderChoice::SameAsSource);
    EXPECT_EQ(withoutFolder,
              (OutputSetting{.AddTimeToEnd = 1, .CoverSourceFile = 1, .OutputPath = u"", .LineOut = 0}));
}

// Every key survives a save and a load with a value other than its default.
TEST_F(SettingsFileTest, EveryKeyRoundTrips)
{
    // The folder has to exist on disk, because the load turns a stored folder that is not there
    // into an empty path and the round trip would fail.
    const std::u16string folder = Utf8ToUtf16(OutFolder());
    // The passwords are chosen to break a plain INI value: blanks at both ends, surrounding
    // quotes, characters outside ASCII and 32 characters in length. They survive because the file
    // holds their protected text. In the second record the open and attachment passwords are
    // empty, since under flag 0 the load would return them empty anyway.
    const EncryptSetting cases[] = {
        {.Version = 0,
         .Components = 3,
         .UseOpenPassword = 1,
         .OpenPassword = u"0123456789abcdef0123456789ABCDEF",
         .AttachPassword = u"添付パスワード",
         .UseOwnerPassword = 1,
         .OwnerPassword = u" owner with blanks ",
         .PrintAllowed = 1,
         .ChangeAllowed = 4,
         .Copy = 0,
         .Access = 0},
        {.Version = 4,
         .Components = 2,
         .UseOpenPassword = 0,
         .OpenPassword = u"",
         .AttachPassword = u"",
         .UseOwnerPassword = 1,
         .OwnerPassword = u"\"quoted\"",
         .PrintAllowed = 2,
         .ChangeAllowed = 5,
         .Copy = 1,
         .Access = 1},
    };
    const OutputSetting output{.AddTimeToEnd = 0, .CoverSourceFile = 0, .OutputPath = folder, .LineOut = 1};
    // The second round saves over the file of the first, so it also proves that values are
    // replaced: OpenPassword has to come back empty after a round that stored 32 characters.
    for (const EncryptSetting& saved : cases) {
        EXPECT_TRUE(SaveSettingsFile(Path(), saved, output));
        EncryptSetting encrypt;
        OutputSetting loaded;
        FillWithSentinels(encrypt, loaded);
        ASSERT_TRUE(LoadSettingsFile(Path(), encrypt, loaded));
        EXPECT_EQ(encrypt, saved);
        EXPECT_EQ(loaded, output);
    }
}

TEST_F(SettingsFileTest, PasswordOfFlagZeroIsStoredButNotLoaded)
{
    // Both flags keep the record's initial value, which the search for "UseOpenPassword=0" below
    // relies on.
    EncryptSetting saved;
    saved.OpenPassword = u"kept in file";
    saved.OwnerPassword = u"also kept";
    SaveSettingsFile(Path(), saved, {});
    EncryptSetting loaded;
    OutputSetting output;
    ASSERT_TRUE(LoadSettingsFile(Path(), loaded, output));
    EXPECT_EQ(loaded.OpenPassword, u"");
    EXPECT_EQ(loaded.OwnerPassword, u"");
    // The protected text is there all the same, so switching the option on in the file brings it back.
    std::string raw = RawBytes();
    // Old and new text have the same length, so the rest of the file, the protected password
    // included, stays at its place. If the key were not found, replace would throw on the npos
    // position and the test would fail there.
    const std::string from = ToUtf16LeForTest("UseOpenPassword=0");
    raw.replace(raw.find(from), from.size(), ToUtf16LeForTest("UseOpenPassword=1"));
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the next load reads it.
    std::ofstream(m_file, std::ios::binary | std::ios::trunc) << raw;
    ASSERT_TRUE(LoadSettingsFile(Path(), loaded, output));
    EXPECT_EQ(loaded.OpenPassword, u"kept in file");
}

TEST_F(SettingsFileTest, PlainTextPasswordLoadsAsTypedAndIsProtectedByTheNextSave)
{
    // The file is UTF-8 without a byte-order mark, as an editor would leave it; the six escaped
    // bytes are the two characters of the owner password. The attachment password begins like a
    // protected value but in lower case, which shows that the prefix is compared with regard to
    // case.
    WriteText("[EncryptSetting]\r\nUseOpenPassword=1\r\nOpenPassword=Plain Secret 1\r\n"
              "AttachPassword=tsp1:lower-case prefix is text\r\nUseOwnerPassword=1\r\nOwnerPassword="
              "\xE7\xA7\x98\xE5\xAF\x86\r\n");
    EncryptSetting encrypt;
    OutputSetting output;
    const SettingsLoadResult loaded = LoadSettingsFile(Path(), encrypt, output);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded.Dropped.empty());
    // Loading typed passwords is an ordinary case and must not raise a message; the load tells the
    // user about dropped values, and here none was dropped.
    EXPECT_EQ(SettingsLoadNotice(loaded), u"") << "nothing to tell";
    EXPECT_EQ(encrypt.OpenPassword, u"Plain Secret 1");
    EXPECT_EQ(encrypt.AttachPassword, u"tsp1:lower-case prefix is text");
    EXPECT_EQ(encrypt.OwnerPassword, u"秘密");

    ASSERT_TRUE(SaveSettingsFile(Path(), encrypt, output));
    const std::string raw = RawBytes();
    // Looks for each secret in both encodings. The saved file is UTF-16, so a search for the UTF-8
    // bytes alone would pass even with the password in plain sight.
    for (const std::u16string& secret : {std::u16string(u"Plain Secret 1"), std::u16string(u"秘密"),
                                         std::u16string(u"lower-case prefix is text")}) {
        EXPECT_EQ(raw.find(ToUtf16LeForTest(secret)), std::string::npos);
        EXPECT_EQ(raw.find(Utf16ToUtf8(secret)), std::string::npos);
    }
    // Closes the circle: the record read from protected values equals the one read from typed
    // text, so the change of form in the file loses nothing.
    EncryptSetting reloaded;
    ASSERT_TRUE(LoadSettingsFile(Path(), reloaded, output));
    EXPECT_EQ(reloaded, encrypt);
}

// The text of a protected value is no password anybody typed: used as one, it would be a password
// that everybody who can read the file knows.
TEST_F(SettingsFileTest, ProtectedValueThatCannotBeUnprotectedLoadsAsNoPasswordAndSaysSo)
{
    const std::optional<std::u16string> genuine = ProtectString(u"secret");
    ASSERT_TRUE(genuine);
    // Dropping the last three characters leaves the prefix in place, so the value is still
    // recognised as a protected one and fails later, when it is undone.
    const std::u16string cut = genuine->substr(0, genuine->size() - 3);
    // A different configuration folder stands for another user, with another protection key. The
    // variable has to go back before the load, or the genuine value would become the foreign one
    // and the test would check the reverse.
    setenv("XDG_CONFIG_HOME", (m_root / "other-user").c_str(), 1);
    const std::optional<std::u16string> foreign = ProtectString(u"theirs");
    ASSERT_TRUE(foreign);
    setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);

    // One value of each kind: cut, foreign and genuine. There is no Components key, so it loads as
    // 1, where UseOpenPassword carries the open password. That decides which of the two losses
    // switches an option off.
    WriteText("[EncryptSetting]\r\nUseOpenPassword=1\r\nOpenPassword=" + Utf16ToUtf8(cut) +
              "\r\nAttachPassword=" + Utf16ToUtf8(*foreign) +
              "\r\nUseOwnerPassword=1\r\nOwnerPassword=" + Utf16ToUtf8(*genuine) + "\r\n");
    EncryptSetting encrypt;
    OutputSetting output;
    FillWithSentinels(encrypt, output);
    const SettingsLoadResult loaded = LoadSettingsFile(Path(), encrypt, output);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(encrypt.OpenPassword, u"");
    EXPECT_EQ(encrypt.AttachPassword, u"");
    EXPECT_EQ(encrypt.OwnerPassword, u"secret");
    // On over an empty password, the option would protect the copies with the empty password.
    EXPECT_EQ(encrypt.UseOpenPassword, 0) << "the lost open password's option is off";
    EXPECT_EQ(encrypt.UseOwnerPassword, 1);
    // Both lost values are reported in the order of the keys, including the attachment password,
    // whose loss changes no option here. Dropped tells what was lost; SwitchedOff tells whether an
    // option went with it.
    ASSERT_EQ(loaded.Dropped.size(), 2u);
    EXPECT_EQ(std::u16string(loaded.Dropped[0].Key), u"OpenPassword");
    EXPECT_TRUE(loaded.Dropped[0].SwitchedOff);
    EXPECT_EQ(std::u16string(loaded.Dropped[1].Key), u"AttachPassword");
    EXPECT_FALSE(loaded.Dropped[1].SwitchedOff) << "not the password its option carries at Components 1";
    for (const DroppedSetting& dropped : loaded.Dropped)
        EXPECT_EQ(dropped.ReasonId, core::ids::StoredPasswordLost);
    // Names the password the user has to type again before the option can be used. The attachment
    // password does not count, as its entry switched nothing off.
    EXPECT_EQ(SwitchedOffPasswordId(loaded), core::ids::NeedOpenPassword);
    // Said once, however many values it concerns, and that the option is off.
    EXPECT_EQ(SettingsLoadNotice(loaded), LangString(core::ids::StoredPasswordLost) + u"\n\n" +
                                              LangString(core::ids::PasswordOptionsSwitchedOff));

    // A value whose flag is off is never looked at, so there is nothing to tell.
    WriteText("[EncryptSetting]\r\nUseOpenPassword=0\r\nOpenPassword=" + Utf16ToUtf8(*foreign) + "\r\n");
    const SettingsLoadResult unused = LoadSettingsFile(Path(), encrypt, output);
    EXPECT_TRUE(unused.Dropped.empty());
}

// A control character is no part of any password a person typed: the value was garbled on its
// way, and cut at it the password would be weaker than the one that was set.
TEST_F(SettingsFileTest, PasswordWithAControlCharacterLoadsAsNoPasswordAndSaysSo)
{
    // The literal is split after \x01 because a hex escape takes in as many hex digits as follow,
    // and the "c" and "d" of the password are hex digits themselves.
    WriteText("[EncryptSetting]\r\nVersion=4\r\nUseOpenPassword=1\r\nOpenPassword=ab\x01"
              "cd\r\nUseOwnerPassword=1\r\nOwnerPassword=fine\tpart\x7F\r\n");
    EncryptSetting encrypt;
    OutputSetting output;
    const SettingsLoadResult loaded = LoadSettingsFile(Path(), encrypt, output);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(encrypt.OpenPassword, u"");
    EXPECT_EQ(encrypt.OwnerPassword, u"");
    ASSERT_EQ(loaded.Dropped.size(), 2u);
    EXPECT_EQ(std::u16string(loaded.Dropped[0].Key), u"OpenPassword");
    EXPECT_EQ(loaded.Dropped[0].ReasonId, core::ids::PasswordCharsOpen);
    // The message names the character by its code point, as it has no visible form. For the owner
    // password both offenders are named, the tab as U+0009 and the delete character as U+007F, not
    // just the first one found.
    EXPECT_NE(loaded.Dropped[0].Text.find(u"U+0001"), std::u16string::npos);
    EXPECT_EQ(std::u16string(loaded.Dropped[1].Key), u"OwnerPassword");
    EXPECT_NE(loaded.Dropped[1].Text.find(u"U+0009"), std::u16string::npos);
    EXPECT_NE(loaded.Dropped[1].Text.find(u"U+007F"), std::u16string::npos);
    EXPECT_EQ(encrypt.UseOpenPassword, 0);
    EXPECT_EQ(encrypt.UseOwnerPassword, 0);
    // The two texts differ, so both appear, one per line, before the blank line and the remark on
    // the options. Values lost for one and the same reason share a single sentence instead, as the
    // test of unprotectable values shows.
    EXPECT_EQ(SettingsLoadNotice(loaded), loaded.Dropped[0].Text + u"\n" + loaded.Dropped[1].Text + u"\n\n" +
                                              LangString(core::ids::PasswordOptionsSwitchedOff));
}

// A value is read whole or not at all: a cut folder could name another, existing folder.
TEST_F(SettingsFileTest, ValueLongerThanTheLimitIsLeftOutAndSaysSo)
{
    // Two values that differ by one character pin the limit down: kMaxSettingsValueChars loads in
    // full, one more is dropped whole. An off-by-one in the comparison fails one of the two
    // checks.
    const std::string atLimit(kMaxSettingsValueChars, 'p');
    const std::string tooLong(kMaxSettingsValueChars + 1, 'p');
    // The path starts with a folder that exists and goes on for more characters than the limit, so
    // a reader that kept only the front part would be working with a path nobody stored.
    WriteText("[OutputSetting]\nOutputPath=" + OutFolder() + std::string(kMaxSettingsValueChars, 'x') +
              "\n[EncryptSetting]\nUseOpenPassword=1\nOpenPassword=" + tooLong +
              "\nAttachPassword=" + atLimit + "\n");
    EncryptSetting encrypt;
    OutputSetting output;
    FillWithSentinels(encrypt, output);
    const SettingsLoadResult loaded = LoadSettingsFile(Path(), encrypt, output);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(output.OutputPath, u"");
    EXPECT_EQ(encrypt.OpenPassword, u"");
    EXPECT_EQ(encrypt.AttachPassword, Utf8ToUtf16(atLimit)) << "the limit itself is allowed";
    ASSERT_EQ(loaded.Dropped.size(), 2u);
    EXPECT_EQ(std::u16string(loaded.Dropped[0].Key), u"OutputPath");
    EXPECT_EQ(std::u16string(loaded.Dropped[1].Key), u"OpenPassword");
    EXPECT_EQ(encrypt.UseOpenPassword, 0);
    // Two values were too long, a folder and a password, yet the reason is given once. The second
    // paragraph is there because the lost password switched its option off.
    EXPECT_EQ(SettingsLoadNotice(loaded), LangString(core::ids::SettingValueTooLong) + u"\n\n" +
                                              LangString(core::ids::PasswordOptionsSwitchedOff));
}

TEST_F(SettingsFileTest, ReadOnlyFileIsSavedAnyway)
{
    WriteText("[EncryptSetting]\r\nVersion=1\r\n");
    // Takes the write permission off the file, not off its folder. The save puts a new file in
    // place of the old one, and on Linux that needs rights on the folder alone.
    ASSERT_EQ(chmod(m_file.c_str(), 0400), 0);
    EncryptSetting saved;
    saved.Version = 2;
    EXPECT_TRUE(SaveSettingsFile(Path(), saved, {}));
    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR) << "the save made the file writable again";
    EncryptSetting loaded;
    OutputSetting output;
    ASSERT_TRUE(LoadSettingsFile(Path(), loaded, output));
    EXPECT_EQ(loaded.Version, 2);
}

TEST_F(SettingsFileTest, NewFileIsPrivate)
{
    ASSERT_TRUE(SaveSettingsFile(Path(), {}, {}));
    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    // The mask covers the set-id and sticky bits besides the nine permission bits, so the check is
    // for exactly 0600: the file may hold passwords, and neither group nor others get access.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Checks three things for each obstacle: the errno value, the sentence built from it, and that the
// save left nothing behind.
TEST_F(SettingsFileTest, SaveSaysWhyItFailedAndLeavesTheOldFile)
{
    fs::create_directories(m_root / "folder.ini");
    const ReadOnlyFolder readOnly(m_root / "read-only");
    struct Case {
        const char* name;
        fs::path file;
        int error;
        UINT reasonId;
    };
    std::vector<Case> cases = {
        {"missing folder", m_root / "missing-folder" / "setting.ini", ENOENT,
         core::ids::ReasonNoSuchFileOrFolder},
        {"a folder in the way", m_root / "folder.ini", EISDIR, core::ids::SettingsFileNotRegular},
    };
    // Such a folder cannot be made everywhere, so the case joins the list only when the helper
    // succeeded. The helper also says which error to expect: EROFS stands for a read-only disk,
    // and another value is worded as a refused permission.
    if (readOnly.Made())
        cases.push_back(
            {"read-only folder", readOnly.Path() / "setting.ini", readOnly.Error(),
             readOnly.Error() == EROFS ? core::ids::ReasonReadOnlyDisk : core::ids::ReasonPermissionDenied});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsSaveResult saved = SaveSettingsFile(Utf8ToUtf16(c.file.string()), {}, {});
        EXPECT_FALSE(saved);
        EXPECT_EQ(saved.SystemError, c.error);
        EXPECT_EQ(SettingsProblemText(saved),
                  LangString(core::ids::SettingsNotSaved) + u" " + LangString(c.reasonId));
    }
    // The save does not create a folder for a path whose parent is absent. The user's own
    // configuration folder is a different matter: the first save there makes it.
    EXPECT_FALSE(fs::exists(m_root / "missing-folder"));
    EXPECT_TRUE(fs::is_directory(m_root / "folder.ini"));
    if (readOnly.Made()) {
        EXPECT_FALSE(fs::exists(readOnly.Path() / "setting.ini"));
    }
}

TEST_F(SettingsFileTest, SaveOnAFullDiskLeavesTheOldFileWhole)
{
    // A tmpfs of 64 KiB can be filled in a moment without touching the real disk. Mounting needs
    // rights that the test run may not have, hence the skip.
    SmallDisk disk(m_root / "small", "size=64k");
    if (!disk.Mounted())
        TESSARO_SKIP() << "no tmpfs here: the full-disk case is not proven";
    m_file = m_root / "small" / "setting.ini";
    EncryptSetting encrypt;
    encrypt.Version = 1;
    ASSERT_TRUE(SaveSettingsFile(Path(), encrypt, {}));
    // The snapshot is taken while there is still room; the failed save is measured against these
    // bytes.
    const std::string before = RawBytes();
    {
        // Writes blocks of 4096 bytes until the stream reports failure. The inner scope closes the
        // file before the save starts, and the file itself stays, so the space remains taken.
        std::ofstream filler(m_root / "small" / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()))
            ;
    }
    OutputSetting output;
    output.OutputPath = Utf8ToUtf16(OutFolder());
    // In UTF-16 the 3000 characters alone take 6000 bytes, more than one block of 4096, so slack
    // left at the end of a file cannot absorb the new content.
    output.OutputPath.append(3000, u'o'); // more than a partly filled block can take
    encrypt.Version = 2;
    const SettingsSaveResult full = SaveSettingsFile(Path(), encrypt, output);
    EXPECT_FALSE(full);
    EXPECT_EQ(full.SystemError, ENOSPC);
    EXPECT_EQ(SettingsProblemText(full),
              LangString(core::ids::SettingsNotSaved) + u" " + LangString(core::ids::ReasonDiskFull));
    EXPECT_EQ(RawBytes(), before);
    // The two entries are the settings file and the filler. A third would be the remains of the
    // failed save, taking up space on a disk that has none.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "small"), fs::directory_iterator()), 2)
        << "no temporary file left";
}

TEST_F(SettingsFileTest, PasswordThatCannotBeProtectedIsNeverWrittenInTheClear)
{
    fs::create_directories(m_root / "config" / "tessaro");
    // Text in place of a key makes protection fail without touching permissions, so the case works
    // for root too. The temporary stream closes at the end of the statement, before the save reads
    // the file.
    std::ofstream(m_root / "config" / "tessaro" / "protection.key") << "damaged";
    EncryptSetting saved;
    saved.UseOpenPassword = 1;
    saved.OpenPassword = u"UnprotectableSecret";
    const SettingsSaveResult result = SaveSettingsFile(Path(), saved, {});
    // The save counts as done because the other settings are in the file; PasswordsLeftOut carries
    // the bad news separately. A caller that tests the result alone would miss it, and
    // SettingsProblemText has a text for this case even though the result is true.
    EXPECT_TRUE(result);
    EXPECT_TRUE(result.PasswordsLeftOut);
    EXPECT_EQ(SettingsProblemText(result), LangString(core::ids::PasswordsNotProtected));
    const std::string raw = RawBytes();
    EXPECT_EQ(raw.find(ToUtf16LeForTest("UnprotectableSecret")), std::string::npos);
    // The key is still written, with an empty value. The same characters also end the name
    // "UseOpenPassword=", but that line goes on with 1 and so cannot satisfy the search.
    EXPECT_NE(raw.find(ToUtf16LeForTest("OpenPassword=\r\n")), std::string::npos);
}

TEST_F(SettingsFileTest, OutputFolderWithLineBreakIsStoredEmpty)
{
    // A line break is legal in a Linux folder name. Written as it is, this one would end the
    // OutputPath line and open a section of its own with Version=0. The folder really exists, so
    // the empty path expected below is not the result of the check for deleted folders.
    const fs::path odd = m_root / "odd\n[EncryptSetting]\nVersion=0";
    fs::create_directories(odd);
    OutputSetting saved;
    saved.CoverSourceFile = 0;
    saved.OutputPath = Utf8ToUtf16(odd.string() + "/");
    EncryptSetting encryptSaved;
    // Neither the 0 from the folder name nor the default 3, so the final check can tell the saved
    // value from both.
    encryptSaved.Version = 4;
    ASSERT_TRUE(SaveSettingsFile(Path(), encryptSaved, saved));
    EncryptSetting encrypt;
    OutputSetting output;
    ASSERT_TRUE(LoadSettingsFile(Path(), encrypt, output));
    EXPECT_EQ(encrypt.Version, 4) << "a folder name cannot add keys";
    EXPECT_EQ(output.OutputPath, u"");
}

// A file that cannot be used is not taken for an empty one: the caller is told why and applies
// the defaults of a missing file, with the records left exactly as they were.
TEST_F(SettingsFileTest, FileThatCannotBeUsedLoadsNothingAndSaysWhy)
{
    const fs::path dir = m_root / "bin";
    std::string junk(512, '\0');
    // The factor 151 is odd, so the 512 steps run through the 256 byte values twice: 17, 168, 63
    // and so on. The content is the same in each run and includes zero bytes and bytes that are
    // not valid UTF-8.
    for (std::size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 151 + 17) % 256);
    const auto write = [](const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    };
    // The length has to be given, as the text holds zero bytes and a plain literal would stop at
    // the first. It is 2 bytes for the mark and 16 characters of 2 bytes, 34 in all. The header is
    // a correct one, so the byte order is the sole reason for the refusal.
    write(dir / "utf16be.ini", std::string("\xFE\xFF\0[\0E\0n\0c\0r\0y\0p\0t\0S\0e\0t\0t\0i\0n\0g\0]", 34));
    write(dir / "junk.ini", junk);
    write(dir / "readme.ini", "Tessaro protects PDF files.\nThis is not a settings file.\n");
    write(dir / "other.ini", "[core]\n\trepositoryformatversion = 0\n");
    // The explicit length carries the text past the zero byte; without it the file would end after
    // "ab" and load as a valid one.
    write(dir / "nul.ini", std::string("[EncryptSetting]\nUseOpenPassword=1\nOpenPassword=ab\0cd\n", 53));
    write(dir / "big.ini", "[EncryptSetting]\n");
    // Enlarging fills the file with zero bytes, one byte beyond the limit. The expected answer is
    // TooLarge and not NotSettingsFile, so the size has to be judged before the content.
    fs::resize_file(dir / "big.ini", kMaxProfileFileBytes + 1);
    // A device that delivers bytes without end: a reader that goes by end of file would not
    // return. The link shows that the target is what counts, not the name.
    fs::create_symlink("/dev/zero", dir / "zero.ini");
    fs::create_directory(dir / "folder.ini");
    // Opening a pipe for reading normally waits until somebody opens it for writing, and nobody
    // does here. The load has to find out what it is without getting stuck.
    ASSERT_EQ(mkfifo((dir / "pipe.ini").c_str(), 0600), 0);

    struct Case {
        const char* file;
        SettingsFileProblem problem;
        UINT textId;
    };
    const Case cases[] = {
        {"utf16be.ini", SettingsFileProblem::NotSettingsFile, core::ids::NotSettingsFile},
        {"junk.ini", SettingsFileProblem::NotSettingsFile, core::ids::NotSettingsFile},
        {"readme.ini", SettingsFileProblem::NotSettingsFile, core::ids::NotSettingsFile},
        {"other.ini", SettingsFileProblem::NotSettingsFile, core::ids::NotSettingsFile},
        {"nul.ini", SettingsFileProblem::NotSettingsFile, core::ids::NotSettingsFile},
        {"big.ini", SettingsFileProblem::TooLarge, core::ids::SettingsFileTooLarge},
        {"zero.ini", SettingsFileProblem::NotRegularFile, core::ids::SettingsFileNotRegular},
        {"folder.ini", SettingsFileProblem::NotRegularFile, core::ids::SettingsFileNotRegular},
        {"pipe.ini", SettingsFileProblem::NotRegularFile, core::ids::SettingsFileNotRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EncryptSetting encrypt;
        OutputSetting output;
        FillWithSentinels(encrypt, output);
        const EncryptSetting encryptBefore = encrypt;
        const OutputSetting outputBefore = output;
        const std::u16string path = Utf8ToUtf16((dir / c.file).string());
        // The load runs on a thread of its own so that a hang becomes a failed test after ten
        // seconds. It writes to the two records by reference, and they are not looked at until
        // get() has returned.
        auto load = std::async(std::launch::async, [&] { return LoadSettingsFile(path, encrypt, output); });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // The future of std::async waits for its thread when it is destroyed, so leaving the
            // test with the reader still blocked would hang after all. Opening the pipe for
            // writing wakes the reader. O_NONBLOCK keeps this open from waiting in its turn when
            // nobody is reading.
            const int fd = open((dir / c.file).c_str(), O_WRONLY | O_NONBLOCK); // let a blocked reader go
            if (fd >= 0)
                close(fd);
            FAIL() << "the load did not come back";
        }
        const SettingsLoadResult result = load.get();
        EXPECT_FALSE(result);
        EXPECT_EQ(result.Problem, c.problem);
        EXPECT_EQ(encrypt, encryptBefore);
        EXPECT_EQ(output, outputBefore);
        EXPECT_EQ(SettingsProblemText(result), LangString(c.textId));
        // The notice is the problem text plus the remark that defaults are in use. The load itself
        // has not applied them, as the untouched records above show; that is left to the caller.
        EXPECT_EQ(SettingsLoadNotice(result),
                  LangString(c.textId) + u"\n\n" + LangString(core::ids::SettingsDefaultsUsed));
    }

    // Others cannot read a private file of someone else; root can, so only others see the case.
    write(dir / "private.ini", "[EncryptSetting]\n");
    // Mode 0 refuses even the owner, so no second user is needed.
    ASSERT_EQ(chmod((dir / "private.ini").c_str(), 0), 0);
    if (geteuid() != 0) {
        EncryptSetting encrypt;
        OutputSetting output;
        const SettingsLoadResult result =
            LoadSettingsFile(Utf8ToUtf16((dir / "private.ini").string()), encrypt, output);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.Problem, SettingsFileProblem::CannotRead);
        EXPECT_EQ(result.SystemError, EACCES);
        EXPECT_EQ(SettingsProblemText(result), LangString(core::ids::SettingsFileUnreadable) + u" " +
                                                   LangString(core::ids::ReasonPermissionDenied));
    }

    // What is a settings file all the same: nothing at all, comments only, the language alone.
    for (const std::string& text : {std::string(), std::string("; nothing set yet\r\n\r\n"),
                                    ToUtf16LeForTest(u"\uFEFF[Language]\r\nLang=2\r\n")}) {
        WriteText(text);
        EncryptSetting encrypt;
        OutputSetting output;
        const SettingsLoadResult result = LoadSettingsFile(Path(), encrypt, output);
        EXPECT_TRUE(result) << text;
        EXPECT_EQ(result.Problem, SettingsFileProblem::None) << text;
    }
}

// The table drives the save: the bytes are those of one private-profile write per key in the
// order of the file, and the file is replaced once.
TEST_F(SettingsFileTest, SaveWritesTheSameBytesAsOneWritePerKey)
{
    // An awkward starting point: the two sections stand in the reverse order of the save, each
    // with one key, and there are a comment, an unknown key and the Language section. Existing
    // lines have to keep their places and new keys have to join the right section, just as single
    // writes would do it.
    const std::string start = "; kept\r\n[Language]\r\nLang=2\r\n[EncryptSetting]\r\nAccess=0\r\nextra=1\r\n"
                              "[OutputSetting]\r\nLineOut=1\r\n";
    // The passwords are empty so that the expected file can be made with plain writes; a password
    // with text would be stored in its protected form.
    const EncryptSetting encrypt{.Version = 4,
                                 .Components = 2,
                                 .UseOpenPassword = 1,
                                 .OpenPassword = u"",
                                 .AttachPassword = u"",
                                 .UseOwnerPassword = 0,
                                 .OwnerPassword = u"",
                                 .PrintAllowed = 1,
                                 .ChangeAllowed = 3,
                                 .Copy = 0,
                                 .Access = 1};
    const OutputSetting output{
        .AddTimeToEnd = 1, .CoverSourceFile = 0, .OutputPath = Utf8ToUtf16(OutFolder()), .LineOut = 0};

    // Builds the expected file with one WritePrivateProfileStringW per key. The order of the calls
    // matters, as a key not yet in its section is added at that moment: OutputSetting first, then
    // EncryptSetting, in the order of SettingsKeys.
    const fs::path byKey = m_root / "by-key.ini";
    std::ofstream(byKey, std::ios::binary) << start;
    const std::u16string byKeyPath = Utf8ToUtf16(byKey.string());
    const std::u16string folder = output.OutputPath;
    const std::pair<const char16_t*, std::u16string> outputKeys[] = {
        {u"AddTimeToEnd", u"1"}, {u"CoverSourceFile", u"0"}, {u"OutputPath", folder}, {u"LineOut", u"0"}};
    for (const auto& [key, value] : outputKeys)
        ASSERT_TRUE(WritePrivateProfileStringW(u"OutputSetting", key, value.c_str(), byKeyPath.c_str()));
    const std::pair<const char16_t*, const char16_t*> encryptKeys[] = {
        {u"Version", u"4"},      {u"Components", u"2"},    {u"UseOpenPassword", u"1"},
        {u"OpenPassword", u""},  {u"AttachPassword", u""}, {u"UseOwnerPassword", u"0"},
        {u"OwnerPassword", u""}, {u"PrintAllowed", u"1"},  {u"ChangeAllowed", u"3"},
        {u"Copy", u"0"},         {u"Access", u"1"}};
    for (const auto& [key, value] : encryptKeys)
        ASSERT_TRUE(WritePrivateProfileStringW(u"EncryptSetting", key, value, byKeyPath.c_str()));

    WriteText(start);
    struct stat before {};
    ASSERT_EQ(stat(m_file.c_str(), &before), 0);
    ASSERT_TRUE(SaveSettingsFile(Path(), encrypt, output));
    std::ifstream in(byKey, std::ios::binary);
    EXPECT_EQ(RawBytes(), std::string(std::istreambuf_iterator<char>(in), {}));
    struct stat after {};
    ASSERT_EQ(stat(m_file.c_str(), &after), 0);
    // The old and the new file exist side by side until the replacement, so their inode numbers
    // must differ. Equal numbers would mean that the save wrote into the old file, where a failure
    // halfway could damage it.
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced through a new file";

    // One row per key, in the order of the file and of the records' fields.
    std::vector<std::u16string> names;
    // SettingsKeys is the table both the order in the file and the order of reports depend on. A
    // key that is added or moved has to be changed in the list below as well.
    for (const SettingKey& key : SettingsKeys())
        names.push_back(key.Key);
    EXPECT_EQ(names,
              (std::vector<std::u16string>{u"AddTimeToEnd", u"CoverSourceFile", u"OutputPath", u"LineOut",
                                           u"Version", u"Components", u"UseOpenPassword", u"OpenPassword",
                                           u"AttachPassword", u"UseOwnerPassword", u"OwnerPassword",
                                           u"PrintAllowed", u"ChangeAllowed", u"Copy", u"Access"}));
}

// The settings are the user's: beside the key that protects their passwords, in the user's
// configuration folder. A file beside the program is used only when it is there already and is
// this user's (a portable copy); a program folder that can be written (root's installed copy, a
// user's own prefix shared with others) never gets one.
TEST_F(SettingsFileTest, TheSettingsAreTheUsersUnlessAPortableCopyIsBesideTheProgram)
{
    const std::u16string userFile = Utf8ToUtf16((m_root / "config" / "tessaro" / "setting.ini").string());
    EXPECT_EQ(UserSettingsFilePath(), userFile);
    const auto writeSettings = [](const fs::path& folder) {
        std::ofstream(folder / "setting.ini") << "[EncryptSetting]\nVersion=1\n";
    };
    // Giving a file to another owner takes root. For an ordinary user the row leaves the file in
    // the user's own hands, which is why its expected choice is !root.
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        bool readOnly;
        // Puts the settings file into the folder. A read-only folder receives it through the
        // helper, because nothing could be added once the folder is locked.
        std::function<void(const fs::path&)> fill;
        bool beside; // the expected choice
    };
    const Case cases[] = {
        {"writable, no file", false, {}, false},
        {"read-only, no file", true, {}, false},
        {"writable, the user's file", false, writeSettings, true},
        {"read-only, the user's file", true, writeSettings, true},
        {"writable, another user's file", false,
         [&](const fs::path& folder) {
             writeSettings(folder);
             if (root) {
                 EXPECT_EQ(chown((folder / "setting.ini").c_str(), 65534, 65534), 0);
             }
         },
         !root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = m_root / "programs" / c.name;
        std::optional<ReadOnlyFolder> readOnly;
        if (c.readOnly) {
            readOnly.emplace(folder, c.fill);
            if (!readOnly->Made()) {
                ADD_FAILURE() << "no read-only folder could be made";
                continue;
            }
        } else {
            fs::create_directories(folder);
            if (c.fill)
                c.fill(folder);
        }
        const std::u16string programFolder = Utf8ToUtf16(folder.string() + "/");
        // Whether the folder can be written plays no part: a read-only folder with the user's file
        // is chosen, a writable one without a file is not. What counts is a file that is there and
        // belongs to this user.
        EXPECT_EQ(SettingsFilePathFor(programFolder), c.beside ? programFolder + u"setting.ini" : userFile);
    }

    // The first save makes the user's folder, private, and nothing beside the program; the next
    // load reads it back.
    const fs::path program = m_root / "programs" / "writable, no file";
    const std::u16string chosen = SettingsFilePathFor(Utf8ToUtf16(program.string() + "/"));
    EncryptSetting saved;
    saved.Version = 0;
    ASSERT_TRUE(SaveSettingsFile(chosen, saved, {}));
    EXPECT_FALSE(fs::exists(program / "setting.ini"));
    struct stat st {};
    ASSERT_EQ(stat((m_root / "config" / "tessaro").c_str(), &st), 0);
    // The folder holds the protection key as well as the settings, so group and others get no
    // access to it at all.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EncryptSetting loaded;
    OutputSetting output;
    // Works the path out again instead of reusing the first one, as a new start of the program
    // would. The choice must not change now that the user's file exists.
    ASSERT_TRUE(LoadSettingsFile(SettingsFilePathFor(Utf8ToUtf16(program.string() + "/")), loaded, output));
    EXPECT_EQ(loaded.Version, 0);

    // Without XDG_CONFIG_HOME the folder is ~/.config.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFilePathFor(Utf8ToUtf16(program.string() + "/")),
              Utf8ToUtf16((m_root / "home" / ".config" / "tessaro" / "setting.ini").string()));
}

// Which option goes off with a password that cannot be recovered: the one that would carry it
// into the copies at the file's Components.
TEST_F(SettingsFileTest, ALostPasswordSwitchesOffTheOptionThatCarriesIt)
{
    setenv("XDG_CONFIG_HOME", (m_root / "other-user").c_str(), 1);
    const std::string foreign = Utf16ToUtf8(ProtectString(u"theirs").value_or(u""));
    setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    const std::string mine = Utf16ToUtf8(ProtectString(u"mine").value_or(u""));
    // value_or turns a failed protection into an empty text, which would load as an empty password
    // and not as a lost one. The two checks stop the test before it compares the wrong thing.
    ASSERT_FALSE(foreign.empty());
    ASSERT_FALSE(mine.empty());
    struct Case {
        const char* components;
        std::string open, attach, owner;
        std::int32_t useOpen, useOwner; // after the load
        UINT refusal;                   // SwitchedOffPasswordId
    };
    // At Components 1 the open password carries the option, at 3 the attachment password does. A
    // lost open password therefore gives useOpen 0 at 1 but leaves it at 1 at 3. The owner option
    // hangs on its own password alone. The last row loses nothing and shows that both options then
    // stay on.
    const Case cases[] = {
        {"1", foreign, mine, mine, 0, 1, core::ids::NeedOpenPassword},
        {"3", mine, foreign, mine, 0, 1, core::ids::NeedAttachPassword},
        {"3", foreign, mine, mine, 1, 1, 0}, // the attachment password still carries the option
        {"1", mine, foreign, foreign, 1, 0, core::ids::NeedOwnerPassword},
        {"3", mine, mine, foreign, 1, 0, core::ids::NeedOwnerPassword},
        {"2", mine, mine, mine, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.components) + " " + std::to_string(c.useOpen) +
                     std::to_string(c.useOwner));
        WriteText(std::string("[EncryptSetting]\r\nComponents=") + c.components +
                  "\r\nUseOpenPassword=1\r\nOpenPassword=" + c.open + "\r\nAttachPassword=" + c.attach +
                  "\r\nUseOwnerPassword=1\r\nOwnerPassword=" + c.owner + "\r\n");
        EncryptSetting encrypt;
        OutputSetting output;
        const SettingsLoadResult loaded = LoadSettingsFile(Path(), encrypt, output);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(encrypt.UseOpenPassword, c.useOpen);
        EXPECT_EQ(encrypt.UseOwnerPassword, c.useOwner);
        EXPECT_EQ(SwitchedOffPasswordId(loaded), c.refusal);
        const bool told = SettingsLoadNotice(loaded).find(
                              LangString(core::ids::PasswordOptionsSwitchedOff)) != std::u16string::npos;
        // The user is told about switched-off options exactly when one went off. In the third row
        // a password is lost but no option, so this paragraph must be absent.
        EXPECT_EQ(told, c.refusal != 0);
        // Ties the load to the check for missing passwords: whatever was lost, the record that
        // comes out must not have an option waiting for a password.
        EXPECT_EQ(core::MissingPasswordId(encrypt), 0u) << "no option is left on over an empty password";
    }
}

TEST_F(SettingsFileTest, StartupLanguage)
{
    EXPECT_EQ(ReadStartupLang(Path()), -1) << "no file";
    // The number is returned as it stands, without a range check, so 7 comes back as 7;
    // StartupLanguageIndex does the judging. -1 stands for no entry, which makes a stored -1 look
    // the same as none. Section and key are found in other letter case, but a Lang in another
    // section does not count.
    const std::pair<std::string, int> cases[] = {
        {"", -1},
        {"[Language]\r\n", -1},
        {"[Language]\r\nLang=2\r\n", 2},
        {"[Language]\r\nLang=3\r\n", 3},
        {"[Language]\r\nLang=7\r\n", 7},
        {"[Language]\r\nLang=-1\r\n", -1},
        {"[language]\r\nLANG = 0\r\n", 0},
        {"[OutputSetting]\r\nLang=1\r\n", -1},
    };
    for (const auto& [text, expected] : cases) {
        WriteText(text);
        EXPECT_EQ(ReadStartupLang(Path()), expected) << text;
    }
    // The save never writes the language, and keeps what is there.
    WriteText("[Language]\r\nLang=2\r\n");
    // The records have no field for the language, so a save could lose it without notice.
    // Rewriting the file must carry over sections it knows nothing about.
    ASSERT_TRUE(SaveSettingsFile(Path(), {}, {}));
    EXPECT_EQ(ReadStartupLang(Path()), 2);
}

// The start-up language of both programs: the command line's code, else the file's "Lang" when it
// is 0 to 3, else the system's language.
TEST_F(SettingsFileTest, StartupLanguageIndexFollowsTheCodeThenTheFileThenTheSystem)
{
    const char* saved = std::getenv("LC_ALL");
    // Copied into a string because the pointer from getenv may no longer be valid after the setenv
    // below. The optional keeps a variable that was not set apart from one that was set to
    // nothing.
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("LC_ALL", "ja_JP.UTF-8", 1); // the system's language: Japanese
    struct Case {
        const char* file; // nullptr: no file
        const char* code;
        int index;
    };
    // Japanese as the system's language marks the rows that fall through to the system, as English
    // would hide them: English is also the answer to the unknown code "xx", which does not fall
    // back to the file or the system. Lang 4 and -1 are out of range and count as no entry, and a
    // code on the command line beats a valid Lang.
    const Case cases[] = {
        {nullptr, "", kLanguageJapanese},
        {nullptr, "zh", kLanguageChinese},
        {nullptr, "en", kLanguageEnglish},
        {nullptr, "xx", kLanguageEnglish},
        {"[Language]\r\nLang=0\r\n", "", kLanguageChinese},
        {"[Language]\r\nLang=1\r\n", "", kLanguageEnglish},
        {"[Language]\r\nLang=3\r\n", "", 3}, // taken as it stands (it stands for English)
        {"[Language]\r\nLang=4\r\n", "", kLanguageJapanese},
        {"[Language]\r\nLang=-1\r\n", "", kLanguageJapanese},
        {"[Language]\r\nLang=0\r\n", "ja", kLanguageJapanese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "no file") + " " + c.code);
        // Rows without a file have to start without one, and the row before may have left its
        // file.
        fs::remove(m_file);
        if (c.file)
            WriteText(c.file);
        EXPECT_EQ(StartupLanguageIndex(Path(), c.code), c.index);
    }
    // Index 3 is kept as 3 by the row above, so the step from index to language id has to accept
    // it and treat it like English.
    EXPECT_EQ(LanguageIdForIndex(3), LanguageIdForIndex(kLanguageEnglish));
    if (before)
        setenv("LC_ALL", before->c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// Both programs load the same way: the file, or the values of no file when it did not load.
TEST_F(SettingsFileTest, LoadSettingsOrDefaultsGivesTheValuesOfNoFileWhenTheFileDoesNotLoad)
{
    EncryptSetting noFile;
    OutputSetting noFileOutput;
    // The expected values come from the same function the loader is meant to fall back on, so the
    // test keeps holding if a default changes there.
    ApplyMissingFileDefaults(noFile, noFileOutput);
    struct Case {
        const char* content; // nullptr: no file
        bool loaded;
    };
    const Case cases[] = {
        {nullptr, false},
        {"not a settings file at all\n", false},
        {"[EncryptSetting]\r\nVersion=1\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "no file");
        fs::remove(m_file);
        if (c.content)
            WriteText(c.content);
        EncryptSetting encrypt;
        OutputSetting output;
        // Filled in so that a failed load cannot pass by chance: the sentinels have to be
        // overwritten by the defaults, whereas LoadSettingsFile alone would leave them.
        FillWithSentinels(encrypt, output);
        const SettingsLoadResult result = LoadSettingsOrDefaults(Path(), encrypt, output);
        EXPECT_EQ(static_cast<bool>(result), c.loaded);
        if (c.loaded) {
            EXPECT_EQ(encrypt.Version, 1);
            continue;
        }
        EXPECT_EQ(encrypt, noFile);
        // The output record is compared field by field, without OutputPath, which the sentinels
        // set to a path and the record of no file does not have.
        EXPECT_EQ(output.AddTimeToEnd, noFileOutput.AddTimeToEnd);
        EXPECT_EQ(output.CoverSourceFile, noFileOutput.CoverSourceFile);
        EXPECT_EQ(output.LineOut, noFileOutput.LineOut);
    }
}

// A reader of the Windows format that accepts nothing else: UTF-16LE after its byte-order mark,
// every line ended by CR LF, "[Section]" or "key=value" lines with nothing around them, no key
// outside a section. Written apart from the program's reader so that the two cannot share a fault.
struct StrictIni {
    // Vectors and not maps, so the order in the file and a section or key that occurs twice stay
    // visible to the caller.
    std::vector<std::pair<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>>> sections;
    // Empty when the whole file was accepted. Otherwise reading stopped at the first breach, and
    // sections holds just what came before it.
    std::string error;
};

StrictIni ReadStrictly(const std::string& bytes)
{
    StrictIni ini;
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes.compare(0, 2, "\xFF\xFE") != 0) {
        ini.error = "no UTF-16LE byte-order mark or odd length";
        return ini;
    }
    std::u16string text;
    // The casts to unsigned char matter where char is signed: a byte such as FA would be extended
    // to FFFA and drown the upper byte. With them FA 51 gives U+51FA, the first character of the
    // Japanese folder name used below.
    for (std::size_t i = 2; i < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    // Besides the rule itself, this guarantees the loop below that each search for CR LF finds
    // one, so end needs no check against npos.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, u"\r\n") != 0) {
        ini.error = "last line not ended by CR LF";
        return ini;
    }
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find(u"\r\n", start);
        const std::u16string line = text.substr(start, end - start);
        start = end + 2;
        // The line was cut at the first CR LF pair, so a CR or LF still inside it stands alone.
        if (line.find_first_of(u"\r\n") != std::u16string::npos) {
            ini.error = "bare CR or LF";
            return ini;
        }
        // The first bracket after the opening one has to be the last character. "[a]b]" is
        // therefore no header, and the minimum of three characters rules out "[]".
        if (line.size() >= 3 && line.front() == u'[' && line.back() == u']' &&
            line.find_first_of(u"[]", 1) == line.size() - 1) {
            ini.sections.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        // The first equals sign divides the line, so a value may contain more of them. An empty
        // line or a comment has none and is refused, although the program's own load accepts
        // comments.
        const std::size_t equals = line.find(u'=');
        if (equals == std::u16string::npos || equals == 0 || ini.sections.empty()) {
            ini.error = "not a key line inside a section: " + Utf16ToUtf8(line);
            return ini;
        }
        const std::u16string key = line.substr(0, equals), value = line.substr(equals + 1);
        // Readers of this format strip blanks around keys and values, so a value saved with them
        // would come back changed. A saved file must not depend on that.
        const auto blankEdge = [](const std::u16string& s) {
            return !s.empty() &&
                   (s.front() == u' ' || s.back() == u' ' || s.front() == u'\t' || s.back() == u'\t');
        };
        if (blankEdge(key) || blankEdge(value)) {
            ini.error = "blanks that a reader would drop: " + Utf16ToUtf8(line);
            return ini;
        }
        ini.sections.back().second.emplace_back(key, value);
    }
    return ini;
}

TEST_F(SettingsFileTest, SavedFileReadsBackStrictlyWithoutAnyPassword)
{
    // A folder name outside ASCII proves that the path is stored as text in UTF-16; it has to
    // exist for the load at the end to return it.
    const fs::path japanese = m_root / "出力フォルダ";
    fs::create_directories(japanese);
    const std::u16string folder = Utf8ToUtf16(japanese.string() + "/");
    const EncryptSetting encrypt{.Version = 4,
                                 .Components = 2,
                                 .UseOpenPassword = 1,
                                 .OpenPassword = u"Open-Password-32-characters-long",
                                 .AttachPassword = u"AttachSecret",
                                 .UseOwnerPassword = 1,
                                 .OwnerPassword = u"所有者のパスワード",
                                 .PrintAllowed = 1,
                                 .ChangeAllowed = 3,
                                 .Copy = 0,
                                 .Access = 1};
    const OutputSetting output{.AddTimeToEnd = 1, .CoverSourceFile = 0, .OutputPath = folder, .LineOut = 1};
    ASSERT_EQ(encrypt.OpenPassword.size(), 32u);

    for (int save = 0; save < 2; ++save) { // a new file, then a file that is already there
        SCOPED_TRACE(save);
        ASSERT_TRUE(SaveSettingsFile(Path(), encrypt, output));
        const std::string raw = RawBytes();
        const StrictIni ini = ReadStrictly(raw);
        ASSERT_EQ(ini.error, "");
        // Exactly two sections in both rounds: the second save has to find the sections of the
        // first and must not append them again.
        ASSERT_EQ(ini.sections.size(), 2u);
        EXPECT_EQ(ini.sections[0].first, u"OutputSetting");
        EXPECT_EQ(ini.sections[1].first, u"EncryptSetting");

        using Keys = std::vector<std::pair<std::u16string, std::u16string>>;
        EXPECT_EQ(ini.sections[0].second, (Keys{{u"AddTimeToEnd", u"1"},
                                                {u"CoverSourceFile", u"0"},
                                                {u"OutputPath", folder},
                                                {u"LineOut", u"1"}}));
        const Keys& keys = ini.sections[1].second;
        const std::vector<std::u16string> order = {u"Version",       u"Components",     u"UseOpenPassword",
                                                   u"OpenPassword",  u"AttachPassword", u"UseOwnerPassword",
                                                   u"OwnerPassword", u"PrintAllowed",   u"ChangeAllowed",
                                                   u"Copy",          u"Access"};
        // Asserted before the loop, which indexes order by the position in keys; together with the
        // name comparison it rules out extra and doubled keys.
        ASSERT_EQ(keys.size(), order.size());
        std::map<std::u16string, std::u16string> values;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].first, order[i]);
            values[keys[i].first] = keys[i].second;
        }
        EXPECT_EQ(values[u"Version"], u"4");
        EXPECT_EQ(values[u"Components"], u"2");
        EXPECT_EQ(values[u"UseOpenPassword"], u"1");
        EXPECT_EQ(values[u"UseOwnerPassword"], u"1");
        EXPECT_EQ(values[u"PrintAllowed"], u"1");
        EXPECT_EQ(values[u"ChangeAllowed"], u"3");
        EXPECT_EQ(values[u"Copy"], u"0");
        EXPECT_EQ(values[u"Access"], u"1");
        const std::pair<const char16_t*, std::u16string> passwords[] = {
            {u"OpenPassword", encrypt.OpenPassword},
            {u"AttachPassword", encrypt.AttachPassword},
            {u"OwnerPassword", encrypt.OwnerPassword}};
        for (const auto& [key, password] : passwords) {
            // The prefix shows that the value is marked as protected, and undoing it has to give
            // the password exactly. The searches afterwards cover the whole file, not just the
            // value of this key.
            EXPECT_EQ(values[key].substr(0, kProtectedPrefix.size()), kProtectedPrefix);
            EXPECT_EQ(UnprotectString(values[key]), password);
            EXPECT_EQ(raw.find(ToUtf16LeForTest(password)), std::string::npos) << "in UTF-16";
            EXPECT_EQ(raw.find(Utf16ToUtf8(password)), std::string::npos) << "in UTF-8";
        }
        EncryptSetting loadedEncrypt;
        OutputSetting loadedOutput;
        ASSERT_TRUE(LoadSettingsFile(Path(), loadedEncrypt, loadedOutput));
        EXPECT_EQ(loadedEncrypt, encrypt);
        EXPECT_EQ(loadedOutput, output);
    }
}

// Does not use the fixture, as it concerns the path of the running program itself; it therefore
// sets both variables on its own.
TEST(SettingsFilePath, IsTheUsersForTheProgramItself)
{
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    const fs::path beside = fs::canonical("/proc/self/exe").parent_path() / "setting.ini";
    // A precondition and not the result: a settings file beside the test program would be taken
    // for a portable copy, and SettingsFilePath would rightly choose it.
    ASSERT_FALSE(fs::exists(beside)) << "a test wrote the settings beside the program: " << beside;
    EXPECT_EQ(SettingsFilePath(), Utf8ToUtf16((home.path() / "config" / "tessaro" / "setting.ini").string()));
    // Shows that the place beside the program was looked up correctly and passed over by choice.
    // The folder comes with its final slash, as the file name is simply added to it.
    EXPECT_EQ(GetModuleFolder() + u"setting.ini", Utf8ToUtf16(beside.string()));
}

} // namespace

// Checks the one key that is written apart from the save. It may join a settings file but not
// create one: a file with this key alone would count as existing and replace the no-file defaults
// by the per-key ones.
TEST_F(SettingsFileTest, TheLastFolderIsKeptOnlyInAFileThatIsThere)
{
    const std::u16string path = Path();
    EXPECT_EQ(ReadLastFolder(path), u"");
    EXPECT_FALSE(WriteLastFolder(path, u"/home/user/Downloads"));
    EXPECT_FALSE(fs::exists(m_file)) << "a file of this key alone is not made";

    // Provides the file that WriteLastFolder needs; from here on the same call that failed above
    // has to succeed.
    ASSERT_TRUE(SaveSettingsFile(path, EncryptSetting{}, OutputSetting{}));
    // Blanks, characters outside ASCII and the bare root have to come back unchanged. The folders
    // are not created first, so what is read is the stored text and, unlike OutputPath, does not
    // hang on the folder being there.
    for (const std::u16string folder : {u"/home/user/Downloads", u"/media/用户/下载 2", u"/"}) {
        EXPECT_TRUE(WriteLastFolder(path, folder));
        EXPECT_EQ(ReadLastFolder(path), folder);
    }
    // Refused as a whole, and the value from the last round, "/", remains. A line break would end
    // the value early and make the rest a line of its own.
    EXPECT_FALSE(WriteLastFolder(path, u"/a\nb")) << "a line break cannot be stored";
    EXPECT_EQ(ReadLastFolder(path), u"/");
    // The settings keep their values beside it.
    EncryptSetting encrypt;
    OutputSetting output;
    // The added key must not make the file look foreign to the load, which refuses files that it
    // does not recognise as settings.
    EXPECT_TRUE(LoadSettingsFile(path, encrypt, output));
}
