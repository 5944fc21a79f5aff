// The password an option names: read from its file, or typed at the terminal without being shown.
#pragma once

#include <cstdio>
#include <string>

#include "cli/PasswordFile.h"

namespace cli {

// ReadPasswordFile(path), except that for "-" with a terminal on standard input the user is asked
// on `prompt` (the option is named) and the typing is not echoed. The terminal gets its settings
// back on every path out, also when a signal ends the program during the question.
PasswordRead ReadOptionPassword(const std::string& option, const std::string& path, std::FILE* prompt);

} // namespace cli
