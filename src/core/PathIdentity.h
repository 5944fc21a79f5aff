// Whether two paths name the same folder or file as the file system sees it (device and inode),
// whatever their text: symlinks, "..", doubled separators or a case-insensitive mount.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace core {

// A file as the file system knows it, whatever name reaches it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of what the path names (symbolic links followed); nothing when it does not exist.
std::optional<FileIdentity> IdentityOf(const std::u16string& path);

// True when both paths exist and stat to the same device and inode.
bool SameFileSystemObject(const std::u16string& a, const std::u16string& b);

// True when a directory entry of that name exists (a dangling symlink counts).
bool PathEntryExists(const std::u16string& path);

} // namespace core
