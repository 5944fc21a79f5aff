#include "settings/SettingsFile.h"

#include "core/PasswordRules.h"
#include "core/StringIds.h"
#include "platform/DataProtection.h"
#include "platform/FileAttributes.h"
#include "platform/Locale.h"
#include "platform/ModulePath.h"
#include "platform/Profile.h"
#include "platform/UserFolders.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char16_t* kOutputSection = u"OutputSetting";
constexpr const char16_t* kEncryptSection = u"EncryptSetting";

using E = EncryptSetting;
using O = OutputSetting;
using T = SettingType;

// Section, key, type, default of a missing key, accepted range, replacement, value without a file,
// the flag a password hangs on, and the field.
const SettingKey kKeys[] = {
    {kOutputSection, u"AddTimeToEnd", T::Integer, 0, 0, 1, 1, 1, nullptr, nullptr, &O::AddTimeToEnd},
    {kOutputSection, u"CoverSourceFile", T::Integer, 0, 0, 1, 1, 1, nullptr, nullptr, &O::CoverSourceFile},
    {kOutputSection, u"OutputPath", T::Folder, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
     &O::OutputPath},
    {kOutputSection, u"LineOut", T::Integer, 0, 0, 1, 0, 0, nullptr, nullptr, &O::LineOut},
    {kEncryptSection, u"Version", T::Integer, 3, 0, 4, 3, 3, nullptr, &E::Version},
    {kEncryptSection, u"Components", T::Integer, 1, 1, 3, 1, 1, nullptr, &E::Components},
    {kEncryptSection, u"UseOpenPassword", T::Integer, 0, 0, 1, 0, 0, nullptr, &E::UseOpenPassword},
    {kEncryptSection, u"OpenPassword", T::Password, 0, 0, 0, 0, 0, u"UseOpenPassword", nullptr, nullptr,
     &E::OpenPassword},
    {kEncryptSection, u"AttachPassword", T::Password, 0, 0, 0, 0, 0, u"UseOpenPassword", nullptr, nullptr,
     &E::AttachPassword},
    {kEncryptSection, u"UseOwnerPassword", T::Integer, 0, 0, 1, 0, 0, nullptr, &E::UseOwnerPassword},
    {kEncryptSection, u"OwnerPassword", T::Password, 0, 0, 0, 0, 0, u"UseOwnerPassword", nullptr, nullptr,
     &E::OwnerPassword},
    {kEncryptSection, u"PrintAllowed", T::Integer, 0, 0, 2, 0, 2, nullptr, &E::PrintAllowed},
    {kEncryptSection, u"ChangeAllowed", T::Integer, 0, 0, 5, 0, 5, nullptr, &E::ChangeAllowed},
    {kEncryptSection, u"Copy", T::Integer, 0, 0, 1, 1, 1, nullptr, &E::Copy},
    {kEncryptSection, u"Access", T::Integer, 0, 0, 1, 1, 1, nullptr, &E::Access},
};

const SettingKey& KeyNamed(const char16_t* name)
{
    for (const SettingKey& key : kKeys)
        if (std::u16string_view(key.Key) == name)
            return key;
    // Names reach this function from the table and from literals in the code, not from the
    // settings file, so getting here means that a name in the code is wrong.
    throw std::logic_error("no such settings key");
}

std::u16string ToText(std::int32_t value)
{
    // Digits and the minus sign are ASCII, so widening each char on its own gives correct UTF-16.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The value as it is stored, up to one character past the limit: nothing of a longer value is
// used, since a cut folder could name another, existing folder and a cut protected password would
// no longer unprotect.
std::optional<std::u16string> ReadValue(const SettingKey& key, const ProfileSnapshot& file)
{
    // One extra place is for the terminator, the other lets a value that is too long show itself:
    // 4096 characters are accepted, while a longer value comes back with length 4097 and is
    // refused.
    std::vector<char16_t> buffer(kMaxSettingsValueChars + 2);
    const DWORD length =
        file.GetString(key.Section, key.Key, u"", buffer.data(), static_cast<DWORD>(buffer.size()));
    // Stays without a value only when the text is too long. A missing key gives an empty string,
    // from the default passed above, so callers can tell the two apart.
    std::optional<std::u16string> value;
    if (length <= kMaxSettingsValueChars)
        value.emplace(buffer.data(), length);
    WipeMemory(buffer.data(), buffer.size() * sizeof(char16_t)); // it may hold a password
    return value;
}

bool IsFolder(const std::u16string& path)
{
    // The failure value must be ruled out before the bit test, because it may have the directory
    // bit set too.
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasSettingsSection(const std::vector<std::u16string>& sections)
{
    // Compares without regard to case, folding A to Z only, which is enough because the names
    // looked for are plain ASCII.
    const auto same = [](std::u16string_view a, std::u16string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
                   const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
                   return fold(x) == fold(y);
               });
    };
    // One known section is enough: a file holding just "[language]" passes, and its missing keys
    // take their defaults.
    for (const std::u16string& section : sections)
        for (const char16_t* ours : {kOutputSection, kEncryptSection, u"Language"})
            if (same(section, ours))
                return true;
    return false;
}

