/*
 * Normalizes paths as text, without checking that they exist; just the current folder is asked of
 * the system, for relative paths.
 */
#include "cli/PathText.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace cli {

namespace {

std::string CurrentFolder()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return "/";
        // ERANGE means the buffer was too small for the folder's name, so the call is repeated
        // with twice the room.
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace

std::string AbsolutePath(const std::string& path)
{
    const std::string full = !path.empty() && path[0] == '/' ? path : CurrentFolder() + "/" + path;
    std::string out;
    std::size_t i = 0;
    while (i < full.size()) {
        std::size_t end = full.find('/', i);
        if (end == std::string::npos)
            end = full.size();
        const std::string element = full.substr(i, end - i);
        if (!element.empty() && element != ".")
            out += "/" + element;
        // Steps past the separator: "/a//./b/" gives a, "", "." and b, hence "/a/b".
        i = end + 1;
    }
    return out.empty() ? "/" : out;
}

std::string WithTrailingSeparator(std::string folder)
{
    // Stops at one character, so "//" ends as "/", not empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder += '/';
    return folder;
}

} // namespace cli
