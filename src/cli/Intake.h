// Turning the PATH arguments into the job list, by the rules of the window's intake: a folder
// gives its PDF files one level deep (no sub-folders, no read-only or hidden files), every file
// goes through the duplicate test, the probe and the append.
#pragma once

#include <string>
#include <vector>

#include "cli/CliOwner.h"

namespace cli {

// Adds what the PATH arguments name, in their order. Reports every input that is refused or left
// out on standard error (through the owner's message boxes, with the path in front); a file that
// is listed already is no refusal. False when anything was refused or left out.
//
// The duplicate tests come first, then the probes, then the appends and the reports, all in
// argument order.
bool TakeInPaths(CliOwner& owner, const std::vector<std::string>& arguments);

// The unlock of every protected item with one password, as the password dialog would do it per
// file. Items that stay protected are reported and removed from the list. False when any was.
bool UnlockProtectedItems(CliOwner& owner, const std::u16string& password);

} // namespace cli
