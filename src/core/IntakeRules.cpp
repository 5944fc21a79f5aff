/*
 * Decides from the name alone whether a path counts as a PDF, splits a path into an item's two
 * name fields, and asks the file system what the path reaches. Only KindOfPath touches the disk.
 */
#include "core/IntakeRules.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/Utf8.h"

namespace core {

bool HasPdfName(std::u16string_view path)
{
    const std::size_t slash = path.rfind(u'/');
    const std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    // Without this test size() - 4 would wrap below zero and substr would throw. The bare name
    // ".pdf" passes.
    if (name.size() < 4)
        return false;
    const std::u16string_view tail = name.substr(name.size() - 4);
    const auto lower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    return lower(tail[0]) == u'.' && lower(tail[1]) == u'p' && lower(tail[2]) == u'd' &&
           lower(tail[3]) == u'f';
}

FileItem ItemForPath(const std::u16string& path)
{
    FileItem item;
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos) {
        item.FileName = path;
    } else {
        // The slash stays with the folder, so FullPath() gives the path back: "/in/a.pdf" splits
        // into "/in/" and "a.pdf".
        item.FolderPath = path.substr(0, slash + 1);
        item.FileName = path.substr(slash + 1);
    }
    return item;
}

PathKind KindOfPath(const std::u16string& path, int* error)
{
    struct stat st {};
    if (path.empty() || ::stat(Utf16ToNative(path).c_str(), &st) != 0) {
        // An empty path never reaches stat, so errno would be stale; it counts as ENOENT.
        const int reason = path.empty() ? ENOENT : errno;
        if (error)
            *error = reason;
        return reason == ENOENT || reason == ENOTDIR ? PathKind::Missing : PathKind::Unreadable;
    }
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return S_ISREG(st.st_mode) ? PathKind::File : PathKind::Other;
}

} // namespace core
