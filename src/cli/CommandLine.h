// The options of tessaro-batch, parsed from argv. Parsing reads no file: password files are only
// named here and read later, so that a usage error never consumes standard input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct CommandLine {
    bool Help = false;
    bool Version = false;
    bool ShowSettings = false;

    std::optional<std::string> SettingsFile; // --settings FILE
    std::optional<std::string> Lang;         // "en", "ja" or "zh"

    // Changes to EncryptSetting, for this run only.
    std::optional<std::int32_t> Level;      // Version 0..4
    std::optional<std::int32_t> Components; // 1 all, 2 all but metadata, 3 attachments only
    std::optional<std::string> OpenPasswordFile;
    std::optional<std::string> OwnerPasswordFile;
    bool NoOpenPassword = false;
    bool NoOwnerPassword = false;
    std::optional<std::int32_t> Print;  // 0..2
    std::optional<std::int32_t> Change; // 0..5
    std::optional<std::int32_t> Copy;   // 0, 1
    std::optional<std::int32_t> Access; // 0, 1

    // Changes to OutputSetting, for this run only.
    std::optional<std::string> OutputDir; // --output DIR
    bool BesideSource = false;
    std::optional<std::int32_t> TimeSuffix; // 0, 1
    std::optional<std::int32_t> Linearize;  // 0, 1

    std::optional<std::string> UnlockPasswordFile;
    bool Overwrite = false; // the answer to "File exists, cover it?"

    std::vector<std::string> Paths;
};

struct ParseResult {
    CommandLine Options;
    std::string Error; // empty when the command line is usable
};

// Parses the arguments after the program name. Options and paths may come in any order; "--"
// ends the options. "--name=value" and "--name value" are both accepted.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

} // namespace cli
