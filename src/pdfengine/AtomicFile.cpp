#include "pdfengine/AtomicFile.h"

#include "pdfengine/EngineCipher.h"
#include "pdfengine/EngineImpl.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace PdfTk::detail {

namespace {

std::atomic<bool> g_unnamedAllowed{true};

[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// An unnamed file gets its name through its /proc/self/fd link.
bool procFdAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

std::string procPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// The process's umask, read without changing it (umask() sets it for every thread at once).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A hidden name of its own in the folder, short, so that a target name near the length limit still
// fits.
std::string hiddenName()
{
    std::string name = ".tessaro-";
    for (const char byte : randomBytes(6)) {
        const auto c = static_cast<unsigned char>(byte);
        static const char digits[] = "0123456789abcdef";
        name += digits[c >> 4];
        name += digits[c & 15];
    }
    return name;
}

constexpr size_t kBufferSize = 256 * 1024;
constexpr size_t kWritebackStep = 8 * 1024 * 1024;

} // namespace

void setUnnamedOutputsAllowed(bool allowed)
{
    g_unnamedAllowed = allowed;
}

std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

FolderDescriptor::FolderDescriptor(const std::string& path) : m_path(path)
{
    while (m_path.size() > 1 && m_path.back() == '/') {
        m_path.pop_back();
    }
    if (m_path.empty()) {
        m_path = ".";
    }
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        fail("cannot open the output folder");
    }
}

// A folder sync on the syncer's thread covers the requests counted before it starts.
struct FolderDescriptor::Syncer {
    std::mutex lock;
    std::condition_variable wake, synced;
    unsigned long long requested = 0, done = 0, made = 0;
    bool stop = false;
    std::thread thread;

    void run(int fd)
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return stop || requested > done; });
            if (requested == done) {
                return; // stopped, nothing left to sync
            }
            const unsigned long long covered = requested;
            guard.unlock();
            ::fsync(fd);
            guard.lock();
            done = covered;
            ++made;
            synced.notify_all();
        }
    }
};

FolderDescriptor::~FolderDescriptor()
{
    if (m_syncer) {
        {
            std::lock_guard<std::mutex> guard(m_syncer->lock);
            m_syncer->stop = true;
        }
        m_syncer->wake.notify_all();
        m_syncer->thread.join(); // after the syncs still asked for
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void FolderDescriptor::syncSoon() const
{
    Syncer* syncer = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_syncLock);
        if (!m_syncer) {
            auto made = std::make_unique<Syncer>();
            try {
                made->thread = std::thread([s = made.get(), fd = m_fd] { s->run(fd); });
                m_syncer = std::move(made);
            } catch (const std::system_error&) {
                // no thread to be had: synced here
            }
        }
        syncer = m_syncer.get();
    }
    if (!syncer) {
        ::fsync(m_fd);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(syncer->lock);
        ++syncer->requested;
    }
    syncer->wake.notify_one();
}

unsigned long long FolderDescriptor::syncsMade() const
{
    std::lock_guard<std::mutex> guard(m_syncLock);
    if (!m_syncer) {
        return 0;
    }
    std::lock_guard<std::mutex> counts(m_syncer->lock);
    return m_syncer->made;
}

void FolderDescriptor::waitSynced() const
{
    Syncer* syncer = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_syncLock);
        syncer = m_syncer.get();
    }
    if (!syncer) {
        return; // every sync so far was made at once
    }
    std::unique_lock<std::mutex> guard(syncer->lock);
    const unsigned long long wanted = syncer->requested;
    syncer->synced.wait(guard, [&] { return syncer->done >= wanted; });
}

std::string AtomicFile::name() const
{
    const auto slash = m_target.find_last_of('/');
    return slash == std::string::npos ? m_target : m_target.substr(slash + 1);
}

AtomicFile::AtomicFile(const std::string& target, std::shared_ptr<const FolderDescriptor> folder)
    : m_target(target)
{
    const std::string folderPath = folderOf(target);
    if (folder && folder->path() == folderPath) {
        m_folder = std::move(folder);
    } else {
        m_folder = std::make_shared<const FolderDescriptor>(folderPath);
        m_ownFolder = true;
    }
    const int dir = m_folder->fd();
    if (g_unnamedAllowed && procFdAvailable()) {
        // Read and write: the incremental updates read the written trailer back.
        m_fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_unnamed = true;
            return;
        }
        // Not offered by this file system: the named form.
    }
    for (int attempt = 0;; ++attempt) {
        m_tempPath = hiddenName();
        m_fd = ::openat(dir, m_tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            break;
        }
        m_tempPath.clear();
        if (errno != EEXIST || attempt == 16) {
            fail("cannot create the temporary file");
        }
    }
    // Made 0600 like mkstemp's; an output gets the usual mode for new files.
    if (::fchmod(m_fd, 0666 & ~currentUmask()) != 0) {
        int e = errno;
        discard();
        errno = e;
        fail("cannot set the file mode");
    }
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::writeAll(const char* data, size_t size)
{
    if (m_finished) {
        errno = EBADF;
        fail("write after finish");
    }
    while (size > 0) {
        ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write failed");
        }
        if (n == 0) {
            errno = ENOSPC;
            fail("write failed");
        }
        data += n;
        size -= static_cast<size_t>(n);
        m_written += static_cast<size_t>(n);
    }
    if (m_written - m_writebackFrom >= kWritebackStep) {
        // A large output goes to the disk while it is written, not all at its sync.
        (void)::sync_file_range(m_fd, static_cast<off_t>(m_writebackFrom),
                                static_cast<off_t>(m_written - m_writebackFrom), SYNC_FILE_RANGE_WRITE);
        m_writebackFrom = m_written;
    }
}

