/*
 * Finds the user's configuration folder from the environment or the account entry, and creates the
 * program's folder in it, parent first, because mkdir makes one level at a time.
 */
#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int MakeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    // mkdir also fails with EEXIST when a plain file has the name, so the type is checked here.
    // stat follows links: a link to a folder counts as one.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

} // namespace

std::string UserConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::string(entry->pw_dir) + "/.config";
    return {};
}

std::string ProgramConfigFolder()
{
    const std::string folder = UserConfigFolder();
    return folder.empty() ? std::string() : folder + "/tessaro";
}

int MakeProgramConfigFolder()
{
    const std::string config = UserConfigFolder();
    if (config.empty())
        return ENOENT;
    if (const int error = MakeFolder(config))
        return error;
    return MakeFolder(config + "/tessaro");
}
