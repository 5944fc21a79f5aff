// Whether two paths name the same folder or file as the file system sees it (device and inode),
// whatever their text: symlinks, "..", doubled separators or a case-insensitive mount.
#pragma once

#include <string>

namespace core {

// True when both paths exist and stat to the same device and inode.
bool SameFileSystemObject(const std::u16string& a, const std::u16string& b);

// True when a directory entry of that name exists (a dangling symlink counts).
bool PathEntryExists(const std::u16string& path);

} // namespace core
