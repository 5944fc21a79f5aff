// The orders of the file list's sortable columns. A comparison answers whether item a goes
// before item b. Two texts are alike when they are equal with the ASCII letters folded to lower
// case; otherwise they are ordered by their UTF-16 code units (capitals before small letters).
// The tie-breaks always run ascending, also in the descending orders.
#pragma once

#include <string>

#include "core/JobModel.h"

namespace mainwnd {

enum class SortColumn { FileName, Folder, EncryptState, ProcessState };

bool Alike(const std::u16string& a, const std::u16string& b);

// descending: the column's sort flag (1 after the first click on its header).
bool SortsBefore(SortColumn column, bool descending, const FileItem& a, const FileItem& b);

} // namespace mainwnd
