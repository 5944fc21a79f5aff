// "setting.ini": the encryption and output settings kept from one run to the next, and the
// language the start-up reads. Everything goes through the private-profile functions, and one
// table of keys (SettingsKeys) drives the load, the save, the defaults and every listing of them.
#pragma once

#include "core/JobModel.h"
#include "platform/WinDefs.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Longest value a key may hold, in UTF-16 characters; a longer one is left out with a message.
constexpr std::size_t kMaxSettingsValueChars = 4096;

enum class SettingType {
    Integer,  // decimal text; checked against a range
    Folder,   // the output folder: kept only when it names an existing folder
    Password, // a secret: stored protected, never shown; kept only while its flag loads as 1
};

// One key of the file. The table lists the fifteen keys in the order in which they are read and
// written, which is also the order of the fields of the two records.
struct SettingKey {
    const char16_t* Section;
    const char16_t* Key;
    SettingType Type;
    std::int32_t KeyMissing;                // Integer: the value of a missing key (the file being there)
    std::uint32_t Low, High;                // Integer: the accepted values, the text taken as unsigned
    std::int32_t Replacement;               // Integer: the value of anything outside Low..High
    std::int32_t NoFile;                    // Integer: the value when there is no file at all
    const char16_t* SwitchedOnBy = nullptr; // Password: the flag key that must have loaded as 1

    // The record field (exactly one is set).
    std::int32_t EncryptSetting::*EncryptInteger = nullptr;
    std::int32_t OutputSetting::*OutputInteger = nullptr;
    std::u16string EncryptSetting::*EncryptText = nullptr;
    std::u16string OutputSetting::*OutputText = nullptr;
};

// The fifteen keys of sections "OutputSetting" and "EncryptSetting".
std::span<const SettingKey> SettingsKeys();

// The key's field in the records.
std::int32_t& IntegerField(const SettingKey& key, EncryptSetting& encrypt, OutputSetting& output);
std::int32_t IntegerField(const SettingKey& key, const EncryptSetting& encrypt, const OutputSetting& output);
std::u16string& TextField(const SettingKey& key, EncryptSetting& encrypt, OutputSetting& output);
const std::u16string& TextField(const SettingKey& key, const EncryptSetting& encrypt,
                                const OutputSetting& output);

// The value as a listing shows it: the number, the folder, or "<set>" / "<empty>" for a password.
std::u16string DisplayValue(const SettingKey& key, const EncryptSetting& encrypt,
                            const OutputSetting& output);

// Where the settings live: settings are the user's, so "setting.ini" in the user's configuration
// folder ($XDG_CONFIG_HOME/tessaro, else ~/.config/tessaro), beside the key that protects its
// passwords. A "setting.ini" beside the executable is used instead only when it is already there
// and belongs to the user who runs the program (a portable copy); none is ever made there, so
// users who share a program folder never share (and never write) one settings file. Empty when
// no configuration folder is known and no such portable file exists.
std::u16string SettingsFilePath();
// The same choice for a program in `programFolder` (ending with "/").
std::u16string SettingsFilePathFor(const std::u16string& programFolder);
// "setting.ini" in the user's configuration folder; empty when no such folder is known.
std::u16string UserSettingsFilePath();

// Why a settings file that is there was not used.
enum class SettingsFileProblem : std::int32_t {
    None = 0,
    CannotRead,      // open or read failed; SystemError says why
    NotRegularFile,  // a folder, a named pipe, a device
    TooLarge,        // over the size limit of the profile reader
    NotSettingsFile, // not text, or text without any section of the settings file
};

// A value the load left out (its field loaded empty), and the string-table text that says why.
struct DroppedSetting {
    const char16_t* Key;
    UINT ReasonId;
    std::u16string Text;      // the reason with its details filled in, when it has any
    bool SwitchedOff = false; // a password whose flag the load switched off (it was on)
};

struct SettingsLoadResult {
    bool Loaded = false; // the file was there and its keys were read
    SettingsFileProblem Problem = SettingsFileProblem::None;
    int SystemError = 0;
    std::vector<DroppedSetting> Dropped;

    explicit operator bool() const { return Loaded; }
};

