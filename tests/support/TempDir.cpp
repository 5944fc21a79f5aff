/*
 * Creates a uniquely named folder with mkdtemp and deletes the whole tree in the destructor, which
 * uses error codes because an exception leaving a destructor would end the program.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <stdlib.h>

namespace tessaro::test {

TempDir::TempDir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name)
        if (c == '/')
            c = '_'; // parameterised tests
    std::string pattern = (fs::temp_directory_path() / ("tessaro-" + name + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The top folder must be readable before the walk can list it; each sub-folder gets its rights
    // before increment enters it.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // permissions follows links, so a symlink could change a file outside this folder.
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_path, ec);
}

fs::path TempDir::Sub(const std::string& name) const
{
    const fs::path p = m_path / name;
    fs::create_directories(p);
    return p;
}

} // namespace tessaro::test