void AtomicFile::startWriteback() noexcept
{
    if (m_fd >= 0 && !m_failure) {
        (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

void AtomicFile::finish()
{
    if (m_finished) {
        return;
    }
    if (m_failure) {
        errno = m_failure;
        fail("write failed");
    }
    if (::fsync(m_fd) != 0) {
        fail("sync failed");
    }
    if (!m_unnamed) {
        // The named file needs no descriptor until commit.
        int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            fail("close failed");
        }
    }
    m_finished = true;
}

bool AtomicFile::commit(bool replace)
{
    if (m_done) {
        errno = EINVAL;
        fail("nothing to commit");
    }
    try {
        finish();
        if (!(m_unnamed ? commitUnnamed(replace) : commitNamed(replace))) {
            return false;
        }
    } catch (...) {
        discard();
        throw;
    }
    m_tempPath.clear();
    discard(); // closes the descriptor; the file keeps its name
    syncFolder();
    return true;
}

bool AtomicFile::commitUnnamed(bool replace)
{
    const std::string self = procPath(m_fd);
    const int dir = m_folder->fd();
    const std::string target = name();
    if (::linkat(AT_FDCWD, self.c_str(), dir, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        fail("cannot name the output");
    }
    if (!replace) {
        return false;
    }
    // A link cannot replace: the file gets a hidden name for a moment and is renamed over the target.
    for (int attempt = 0;; ++attempt) {
        m_tempPath = hiddenName();
        if (::linkat(AT_FDCWD, self.c_str(), dir, m_tempPath.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            break;
        }
        m_tempPath.clear();
        if (errno != EEXIST || attempt == 16) {
            fail("cannot name the output");
        }
    }
    if (::renameat(dir, m_tempPath.c_str(), dir, target.c_str()) != 0) {
        fail("rename failed");
    }
    return true;
}

bool AtomicFile::commitNamed(bool replace)
{
    const int dir = m_folder->fd();
    const std::string target = name();
    if (replace) {
        if (::renameat(dir, m_tempPath.c_str(), dir, target.c_str()) != 0) {
            fail("rename failed");
        }
        return true;
    }
    if (::renameat2(dir, m_tempPath.c_str(), dir, target.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        fail("rename failed");
    }
    // The file system cannot rename without replacing: a second link fails when the name is taken.
    if (::linkat(dir, m_tempPath.c_str(), dir, target.c_str(), 0) == 0) {
        ::unlinkat(dir, m_tempPath.c_str(), 0);
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        fail("cannot name the output");
    }
    // No links either: the name is claimed with an empty file of our own, which the rename replaces.
    int claim = ::openat(dir, target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0) {
        if (errno == EEXIST) {
            return false;
        }
        fail("cannot name the output");
    }
    ::close(claim);
    if (::renameat(dir, m_tempPath.c_str(), dir, target.c_str()) != 0) {
        int e = errno;
        ::unlinkat(dir, target.c_str(), 0);
        errno = e;
        fail("rename failed");
    }
    return true;
}

void AtomicFile::discard() noexcept
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlinkat(m_folder->fd(), m_tempPath.c_str(), 0);
        m_tempPath.clear();
    }
    m_done = true;
}

void AtomicFile::syncFolder() const noexcept
{
    // Makes the new name durable; the file is complete either way. A folder the run holds is
    // synced on its own thread, covering the names of several commits at once.
    if (m_ownFolder) {
        ::fsync(m_folder->fd());
        return;
    }
    try {
        m_folder->syncSoon();
    } catch (...) {
        ::fsync(m_folder->fd());
    }
}

AtomicFilePipeline::AtomicFilePipeline(AtomicFile& file) : Pipeline("tessaro output", nullptr), m_file(file)
{
    m_buffer.reserve(kBufferSize);
}

void AtomicFilePipeline::flush(const char* data, size_t len)
{
    if (m_file.failed() || len == 0) {
        return;
    }
    try {
        m_file.writeAll(data, len);
    } catch (const std::system_error& e) {
        m_file.recordFailure(e.code().value() ? e.code().value() : EIO);
    }
}

void AtomicFilePipeline::write(unsigned char const* data, size_t len)
{
    if (m_buffer.size() + len > kBufferSize) {
        flush(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        if (len >= kBufferSize) {
            flush(reinterpret_cast<const char*>(data), len);
            return;
        }
    }
    m_buffer.append(reinterpret_cast<const char*>(data), len);
}

void AtomicFilePipeline::finish()
{
    flush(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

} // namespace PdfTk::detail
