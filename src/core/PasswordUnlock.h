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

enum class UnlockOutcome {
    NoItem,   // no such item: nothing happened
    Accepted, // recorded in the item (also a check without a verdict); the list is refreshed
    Refused,  // the owner's UnlockRefused was told
};

// CheckFilePassword made ahead, on any thread, on a copy of an item, for a later UnlockItem.
struct PasswordCheck {
    FileItem item; // the copy, as the check left it; it replaces the item it was taken from
    bool accepted = false;
    bool done = false;
    PasswordCheck() = default;
    PasswordCheck(const PasswordCheck&) = delete;
    PasswordCheck& operator=(const PasswordCheck&) = delete;
    ~PasswordCheck();
};

// The unlock of item `index` of the owner's list; runs on the owner's thread. On acceptance the
// item waits for conversion again and WM_REFRESH_LIST is posted. With `ahead`, a check made
// ahead of the same file with the same password, its outcome is taken instead of checking again.
UnlockOutcome UnlockItem(IBatchOwner& owner, std::size_t index, const std::u16string& password,
                         const PasswordCheck* ahead = nullptr);

// UnlockItem for the owner's selected row. False (and nothing else happens) when no valid row is
// selected, true after the outcome was recorded or reported.
bool UnlockSelectedFile(IBatchOwner& owner, const std::u16string& password);

} // namespace core
