// The options of tessaro-batch, parsed from argv, and the help that describes them. One table of
// options drives the parser, the text of --help and the man page, so the three never disagree;
// the help's paragraphs are string-table texts (core::ids::BatchHelp...), in every language.
// Parsing reads no file: password files are only named here and read later, so that a usage
// error never consumes standard input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinDefs.h"

namespace cli {

// The most files --jobs may prepare at once.
constexpr unsigned kMaxJobs = 256;

struct CommandLine {
    bool Help = false;
    bool Version = false;
    bool ShowSettings = false;
    bool Quiet = false; // only problems reach standard error

    std::optional<std::string> SettingsFile; // --settings FILE
    std::optional<std::string> Lang;         // "en", "ja" or "zh"

    // Changes to EncryptSetting, for this run only.
    std::optional<std::int32_t> Level;      // Version 0..4
    std::optional<std::int32_t> Components; // 1 all, 2 all but metadata, 3 attachments only
    std::optional<std::string> OpenPasswordFile;
    std::optional<std::string> OwnerPasswordFile;
    bool NoOpenPassword = false;
    bool NoOwnerPassword = false;
    bool Decrypt = false;                  // both passwords off: unprotected copies
    std::optional<std::int32_t> Print;     // 0..2
    std::optional<std::int32_t> Change;    // 0..5, as given by number
    std::optional<std::string> ChangeName; // a named choice, resolved against the run's level
    std::optional<std::int32_t> Copy;      // 0, 1
    std::optional<std::int32_t> Access;    // 0, 1

    // Changes to OutputSetting, for this run only.
    std::optional<std::string> OutputDir; // --output DIR
    bool BesideSource = false;
    std::optional<std::int32_t> TimeSuffix; // 0, 1
    std::optional<std::int32_t> Linearize;  // 0, 1

    std::optional<std::string> UnlockPasswordFile;
    std::optional<std::string> PasswordsFrom;     // --passwords-from FILE: a password for each file
    std::optional<std::string> GeneratePasswords; // --generate-passwords FILE: made here, saved there
    bool DryRun = false;                          // everything up to writing, and nothing written
    bool Overwrite = false;                       // the answer to "The file exists. Replace it?"

    std::optional<std::string> FilesFrom; // --files-from FILE: more paths, "-" for standard input
    bool Null = false;                    // the paths of --files-from are NUL-separated
    std::optional<unsigned> Jobs;         // files prepared at once (1..kMaxJobs)
    bool Json = false;                    // one JSON object per input on standard output
    bool NoCopyCheck = false;             // copies are named without being opened again and checked

    std::vector<std::string> Paths;
};

// A message of the string tables with its arguments (UTF-8), printed in the run's language.
struct Message {
    UINT TextId = 0;
    std::vector<std::string> Arguments;
    explicit operator bool() const { return TextId != 0; }
};

struct ParseResult {
    CommandLine Options;
    Message Error; // empty when the command line is usable
};

// Parses the arguments after the program name. Options and paths may come in any order; "--"
// ends the options. "--name=value" and "--name value" are both accepted. An unknown option is
// answered with the closest known one when it is near enough to be a typing slip.
ParseResult ParseCommandLine(const std::vector<std::string>& args);

// The "--lang" value among `args` when it is a valid one, so that a usage error can be told in
// the language the user asked for; empty otherwise.
std::string LangArgument(const std::vector<std::string>& args);

// The "--settings" value among `args` (the last one wins, as in the parser), so that a usage error
// is told in the language of the settings file the run would have used; none when not given
// or empty.
std::optional<std::string> SettingsArgument(const std::vector<std::string>& args);

// The named choices of --change at levels 1 to 4 and their ChangeAllowed numbers.
std::optional<std::int32_t> ChangeNumberForName(const std::string& name);
// The same at level 0 (40-bit RC4 knows no separate form filling or page assembly): the number
// whose rights at level 0 match the name, or nothing for "forms" and "assembly".
std::optional<std::int32_t> Level0ChangeNumberForName(const std::string& name);

// Every option the parser knows, long names and their short aliases ("-h", "-q"), in help order.
std::vector<std::string> OptionNames();

// The string ids --help is made of, in the order it shows them.
std::vector<UINT> HelpTextIds();

// The text of --help in `language` (1033, 1041 or 2052): plain text, lines of at most 79 terminal
// columns (a Chinese or Japanese character takes two).
std::string UsageText(LANGID language);
// The same in the current language.
std::string UsageText();

// The same content as a man page (roff, man macros), for `version`, in English.
std::string ManPage(const std::string& version);

} // namespace cli
