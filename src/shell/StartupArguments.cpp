#include "shell/StartupArguments.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Utf8.h"
#include "platform/qt/Window.h"

namespace {

std::string Absolute(std::filesystem::path p)
{
    std::string text = p.lexically_normal().string();
    // A folder keeps its trailing separator off: the intake adds it.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

StartupArguments ParseStartupArguments(const std::vector<std::string>& arguments,
                                       const std::optional<std::string>& currentFolder)
{
    StartupArguments result;
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "-h" || argument == "--help")) {
            result.Help = true;
        } else if (options && argument == "--version") {
            result.Version = true;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            if (result.Unknown.empty())
                result.Unknown = argument;
        } else if (!argument.empty()) {
            const std::filesystem::path path(argument);
            if (path.is_absolute())
                result.Paths.push_back(Absolute(path));
            else if (currentFolder)
                result.Paths.push_back(Absolute(std::filesystem::path(*currentFolder) / path));
            else
                result.Unresolved.push_back(argument);
        }
    }
    return result;
}

std::optional<std::string> CurrentFolder()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
    // Linux names a removed folder "(unreachable)/...": not a path to resolve against.
    if (buffer[0] != '/')
        return std::nullopt;
    return std::string(buffer.data());
}

bool AsksForHelpOrVersion(int argc, char** argv)
{
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0 ||
            std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

std::vector<std::u16string> NativePaths(const std::vector<std::string>& paths)
{
    std::vector<std::u16string> wide;
    wide.reserve(paths.size());
    for (const std::string& path : paths)
        wide.push_back(NativeToUtf16(path));
    return wide;
}

BOOL DropPathsOnWindow(HWND window, const std::vector<std::string>& paths)
{
    return DropFilesOnWindow(window, NativePaths(paths));
}
