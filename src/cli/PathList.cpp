/*
 * Reads a list to its end in blocks and splits it at one end byte; a path cut by a block boundary
 * keeps growing in `current` across reads.
 */
#include "cli/PathList.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

std::optional<std::vector<std::string>> ReadPathList(const std::string& file, bool nul, int& error)
{
    error = 0;
    const bool standardInput = file == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    const char end = nul ? '\0' : '\n';
    std::vector<std::string> paths;
    std::string current;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != end) {
                current += buffer[i];
            } else if (!current.empty()) {
                paths.push_back(std::move(current));
                // A moved-from string has no specified content, so it is emptied before the next
                // path is gathered.
                current.clear();
            }
        }
    }
    if (!standardInput)
        ::close(fd);
    // A read error discards the paths gathered so far, so the caller never gets part of a list.
    if (error != 0)
        return std::nullopt;
    if (!current.empty())
        paths.push_back(std::move(current));
    return paths;
}

} // namespace cli
