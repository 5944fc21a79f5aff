// Whole files read and written as bytes, and the names in a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessaro::test {

namespace fs = std::filesystem;

// The file's bytes; empty when it cannot be read.
std::string ReadAll(const fs::path& file);
// Replaces the file with these bytes.
void WriteAll(const fs::path& file, const std::string& bytes);
// The names of the folder's entries, sorted.
std::vector<std::string> FileNames(const fs::path& folder);

} // namespace tessaro::test
