// File systems a test makes for itself: a small tmpfs that fills up, and a folder nobody may
// write to. Mounting needs root (the tests run as root in CI); without it they report so.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tessaro::test {

namespace fs = std::filesystem;

// A tmpfs mounted on `where` (created) for the life of the object, with mount options such as
// "size=64k".
class SmallDisk {
public:
    SmallDisk(const fs::path& where, const std::string& options);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    bool RemountReadOnly() const;

private:
    fs::path m_where;
    bool m_mounted = false;
};

// A folder (created) holding what `fill` put there, which then nobody may write to: without
// write permission, or, for root, whom permissions do not stop, a read-only tmpfs. Error() is what
// a write into it fails with (EACCES or EROFS); Made() is false when neither could be had.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const fs::path& where, const std::function<void(const fs::path&)>& fill = {});
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Made() const { return m_made; }
    int Error() const { return m_error; }
    const fs::path& Path() const { return m_where; }

private:
    fs::path m_where;
    std::optional<SmallDisk> m_disk;
    bool m_made = false;
    int m_error = 0;
};

} // namespace tessaro::test
