// The paths of --files-from: a list of any length, read from a file or from standard input.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

// The paths in `file` ("-": standard input), one per line, or each ending with a NUL byte when
// `nul` is set; the last one needs no end. Empty entries are skipped; every other byte belongs to
// its path (a carriage return too). Nothing, with `error` set to the errno, when the list cannot
// be read.
std::optional<std::vector<std::string>> ReadPathList(const std::string& file, bool nul, int& error);

} // namespace cli
