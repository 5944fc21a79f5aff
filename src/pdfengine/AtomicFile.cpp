#include "pdfengine/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace PdfTk::detail {

namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr size_t kBufferSize = 256 * 1024;

} // namespace

AtomicFile::AtomicFile(const std::string& target) : m_target(target)
{
    // A short name of its own, so that a target name near the length limit still fits.
    std::string pattern = folderOf(target) + "/.tessaro-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) {
        fail("cannot create the temporary file");
    }
    m_tempPath = name.data();
    // mkstemp makes 0600; an output gets the usual mode for new files.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(m_fd, 0666 & ~mask) != 0) {
        int e = errno;
        ::close(m_fd);
        ::unlink(m_tempPath.c_str());
        errno = e;
        fail("cannot set the file mode");
    }
}

AtomicFile::~AtomicFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_committed && !m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
    }
}

void AtomicFile::writeAll(const char* data, size_t size)
{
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
}

void AtomicFile::commit()
{
    if (m_failure) {
        errno = m_failure;
        fail("write failed");
    }
    if (::fsync(m_fd) != 0) {
        fail("sync failed");
    }
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        fail("close failed");
    }
    if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        fail("rename failed");
    }
    m_committed = true;
    // Make the rename itself durable; the file is complete either way.
    int dir = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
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
