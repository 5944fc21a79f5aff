// "setting.ini": the encryption and output settings kept from one run to the next, and the
// language the start-up reads. Everything goes through the private-profile functions.
#pragma once

#include "core/JobModel.h"

#include <cstdint>
#include <string>

// The executable's folder followed by "setting.ini".
std::u16string SettingsFilePath();

// Reads both records from the file. Returns false, changing nothing, when the file does not
// exist. Otherwise every key is read in file order and checked: a missing key takes its default,
// a value out of range (taken as unsigned, so a negative one always is) takes its key's own
// replacement, an output folder that no longer exists is dropped, and a password survives only
// when the flag that switches it on has just loaded as 1. Protected passwords are unprotected; a
// value that is not one of ours is the password as it was typed.
bool LoadSettingsFile(EncryptSetting& encrypt, OutputSetting& output);
bool LoadSettingsFile(const std::u16string& path, EncryptSetting& encrypt, OutputSetting& output);

// Writes all fifteen keys, the passwords protected (a password that cannot be protected is
// written empty, never in the clear), making the file writable by its owner before and after.
// A write that fails is ignored: the answer is always true.
bool SaveSettingsFile(const EncryptSetting& encrypt, const OutputSetting& output);
bool SaveSettingsFile(const std::u16string& path, const EncryptSetting& encrypt, const OutputSetting& output);

// The values the main window uses when LoadSettingsFile finds no file. OutputPath is left alone.
void ApplyMissingFileDefaults(EncryptSetting& encrypt, OutputSetting& output);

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
