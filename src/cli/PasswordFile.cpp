#include "cli/PasswordFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <string_view>
#include <unistd.h>

#include "platform/Utf8.h"

namespace cli {

namespace {

constexpr std::size_t kMaxLineBytes = 1024;

// Wipes a byte buffer on every path out of the reader.
struct WipedBuffer {
    char bytes[kMaxLineBytes + 1];
    ~WipedBuffer() { explicit_bzero(bytes, sizeof bytes); }
};

} // namespace

PasswordRead ReadPasswordLine(int fd)
{
    PasswordRead result;
    WipedBuffer buffer;
    std::size_t length = 0;
    bool lineEnded = false;
    // One byte at a time: what follows the first line stays unread, which matters for a pipe.
    while (length <= kMaxLineBytes) {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.Error = std::strerror(errno);
            return result;
        }
        if (n == 0)
            break;
        if (c == '\n') {
            lineEnded = true;
            break;
        }
        buffer.bytes[length++] = c;
        c = 0;
    }
    if (!lineEnded && length > kMaxLineBytes) {
        result.Error = "the first line is longer than 1024 bytes";
        return result;
    }
    if (length > 0 && buffer.bytes[length - 1] == '\r')
        --length; // a CRLF line end is not part of the password either
    std::string_view line(buffer.bytes, length);
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3); // a byte-order mark that an editor put there is not typed text
    if (!IsValidUtf8(line)) {
        result.Error = "the first line is not UTF-8 text";
        return result;
    }
    result.Password = Utf8ToUtf16(line);
    return result;
}

PasswordRead ReadPasswordFile(const std::string& path)
{
    if (path == "-")
        return ReadPasswordLine(STDIN_FILENO);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        PasswordRead result;
        result.Error = std::strerror(errno);
        return result;
    }
    PasswordRead result = ReadPasswordLine(fd);
    ::close(fd);
    return result;
}

} // namespace cli
