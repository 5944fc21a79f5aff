// An output file that appears whole or not at all: a temporary file beside the target, every
// write checked, synced, then renamed onto the target. Until commit the target is untouched.
#pragma once

#include <qpdf/Pipeline.hh>

#include <string>
#include <system_error>

namespace PdfTk::detail {

class AtomicFile {
public:
    // Throws std::system_error when the temporary file cannot be made.
    explicit AtomicFile(const std::string& target);
    ~AtomicFile(); // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& tempPath() const { return m_tempPath; }
    int fd() const { return m_fd; }
    // Writes everything or throws std::system_error.
    void writeAll(const char* data, size_t size);
    size_t size() const { return m_written; }
    // Flushes, syncs, closes and renames; throws std::system_error on any failure, including
    // one that a pipeline recorded earlier.
    void commit();
    void recordFailure(int error)
    {
        if (!m_failure)
            m_failure = error;
    }
    bool failed() const { return m_failure != 0; }
    void throwIfFailed() const
    {
        if (m_failure) {
            throw std::system_error(m_failure, std::generic_category(), "write failed");
        }
    }

private:
    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;
    size_t m_written = 0;
    int m_failure = 0;
    bool m_committed = false;
};

// A qpdf pipeline end that buffers into an AtomicFile. It never throws: qpdf may flush its
// pipelines while unwinding, so the first failure is kept and raised by the file's commit.
class AtomicFilePipeline : public Pipeline {
public:
    explicit AtomicFilePipeline(AtomicFile& file);
    void write(unsigned char const* data, size_t len) override;
    void finish() override;

private:
    void flush(const char* data, size_t len);

    AtomicFile& m_file;
    std::string m_buffer;
};

} // namespace PdfTk::detail
