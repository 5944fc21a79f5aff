// The inspection of a file as it enters the job list, and the single-file intake.
#pragma once

#include "core/IBatchOwner.h"
#include "core/JobModel.h"

namespace core {

// Opens the item's file once without a password and sets its PageTo, EncryptState and
// ProcessState, and Signed when the file opened and carries a digital signature. Returns false when the
// engine refuses the file outright (no PDF, cannot be read, cannot be opened, a page tree too deep to walk);
// the item is then left as it was. Shows nothing and touches nothing but the item, so several probes may run
// at once on different threads.
bool ProbePdfFile(FileItem& item);

// The duplicate test, the probe and the append. False (nothing added) when the owner already
// lists the file or the probe refuses it. The caller makes the list row and reports refusals.
bool AddFileItem(IBatchOwner& owner, FileItem item);

} // namespace core
