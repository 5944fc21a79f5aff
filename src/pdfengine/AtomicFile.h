// An output file that appears whole or not at all: a temporary file beside the target, every
// write checked, synced, then renamed onto the target. Until commit the target is untouched.
#pragma once

#include <qpdf/Pipeline.hh>

#include <string>

namespace PdfTk::detail {

class AtomicFile {
public:
    // Throws std::system_error when the temporary file cannot be made.
    explicit AtomicFile(const std::string& target);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& tempPath() const { return m_tempPath; }
    int fd() const { return m_fd; }
    // Writes everything or throws std::system_error.
    void writeAll(const char* data, size_t size);
    size_t size() const { return m_written; }
    // Flushes, syncs, closes and renames; throws std::system_error on any failure.
    void commit();

private:
    std::string m_target;
    std::string m_tempPath;
    int m_fd = -1;
    size_t m_written = 0;
    bool m_committed = false;
};

// A qpdf pipeline end that buffers into an AtomicFile.
class AtomicFilePipeline : public Pipeline {
public:
    explicit AtomicFilePipeline(AtomicFile& file);
    void write(unsigned char const* data, size_t len) override;
    void finish() override;

private:
    AtomicFile& m_file;
    std::string m_buffer;
};

}  // namespace PdfTk::detail
