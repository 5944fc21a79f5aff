// The private-profile functions against files written by hand, in the encodings Windows reads.
#include "platform/Profile.h"

#include "platform/FileAttributes.h"
#include "platform/Utf8.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tessaro::test;

namespace {

// The profile functions are given c_str() of the result, so callers that reuse the pointer keep
// the string in a local.
std::u16string Wide(const fs::path& path)
{
    return Utf8ToUtf16(path.string());
}

// Writes each UTF-16 unit low byte first, whatever the byte order of the host: U+4E2D becomes 2D
// 4E. Surrogate pairs need no special care, as each half is a unit of its own.
std::string ToUtf16Le(const std::u16string& text, bool bom = true)
{
    std::string bytes = bom ? "\xFF\xFE" : "";
    for (const char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

enum class Encoding { Utf8, Utf8Bom, Utf16LeBom };

// The same lines in each encoding; UTF-8 files use LF, the UTF-16 file CR LF, as editors on either
// side would write them.
std::string Encode(const std::u16string& crlfText, Encoding encoding)
{
    if (encoding == Encoding::Utf16LeBom)
        return ToUtf16Le(crlfText);
    std::u16string lf;
    // Only a CR directly before an LF is dropped; a lone CR would stay in the text.
    for (std::size_t i = 0; i < crlfText.size(); ++i)
        if (!(crlfText[i] == u'\r' && i + 1 < crlfText.size() && crlfText[i + 1] == u'\n'))
            lf.push_back(crlfText[i]);
    return (encoding == Encoding::Utf8Bom ? "\xEF\xBB\xBF" : "") + Utf16ToUtf8(lf);
}

// Reads one string and checks the terminator on the way. The function is told size, while the
// buffer holds one element more, so the check stays in bounds even if a faulty call returned size
// itself. A size of 0 does not suit this helper, since nothing would be terminated.
std::u16string ReadString(const char16_t* section, const char16_t* key, const std::u16string& file,
                          const char16_t* fallback = u"<default>", DWORD size = 512)
{
    // The '#' filling makes a missing terminator visible; zeros would hide it.
    std::vector<char16_t> buffer(size + 1, u'#');
    const DWORD length = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, file.c_str());
    EXPECT_EQ(buffer[length], u'\0') << "the copy is always terminated";
    return std::u16string(buffer.data(), length);
}

// Mixes the irregular forms a reader must cope with: blanks around names and values, paired and
// unpaired quotes, a comment that looks like a key, a line without '=', a key given twice and a
// section that returns later in other letter case. Several tests depend on the exact lines, so a
// change here also affects the expected text in WriteKeepsEverythingElse.
const std::u16string kHandWritten = u"; written by hand, not by the program\r\n"
                                    u"\r\n"
                                    u"[outputsetting]\r\n"
                                    u"  AddTimeToEnd =  1  \r\n"
                                    u"OutputPath=  \"/tmp/出力フォルダ/\"  \r\n"
                                    u"LineOut=5\r\n"
                                    u"lineout=0\r\n"
                                    u";Comment=7\r\n"
                                    u"\tSingle = 'quoted' \r\n"
                                    u"Lopsided=\"open\r\n"
                                    u"Inner= a  b \r\n"
                                    u"no equals sign here\r\n"
                                    u"Empty=\r\n"
                                    u"[ EncryptSetting ]\r\n"
                                    u"VERSION=2\r\n"
                                    u"[OUTPUTSETTING]\r\n"
                                    u"LineOut=9\r\n"
                                    u"Extra=from the repeated section\r\n";

// The parameter is the encoding of the file, so the same expectations run once for each encoding.
class ProfileEncodings : public testing::TestWithParam<Encoding> {};

TEST_P(ProfileEncodings, ReadsHandWrittenFile)
{
    TempDir folder;
    const fs::path file = folder.path() / "setting.ini";
    WriteAll(file, Encode(kHandWritten, GetParam()));
    const std::u16string name = Wide(file);

    // Section and key match without regard to case, and the blanks around "  AddTimeToEnd =  1  "
    // are ignored.
    EXPECT_EQ(GetPrivateProfileIntW(u"OutputSetting", u"addtimetoend", 9, name.c_str()), 1u);
    EXPECT_EQ(ReadString(u"OutputSetting", u"OutputPath", name), u"/tmp/出力フォルダ/");
    EXPECT_EQ(GetPrivateProfileIntW(u"OutputSetting", u"LineOut", 9, name.c_str()), 5u)
        << "first duplicate wins";
    EXPECT_EQ(ReadString(u"OutputSetting", u"Comment", name), u"<default>") << "a ';' line is a comment";
    // Asking for the name with its semicolon does not find the line either.
    EXPECT_EQ(ReadString(u"OutputSetting", u";Comment", name), u"<default>");
    EXPECT_EQ(ReadString(u"OutputSetting", u"Single", name), u"quoted");
    // Quotes are removed only as a matching pair, so the lone opening quote stays part of the
    // value.
    EXPECT_EQ(ReadString(u"OutputSetting", u"Lopsided", name), u"\"open");
    EXPECT_EQ(ReadString(u"OutputSetting", u"Inner", name), u"a  b");
    EXPECT_EQ(ReadString(u"OutputSetting", u"no equals sign here", name), u"<default>");
    // A key with nothing after '=' exists, so the string is empty instead of the default. The
    // integer reader on the next line treats the same empty value as absent and returns 42.
    EXPECT_EQ(ReadString(u"OutputSetting", u"Empty", name), u"");
    EXPECT_EQ(GetPrivateProfileIntW(u"OutputSetting", u"Empty", 42, name.c_str()), 42u);
    EXPECT_EQ(GetPrivateProfileIntW(u"encryptsetting", u"Version", 3, name.c_str()), 2u);
    // EXTRA stands only under the second [OUTPUTSETTING], so the search must go on past the first
    // section of that name.
    EXPECT_EQ(ReadString(u"OutputSetting", u"EXTRA", name), u"from the repeated section");
    EXPECT_EQ(ReadString(u"EncryptSetting", u"LineOut", name), u"<default>")
        << "keys belong to their section";
    EXPECT_EQ(ReadString(u"Missing", u"LineOut", name), u"<default>");
}

INSTANTIATE_TEST_SUITE_P(AllEncodings, ProfileEncodings,
                         testing::Values(Encoding::Utf8, Encoding::Utf8Bom, Encoding::Utf16LeBom),
                         [](const testing::TestParamInfo<Encoding>& info) {
                             // The returned text becomes part of the test name, which may hold
                             // only letters, digits and underscores.
                             switch (info.param) {
                             case Encoding::Utf8:
                                 return "Utf8";
                             case Encoding::Utf8Bom:
                                 return "Utf8Bom";
                             default:
                                 return "Utf16LeBom";
                             }
                         });

TEST(Profile, IntegerConversionAsWindows)
{
    struct Case {
        const char16_t* value;
        int expected;
    };
    // Parsing stops at the first character that does not fit: "12abc" gives 12 and "3.9" gives 3.
    // Text without leading digits gives 0, not the default. A sign must touch its digits, so "- 5"
    // is 0. Values wrap to 32 bits: 4294967295 becomes -1 and 2147483648 becomes INT32_MIN.
    const Case cases[] = {
        {u"0", 0},      {u"1", 1},     {u"-1", -1},         {u"007", 7},
        {u"12abc", 12}, {u"abc", 0},   {u"0x10", 16},       {u"0X1f", 31},
        {u"0x", 0},     {u"0xg", 0},   {u"-0x10", -16},     {u"+5", 5},
        {u"- 5", 0},    {u"\"4\"", 4}, {u"4294967295", -1}, {u"2147483648", INT32_MIN},
        {u"3.9", 3},    {u"-", 0},     {u"1 2", 1},
    };
    TempDir folder;
    const std::u16string name = Wide(folder.path() / "numbers.ini");
    for (const Case& c : cases) {
        // Each round replaces the value of the same key. The default of 77 occurs nowhere among
        // the expected values, so falling back to it would be noticed.
        ASSERT_TRUE(WritePrivateProfileStringW(u"N", u"Key", c.value, name.c_str()));
        EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(u"N", u"Key", 77, name.c_str())), c.expected)
            << Utf16ToUtf8(c.value);
    }
}

