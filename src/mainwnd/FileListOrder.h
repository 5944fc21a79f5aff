// The orders of the file list's sortable columns. A comparison answers whether item a goes
// before item b. Texts are ordered by their UTF-16 code units (capitals before small letters, so
// "Z.pdf" before "a.pdf"); the same name decides by its folder, the same folder by its names.
// The tie-breaks always run ascending, also in the descending orders.
// Each comparison is a strict weak order, as std::sort and std::stable_sort need. Names that
// differ only in ASCII letter case ("Report.pdf", "report.pdf") are therefore not told apart by
// their folders: other names lie between them in code-unit order ("S.pdf"), and an order that
// kept such names together would have to break the code-unit order of those others.
#pragma once

#include <string>

#include "core/JobModel.h"

namespace mainwnd {

enum class SortColumn { FileName, Folder, EncryptState, ProcessState, Pages };

// descending: the column's sort flag (1 after the first click on its header).
bool SortsBefore(SortColumn column, bool descending, const FileItem& a, const FileItem& b);

} // namespace mainwnd
