/*
 * Gathers facts about a PDF at two depths. The full probe opens the file with a password and
 * collects encryption, page, signature and content facts; both public probe calls go through it,
 * one with an empty password. The object count hint skips parsing: it searches the raw tail of the
 * file for /Size and follows startxref when the tail has none. The probe reports failure by
 * throwing, while the hint answers 0 when it finds no usable number.
 */
#include "pdfengine/PdfTk.h"

#include "pdfengine/EngineImpl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace PdfTk {

namespace {

PtlPasswordProbe probe(const PtlParamInput& input, const std::u16string& password)
{
    PtlPasswordProbe answer;
    PtlProbeResult& result = answer.probe;
    try {
        detail::OpenedFile opened = detail::openFile(ToAnsiPath(input.path().str()), password);
        result.encrypted = opened.security.encrypted;
        result.encOpt = opened.param.getEncOpt();
        result.objectCount = opened.objects;
        if (result.encrypted) {
            result.opens = opened.match.opens;
            answer.isUserPassword = opened.match.user;
            answer.isOwnerPassword = opened.match.owner;
            // With an empty password the match just made already tells which passwords are set: if
            // it opens the file, there is no user password.
            if (password.empty()) {
                result.hasUserPassword = !opened.match.opens;
                result.hasOwnerPassword = !opened.match.owner;
            } else {
                // What the empty password opens says which passwords the file has.
                const detail::PasswordMatch empty = detail::matchPassword(opened.security, {std::string()});
                result.hasUserPassword = !empty.opens;
                result.hasOwnerPassword = !empty.owner;
            }
            // The password did not open the file: the encryption facts gathered so far are the
            // answer, and the page, signature and content fields keep their defaults.
            if (!opened.qpdf) {
                return answer;
            }
        }
        const long long pages = detail::pageTreeCount(*opened.qpdf, detail::kMaxPageTreeDepth);
        if (pages == 0) {
            throw PtlException(PTL_ERR_NO_PAGES, "no readable page");
        }
        // The count is a long long, so one beyond int, such as 3000000000, is reported as
        // 2147483647 instead of wrapping.
        result.pageCount = static_cast<int>(std::min<long long>(pages, std::numeric_limits<int>::max()));
        result.hasSignatures = detail::hasSignatureFields(*opened.qpdf, opened.input.get());
        result.content = detail::contentFacts(*opened.qpdf);
    } catch (...) {
        detail::rethrowAsPtl(PTL_ERR_NOT_PDF);
    }
    return answer;
}

// The number after the last `key` in `text` (up to `end`), when digits follow it.
std::uint64_t numberAfter(const std::string& text, const char* key, std::size_t end)
{
    const std::size_t at = text.rfind(key, end);
    if (at == std::string::npos) {
        return 0;
    }
    std::size_t i = at + std::strlen(key);
    while (i < text.size() && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n' || text[i] == '\t')) {
        ++i;
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    // Eighteen digits, at most 999999999999999999, fit in 64 bits, so the value cannot overflow; a
    // longer run is cut after its 18th digit, not refused.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 18; ++i, ++digits) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return digits > 0 ? value : 0;
}

// Returns fewer bytes than asked, even none, at end of file or on a read error; callers search
// whatever arrived.
std::string readAt(int fd, off_t offset, std::size_t length)
{
    std::string data(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, data.data() + got, length - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

} // namespace

PtlProbeResult PtlProbeFile(const PtlParamInput& input)
{
    return probe(input, std::u16string()).probe;
}

PtlPasswordProbe PtlProbeFileWithPassword(const PtlParamInput& input, const PtlParamString& password)
{
    return probe(input, password.str());
}

std::uint64_t PtlObjectCountHint(const PtlParamInput& input)
{
    // Non-blocking, so that a pipe in the file's place cannot hold the caller.
    const int fd =
        ::open(ToAnsiPath(input.path().str()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return 0;
    }
    std::uint64_t count = 0;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        constexpr off_t kTail = 16 * 1024;
        // A file of 20000 bytes is read from offset 3616; one of 16384 bytes or less is read
        // whole.
        const off_t start = std::max<off_t>(0, st.st_size - kTail);
        const std::string tail = readAt(fd, start, static_cast<std::size_t>(st.st_size - start));
        // The last startxref counts, since each incremental update appends its own.
        const std::size_t startxref = tail.rfind("startxref");
        if (startxref != std::string::npos) {
            // A cross-reference table: its trailer stands right before startxref.
            const std::size_t trailer = tail.rfind("trailer", startxref);
            if (trailer != std::string::npos) {
                count = numberAfter(tail.substr(trailer, startxref - trailer), "/Size", std::string::npos);
            }
            if (count == 0) {
                // A cross-reference stream: /Size is in the dictionary of the object it points at.
                const std::uint64_t offset = numberAfter(tail, "startxref", std::string::npos);
                // The offset is the file's own claim, so it must fall inside the file before it
                // serves as a read position.
                if (offset > 0 && offset < static_cast<std::uint64_t>(st.st_size)) {
                    const std::string head = readAt(fd, static_cast<off_t>(offset), 4096);
                    // Ends the search at the dictionary, so that stream bytes cannot pass for a
                    // /Size; without the keyword, npos makes substr keep the whole block.
                    const std::size_t stream = head.find("stream");
                    count = numberAfter(head.substr(0, stream), "/Size", std::string::npos);
                }
            }
        }
        // No object takes less than a byte of the file: a larger claim is no count.
        if (count > static_cast<std::uint64_t>(st.st_size)) {
            count = 0;
        }
    }
    ::close(fd);
    return count;
}

} // namespace PdfTk
