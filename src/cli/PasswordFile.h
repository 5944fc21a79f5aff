// Passwords for tessaro-batch come from files, never from the command line, where every user of
// the machine could read them in the process list.
#pragma once

#include <optional>
#include <string>

#include "platform/WinDefs.h"

namespace cli {

struct PasswordRead {
    std::optional<std::u16string> Password; // set when the read succeeded
    UINT ErrorId = 0;                       // why it failed: a string-table text (never password text)
    int SystemError = 0;                    // the errno of a file that could not be opened or read
};

// The first line of the file at `path`, without its line end ("\n" or "\r\n"), as UTF-16.
// A file that starts with a UTF-16 byte-order mark (little- or big-endian, as editors save
// "Unicode" text) is read as UTF-16; anything else must be UTF-8, and a UTF-8 byte-order mark
// before it is dropped. The line must be at most 1024 bytes long. "-" reads from standard input;
// the caller makes sure that happens once. Every buffer that held the bytes is wiped before
// returning. What the password may hold is not checked here (core::CheckSettingPasswords is).
PasswordRead ReadPasswordFile(const std::string& path);

// The same from an open descriptor (not closed here). Reads nothing past the first line.
PasswordRead ReadPasswordLine(int fd);

// Why the read failed, in the current language: the text and, for a system error, its reason.
std::u16string PasswordReadError(const PasswordRead& read);

} // namespace cli
