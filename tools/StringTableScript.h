// The resource-script STRINGTABLE reader of the build-time string-table generator, apart from
// its main() so that tests and the fuzz target can call it on any text.
//
// Understood: // and /* */ comments, # lines (#pragma code_page and the like), STRINGTABLE with
// optional memory attributes, BEGIN/END or { }, entries `id[,] "text"` with the escapes \n \t
// \r \a \\ \" \xHHHH and "" for a quote; the text is UTF-8. Anything else raises
// StringTableError naming the file and line, and so does a duplicate id.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace stringtable {

struct StringTableError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The strings of one script by id. path only names the script in errors.
std::map<unsigned, std::u16string> ParseStringTable(const std::string& path, std::string text);

// The blocks of one language: block number (id / 16 + 1) -> its 16 entries laid out as length,
// characters. Raises StringTableError for a string longer than 65535 characters.
std::map<unsigned, std::vector<char16_t>> MakeBlocks(const std::map<unsigned, std::u16string>& strings);

} // namespace stringtable
