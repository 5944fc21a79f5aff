// A qpdf input source on a file that keeps its position in memory and reads through a few
// cached blocks with pread. qpdf's own file source seeks the stdio stream for nearly every
// token, which costs a system call each time; on object-heavy files that was half the time.
// Memory stays bounded: a handful of blocks, never the whole file.
#pragma once

#include <qpdf/InputSource.hh>

#include <array>
#include <string>
#include <vector>

namespace PdfTk::detail {

class FastFileInput : public InputSource {
public:
    // Reads through its own duplicate of `fd`, an open regular file; `name` names it in
    // messages. Throws QPDFSystemError when the descriptor cannot be duplicated or examined.
    FastFileInput(int fd, const std::string& name);
    ~FastFileInput() override;
    FastFileInput(const FastFileInput&) = delete;
    FastFileInput& operator=(const FastFileInput&) = delete;

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_pos; }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { m_pos = 0; }
    size_t read(char* out, size_t length) override;
    void unreadCh(char) override { --m_pos; }

    // The file's bytes at offset, past the blocks and the position: the streaming writer reads the
    // source through the same descriptor as qpdf. Fewer than length only at the end of the file;
    // throws QPDFSystemError when the read fails.
    size_t readAt(char* out, size_t length, qpdf_offset_t offset) { return preadAll(out, length, offset); }
    qpdf_offset_t fileSize() const { return m_size; }

private:
    static constexpr size_t kBlockSize = 64 * 1024;
    static constexpr size_t kBlocks = 4;
    struct Block {
        qpdf_offset_t index = -1;
        size_t size = 0;
        unsigned long long used = 0;
        std::vector<char> data;
    };
    const Block& block(qpdf_offset_t index);
    size_t preadAll(char* out, size_t length, qpdf_offset_t offset);

    std::string m_name;
    int m_fd = -1;
    qpdf_offset_t m_size = 0;
    qpdf_offset_t m_pos = 0;
    unsigned long long m_clock = 0;
    std::array<Block, kBlocks> m_blocks;
};

} // namespace PdfTk::detail
