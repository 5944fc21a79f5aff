/*
 * Decides which of two list rows goes first: SortsBefore picks one rule by column and passes it
 * the sort flag. The name and folder rules compare texts; the other columns compare numbers and
 * leave equal ones to the name rule.
 */
#include "mainwnd/FileListOrder.h"

#include <cstdint>

namespace mainwnd {

namespace {

bool NameRule(bool descending, const FileItem& a, const FileItem& b)
{
    if (a.FileName != b.FileName)
        return descending ? a.FileName > b.FileName : a.FileName < b.FileName;
    return a.FolderPath < b.FolderPath;
}

bool FolderRule(bool descending, const FileItem& a, const FileItem& b)
{
    if (a.FolderPath != b.FolderPath)
        return descending ? a.FolderPath > b.FolderPath : a.FolderPath < b.FolderPath;
    return a.FileName < b.FileName;
}

bool StateRule(bool descending, std::uint32_t sa, std::uint32_t sb, const FileItem& a, const FileItem& b)
{
    if (sa != sb)
        return descending ? sa > sb : sa < sb;
    // With pages descending, two 5-page files a.pdf and b.pdf still come as a.pdf, b.pdf.
    return NameRule(false, a, b);
}

} // namespace

bool SortsBefore(SortColumn column, bool descending, const FileItem& a, const FileItem& b)
{
    switch (column) {
    case SortColumn::FileName:
        return NameRule(descending, a, b);
    case SortColumn::Folder:
        return FolderRule(descending, a, b);
    case SortColumn::EncryptState:
        // Compared as unsigned, so a negative value would count as very large: -1 becomes
        // 4294967295.
        return StateRule(descending, static_cast<std::uint32_t>(a.EncryptState),
                         static_cast<std::uint32_t>(b.EncryptState), a, b);
    case SortColumn::ProcessState:
        return StateRule(descending, static_cast<std::uint32_t>(a.ProcessState),
                         static_cast<std::uint32_t>(b.ProcessState), a, b);
    case SortColumn::Pages: // by the page count; an unknown count (0) is the smallest
        return StateRule(descending, static_cast<std::uint32_t>(a.PageTo),
                         static_cast<std::uint32_t>(b.PageTo), a, b);
    }
    // Reached by a value outside the enumeration; rows then count as equal.
    return false;
}

} // namespace mainwnd