// The first check of a load: whether the file is there (Loaded is then set, to be undone by a
// problem) and can be used at all.
SettingsLoadResult CheckFile(const ProfileSnapshot& file)
{
    SettingsLoadResult result;
    const ProfileFileCheck& check = file.Check();
    result.Loaded = check.State == ProfileFileState::Readable;
    switch (check.State) {
    // A missing file is no problem to report: Loaded stays false and Problem stays None, which is
    // how a caller tells it from a file that is there but cannot be used.
    case ProfileFileState::Missing:
    case ProfileFileState::Readable:
        break;
    case ProfileFileState::CannotRead:
        result.Problem = SettingsFileProblem::CannotRead;
        result.SystemError = check.SystemError;
        break;
    case ProfileFileState::NotRegularFile:
        result.Problem = SettingsFileProblem::NotRegularFile;
        break;
    case ProfileFileState::TooLarge:
        result.Problem = SettingsFileProblem::TooLarge;
        break;
    case ProfileFileState::NotText:
        result.Problem = SettingsFileProblem::NotSettingsFile;
        break;
    }
    // Lines, but none of the sections: some other file. An empty one (or one of comments only)
    // is a settings file whose keys are all missing.
    if (result.Loaded && check.HasContent && !HasSettingsSection(check.Sections)) {
        result.Loaded = false;
        result.Problem = SettingsFileProblem::NotSettingsFile;
    }
    return result;
}

// The reason for an errno; a file in the way of the settings file is named as such.
std::u16string ReasonText(int error)
{
    // These cases reuse the texts that SettingsProblemText gives for a failed load, so the same
    // obstacle reads the same when a save runs into it.
    switch (error) {
    case EISDIR:
    case EINVAL:
        return LangString(core::ids::SettingsFileNotRegular);
    case EFBIG:
        return LangString(core::ids::SettingsFileTooLarge);
    default:
        return SystemErrorText(error);
    }
}

std::u16string Sentences(std::initializer_list<std::u16string> parts)
{
    std::u16string text;
    for (const std::u16string& part : parts) {
        // An empty part is skipped together with its space, so a reason that is empty, as for
        // error 0, leaves no trailing blank.
        if (part.empty())
            continue;
        if (!text.empty())
            text += u' ';
        text += part;
    }
    return text;
}

} // namespace

std::span<const SettingKey> SettingsKeys()
{
    // The span refers to the table itself, which lives as long as the program, so a caller may
    // keep it.
    return kKeys;
}

std::int32_t& IntegerField(const SettingKey& key, EncryptSetting& encrypt, OutputSetting& output)
{
    // The row must be of type Integer. A Folder or Password row has neither integer pointer set,
    // and applying a null member pointer is undefined behaviour.
    return key.EncryptInteger ? encrypt.*key.EncryptInteger : output.*key.OutputInteger;
}

std::int32_t IntegerField(const SettingKey& key, const EncryptSetting& encrypt, const OutputSetting& output)
{
    return key.EncryptInteger ? encrypt.*key.EncryptInteger : output.*key.OutputInteger;
}

std::u16string& TextField(const SettingKey& key, EncryptSetting& encrypt, OutputSetting& output)
{
    // The counterpart for Folder and Password rows; an Integer row must not be passed here.
    return key.EncryptText ? encrypt.*key.EncryptText : output.*key.OutputText;
}

