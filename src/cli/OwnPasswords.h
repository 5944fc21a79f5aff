// A password for each input: the list of --passwords-from applied to the taken inputs, the
// passwords --generate-passwords makes and the list it writes, and the warnings before a run.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliOwner.h"
#include "core/PasswordList.h"

namespace cli {

// Reads the list of --passwords-from. A list that cannot be used is told on `err` (with the line
// where it goes wrong) and gives nothing: a usage error. A list others may read is a warning.
std::optional<core::PasswordList> LoadPasswordListOption(const std::string& path, std::FILE* err);

// Gives every listed input the passwords of the row that names it. An input without a row, with
// two rows that disagree, or whose row holds a password the level of `encrypt` cannot store, is
// refused with a message that names the list, the rows or the column (never a password). A row
// that names no input is a warning on `err`.
void ApplyPasswordList(CliOwner& owner, const core::PasswordList& list, const std::string& listPath,
                       const EncryptSetting& encrypt, std::FILE* err);

// Gives every listed input fresh passwords (an open one unless `noOpen`, a permissions one unless
// `noOwner` or the scope is attachments only) and returns the rows of the list to write.
std::vector<core::GeneratedRow> GeneratePasswordsFor(CliOwner& owner, const EncryptSetting& encrypt,
                                                     bool noOpen, bool noOwner);

// The warnings of the run with `encrypt` over the listed inputs: on `err`, once per kind with the
// number of files (signed files are named one by one already); with `perItem` also on each
// input's line (for a dry run).
void TellWarnings(CliOwner& owner, const EncryptSetting& encrypt, bool perItem, std::FILE* err);

} // namespace cli
