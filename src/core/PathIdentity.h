// Whether two paths name the same folder or file as the file system sees it (device and inode),
// whatever their text: symlinks, "..", doubled separators or a case-insensitive mount.
#pragma once

#include <optional>
#include <string>

#include "core/JobModel.h"

namespace core {

// The identity of what the path names (symbolic links followed); nothing when it does not exist.
std::optional<FileIdentity> IdentityOf(const std::u16string& path);

// True when both paths exist and stat to the same device and inode.
bool SameFileSystemObject(const std::u16string& a, const std::u16string& b);

// True when a directory entry of that name exists (a dangling symlink counts).
bool PathEntryExists(const std::u16string& path);

} // namespace core