const std::u16string& TextField(const SettingKey& key, const EncryptSetting& encrypt,
                                const OutputSetting& output)
{
    return key.EncryptText ? encrypt.*key.EncryptText : output.*key.OutputText;
}

std::u16string DisplayValue(const SettingKey& key, const EncryptSetting& encrypt, const OutputSetting& output)
{
    switch (key.Type) {
    case SettingType::Integer:
        return ToText(IntegerField(key, encrypt, output));
    case SettingType::Folder:
        return TextField(key, encrypt, output);
    case SettingType::Password:
        return TextField(key, encrypt, output).empty() ? u"<empty>" : u"<set>";
    }
    return {};
}

std::u16string SettingsFilePath()
{
    return SettingsFilePathFor(GetModuleFolder());
}

std::u16string SettingsFilePathFor(const std::u16string& programFolder)
{
    std::u16string folder = programFolder;
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    const std::u16string beside = folder + u"setting.ini";
    // Another user's file (root's beside an installed program, say) is not this user's settings:
    // its passwords were protected with that user's key, and a save would write over them.
    struct stat st {};
    if (lstat(Utf16ToNative(beside).c_str(), &st) == 0 && st.st_uid == getuid())
        return beside;
    return UserSettingsFilePath();
}

std::u16string UserSettingsFilePath()
{
    const std::string folder = ProgramConfigFolder();
    return folder.empty() ? std::u16string() : NativeToUtf16(folder + "/setting.ini");
}

SettingsLoadResult LoadSettingsFile(EncryptSetting& encrypt, OutputSetting& output)
{
    return LoadSettingsFile(SettingsFilePath(), encrypt, output);
}

SettingsLoadResult LoadSettingsFile(const std::u16string& path, EncryptSetting& encrypt,
                                    OutputSetting& output)
{
    // Read once: every key comes from the same version of the file, and a large file is not read
    // again for each of them.
    const ProfileSnapshot file(path.c_str());
    SettingsLoadResult result = CheckFile(file);
    if (!result.Loaded)
        return result;

    for (const SettingKey& key : kKeys) {
        switch (key.Type) {
        case SettingType::Integer: {
            const UINT value = file.GetInt(key.Section, key.Key, key.KeyMissing);
            IntegerField(key, encrypt, output) =
                value >= key.Low && value <= key.High ? static_cast<std::int32_t>(value) : key.Replacement;
            break;
        }
        case SettingType::Folder: {
            std::optional<std::u16string> folder = ReadValue(key, file);
            std::u16string& field = TextField(key, encrypt, output);
            field.clear();
            if (!folder) {
                result.Dropped.push_back({key.Key, core::ids::SettingValueTooLong, {}});
            } else if (!folder->empty() && IsFolder(*folder)) {
                if (folder->back() != u'/')
                    *folder += u'/'; // output names are appended to it directly
                field = std::move(*folder);
            }
            break;
        }
        case SettingType::Password: {
            std::u16string& field = TextField(key, encrypt, output);
            WipeMemory(field.data(), field.size() * sizeof(char16_t));
            field.clear();
            std::optional<std::u16string> stored = ReadValue(key, file);
            const bool wanted = IntegerField(KeyNamed(key.SwitchedOnBy), encrypt, output) == 1;
            if (!stored) {
                if (wanted)
                    result.Dropped.push_back({key.Key, core::ids::SettingValueTooLong, {}});
                break;
            }
            if (wanted && !stored->empty()) {
                if (stored->starts_with(kProtectedPrefix)) {
                    if (std::optional<std::u16string> plain = UnprotectString(*stored)) {
                        field = std::move(*plain);
                    } else {
                        // Another user's or machine's value, or a lost key: the protected text is
                        // no password anybody typed.
                        result.Dropped.push_back({key.Key, core::ids::StoredPasswordLost, {}});
                    }
                } else {
                    field = *stored; // written in the clear by hand or by an older version
                }
            }
            WipeMemory(stored->data(), stored->size() * sizeof(char16_t));
            break;
        }
        }
    }
    // A control character is no part of a password anybody typed: the value was garbled on its
    // way (a NUL would have cut it). Left out rather than used cut or changed. Whether the other
    // characters suit the level is decided when the password is used, since the level may change.
    for (const auto& [key, field] : {std::pair{u"OpenPassword", core::PasswordField::Open},
                                     std::pair{u"AttachPassword", core::PasswordField::Attach},
                                     std::pair{u"OwnerPassword", core::PasswordField::Owner}}) {
        std::u16string& password = TextField(KeyNamed(key), encrypt, output);
        core::PasswordRefusal refusal{field, core::ControlCharacters(password), false};
        if (refusal.characters.empty())
            continue;
        WipeMemory(password.data(), password.size() * sizeof(char16_t));
        password.clear();
        result.Dropped.push_back({key, core::RefusalMessageId(field),
                                  core::RefusalMessage(refusal, [](UINT id) { return LangString(id); })});
    }
    // A flag left on over an empty password would protect every copy with the empty password.
    for (DroppedSetting& dropped : result.Dropped) {
        const SettingKey& key = KeyNamed(dropped.Key);
        if (key.Type != SettingType::Password)
            continue;
        const std::u16string_view name = key.Key;
        const bool attachments = encrypt.Components == core::kEncryptAttachmentsOnly;
        const bool carried = name == u"OwnerPassword" || (name == u"AttachPassword") == attachments;
        std::int32_t& flag = IntegerField(KeyNamed(key.SwitchedOnBy), encrypt, output);
        if (carried && flag == 1 && TextField(key, encrypt, output).empty()) {
            flag = 0;
            dropped.SwitchedOff = true;
        }
    }
    return result;
}

