// The bytes of one fuzz input as a file that the code under test opens by path. An anonymous
// in-memory file (memfd) is reused from input to input, so nothing reaches the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

class InputFile {
public:
    InputFile() : m_fd(::memfd_create("fuzz-input", MFD_CLOEXEC))
    {
        if (m_fd < 0)
            std::abort();
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~InputFile() { ::close(m_fd); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Replaces the file's content with the input.
    void Set(const std::uint8_t* data, std::size_t size)
    {
        if (::ftruncate(m_fd, 0) != 0)
            std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                std::abort();
            done += static_cast<std::size_t>(n);
        }
    }

    const std::string& Path() const { return m_path; }
    // The path split the way a FileItem holds it.
    static std::string Folder() { return "/proc/self/fd/"; }
    std::string Name() const { return std::to_string(m_fd); }

private:
    int m_fd;
    std::string m_path;
};

} // namespace fuzz