TEST(Profile, MissingFileGivesDefaults)
{
    TempDir folder;
    const std::u16string name = Wide(folder.path() / "none.ini");
    // The function returns an unsigned number, so a default of -1 must be cast back before it is
    // compared.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(u"Language", u"Lang", -1, name.c_str())), -1);
    EXPECT_EQ(ReadString(u"Language", u"Lang", name, u"fallback  \t"), u"fallback")
        << "trailing blanks dropped";
    // A null default counts as an empty string.
    EXPECT_EQ(ReadString(u"Language", u"Lang", name, nullptr), u"");
    EXPECT_FALSE(fs::exists(folder.path() / "none.ini")) << "reading creates nothing";
}

TEST(Profile, StringIsCutToBufferSizeLessOne)
{
    TempDir folder;
    const std::u16string name = Wide(folder.path() / "cut.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"abcdefgh", name.c_str()));
    // The size includes the terminator: nine holds all eight letters, eight leaves "abcdefg", and
    // one leaves room for the terminator alone. The default is cut in the same way, so size 4
    // gives "def".
    EXPECT_EQ(ReadString(u"S", u"K", name, u"", 9), u"abcdefgh");
    EXPECT_EQ(ReadString(u"S", u"K", name, u"", 8), u"abcdefg");
    EXPECT_EQ(ReadString(u"S", u"K", name, u"", 1), u"");
    EXPECT_EQ(ReadString(u"S", u"Missing", name, u"default", 4), u"def");
    char16_t untouched = u'#';
    // With size 0 there is no room even for a terminator, so the buffer must stay untouched.
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"K", u"", &untouched, 0, name.c_str()), 0u);
    EXPECT_EQ(untouched, u'#');
}

