// The private-profile reader on arbitrary files, and its writer on what it read: after a write
// that reports success, reading the key back gives the value written, and the other keys of the
// file read as they did before.
#include "platform/Profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct Key {
    const char16_t* section;
    const char16_t* key;
};

// The settings file's own names, and names that collide with them by case and blanks.
constexpr Key kKeys[] = {
    {u"OutputSetting", u"AddTimeToEnd"},
    {u"OutputSetting", u"OutputPath"},
    {u"EncryptSetting", u"OpenPassword"},
    {u"encryptsetting", u"VERSION"},
    {u"Language", u"Lang"},
    {u"a", u"b"},
};

std::u16string Read(const Key& k, const std::u16string& path)
{
    char16_t buffer[300];
    const DWORD n = GetPrivateProfileStringW(k.section, k.key, u"\x1F", buffer, 300, path.c_str());
    if (n >= 300 || buffer[n] != 0)
        std::abort(); // past the buffer, or not terminated
    return std::u16string(buffer, n);
}

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") +
                              "/tessaro-profile-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        static const std::string made = pattern;
        std::atexit([] { ::rmdir(made.c_str()); });
        return pattern;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = Folder() + "/setting.ini";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::u16string path(file.begin(), file.end());

    std::u16string before[std::size(kKeys)];
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        before[i] = Read(kKeys[i], path);
        (void)GetPrivateProfileIntW(kKeys[i].section, kKeys[i].key, -7, path.c_str());
    }

    // The first key gets a new value; the others must not move.
    const char16_t* value = u"written value";
    if (WritePrivateProfileStringW(kKeys[0].section, kKeys[0].key, value, path.c_str())) {
        if (Read(kKeys[0], path) != value)
            std::abort();
        for (std::size_t i = 1; i < std::size(kKeys); ++i) {
            if (Read(kKeys[i], path) != before[i])
                std::abort();
        }
    }
    ::unlink(file.c_str());
    return 0;
}
