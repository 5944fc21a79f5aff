/*
 * Derives Windows attribute bits from a file's type, owner write bit and name, and turns the
 * read-only bit back into a permission change.
 */
#include "platform/FileAttributes.h"

#include "platform/Utf8.h"

#include <sys/stat.h>

DWORD GetFileAttributesW(const std::u16string& path)
{
    struct stat st {};
    if (path.empty() || stat(Utf16ToNative(path).c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;

    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (!(st.st_mode & S_IWUSR))
        attributes |= FILE_ATTRIBUTE_READONLY;
    const std::size_t slash = path.find_last_of(u'/');
    const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    // The last component decides: "/home/u/.cache" is hidden; ".", ".." and a path ending in a
    // slash are not.
    if (nameStart < path.size() && path[nameStart] == u'.' && path.compare(nameStart, 2, u"..") != 0 &&
        path.size() - nameStart > 1)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL SetFileAttributesW(const std::u16string& path, DWORD attributes)
{
    const std::string native = Utf16ToNative(path);
    struct stat st {};
    if (path.empty() || stat(native.c_str(), &st) != 0)
        return FALSE;

    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    // Asking for what already holds succeeds without chmod, even where the caller could not change
    // the mode.
    if (mode == (st.st_mode & 07777))
        return TRUE;
    return chmod(native.c_str(), mode) == 0 ? TRUE : FALSE;
}
