#include "cli/PasswordFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The reader's answer for bytes arriving through a pipe, plus what the pipe still holds after it.
std::pair<cli::PasswordRead, std::string> ReadFromPipe(const std::string& bytes)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    cli::PasswordRead read = cli::ReadPasswordLine(fds[0]);
    std::string rest;
    char c;
    while (::read(fds[0], &c, 1) == 1)
        rest += c;
    ::close(fds[0]);
    return {read, rest};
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
    };
    for (const Case& c : cases) {
        auto [read, rest] = ReadFromPipe(c.bytes);
        ASSERT_TRUE(read.Password) << c.bytes << ": " << read.Error;
        EXPECT_EQ(*read.Password, c.password) << c.bytes;
        EXPECT_EQ(rest, c.rest) << c.bytes;
    }
}

TEST(PasswordFile, RefusesBytesThatAreNoPassword)
{
    for (const std::string& bytes : {std::string("\xFF\xFEpw\n"), std::string(1025, 'x') + "\n"}) {
        auto [read, rest] = ReadFromPipe(bytes);
        EXPECT_FALSE(read.Password);
        EXPECT_NE(read.Error, "");
    }
    auto [exact, rest] = ReadFromPipe(std::string(1024, 'x') + "\n");
    ASSERT_TRUE(exact.Password);
    EXPECT_EQ(exact.Password->size(), 1024u);
}

TEST(PasswordFile, MissingFileIsAnError)
{
    cli::PasswordRead read = cli::ReadPasswordFile("/nonexistent/tessaro/pw");
    EXPECT_FALSE(read.Password);
    EXPECT_NE(read.Error, "");
}
