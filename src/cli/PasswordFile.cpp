#include "cli/PasswordFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string.h>
#include <string_view>
#include <unistd.h>

#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

namespace cli {

namespace {

constexpr std::size_t kMaxLineBytes = 1024;

enum class Encoding { Utf8, Utf16Le, Utf16Be };

// Wipes a byte buffer on every path out of the reader; room for the line and its line end.
struct WipedBuffer {
    char bytes[kMaxLineBytes + 2];
    ~WipedBuffer() { explicit_bzero(bytes, sizeof bytes); }
};

// One byte: 1, 0 at the end of the file, -1 with errno set.
int ReadByte(int fd, char& c)
{
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 ? -1 : static_cast<int>(n);
    }
}

PasswordRead Failure(UINT id, int error = 0)
{
    PasswordRead result;
    result.ErrorId = id;
    result.SystemError = error;
    return result;
}

char16_t UnitAt(const char* bytes, Encoding encoding)
{
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    return static_cast<char16_t>(encoding == Encoding::Utf16Le ? b0 | (b1 << 8) : (b0 << 8) | b1);
}

// Every surrogate in a pair: anything else was never text.
bool WellFormedUtf16(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        else if (text[i] >= 0xD800 && text[i] <= 0xDFFF)
            return false;
    }
    return true;
}

} // namespace

PasswordRead ReadPasswordLine(int fd)
{
    WipedBuffer buffer;
    std::size_t length = 0;
    Encoding encoding = Encoding::Utf8;
    // One byte at a time: what follows the first line stays unread, which matters for a pipe.
    for (;;) {
        char c;
        const int n = ReadByte(fd, c);
        if (n < 0)
            return Failure(core::ids::PasswordFileUnreadable, errno);
        if (n == 0)
            break;
        buffer.bytes[length++] = c;
        c = 0;
        if (encoding == Encoding::Utf8 && length == 2) {
            const auto b0 = static_cast<unsigned char>(buffer.bytes[0]);
            const auto b1 = static_cast<unsigned char>(buffer.bytes[1]);
            if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
                encoding = b0 == 0xFF ? Encoding::Utf16Le : Encoding::Utf16Be;
                length = 0; // the byte-order mark is not part of the line
                continue;
            }
        }
        if (encoding == Encoding::Utf8 && buffer.bytes[length - 1] == '\n') {
            --length;
            break;
        }
        if (encoding != Encoding::Utf8 && length % 2 == 0 &&
            UnitAt(buffer.bytes + length - 2, encoding) == u'\n') {
            length -= 2;
            break;
        }
        // A UTF-16 line end takes two bytes: its first may still come after a full line.
        if (length > kMaxLineBytes + (encoding == Encoding::Utf8 ? 0 : 1))
            return Failure(core::ids::PasswordFileLineTooLong);
    }

    PasswordRead result;
    if (encoding != Encoding::Utf8) {
        if (length % 2 != 0)
            return Failure(core::ids::PasswordFileNotText);
        std::u16string line;
        for (std::size_t i = 0; i < length; i += 2)
            line.push_back(UnitAt(buffer.bytes + i, encoding));
        if (!line.empty() && line.back() == u'\r')
            line.pop_back(); // a CRLF line end is not part of the password either
        if (!WellFormedUtf16(line)) {
            explicit_bzero(line.data(), line.size() * sizeof(char16_t));
            return Failure(core::ids::PasswordFileNotText);
        }
        result.Password = std::move(line);
        return result;
    }
    if (length > 0 && buffer.bytes[length - 1] == '\r')
        --length;
    std::string_view line(buffer.bytes, length);
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3); // a byte-order mark that an editor put there is not typed text
    if (!IsValidUtf8(line))
        return Failure(core::ids::PasswordFileNotText);
    result.Password = Utf8ToUtf16(line);
    return result;
}

PasswordRead ReadPasswordFile(const std::string& path)
{
    if (path == "-")
        return ReadPasswordLine(STDIN_FILENO);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Failure(core::ids::PasswordFileUnreadable, errno);
    PasswordRead result = ReadPasswordLine(fd);
    ::close(fd);
    return result;
}

std::u16string PasswordReadError(const PasswordRead& read)
{
    std::u16string text = LangString(read.ErrorId);
    if (read.SystemError != 0)
        text += u" " + SystemErrorText(read.SystemError);
    return text;
}

} // namespace cli
