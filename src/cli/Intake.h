// Turning the PATH arguments into the job list, by the rules of the window's intake: a folder
// gives its PDF files one level deep (no sub-folders, no read-only or hidden files), every file
// goes through the duplicate test, the probe and the append.
#pragma once

#include <string>

#include "cli/CliOwner.h"

namespace cli {

// Adds what one PATH argument names. Reports every input that is refused or left out on standard
// error (through the owner's message boxes, with the path in front) and returns false for it; a
// file that is listed already is no refusal.
bool TakeInPath(CliOwner& owner, const std::string& argument);

// The unlock of every protected item with one password, as the password dialog would do it per
// file. Items that stay protected are reported and removed from the list. False when any was.
bool UnlockProtectedItems(CliOwner& owner, const std::u16string& password);

} // namespace cli
