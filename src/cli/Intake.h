// Turning the PATH arguments into the job list, by the rules of the window's intake (the folder
// search of core/FolderScan, the duplicate test, the probe and the append), and telling why an
// input is not taken: every input gets its stdout line, refused ones included.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliOwner.h"

namespace cli {

// Adds what the PATH arguments name, in their order. An input that is refused (missing,
// unreadable, not a PDF file, damaged, under certificate security, a folder without PDF files)
// gets a refused line and a message on `err` that names it; a file that is listed already gets
// no second line. The probes stop at an interrupt (InterruptSignal): the inputs not yet decided
// then get cancelled lines and nothing more is added.
//
// The duplicate tests come first, then the probes (up to `jobs` at once), then the appends and
// the reports, all in argument order.
void TakeInPaths(CliOwner& owner, const std::vector<std::string>& arguments, unsigned jobs, std::FILE* err);

// Every listed file that is still protected: unlocked with `password` as the password dialog
// would do it per file, or, without a password (null), refused with a message that names the
// option to use. Refused items leave the list; their lines say refused. Stops at an interrupt.
// The checks run on up to `jobs` threads; their outcomes are told in list order.
void SettleProtectedItems(CliOwner& owner, const std::u16string* password, std::FILE* err, unsigned jobs = 1);

} // namespace cli
