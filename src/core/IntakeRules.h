// The rules by which the intake takes a path, whoever gives it (a drop, a hand-over, the
// open-file dialog, a folder's entry, a command line): one implementation for the window and
// tessaro-batch.
#pragma once

#include <string>
#include <string_view>

#include "core/JobModel.h"

namespace core {

// True when the file name (the part after the last '/') ends with ".pdf" in any letter case.
bool HasPdfName(std::u16string_view path);

// The item for a path: FolderPath everything up to and with the last '/', FileName the rest.
FileItem ItemForPath(const std::u16string& path);

enum class PathKind {
    Missing,    // nothing there, or a folder on the way is missing (ENOENT, ENOTDIR)
    Unreadable, // stat failed otherwise; the errno says why
    Folder,
    File,  // a regular file
    Other, // a pipe, a device, a socket
};

// What the path names, links followed; `error` gets the errno when it is Unreadable or Missing.
PathKind KindOfPath(const std::u16string& path, int* error = nullptr);

} // namespace core
