// The settings of one run: the settings file (or its defaults), the output-folder rule, then the
// command line's changes. Nothing is written back.
#pragma once

#include <string>

#include "cli/CommandLine.h"
#include "core/JobModel.h"
#include "platform/WinDefs.h"

namespace cli {

struct SettingsProblem {
    UINT TextId = 0;     // a string-table text, or 0 when Detail says it all
    std::string Subject; // the file or folder it is about; may be empty
    std::string Detail;  // English detail for a problem the tables have no text for
    explicit operator bool() const { return TextId != 0 || !Detail.empty(); }
};

// Applies the options to records that hold the loaded settings: levels and permissions, the
// output choice (--beside-source selects the time suffix, as the output panel does), and the
// passwords read from their files. Checks the password options as the encryption dialog checks
// its fields (an empty password: NeedAttachPassword, NeedOpenPassword or NeedOwnerPassword; the same open
// and permissions password: SamePasswords).
SettingsProblem ApplyOptions(const CommandLine& options, EncryptSetting& encrypt, OutputSetting& output);

// Every field of both records as "Name=value" lines in the order of the settings file; the
// passwords as "<set>" or "<empty>".
std::string DescribeSettings(const EncryptSetting& encrypt, const OutputSetting& output);

} // namespace cli
