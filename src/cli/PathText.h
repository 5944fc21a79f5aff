// Paths as the command line names them, turned into the folder-and-name form of the job list.
#pragma once

#include <string>

namespace cli {

// An absolute form of `path`: relative to the current folder when it does not start with "/",
// with doubled separators and "." elements removed. ".." is kept, since a symbolic link may stand
// before it.
std::string AbsolutePath(const std::string& path);

// `folder` ending with exactly one "/".
std::string WithTrailingSeparator(std::string folder);

} // namespace cli
