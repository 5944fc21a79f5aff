// Unlocking a protected file of the list with the password the user typed.
#pragma once

#include <string>

#include "core/IBatchOwner.h"
#include "core/JobModel.h"

namespace core {

// Checks the password against the item's file and records the outcome in the item. True when it
// was accepted, or when the check failed for a reason that is no password problem; false when it
// was refused. Where the document has an owner password, only that password is accepted.
bool CheckFilePassword(FileItem& item, const std::u16string& password);

// The unlock of the owner's selected row; runs on the owner's thread. False (and nothing else
// happens) when no valid row is selected. Otherwise true after the outcome was shown: the list is
// refreshed on success, ids::InvalidPassword is shown on refusal.
bool UnlockSelectedFile(IBatchOwner& owner, const std::u16string& password);

} // namespace core
