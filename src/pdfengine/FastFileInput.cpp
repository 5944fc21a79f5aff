#include "pdfengine/FastFileInput.h"

#include <qpdf/QPDFSystemError.hh>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace PdfTk::detail {

FastFileInput::FastFileInput(int fd, const std::string& name) : m_name(name)
{
    m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0) {
        throw QPDFSystemError("dup " + name, errno);
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        int e = errno;
        ::close(m_fd);
        throw QPDFSystemError("stat " + name, e);
    }
    m_size = static_cast<qpdf_offset_t>(st.st_size);
}

FastFileInput::~FastFileInput()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void FastFileInput::seek(qpdf_offset_t offset, int whence)
{
    const qpdf_offset_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m_pos : m_size;
    // A /Length from the file can be any 64-bit number, so the sum is checked before it is made.
    // Beyond the end nothing can be read, and qpdf then looks for the stream's end itself: a sum
    // past the largest offset stays at the largest.
    if (offset > 0 && base > std::numeric_limits<qpdf_offset_t>::max() - offset) {
        m_pos = std::numeric_limits<qpdf_offset_t>::max();
        return;
    }
    if (base + offset < 0) {
        throw QPDFSystemError(m_name + ": seek before the start", EINVAL);
    }
    m_pos = base + offset;
}

size_t FastFileInput::preadAll(char* out, size_t length, qpdf_offset_t offset)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n =
            ::pread(m_fd, out + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw QPDFSystemError(m_name + ": read", errno);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

const FastFileInput::Block& FastFileInput::block(qpdf_offset_t index)
{
    Block* victim = &m_blocks[0];
    for (Block& b : m_blocks) {
        if (b.index == index) {
            b.used = ++m_clock;
            return b;
        }
        if (b.used < victim->used) {
            victim = &b;
        }
    }
    victim->data.resize(kBlockSize);
    victim->index = -1;
    victim->size = preadAll(victim->data.data(), kBlockSize, index * static_cast<qpdf_offset_t>(kBlockSize));
    victim->index = index;
    victim->used = ++m_clock;
    return *victim;
}

size_t FastFileInput::read(char* out, size_t length)
{
    last_offset = m_pos;
    if (m_pos >= m_size || length == 0) {
        return 0;
    }
    length = static_cast<size_t>(std::min<qpdf_offset_t>(static_cast<qpdf_offset_t>(length), m_size - m_pos));
    size_t done = 0;
    if (length >= kBlockSize) {
        done = preadAll(out, length, m_pos);
    } else {
        while (done < length) {
            qpdf_offset_t at = m_pos + static_cast<qpdf_offset_t>(done);
            const Block& b = block(at / static_cast<qpdf_offset_t>(kBlockSize));
            size_t within = static_cast<size_t>(at % static_cast<qpdf_offset_t>(kBlockSize));
            if (within >= b.size) {
                break; // the file shrank under us
            }
            size_t n = std::min(length - done, b.size - within);
            std::memcpy(out + done, b.data.data() + within, n);
            done += n;
        }
    }
    m_pos += static_cast<qpdf_offset_t>(done);
    return done;
}

qpdf_offset_t FastFileInput::findAndSkipNextEOL()
{
    // Same contract as qpdf's file source: the offset of the next \r or \n, with the position
    // left after the run of end-of-line characters; at the end of the file, its end.
    char buf[4096];
    for (;;) {
        qpdf_offset_t start = m_pos;
        size_t len = read(buf, sizeof buf);
        if (len == 0) {
            return m_pos;
        }
        char* p = static_cast<char*>(std::memchr(buf, '\r', len));
        char* q = static_cast<char*>(std::memchr(buf, '\n', len));
        char* eol = (p && q) ? std::min(p, q) : p ? p : q;
        if (!eol) {
            continue;
        }
        qpdf_offset_t result = start + (eol - buf);
        m_pos = result + 1;
        char ch;
        while (read(&ch, 1) == 1) {
            if (ch != '\r' && ch != '\n') {
                unreadCh(ch);
                break;
            }
        }
        return result;
    }
}

} // namespace PdfTk::detail
