/*
 * Reads and writes whole files in binary mode, so that no line ending is translated, and lists the
 * names in a folder.
 */
#include "support/Files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tessaro::test {

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> FileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so without the sort a comparison with a fixed list
    // could fail.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tessaro::test