SettingsSaveResult SaveSettingsFile(const EncryptSetting& encrypt, const OutputSetting& output)
{
    return SaveSettingsFile(SettingsFilePath(), encrypt, output);
}

SettingsSaveResult SaveSettingsFile(const std::u16string& path, const EncryptSetting& encrypt,
                                    const OutputSetting& output, std::optional<std::int32_t> lang)
{
    SettingsSaveResult result;
    if (path == UserSettingsFilePath()) {
        if (const int error = MakeProgramConfigFolder()) {
            result.SystemError = error;
            return result;
        }
    }
    // Fails harmlessly while the file does not exist yet; otherwise a read-only file becomes
    // writable again.
    SetFileAttributesW(path, FILE_ATTRIBUTE_HIDDEN);

    ProfileEdit edit(path.c_str());
    for (const SettingKey& key : kKeys) {
        std::u16string value;
        switch (key.Type) {
        case SettingType::Integer:
            value = ToText(IntegerField(key, encrypt, output));
            break;
        case SettingType::Folder:
            // A folder whose name holds a line break cannot be stored; an empty value is better
            // than the folder of an earlier save.
            value = TextField(key, encrypt, output);
            if (value.find_first_of(u"\r\n") != std::u16string::npos)
                value.clear();
            break;
        case SettingType::Password:
            if (const std::u16string& password = TextField(key, encrypt, output); !password.empty()) {
                value = ProtectString(password).value_or(std::u16string());
                result.PasswordsLeftOut = result.PasswordsLeftOut || value.empty();
            }
            break;
        }
        edit.Write(key.Section, key.Key, value.c_str());
    }
    if (lang)
        edit.Write(u"Language", u"Lang", ToText(*lang).c_str());
    result.SystemError = edit.Commit();
    result.Saved = result.SystemError == 0;
    if (result.Saved)
        SetFileAttributesW(path, FILE_ATTRIBUTE_HIDDEN);
    return result;
}

std::u16string SettingsProblemText(const SettingsLoadResult& result)
{
    switch (result.Problem) {
    case SettingsFileProblem::None:
        return {};
    case SettingsFileProblem::CannotRead:
        return Sentences({LangString(core::ids::SettingsFileUnreadable), ReasonText(result.SystemError)});
    case SettingsFileProblem::NotRegularFile:
        return LangString(core::ids::SettingsFileNotRegular);
    case SettingsFileProblem::TooLarge:
        return LangString(core::ids::SettingsFileTooLarge);
    case SettingsFileProblem::NotSettingsFile:
        return LangString(core::ids::NotSettingsFile);
    }
    return {};
}

std::u16string SettingsProblemText(const SettingsSaveResult& result)
{
    std::u16string text;
    // A failed save is tested first, because PasswordsLeftOut may be set even though nothing was
    // written.
    if (!result.Saved)
        text = Sentences({LangString(core::ids::SettingsNotSaved), ReasonText(result.SystemError)});
    else if (result.PasswordsLeftOut)
        text = LangString(core::ids::PasswordsNotProtected);
    return text;
}