// Everything but the line that changes stays byte for byte.
TEST(Profile, WriteKeepsEverythingElse)
{
    TempDir folder;
    const fs::path file = folder.path() / "setting.ini";
    const std::string original = ToUtf16Le(kHandWritten);
    WriteAll(file, original);
    const std::u16string name = Wide(file);

    struct Step {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
        std::u16string expectedText;
    };
    // Changes the first occurrence in its own copy of the text, so each expected stage can be
    // built from the one before.
    const auto replaced = [](std::u16string text, const std::u16string& from, const std::u16string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::u16string::npos);
        return text.replace(at, from.size(), to);
    };
    // The changed line keeps the spelling of the key in the file, not that of the call, and loses
    // its blanks: "addtimetoend" still yields "AddTimeToEnd=0".
    const std::u16string afterExisting =
        replaced(kHandWritten, u"  AddTimeToEnd =  1  \r\n", u"AddTimeToEnd=0\r\n");
    // Only the first LineOut changes. The lineout=0 below it and the LineOut=9 in the repeated
    // section stay.
    const std::u16string afterDuplicate = replaced(afterExisting, u"LineOut=5\r\n", u"LineOut=1\r\n");
    // A new key goes to the end of its section, here after VERSION=2 and before the next header,
    // not to the end of the file.
    const std::u16string afterNewKey =
        replaced(afterDuplicate, u"VERSION=2\r\n", u"VERSION=2\r\nComponents=3\r\n");
    // A section that does not exist yet is appended after everything else.
    const std::u16string afterNewSection = afterNewKey + u"[Language]\r\nLang=2\r\n";
    const Step steps[] = {
        {u"OUTPUTSETTING", u"addtimetoend", u"0", afterExisting},
        {u"OutputSetting", u"LINEOUT", u"1", afterDuplicate},
        {u"EncryptSetting", u"Components", u"3", afterNewKey},
        {u"Language", u"Lang", u"2", afterNewSection},
    };
    // The steps write to the same file and each expected text includes the earlier changes, so
    // their order matters.
    for (const Step& step : steps) {
        ASSERT_TRUE(WritePrivateProfileStringW(step.section, step.key, step.value, name.c_str()));
        EXPECT_EQ(ReadAll(file), ToUtf16Le(step.expectedText)) << Utf16ToUtf8(step.key);
        EXPECT_EQ(ReadString(step.section, step.key, name), step.value);
    }
    EXPECT_EQ(ReadString(u"OutputSetting", u"Extra", name), u"from the repeated section");
}

