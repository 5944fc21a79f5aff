/*
 * Provides folders where writes fail, by running mount and umount for a tmpfs or by taking write
 * permission away. ReadOnlyFolder sets m_disk only when it runs as root, and its destructor goes
 * by that to know what to undo.
 */
#include "support/Disks.h"

#include "support/Process.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaro::test {

SmallDisk::SmallDisk(const fs::path& where, const std::string& options) : m_where(where)
{
    fs::create_directories(where);
    m_mounted = RunProcess({"mount", "-t", "tmpfs", "-o", options, "tmpfs", where.string()}).exitCode == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        RunProcess({"umount", m_where.string()});
}

bool SmallDisk::RemountReadOnly() const
{
    return m_mounted && RunProcess({"mount", "-o", "remount,ro", m_where.string()}).exitCode == 0;
}

ReadOnlyFolder::ReadOnlyFolder(const fs::path& where, const std::function<void(const fs::path&)>& fill)
    : m_where(where)
{
    if (geteuid() != 0) {
        fs::create_directories(where);
        if (fill)
            fill(where);
        m_made = ::chmod(where.c_str(), 0555) == 0;
        m_error = EACCES;
        return;
    }
    // Room for a copy of a program built with the sanitizers (tens of megabytes).
    m_disk.emplace(where, "size=128m");
    // Filling has to come before the remount, after which even root cannot write here.
    if (m_disk->Mounted() && fill)
        fill(where);
    m_made = m_disk->RemountReadOnly();
    m_error = EROFS;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // The owner can delete the contents again after this; a tmpfs is unmounted by m_disk's own
    // destructor instead.
    if (!m_disk)
        ::chmod(m_where.c_str(), 0755);
}

} // namespace tessaro::test