std::u16string DroppedSettingText(const DroppedSetting& dropped)
{
    return dropped.Text.empty() ? LangString(dropped.ReasonId) : dropped.Text;
}

std::u16string DroppedSettingsText(const SettingsLoadResult& result)
{
    // Reasons are compared as finished texts and kept in order of first appearance: two passwords
    // that cannot be unprotected give the same sentence, which is shown once.
    std::vector<std::u16string> reasons;
    for (const DroppedSetting& dropped : result.Dropped)
        if (std::u16string reason = DroppedSettingText(dropped);
            std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
            reasons.push_back(std::move(reason));
    std::u16string text;
    for (const std::u16string& reason : reasons)
        text = text.empty() ? reason : text + u"\n" + reason;
    return text;
}

std::u16string SettingsLoadNotice(const SettingsLoadResult& result)
{
    if (result.Problem != SettingsFileProblem::None)
        return SettingsProblemText(result) + u"\n\n" + LangString(core::ids::SettingsDefaultsUsed);
    std::u16string text = DroppedSettingsText(result);
    const auto switchedOff = [](const DroppedSetting& dropped) { return dropped.SwitchedOff; };
    if (std::any_of(result.Dropped.begin(), result.Dropped.end(), switchedOff))
        text += u"\n\n" + LangString(core::ids::PasswordOptionsSwitchedOff);
    return text;
}

UINT SwitchedOffPasswordId(const SettingsLoadResult& result)
{
    for (const DroppedSetting& dropped : result.Dropped) {
        if (!dropped.SwitchedOff)
            continue;
        const std::u16string_view key = dropped.Key;
        return key == u"OwnerPassword"    ? core::ids::NeedOwnerPassword
               : key == u"AttachPassword" ? core::ids::NeedAttachPassword
                                          : core::ids::NeedOpenPassword;
    }
    return 0;
}

void ApplyMissingFileDefaults(EncryptSetting& encrypt, OutputSetting& output)
{
    // These values can differ from those of a key missing in an existing file: PrintAllowed
    // becomes 2 here but 0 there, and ChangeAllowed 5 instead of 0.
    for (const SettingKey& key : kKeys) {
        if (key.Type == SettingType::Integer)
            IntegerField(key, encrypt, output) = key.NoFile;
        else if (key.Type == SettingType::Password)
            TextField(key, encrypt, output).clear();
    }
}

// Overwrites fields that a load or the defaults fill in, so it must run after them to have an
// effect. With a folder set, AddTimeToEnd keeps its loaded value; only the other branch forces it
// to 1.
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
    // The default of -1 passes through an unsigned result, and the cast turns 4294967295 back into
    // -1. This reads the key directly, without the checks of CheckFile, so a file that
    // LoadSettingsFile refuses is not reported here.
    return static_cast<std::int32_t>(GetPrivateProfileIntW(u"Language", u"Lang", -1, path.c_str()));
}

std::u16string ReadLastFolder(const std::u16string& path)
{
    char16_t folder[kMaxSettingsValueChars + 1] = {};
    GetPrivateProfileStringW(u"Folders", u"LastFolder", u"", folder, kMaxSettingsValueChars + 1,
                             path.c_str());
    return folder;
}

bool WriteLastFolder(const std::u16string& path, const std::u16string& folder)
{
    struct stat st {};
    if (folder.size() > kMaxSettingsValueChars || ::stat(Utf16ToNative(path).c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    return WritePrivateProfileStringW(u"Folders", u"LastFolder", folder.c_str(), path.c_str()) != 0;
}

int StartupLanguageIndex(const std::u16string& settingsPath, std::string_view code)
{
    if (!code.empty())
        return LanguageIndexForCode(code);
    if (const std::int32_t stored = ReadStartupLang(settingsPath);
        stored >= 0 && stored <= kLastStoredLanguage)
        return stored;
    return LanguageIndexForSystemLangId(GetSystemDefaultLangID());
}

SettingsLoadResult LoadSettingsOrDefaults(const std::u16string& path, EncryptSetting& encrypt,
                                          OutputSetting& output)
{
    SettingsLoadResult result = LoadSettingsFile(path, encrypt, output);
    if (!result)
        ApplyMissingFileDefaults(encrypt, output);
    return result;
}
