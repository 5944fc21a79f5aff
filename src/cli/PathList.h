// The paths of --files-from: a list read from a file or from standard input, within bounds, so
// that an endless or garbled source (/dev/zero, a binary file) ends with a message instead of
// exhausting the memory or reading for ever.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

namespace cli {

// Longest path an entry may hold, in bytes: no longer name can be opened.
constexpr std::size_t kMaxListPathBytes = PATH_MAX - 1;
// Most paths one list may give, and most bytes it may have: far beyond any batch, and a bound on
// the memory the list takes before anything else is done.
constexpr std::size_t kMaxListPaths = 1000000;
constexpr std::size_t kMaxListBytes = std::size_t{256} << 20;

enum class PathListProblem {
    None,
    Unreadable,  // open or read failed; `error` is the errno
    PathTooLong, // entry number `entry` is longer than kMaxListPathBytes
    TooLarge,    // more than kMaxListPaths paths or kMaxListBytes bytes
};

struct PathListRead {
    std::vector<std::string> paths;
    PathListProblem problem = PathListProblem::None;
    int error = 0;
    std::size_t entry = 0; // 1 for the first line (or NUL-ended entry), counting empty ones

    explicit operator bool() const { return problem == PathListProblem::None; }
};

// The paths in `file` ("-": standard input), one per line, or each ending with a NUL byte when
// `nul` is set; the last one needs no end. Empty entries are skipped; every other byte belongs to
// its path (a carriage return too). Stops at the first problem, and then gives no paths.
PathListRead ReadPathList(const std::string& file, bool nul);

} // namespace cli
