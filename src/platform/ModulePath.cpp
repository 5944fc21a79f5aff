#include "platform/ModulePath.h"

#include "platform/Utf8.h"

#include <string>
#include <unistd.h>

std::u16string GetModuleFilePath()
{
    // readlink does not say whether it truncated, so grow until the answer leaves room to spare;
    // a truncated path would silently name another folder.
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return NativeToUtf16(buffer);
        }
        if (buffer.size() >= (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::u16string GetModuleFolder()
{
    std::u16string path = GetModuleFilePath();
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return {};
    path.resize(slash + 1);
    return path;
}
