#include "core/PathIdentity.h"

#include <sys/stat.h>

#include "pdfengine/PdfTk.h"

namespace core {

std::optional<FileIdentity> IdentityOf(const std::u16string& path)
{
    struct stat st {};
    if (::stat(PdfTk::ToAnsiPath(path).c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void TakeIdentity(FileItem& item)
{
    item.Identity = IdentityOf(item.FullPath());
}

bool SameFileSystemObject(const std::u16string& a, const std::u16string& b)
{
    struct stat sa {};
    struct stat sb {};
    // Any failed stat, such as one for lack of search permission on a folder, answers false.
    if (::stat(PdfTk::ToAnsiPath(a).c_str(), &sa) != 0 || ::stat(PdfTk::ToAnsiPath(b).c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool PathEntryExists(const std::u16string& path)
{
    struct stat st {};
    return ::lstat(PdfTk::ToAnsiPath(path).c_str(), &st) == 0;
}

} // namespace core
