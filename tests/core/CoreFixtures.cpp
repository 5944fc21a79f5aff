/*
 * Converts test text between UTF-8 and UTF-16 and builds file items from it.
 */
#include "CoreFixtures.h"

#include "platform/Utf8.h"

std::u16string U16(const std::string& s)
{
    return Utf8ToUtf16(s);
}

std::string U8(const std::u16string& s)
{
    return Utf16ToUtf8(s);
}

FileItem MakeItem(const fs::path& folder, const std::string& name)
{
    FileItem item;
    std::string f = folder.string();
    // FolderPath always ends in a slash: "/a" becomes "/a/", and an empty folder becomes "/".
    if (f.empty() || f.back() != '/')
        f += '/';
    item.FolderPath = U16(f);
    item.FileName = U16(name);
    return item;
}