TEST(Profile, WriteConvertsOtherEncodingsToUtf16WithCrLf)
{
    TempDir folder;
    const fs::path file = folder.path() / "setting.ini";
    // The text mixes LF with a lone CR after "x = 1". Both count as line breaks and come out as CR
    // LF.
    WriteAll(file, "\xEF\xBB\xBF; note\n[A]\nx = 1\rY=\xE4\xB8\xAD\n[B]\nz=2"); // no final line break
    const std::u16string name = Wide(file);
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"x", u"5", name.c_str()));
    EXPECT_EQ(ReadAll(file), ToUtf16Le(u"; note\r\n[A]\r\nx=5\r\nY=中\r\n[B]\r\nz=2"));
    // The last line has no break, so one must be added after "z=2" before the new key; otherwise
    // the two would run together as "z=2w=3".
    ASSERT_TRUE(WritePrivateProfileStringW(u"B", u"w", u"3", name.c_str()));
    EXPECT_EQ(ReadAll(file), ToUtf16Le(u"; note\r\n[A]\r\nx=5\r\nY=中\r\n[B]\r\nz=2\r\nw=3\r\n"));
}

TEST(Profile, BytesThatAreNotUtf8SurviveARewrite)
{
    TempDir folder;
    const fs::path file = folder.path() / "latin.ini";
    // The byte E9 followed by CR is not valid UTF-8, so it is expected to be read as U+00E9
    // instead of being lost or replaced.
    WriteAll(file, "[A]\r\nName=caf\xE9\r\n");
    const std::u16string name = Wide(file);
    EXPECT_EQ(ReadString(u"A", u"Name", name), u"caf\u00E9");
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"Other", u"1", name.c_str()));
    // The first read tests the original bytes. This one tests the rewritten file, where a lossy
    // conversion would have become permanent.
    EXPECT_EQ(ReadString(u"A", u"Name", name), u"caf\u00E9");
}

TEST(Profile, NewFileIsPrivateAndWrittenWhole)
{
    TempDir folder;
    const fs::path file = folder.path() / "setting.ini";
    const std::u16string name = Wide(file);
    ASSERT_TRUE(WritePrivateProfileStringW(u"OutputSetting", u"LineOut", u"1", name.c_str()));
    EXPECT_EQ(ReadAll(file), ToUtf16Le(u"[OutputSetting]\r\nLineOut=1\r\n"));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // A new file is open to its owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // This second write takes the path that replaces an existing file, so the listing below covers
    // both creating and replacing.
    ASSERT_TRUE(WritePrivateProfileStringW(u"OutputSetting", u"AddTimeToEnd", u"1", name.c_str()));
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"setting.ini"}) << "no temporary file is left behind";
}

TEST(Profile, ExistingFileKeepsItsMode)
{
    TempDir folder;
    const fs::path file = folder.path() / "shared.ini";
    WriteAll(file, "[A]\r\nx=1\r\n");
    // 0640 differs from the 0600 given to new files, so a replacement that did not take over the
    // old mode would be caught.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"x", u"2", Wide(file).c_str()));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(Profile, ReadOnlyFileIsNotWritten)
{
    TempDir folder;
    const fs::path file = folder.path() / "setting.ini";
    const std::string original = "[A]\r\nx=1\r\n";
    WriteAll(file, original);
    ASSERT_EQ(chmod(file.c_str(), 0400), 0);
    const std::u16string name = Wide(file);
    // The refusal is expected for root too, although root could open the file for writing. It
    // therefore has to rest on the mode bits and not on a failed open.
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"x", u"2", name.c_str()));
    EXPECT_EQ(ReadAll(file), original);
    // Setting exactly "hidden" clears the read-only attribute, turning 0400 into 0600, and the
    // same write then succeeds.
    ASSERT_TRUE(SetFileAttributesW(name, FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"x", u"2", name.c_str()));
    EXPECT_EQ(GetPrivateProfileIntW(u"A", u"x", 0, name.c_str()), 2u);
}

