#include "settings/SettingsFile.h"

#include "platform/DataProtection.h"
#include "platform/FileAttributes.h"
#include "platform/ModulePath.h"
#include "platform/Profile.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kOutputSection = u"OutputSetting";
constexpr const char16_t* kEncryptSection = u"EncryptSetting";

// A value as it is stored, however long: a cut output folder could name another, existing folder
// and a cut protected password would no longer unprotect.
std::u16string ReadString(const char16_t* section, const char16_t* key, const std::u16string& path)
{
    std::vector<char16_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetPrivateProfileStringW(section, key, u"", buffer.data(),
                                                      static_cast<DWORD>(buffer.size()), path.c_str());
        if (length + 1 < buffer.size()) {
            std::u16string value(buffer.data(), length);
            WipeMemory(buffer.data(), buffer.size() * sizeof(char16_t)); // it may hold a password
            return value;
        }
        WipeMemory(buffer.data(), buffer.size() * sizeof(char16_t));
        buffer.resize(buffer.size() * 2);
    }
}

// The integer of the key, or its replacement when it is outside [low, high] taken as unsigned.
std::int32_t ReadChecked(const char16_t* section, const char16_t* key, int defaultValue, UINT low, UINT high,
                         std::int32_t replacement, const std::u16string& path)
{
    const UINT value = GetPrivateProfileIntW(section, key, defaultValue, path.c_str());
    return value >= low && value <= high ? static_cast<std::int32_t>(value) : replacement;
}

std::u16string ReadPassword(const char16_t* key, bool wanted, const std::u16string& path)
{
    std::u16string stored = ReadString(kEncryptSection, key, path);
    std::u16string password;
    if (wanted && !stored.empty()) {
        if (std::optional<std::u16string> plain = UnprotectString(stored))
            password = std::move(*plain);
        else
            password = stored; // written in the clear by an older version
    }
    WipeMemory(stored.data(), stored.size() * sizeof(char16_t));
    return password;
}

void WriteInt(const char16_t* section, const char16_t* key, std::int32_t value, const std::u16string& path)
{
    const std::string digits = std::to_string(value);
    const std::u16string text(digits.begin(), digits.end());
    WritePrivateProfileStringW(section, key, text.c_str(), path.c_str());
}

void WritePassword(const char16_t* key, const std::u16string& password, const std::u16string& path)
{
    std::u16string value;
    if (!password.empty())
        value = ProtectString(password).value_or(std::u16string());
    WritePrivateProfileStringW(kEncryptSection, key, value.c_str(), path.c_str());
}

