/*
 * Feeds raw bytes to the password reader through a pipe and checks the decoded first line, the
 * error id and what the reader left unread. ReadFromPipe is the common path: it writes the bytes,
 * closes the write end, calls ReadPasswordLine and then drains the rest. Utf16 builds the two-byte
 * inputs. The last two tests go through ReadPasswordFile instead, for a path that cannot be
 * opened.
 */
#include "cli/PasswordFile.h"

#include "core/StringIds.h"
#include "settings/LangString.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The reader's answer for bytes arriving through a pipe, plus what the pipe still holds after it.
std::pair<cli::PasswordRead, std::string> ReadFromPipe(const std::string& bytes)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Nothing reads yet, so the input has to fit into the pipe's buffer or this write would block.
    // The largest case is just over 1 KB.
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    // The write end is closed by now, so a line without a line feed ends at end of file instead of
    // blocking the read.
    cli::PasswordRead read = cli::ReadPasswordLine(fds[0]);
    std::string rest;
    char c;
    // A pipe cannot be rewound, so whatever is found here is what the reader did not take:
    // "secret\r\nsecond line\n" must leave "second line\n".
    while (::read(fds[0], &c, 1) == 1)
        rest += c;
    ::close(fds[0]);
    return {read, rest};
}

// Text as an editor saves "Unicode": a byte-order mark, then two bytes per unit.
std::string Utf16(const std::u16string& text, bool bigEndian, bool bom = true)
{
    std::string bytes = bom ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char16_t c : text) {
        // u'p' is 0x0070, so it becomes 00 70 in big-endian order and 70 00 in little-endian
        // order.
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

} // namespace

TEST(PasswordFile, FirstLineWithoutItsLineEnd)
{
    struct Case {
        std::string bytes;
        std::u16string password;
        std::string rest;
    };
    const Case cases[] = {
        {"secret\n", u"secret", ""},
        {"secret\r\nsecond line\n", u"secret", "second line\n"},
        {"no line end", u"no line end", ""},
        {" blanks stay \n", u" blanks stay ", ""},
        {"\n", u"", ""},
        {"", u"", ""},
        {"p\xC3\xA4sswort\xE2\x82\xAC\n", u"p\u00E4sswort\u20AC", ""},
        {"a\rb\n", u"a\rb", ""}, // only a CR right before the LF belongs to the line end
        {"\xEF\xBB\xBFsecret\r\n", u"secret", ""},
        {"sec\xEF\xBB\xBFret\n", u"sec\uFEFFret", ""}, // only a leading mark is dropped
        // UTF-16 with its byte-order mark, as editors save "Unicode" text: no byte of it is lost.
        {Utf16(u"secret-pass\n", true), u"secret-pass", ""},
        {Utf16(u"secret-pass\r\nnext\r\n", false), u"secret-pass", Utf16(u"next\r\n", false, false)},
        {Utf16(u"秘密\U0001F511\n", true), u"秘密\U0001F511", ""},
        {Utf16(u"no line end", false), u"no line end", ""},
        {Utf16(u"\n", false), u"", ""},
        {"\xFF\xFE", u"", ""},
    };
    for (const Case& c : cases) {
        auto [read, rest] = ReadFromPipe(c.bytes);
        // An empty line is a password of length zero, not an error, so the optional holds a value
        // even for "\n" and for no input.
        ASSERT_TRUE(read.Password) << c.bytes << ": " << read.ErrorId;
        EXPECT_EQ(*read.Password, c.password) << c.bytes;
        EXPECT_EQ(rest, c.rest) << c.bytes;
    }
}

TEST(PasswordFile, RefusesBytesThatAreNoPassword)
{
    // The limit counts encoded bytes, not characters: 1025 single bytes are one too many, and so
    // are 513 UTF-16 units, which take 1026 bytes.
    const std::pair<std::string, UINT> cases[] = {
        {"\xC3(\n", core::ids::PasswordFileNotText},
        {"\xFF\xFEpw\n", core::ids::PasswordFileNotText},              // an odd byte after a UTF-16 mark
        {Utf16(u"a\xD800z\n", false), core::ids::PasswordFileNotText}, // a lone surrogate
        {std::string(1025, 'x') + "\n", core::ids::PasswordFileLineTooLong},
        {Utf16(std::u16string(513, u'x') + u"\n", true), core::ids::PasswordFileLineTooLong},
    };
    for (const auto& [bytes, id] : cases) {
        auto [read, rest] = ReadFromPipe(bytes);
        EXPECT_FALSE(read.Password) << bytes;
        EXPECT_EQ(read.ErrorId, id) << bytes;
    }
    for (const std::string& limit :
         {std::string(1024, 'x') + "\n", Utf16(std::u16string(512, u'x') + u"\n", false)}) {
        auto [exact, rest] = ReadFromPipe(limit);
        ASSERT_TRUE(exact.Password);
        // The two limits are told apart by input size: 1024 bytes and a line feed make 1025, while
        // 512 units with mark and line feed make 1028 and decode to 512 units.
        EXPECT_EQ(exact.Password->size(), limit.size() > 1026 ? 512u : 1024u);
    }
}

TEST(PasswordFile, MissingFileIsAnError)
{
    cli::PasswordRead read = cli::ReadPasswordFile("/nonexistent/tessaro/pw");
    EXPECT_FALSE(read.Password);
    EXPECT_EQ(read.ErrorId, core::ids::PasswordFileUnreadable);
    EXPECT_EQ(read.SystemError, ENOENT);
}

TEST(PasswordFile, AMissingFileInAFolderThatExistsIsNotCalledAMissingFolder)
{
    // The folder is real and just the file is missing. ENOENT fits both cases, so the message has
    // to name both possibilities.
    tessaro::test::TempDir dir;
    const cli::PasswordRead read = cli::ReadPasswordFile((dir / "owner.pw").string());
    ASSERT_FALSE(read.Password);
    const std::u16string text = cli::PasswordReadError(read);
    EXPECT_EQ(text.find(LangString(core::ids::ReasonNoSuchFolder)), std::u16string::npos);
    EXPECT_EQ(text, LangString(core::ids::PasswordFileUnreadable) + u" " +
                        LangString(core::ids::ReasonNoSuchFileOrFolder));
}