TEST(Profile, RefusesWhatTheFormatCannotHold)
{
    TempDir folder;
    const fs::path file = folder.path() / "setting.ini";
    const std::u16string name = Wide(file);
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"x", u"1", name.c_str()));
    const std::string before = ReadAll(file);
    // Written as it stands, this value would add a section and a key of its own to the file.
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"x", u"1\r\n[B]\r\ny=2", name.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"x", u"line\nbreak", name.c_str()));
    // The reader splits at '=', so "k=v" could not be read back as a key. A blank key would have
    // no name, and one starting with ';' would turn into a comment.
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k=v", u"1", name.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"  ", u"1", name.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u";x", u"1", name.c_str()));
    // The bracket would end the section name early when the header is read again.
    EXPECT_FALSE(WritePrivateProfileStringW(u"A]B", u"x", u"1", name.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"x", u"1", name.c_str()));
    // The missing folder is not created; the write simply fails.
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"x", u"1", Wide(folder.path() / "no" / "f.ini").c_str()));
    EXPECT_EQ(ReadAll(file), before);
}

TEST(Profile, NullValueRemovesKeyAndNullKeyRemovesSection)
{
    TempDir folder;
    const fs::path file = folder.path() / "setting.ini";
    WriteAll(file, ToUtf16Le(u"[A]\r\nx=1\r\ny=2\r\nX=3\r\n[B]\r\nz=1\r\n[a]\r\nw=4\r\n"));
    const std::u16string name = Wide(file);
    // Removal takes out every match in the section, so both x=1 and X=3 go. Replacing a value, by
    // contrast, changes only the first match.
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"x", nullptr, name.c_str()));
    EXPECT_EQ(ReadAll(file), ToUtf16Le(u"[A]\r\ny=2\r\n[B]\r\nz=1\r\n[a]\r\nw=4\r\n"));
    // Both [A] and [a] go with all their keys, since section names ignore case.
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", nullptr, nullptr, name.c_str()));
    EXPECT_EQ(ReadAll(file), ToUtf16Le(u"[B]\r\nz=1\r\n"));
    // Removing what is not there counts as success and leaves the bytes as they were.
    EXPECT_TRUE(WritePrivateProfileStringW(u"Missing", nullptr, nullptr, name.c_str()));
    EXPECT_EQ(ReadAll(file), ToUtf16Le(u"[B]\r\nz=1\r\n"));
}

TEST(Profile, WriteThroughSymbolicLinkKeepsTheLink)
{
    TempDir folder;
    const fs::path target = folder.path() / "real.ini";
    const fs::path link = folder.path() / "setting.ini";
    WriteAll(target, "[A]\r\nx=1\r\n");
    fs::create_symlink(target, link);
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"x", u"2", Wide(link).c_str()));
    // Renaming a new file over the path given would replace the link by a regular file, so the
    // write has to go to the link's target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(GetPrivateProfileIntW(u"A", u"x", 0, Wide(target).c_str()), 2u);
}

TEST(Profile, OddUtf16FileLengthAndEmptyFile)
{
    TempDir folder;
    const fs::path file = folder.path() / "odd.ini";
    // The file has 23 bytes: two for the mark, twenty for ten characters, and one that forms no
    // unit. The odd byte must not spoil the lines before it.
    WriteAll(file, ToUtf16Le(u"[A]\r\nx=7\r\n") + "\x41"); // a stray last byte
    EXPECT_EQ(GetPrivateProfileIntW(u"A", u"x", 0, Wide(file).c_str()), 7u);
    // An empty file gives defaults when read, and a write fills it as if it were new, byte order
    // mark included.
    WriteAll(file, "");
    EXPECT_EQ(GetPrivateProfileIntW(u"A", u"x", 5, Wide(file).c_str()), 5u);
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"x", u"1", Wide(file).c_str()));
    EXPECT_EQ(ReadAll(file), ToUtf16Le(u"[A]\r\nx=1\r\n"));
}

