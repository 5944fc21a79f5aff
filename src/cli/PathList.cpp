/*
 * Cuts a byte stream into paths as it arrives, in blocks of up to 64 KiB; an unfinished entry is
 * carried in one string from block to block. The limits are tested before a byte or a path is
 * added, and the first problem recorded ends both loops. The descriptor is closed afterwards
 * unless it is standard input.
 */
#include "cli/PathList.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

PathListRead ReadPathList(const std::string& file, bool nul)
{
    PathListRead result;
    const bool standardInput = file == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.problem = PathListProblem::Unreadable;
        result.error = errno;
        return result;
    }
    const char end = nul ? '\0' : '\n';
    std::string current;
    std::size_t entry = 1;
    std::size_t total = 0;
    char buffer[64 * 1024];
    while (result.problem == PathListProblem::None) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.problem = PathListProblem::Unreadable;
            result.error = errno;
            break;
        }
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
        if (total > kMaxListBytes) {
            result.problem = PathListProblem::TooLarge;
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != end) {
                // Tested before appending: a path of exactly the limit passes, and one more byte
                // fails.
                if (current.size() == kMaxListPathBytes) {
                    result.problem = PathListProblem::PathTooLong;
                    result.entry = entry;
                    break;
                }
                current += buffer[i];
                continue;
            }
            // Counted before the empty check, so in "a", "", "b" the path b is entry 3.
            ++entry;
            if (current.empty())
                continue;
            if (result.paths.size() == kMaxListPaths) {
                result.problem = PathListProblem::TooLarge;
                break;
            }
            result.paths.push_back(std::move(current));
            // A moved-from string has unspecified contents, and the next entry must start empty.
            current.clear();
        }
    }
    if (!standardInput)
        ::close(fd);
    // Bytes left here had no end byte: "a\nb" still yields b.
    if (result.problem == PathListProblem::None && !current.empty()) {
        if (result.paths.size() == kMaxListPaths)
            result.problem = PathListProblem::TooLarge;
        else
            result.paths.push_back(std::move(current));
    }
    if (result.problem != PathListProblem::None)
        result.paths.clear();
    return result;
}

} // namespace cli
