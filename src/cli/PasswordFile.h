// Passwords for tessaro-batch come from files, never from the command line, where every user of
// the machine could read them in the process list.
#pragma once

#include <optional>
#include <string>

namespace cli {

struct PasswordRead {
    std::optional<std::u16string> Password; // set when the read succeeded
    std::string Error;                      // why it failed (never holds password text)
};

// The first line of the file at `path`, without its line end ("\n" or "\r\n"), as UTF-16.
// A UTF-8 byte-order mark before it is dropped. "-" reads from standard input; the caller makes
// sure that happens once. The line must be UTF-8
// and at most 1024 bytes long. Every buffer that held the bytes is wiped before returning.
PasswordRead ReadPasswordFile(const std::string& path);

// The same from an open descriptor (not closed here).
PasswordRead ReadPasswordLine(int fd);

} // namespace cli
