// The settings of one run: the settings file (or its defaults), the output-folder rule, then the
// command line's changes. Nothing is written back.
#pragma once

#include <string>

#include "cli/CommandLine.h"
#include "core/JobModel.h"
#include "platform/WinDefs.h"
#include "settings/SettingsFile.h"

namespace cli {

struct SettingsProblem {
    UINT TextId = 0;     // a string-table text, or 0 when Detail says it all
    std::string Subject; // the file or folder it is about; may be empty
    std::string Detail;  // the text when TextId is 0 (already in the chosen language, or English
                         // detail for a problem the tables have no text for)
    UINT HintId = 0;     // a string-table text that follows, saying what to do; 0 for none
    explicit operator bool() const { return TextId != 0 || !Detail.empty(); }
};

// Applies the options to records that hold the loaded settings: levels and permissions, the
// output choice (--beside-source selects the time suffix, as the output panel does), and the
// passwords read from their files. Checks the password options as the encryption dialog checks
// its fields (an empty password: NeedAttachPassword, NeedOpenPassword or NeedOwnerPassword; a
// password core::CheckSettingPasswords refuses at the run's level; the same open and permissions
// password: SamePasswords).
SettingsProblem ApplyOptions(const CommandLine& options, EncryptSetting& encrypt, OutputSetting& output);

// Refuses the run when the load left out a value that the run would use: a stored password that
// cannot be recovered here (or is too long), still switched on and not given again by a password
// file, or an output folder too long to read when no --output or --beside-source replaces it.
SettingsProblem CheckDroppedSettings(const SettingsLoadResult& loaded, const CommandLine& options,
                                     const EncryptSetting& encrypt);

// Every field of both records as "Name=value" lines in the order of the settings file; the
// passwords as "<set>" or "<empty>".
std::string DescribeSettings(const EncryptSetting& encrypt, const OutputSetting& output);

} // namespace cli
