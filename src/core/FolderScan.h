// The folder search of the intake: the PDF files of one folder, one level deep, taken into the
// job list. The window's add-folder and drop threads and tessaro-batch share it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/IBatchOwner.h"
#include "core/JobModel.h"

namespace core {

// The files a folder search takes from `folderPath` (which ends with the path separator), as new
// items (FolderPath = folderPath, FileName = the entry's name, every other field a new item's
// default), in the code-unit order of their names so that every machine gives the same order.
// Left out: sub-folders (nothing below the folder is searched), read-only, hidden and system
// entries, names whose last four characters are not ".pdf" in any letter case, and anything that
// is not a regular file (a pipe or a device would block the probe). A folder that cannot be
// listed gives nothing. Touches nothing but the file system; callable from any thread.
std::vector<FileItem> FolderPdfFiles(const std::u16string& folderPath);

// The folder search: for each file of FolderPdfFiles, in that order, the duplicate test, the
// probe and the append of AddFileItem. Returns the number of items the owner appended; refusals
// are not reported here (the caller shows ids::FolderAddsNothing when nothing was added). Runs on any thread
// the owner's ContainsFile and AppendFileItem may be called from.
std::size_t ScanFolder(IBatchOwner& owner, const std::u16string& folderPath);

} // namespace core
