// What a run will do that a person should know before it writes anything: a signature that the
// copy loses, a PDF/A claim that encryption breaks, passwords that protect less than they seem to.
// The same list serves the dry run of tessaro-batch, its standard error and the window's notice
// before a run.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/JobModel.h"
#include "platform/WinDefs.h"

namespace core {

enum class RunWarning {
    Signed,                 // the copy's signatures will not verify
    PdfA,                   // the file claims PDF/A, which forbids encryption
    Attachments,            // the file has attachments
    MetadataClear,          // the XMP metadata stays readable
    WeakLevel,              // levels 0 to 3: passwords can be tried far faster than at 256-bit AES
    PermissionsUnprotected, // permissions without a permissions password: anyone can lift them
    SamePasswords,          // the open and the permissions password alike: the permissions do not hold
    OutputExists,           // a file of the output's name exists
};
inline constexpr std::size_t kRunWarningKinds = 8;

// The word scripts see ("signed", "pdfa", "attachments", "metadata-clear", "weak-level",
// "permissions-unprotected", "same-passwords", "output-exists"), whatever the language.
std::string_view WarningName(RunWarning warning);

// The warnings of `item` in a run with `setting` (its own passwords applied, SettingForItem), in
// the order of the enum; OutputExists is the caller's, who knows the output's name.
std::vector<RunWarning> WarningsFor(const FileItem& item, const EncryptSetting& setting);

// How many of the items waiting for conversion get each warning (OutputExists stays 0).
using WarningCounts = std::array<std::size_t, kRunWarningKinds>;
WarningCounts CountWarnings(const FileItemList& items, const EncryptSetting& setting);

// The string-table text that tells a warning with its count ("%1": the number of files). For
// attachments it depends on the scope of `setting`.
UINT WarningTextId(RunWarning warning, const EncryptSetting& setting);

} // namespace core