// A settings file that is a named pipe must not stop the program until somebody writes to it.
TEST(Profile, NamedPipeReadsAsMissingWithoutBlocking)
{
    TempDir folder;
    const fs::path pipe = folder.path() / "setting.ini";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::u16string name = Wide(pipe);
    // The read runs on its own thread so that the wait can have a limit. A future from std::async
    // also waits in its destructor, so a reader left blocked would hang the test even after a
    // failure was reported.
    auto read = std::async(std::launch::async,
                           [&name] { return GetPrivateProfileIntW(u"A", u"x", 42, name.c_str()); });
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the blocked reader go before failing, so that the test ends.
        const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        // A nonblocking open for writing fails when nobody is reading the pipe, so fd may be
        // negative. Closing the only writer gives the reader end of file.
        if (fd >= 0)
            close(fd);
        FAIL() << "reading a named pipe blocked";
    }
    EXPECT_EQ(read.get(), 42u);
    // The write must fail as well, not replace the pipe with a regular file.
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"x", u"1", name.c_str()));
    EXPECT_EQ(ExamineProfileFile(name.c_str()).State, ProfileFileState::NotRegularFile);
}

// A longer file is no settings file; reading it whole again for every key would take minutes.
TEST(Profile, FileOverTheSizeLimitReadsAsMissingAndIsNotRewritten)
{
    TempDir folder;
    const fs::path file = folder.path() / "big.ini";
    WriteAll(file, "[A]\nx=7\n");
    const std::u16string name = Wide(file);
    // Shows that the content is readable while small, so the size alone can explain the default
    // returned below.
    ASSERT_EQ(GetPrivateProfileIntW(u"A", u"x", 0, name.c_str()), 7u);
    // Growing the file only adds zero bytes at the end; "[A]" and "x=7" are still there to be
    // found.
    fs::resize_file(file, kMaxProfileFileBytes + 1); // sparse: cheap to make
    EXPECT_EQ(GetPrivateProfileIntW(u"A", u"x", 0, name.c_str()), 0u);
    EXPECT_EQ(ReadString(u"A", u"x", name), u"<default>");
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"x", u"1", name.c_str()));
    EXPECT_EQ(fs::file_size(file), kMaxProfileFileBytes + 1);
    fs::resize_file(file, kMaxProfileFileBytes);
    EXPECT_EQ(GetPrivateProfileIntW(u"A", u"x", 0, name.c_str()), 7u) << "the limit itself is allowed";
}

