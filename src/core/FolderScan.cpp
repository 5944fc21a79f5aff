#include "core/FolderScan.h"

#include <algorithm>
#include <dirent.h>
#include <string>
#include <utility>

#include "core/IntakeRules.h"
#include "core/PdfProbe.h"
#include "platform/FileAttributes.h"
#include "platform/Utf8.h"

namespace core {

namespace {

// Hidden, system or directory: what the folder search leaves alone. A read-only file is taken:
// a source is only ever read, and downloads, mounted media and archives are often read-only.
constexpr DWORD kSkippedAttributes = 0x16;

} // namespace

std::vector<FileItem> FolderPdfFiles(const std::u16string& folderPath)
{
    const std::string folder = Utf16ToNative(folderPath);
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    // UTF-8 byte order is code-point order, the same as the code units' for every name here.
    std::sort(names.begin(), names.end());

    std::vector<FileItem> items;
    for (const std::string& name : names) {
        if (!HasPdfName(NativeToUtf16(name)))
            continue;
        const std::string path = folder + name;
        const DWORD attributes = GetFileAttributesW(NativeToUtf16(path));
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kSkippedAttributes) != 0)
            continue;
        if (KindOfPath(NativeToUtf16(path)) != PathKind::File)
            continue;
        FileItem item;
        item.FolderPath = folderPath;
        item.FileName = NativeToUtf16(name);
        items.push_back(std::move(item));
    }
    return items;
}

std::size_t ScanFolder(IBatchOwner& owner, const std::u16string& folderPath)
{
    std::size_t added = 0;
    // The returned vector lives until the loop ends, so its items can be moved out. Three files
    // with one refused give 2.
    for (FileItem& item : FolderPdfFiles(folderPath))
        if (AddFileItem(owner, std::move(item)))
            ++added;
    return added;
}

} // namespace core