bool IsFolder(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::u16string SettingsFilePath()
{
    std::u16string folder = GetModuleFolder();
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    return folder + u"setting.ini";
}

bool LoadSettingsFile(EncryptSetting& encrypt, OutputSetting& output)
{
    return LoadSettingsFile(SettingsFilePath(), encrypt, output);
}

bool LoadSettingsFile(const std::u16string& path, EncryptSetting& encrypt, OutputSetting& output)
{
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return false;

    output.AddTimeToEnd =
        GetPrivateProfileIntW(kOutputSection, u"AddTimeToEnd", 0, path.c_str()) == 0 ? 0 : 1;
    output.CoverSourceFile =
        GetPrivateProfileIntW(kOutputSection, u"CoverSourceFile", 0, path.c_str()) == 0 ? 0 : 1;

    std::u16string folder = ReadString(kOutputSection, u"OutputPath", path);
    if (!folder.empty() && IsFolder(folder)) {
        if (folder.back() != u'/')
            folder += u'/'; // output names are appended to it directly
        output.OutputPath = std::move(folder);
    } else {
        output.OutputPath.clear();
    }

    output.LineOut = ReadChecked(kOutputSection, u"LineOut", 0, 0, 1, 0, path);
    encrypt.Version = ReadChecked(kEncryptSection, u"Version", 3, 0, 4, 3, path);
    encrypt.Components = ReadChecked(kEncryptSection, u"Components", 1, 1, 3, 1, path);
    encrypt.UseOpenPassword = ReadChecked(kEncryptSection, u"UseOpenPassword", 0, 0, 1, 0, path);
    encrypt.OpenPassword = ReadPassword(u"OpenPassword", encrypt.UseOpenPassword == 1, path);
    encrypt.AttachPassword = ReadPassword(u"AttachPassword", encrypt.UseOpenPassword == 1, path);
    encrypt.UseOwnerPassword = ReadChecked(kEncryptSection, u"UseOwnerPassword", 0, 0, 1, 0, path);
    encrypt.OwnerPassword = ReadPassword(u"OwnerPassword", encrypt.UseOwnerPassword == 1, path);
    encrypt.PrintAllowed = ReadChecked(kEncryptSection, u"PrintAllowed", 0, 0, 2, 0, path);
    encrypt.ChangeAllowed = ReadChecked(kEncryptSection, u"ChangeAllowed", 0, 0, 5, 0, path);
    encrypt.Copy = ReadChecked(kEncryptSection, u"Copy", 0, 0, 1, 1, path);
    encrypt.Access = ReadChecked(kEncryptSection, u"Access", 0, 0, 1, 1, path);
    return true;
}

bool SaveSettingsFile(const EncryptSetting& encrypt, const OutputSetting& output)
{
    return SaveSettingsFile(SettingsFilePath(), encrypt, output);
}

bool SaveSettingsFile(const std::u16string& path, const EncryptSetting& encrypt, const OutputSetting& output)
{
    // Fails harmlessly while the file does not exist yet; otherwise a read-only file becomes
    // writable again.
    SetFileAttributesW(path, FILE_ATTRIBUTE_HIDDEN);

    WriteInt(kOutputSection, u"AddTimeToEnd", output.AddTimeToEnd, path);
    WriteInt(kOutputSection, u"CoverSourceFile", output.CoverSourceFile, path);
    // A folder whose name holds a line break cannot be stored; an empty value is better than the
    // folder of an earlier save.
    const bool storable = output.OutputPath.find_first_of(u"\r\n") == std::u16string::npos;
    WritePrivateProfileStringW(kOutputSection, u"OutputPath", storable ? output.OutputPath.c_str() : u"",
                               path.c_str());
    WriteInt(kOutputSection, u"LineOut", output.LineOut, path);

    WriteInt(kEncryptSection, u"Version", encrypt.Version, path);
    WriteInt(kEncryptSection, u"Components", encrypt.Components, path);
    WriteInt(kEncryptSection, u"UseOpenPassword", encrypt.UseOpenPassword, path);
    WritePassword(u"OpenPassword", encrypt.OpenPassword, path);
    WritePassword(u"AttachPassword", encrypt.AttachPassword, path);
    WriteInt(kEncryptSection, u"UseOwnerPassword", encrypt.UseOwnerPassword, path);
    WritePassword(u"OwnerPassword", encrypt.OwnerPassword, path);
    WriteInt(kEncryptSection, u"PrintAllowed", encrypt.PrintAllowed, path);
    WriteInt(kEncryptSection, u"ChangeAllowed", encrypt.ChangeAllowed, path);
    WriteInt(kEncryptSection, u"Copy", encrypt.Copy, path);
    WriteInt(kEncryptSection, u"Access", encrypt.Access, path);

    SetFileAttributesW(path, FILE_ATTRIBUTE_HIDDEN);
    return true;
}

void ApplyMissingFileDefaults(EncryptSetting& encrypt, OutputSetting& output)
{
    encrypt.Version = 3;
    encrypt.Components = 1;
    encrypt.UseOpenPassword = 0;
    encrypt.OpenPassword.clear();
    encrypt.AttachPassword.clear();
    encrypt.UseOwnerPassword = 0;
    encrypt.OwnerPassword.clear();
    encrypt.PrintAllowed = 2;
    encrypt.ChangeAllowed = 5;
    encrypt.Copy = 1;
    encrypt.Access = 1;
    output.AddTimeToEnd = 1;
    output.CoverSourceFile = 1;
    output.LineOut = 0;
}

OutputFolderChoice ApplyOutputFolderRule(OutputSetting& output)
{
    if (!output.OutputPath.empty()) {
        output.CoverSourceFile = 0;
        return OutputFolderChoice::CustomFolder;
    }
    output.CoverSourceFile = 1;
    output.AddTimeToEnd = 1;
    return OutputFolderChoice::SameAsSource;
}

std::int32_t ReadStartupLang()
{
    return ReadStartupLang(SettingsFilePath());
}

std::int32_t ReadStartupLang(const std::u16string& path)
{
    return static_cast<std::int32_t>(GetPrivateProfileIntW(u"Language", u"Lang", -1, path.c_str()));
}
