// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace tessaro::test {

namespace fs = std::filesystem;

class TempDir {
public:
    // Made under the system's temporary folder ($TMPDIR), named after the running test; throws
    // std::runtime_error when it cannot be made.
    TempDir();
    // Removes the folder, first giving the owner back the rights a test may have taken away.
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    // A sub-folder, created.
    fs::path Sub(const std::string& name) const;

private:
    fs::path m_path;
};

} // namespace tessaro::test