TEST(Profile, ExamineTellsWhatTheReadersWouldFind)
{
    TempDir folder;
    const fs::path dir = folder.path();
    WriteAll(dir / "plain.ini", "; comment\n[First]\nx=1\n[ second ]\n");
    WriteAll(dir / "utf16.ini", ToUtf16Le(u"[Eins]\r\n[Zwei]\r\n"));
    WriteAll(dir / "empty.ini", "");
    // The explicit length is needed because the text contains NUL bytes, and construction from a
    // plain pointer would stop at the first one.
    WriteAll(dir / "big-endian.ini", std::string("\xFE\xFF\0[\0A\0]", 8));
    WriteAll(dir / "nul.ini", std::string("[A]\nx=a\0b\n", 11));
    WriteAll(dir / "utf16-nul.ini", ToUtf16Le(std::u16string(u"[A]\r\nx=a\0b\r\n", 12)));
    WriteAll(dir / "secret.ini", "[A]\n");
    ASSERT_EQ(chmod((dir / "secret.ini").c_str(), 0), 0);
    // Reading /dev/zero would not come to an end, so the link has to be followed and its target
    // rejected by type before any content is read.
    fs::create_symlink("/dev/zero", dir / "zero.ini");
    fs::create_directory(dir / "folder.ini");
    WriteAll(dir / "big.ini", "[A]\n");
    fs::resize_file(dir / "big.ini", kMaxProfileFileBytes + 1);

    struct Case {
        const char* file;
        ProfileFileState state;
        std::vector<std::u16string> sections;
    };
    // Section names come trimmed and in file order. A NUL inside the text makes the file NotText
    // but still leaves the sections found, whereas the big-endian file yields none. A missing
    // folder is reported like a missing file.
    const Case cases[] = {
        {"plain.ini", ProfileFileState::Readable, {u"First", u"second"}},
        {"utf16.ini", ProfileFileState::Readable, {u"Eins", u"Zwei"}},
        {"empty.ini", ProfileFileState::Readable, {}},
        {"missing.ini", ProfileFileState::Missing, {}},
        {"no-folder/x.ini", ProfileFileState::Missing, {}},
        {"big-endian.ini", ProfileFileState::NotText, {}},
        {"nul.ini", ProfileFileState::NotText, {u"A"}},
        {"utf16-nul.ini", ProfileFileState::NotText, {u"A"}},
        {"zero.ini", ProfileFileState::NotRegularFile, {}},
        {"folder.ini", ProfileFileState::NotRegularFile, {}},
        {"big.ini", ProfileFileState::TooLarge, {}},
    };
    for (const Case& c : cases) {
        const ProfileFileCheck check = ExamineProfileFile(Wide(dir / c.file).c_str());
        EXPECT_EQ(check.State, c.state) << c.file;
        EXPECT_EQ(check.Sections, c.sections) << c.file;
    }
    // Root reads any file whatever its mode; everyone else is refused, and told why.
    const ProfileFileCheck secret = ExamineProfileFile(Wide(dir / "secret.ini").c_str());
    if (geteuid() != 0) {
        EXPECT_EQ(secret.State, ProfileFileState::CannotRead);
        // SystemError carries the errno value of the failed access.
        EXPECT_EQ(secret.SystemError, EACCES);
    }
}

// A reader of many keys reads the file once: every answer comes from the file as it was then, so
// a save that replaces the file halfway through a load cannot give it half old and half new values.
TEST(Profile, SnapshotAnswersFromTheFileAsItWasRead)
{
    TempDir folder;
    const fs::path file = folder.path() / "setting.ini";
    const std::u16string name = Wide(file);
    // The repeated section holds a second LineOut, so an answer of 0 would mean that the later
    // value had won.
    WriteAll(file, "[Output]\nLineOut=1\nPath = '/srv/old'\n[Output]\nLineOut=0\n");
    const ProfileSnapshot snapshot(name.c_str());
    // These writes come after the snapshot was taken. The assertion that follows confirms that the
    // file itself really changed.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Output", u"LineOut", u"7", name.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Output", u"Path", u"/srv/new", name.c_str()));
    ASSERT_EQ(GetPrivateProfileIntW(u"Output", u"LineOut", -1, name.c_str()), 7u);

    EXPECT_EQ(snapshot.Check().State, ProfileFileState::Readable);
    // A repeated section is listed once for each header; the list is not merged.
    EXPECT_EQ(snapshot.Check().Sections, (std::vector<std::u16string>{u"Output", u"Output"}));
    EXPECT_EQ(snapshot.GetInt(u" output ", u"LINEOUT", -1), 1u) << "the first occurrence, as the functions";
    EXPECT_EQ(snapshot.GetInt(u"Output", u"Missing", -1), static_cast<UINT>(-1));
    char16_t buffer[8];
    // The quotes are removed first, leaving the eight characters of /srv/old. A buffer of eight
    // holds seven of them and the terminator.
    EXPECT_EQ(snapshot.GetString(u"Output", u"Path", u"none", buffer, 8), 7u);
    EXPECT_EQ(std::u16string(buffer), u"/srv/ol") << "cut to the buffer as GetPrivateProfileStringW cuts";
    // The default loses its trailing blanks here too, so the length is 4 and not 6.
    EXPECT_EQ(snapshot.GetString(u"Other", u"Path", u"none  ", buffer, 8), 4u);
    EXPECT_EQ(std::u16string(buffer), u"none");

    // Even with the file gone the answers stay the same, so the snapshot cannot be going back to
    // disk.
    fs::remove(file);
    EXPECT_EQ(snapshot.GetInt(u"Output", u"LineOut", -1), 1u);
    const ProfileSnapshot missing(name.c_str());
    EXPECT_EQ(missing.Check().State, ProfileFileState::Missing);
    EXPECT_EQ(missing.GetInt(u"Output", u"LineOut", -1), static_cast<UINT>(-1));
}

