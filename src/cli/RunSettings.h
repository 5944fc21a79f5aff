// The settings of one run: the settings file (or its defaults), the output-folder rule, then the
// command line's changes. Nothing is written back.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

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
    std::vector<std::string> Arguments; // TextId's %1, %2, ... (names escaped)
    // The settings' choices do not go together (not the options' spelling, nor a file that cannot
    // be read): --show-settings still shows them, with this problem after them.
    bool RunWouldRefuse = false;
    explicit operator bool() const { return TextId != 0 || !Detail.empty(); }
};

// Applies the options to records that hold the loaded settings: levels and permissions (a named
// --change choice resolved for the run's level), --decrypt, the output choice (--beside-source
// selects the time suffix, as the output panel does), and the passwords read from their files
// (a terminal is asked, `prompt` shows the question). Refuses what the encryption dialog and the
// Start command would refuse, each with a text that names the option that mends it: an empty
// password (NeedAttachPassword, NeedOpenPassword, NeedOwnerPassword), a password
// core::CheckSettingPasswords refuses at the run's level, the same open and permissions password
// (SamePasswords), attachments only without their password or with linearized output, a part of the document
// that level 0 cannot encrypt alone, a --change name level 0 does not have, an output folder that is missing
// or cannot be written, and the source's folder without the time suffix.
SettingsProblem ApplyOptions(const CommandLine& options, EncryptSetting& encrypt, OutputSetting& output,
                             std::FILE* prompt = stderr);

// True when the settings put a password on the copies: an open (or attachment) password or a
// permissions password that is switched on and not empty.
bool ProtectsCopies(const EncryptSetting& encrypt);

// Refuses the run when the load left out a value that the run would use: a stored password that
// cannot be recovered here (or is too long), switched on (or switched off by the load) and neither
// given again by a password file nor switched off by the command line, or an output folder too
// long to read when no --output or --beside-source replaces it.
SettingsProblem CheckDroppedSettings(const SettingsLoadResult& loaded, const CommandLine& options,
                                     const EncryptSetting& encrypt);

// Refuses the run when a password is switched on but empty (core::MissingPasswordId): such copies
// would carry a password everybody knows. The text says how to give it or switch it off.
SettingsProblem CheckMissingPasswords(const EncryptSetting& encrypt);

// Every field of both records as "Name=value" lines in the order of the settings file; the
// passwords as "<set>" or "<empty>".
std::string DescribeSettings(const EncryptSetting& encrypt, const OutputSetting& output);

} // namespace cli