// Reads both records from the file. Changes nothing and is false when the file does not exist,
// and also when it cannot be used (Problem says why: unreadable, no regular file, too large, not
// a settings file), so that the caller applies the defaults of a missing file. Otherwise every key
// is read in table order and checked: a missing key takes its default, a value out of range (taken
// as unsigned, so a negative one always is) takes its key's own replacement, an output folder that
// no longer exists is dropped, and a password survives only when the flag that switches it on has
// just loaded as 1. Protected passwords are unprotected; a value without the protection prefix is
// the password as it was typed. A protected value that cannot be unprotected (another user's,
// another machine's, a lost key), a value longer than kMaxSettingsValueChars and a password that
// holds a NUL or another control character (core::ControlCharacters) load empty and are listed in
// Dropped. Where such a password is the one its flag puts on the copies (the open password, or
// with Components 3 the attachment password, for UseOpenPassword; the permissions password for
// UseOwnerPassword), the flag loads as 0 and the entry says SwitchedOff: an option that is on
// with an empty password would protect the copies with a password everybody knows.
SettingsLoadResult LoadSettingsFile(EncryptSetting& encrypt, OutputSetting& output);
SettingsLoadResult LoadSettingsFile(const std::u16string& path, EncryptSetting& encrypt,
                                    OutputSetting& output);

struct SettingsSaveResult {
    bool Saved = false;
    int SystemError = 0;           // why it was not (errno)
    bool PasswordsLeftOut = false; // saved, but a password that could not be protected was written empty

    explicit operator bool() const { return Saved; }
};

// Writes all fifteen keys in table order, in one step: the file is read once, changed in memory,
// and replaced whole through a temporary file and a rename, so that a failure leaves the old file
// as it was. The file is made writable by its owner first. The passwords are protected; one that
// cannot be protected is written empty, never in the clear. The user's configuration folder is
// made (mode 0700) when the file is UserSettingsFilePath(). The version without a path writes to
// SettingsFilePath(). With `lang`, "Lang" of section "Language" is written in the same step (the
// language the user chose); without it, whatever the file holds there stays.
SettingsSaveResult SaveSettingsFile(const EncryptSetting& encrypt, const OutputSetting& output);
SettingsSaveResult SaveSettingsFile(const std::u16string& path, const EncryptSetting& encrypt,
                                    const OutputSetting& output,
                                    std::optional<std::int32_t> lang = std::nullopt);

// What went wrong, in the current language, empty when nothing did: the problem and, where the
// system gave one, the reason ("Permission denied.", "The disk is full.", ...).
std::u16string SettingsProblemText(const SettingsLoadResult& result);
std::u16string SettingsProblemText(const SettingsSaveResult& result);
// Why the value was left out, in the current language.
std::u16string DroppedSettingText(const DroppedSetting& dropped);
// Each different reason a value was left out, one line each, in the current language.
std::u16string DroppedSettingsText(const SettingsLoadResult& result);
// What the window tells the user once after its load (empty when there is nothing to tell): the
// problem followed by the note that the defaults are used, or the values that were left out and,
// when the load switched a password's option off, that it did.
std::u16string SettingsLoadNotice(const SettingsLoadResult& result);

// The encryption dialog's refusal for the first password whose option the load switched off
// (NeedOpenPassword, NeedAttachPassword, NeedOwnerPassword), or 0 when it switched none off. The
// window refuses to start with it until the user has saved the encryption settings again: the
// file asked for that password, and a run without it would write copies that open for anybody.
UINT SwitchedOffPasswordId(const SettingsLoadResult& result);

// The values the main window uses when LoadSettingsFile finds no file. OutputPath is left alone.
void ApplyMissingFileDefaults(EncryptSetting& encrypt, OutputSetting& output);

// The load of both programs: LoadSettingsFile, and the values of a missing file when it did not
// load (no file, or one that cannot be used: the result says which).
SettingsLoadResult LoadSettingsOrDefaults(const std::u16string& path, EncryptSetting& encrypt,
                                          OutputSetting& output);

// What the output panel shows after a load (the item of "cmbFolderSet").
enum class OutputFolderChoice : std::int32_t {
    SameAsSource = 0,
    CustomFolder = 3,
};

// The output folder overrules the stored "CoverSourceFile": with a folder the output goes there;
// without one it goes beside each source, which always takes the time suffix so that a source
// file is never replaced.
OutputFolderChoice ApplyOutputFolderRule(OutputSetting& output);

// "Lang" in section "Language", as the start-up reads it: an integer, -1 when the file or the key
// is missing. The caller decides what is in range.
std::int32_t ReadStartupLang();
std::int32_t ReadStartupLang(const std::u16string& path);

// The start-up language rule of both programs, as a language index: that of `code` (a --lang
// choice, LanguageIndexForCode) when it is not empty, else "Lang" of the settings file when it is
// 0 to kLastStoredLanguage, else the system's default language.
int StartupLanguageIndex(const std::u16string& settingsPath, std::string_view code = {});

// "LastFolder" in section "Folders": where the file dialogs started last time; empty when the
// file or the key is missing.
std::u16string ReadLastFolder(const std::u16string& path);
// Writes it into an existing settings file (replaced whole, as every write of it); false when
// there is no such file or it could not be written. A file of this key alone would read as a
// settings file without its keys, so the first save of the settings makes the file.
bool WriteLastFolder(const std::u16string& path, const std::u16string& folder);