TEST(Profile, EditWritesEveryChangeInOneStep)
{
    TempDir folder;
    const fs::path file = folder.path() / "setting.ini";
    const std::u16string name = Wide(file);
    WriteAll(file, "; kept\n[A]\nx=1\n");
    // The inode number is kept from before the edit, to tell a replaced file from one written in
    // place.
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    {
        ProfileEdit edit(name.c_str());
        EXPECT_TRUE(edit.Write(u"A", u"x", u"2"));
        EXPECT_TRUE(edit.Write(u"B", u"y", u"3"));
        // A refused change must not spoil the edit: the others are still committed, and no z
        // appears in the result.
        EXPECT_FALSE(edit.Write(u"B", u"z", u"no\nline breaks"));
        // Returning to [A] after [B] was added shows that the new key goes into its own section,
        // not to the end of the text.
        EXPECT_TRUE(edit.Write(u"A", u"w", u"4"));
        EXPECT_EQ(ReadAll(file), "; kept\n[A]\nx=1\n") << "nothing is written before the commit";
        EXPECT_EQ(edit.Commit(), 0);
    }
    // The same bytes as the three writes one by one would give.
    const fs::path oneByOne = folder.path() / "one-by-one.ini";
    // Starts from the same bytes as the edited file, so any difference in the result must come
    // from the way of writing.
    WriteAll(oneByOne, "; kept\n[A]\nx=1\n");
    for (const auto& [section, key, value] :
         {std::tuple{u"A", u"x", u"2"}, std::tuple{u"B", u"y", u"3"}, std::tuple{u"A", u"w", u"4"}})
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, Wide(oneByOne).c_str()));
    EXPECT_EQ(ReadAll(file), ReadAll(oneByOne));
    EXPECT_EQ(ReadAll(file), ToUtf16Le(u"; kept\r\n[A]\r\nx=2\r\nw=4\r\n[B]\r\ny=3\r\n"));
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // The old file still exists while the new one is written, so the two cannot share an inode;
    // writing in place would have kept the number.
    EXPECT_NE(after.st_ino, before.st_ino) << "written to a new file and renamed";
}

TEST(Profile, EditCommitSaysWhyItFailed)
{
    TempDir folder;
    const fs::path dir = folder.path();
    WriteAll(dir / "read-only.ini", "[A]\nx=1\n");
    ASSERT_EQ(chmod((dir / "read-only.ini").c_str(), 0400), 0);
    fs::create_directory(dir / "folder.ini");
    WriteAll(dir / "big.ini", "[A]\n");
    fs::resize_file(dir / "big.ini", kMaxProfileFileBytes + 1);
    ASSERT_EQ(mkfifo((dir / "pipe.ini").c_str(), 0600), 0);

    // A file that cannot be read for writing refuses the change at once; a missing folder is
    // only found when the new file is made.
    const std::tuple<const char*, bool, int> cases[] = {
        {"read-only.ini", false, EACCES}, {"folder.ini", false, EISDIR}, {"big.ini", false, EFBIG},
        {"pipe.ini", false, EINVAL},      {"no/x.ini", true, ENOENT},
    };
    for (const auto& [file, accepted, error] : cases) {
        ProfileEdit edit(Wide(dir / file).c_str());
        EXPECT_EQ(edit.Write(u"A", u"x", u"2"), accepted ? TRUE : FALSE) << file;
        // After a refused Write, Commit has to return the reason and not 0, so a caller that
        // checks only the commit still learns of the failure.
        EXPECT_EQ(edit.Commit(), error) << file;
    }
    // The failed commits must leave the files as they were.
    EXPECT_EQ(ReadAll(dir / "read-only.ini"), "[A]\nx=1\n");
    EXPECT_EQ(fs::file_size(dir / "big.ini"), kMaxProfileFileBytes + 1);
}

} // namespace
