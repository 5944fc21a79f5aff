#include "cli/CommandLine.h"

#include <functional>
#include <map>

namespace cli {

namespace {

// A whole decimal number in [low, high]; nothing else (no sign, no blanks, no trailing text).
std::optional<std::int32_t> ParseNumber(const std::string& text, std::int32_t low, std::int32_t high)
{
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

struct ValueOption {
    // Stores the value; returns an error text, empty when the value was accepted.
    std::function<std::string(CommandLine&, const std::string&)> store;
};

ValueOption Number(std::optional<std::int32_t> CommandLine::*field, std::int32_t low, std::int32_t high)
{
    return {[=](CommandLine& c, const std::string& v) -> std::string {
        std::optional<std::int32_t> n = ParseNumber(v, low, high);
        if (!n)
            return "expects a number from " + std::to_string(low) + " to " + std::to_string(high) +
                   ", not '" + v + "'";
        c.*field = n;
        return {};
    }};
}

ValueOption Text(std::optional<std::string> CommandLine::*field)
{
    return {[=](CommandLine& c, const std::string& v) -> std::string {
        if (v.empty())
            return "expects a value";
        c.*field = v;
        return {};
    }};
}

const std::map<std::string, ValueOption>& ValueOptions()
{
    static const std::map<std::string, ValueOption> options = {
        {"--settings", Text(&CommandLine::SettingsFile)},
        {"--lang", {[](CommandLine& c, const std::string& v) -> std::string {
             if (v != "en" && v != "ja" && v != "zh")
                 return "expects en, ja or zh, not '" + v + "'";
             c.Lang = v;
             return {};
         }}},
        {"--level", Number(&CommandLine::Level, 0, 4)},
        {"--encrypt", {[](CommandLine& c, const std::string& v) -> std::string {
             if (v == "all")
                 c.Components = 1;
             else if (v == "no-metadata")
                 c.Components = 2;
             else if (v == "attachments")
                 c.Components = 3;
             else
                 return "expects all, no-metadata or attachments, not '" + v + "'";
             return {};
         }}},
        {"--open-password-file", Text(&CommandLine::OpenPasswordFile)},
        {"--owner-password-file", Text(&CommandLine::OwnerPasswordFile)},
        {"--unlock-password-file", Text(&CommandLine::UnlockPasswordFile)},
        {"--print", Number(&CommandLine::Print, 0, 2)},
        {"--change", Number(&CommandLine::Change, 0, 5)},
        {"--copy", Number(&CommandLine::Copy, 0, 1)},
        {"--access", Number(&CommandLine::Access, 0, 1)},
        {"--output", Text(&CommandLine::OutputDir)},
        {"--time-suffix", Number(&CommandLine::TimeSuffix, 0, 1)},
        {"--linearize", Number(&CommandLine::Linearize, 0, 1)},
        {"--overwrite", {[](CommandLine& c, const std::string& v) -> std::string {
             if (v == "yes")
                 c.Overwrite = true;
             else if (v == "no")
                 c.Overwrite = false;
             else
                 return "expects yes or no, not '" + v + "'";
             return {};
         }}},
    };
    return options;
}

const std::map<std::string, bool CommandLine::*>& FlagOptions()
{
    static const std::map<std::string, bool CommandLine::*> options = {
        {"--help", &CommandLine::Help},
        {"-h", &CommandLine::Help},
        {"--version", &CommandLine::Version},
        {"--show-settings", &CommandLine::ShowSettings},
        {"--no-open-password", &CommandLine::NoOpenPassword},
        {"--no-owner-password", &CommandLine::NoOwnerPassword},
        {"--beside-source", &CommandLine::BesideSource},
    };
    return options;
}

// Conflicts that no single option can see.
std::string CheckCombination(const CommandLine& c)
{
    if (c.OpenPasswordFile && c.NoOpenPassword)
        return "--open-password-file and --no-open-password contradict each other";
    if (c.OwnerPasswordFile && c.NoOwnerPassword)
        return "--owner-password-file and --no-owner-password contradict each other";
    if (c.OutputDir && c.BesideSource)
        return "--output and --beside-source contradict each other";
    int fromStdin = 0;
    for (const std::optional<std::string>* file :
         {&c.OpenPasswordFile, &c.OwnerPasswordFile, &c.UnlockPasswordFile})
        if (*file && **file == "-")
            ++fromStdin;
    if (fromStdin > 1)
        return "standard input ('-') can give only one password";
    return {};
}

} // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args)
{
    ParseResult result;
    CommandLine& c = result.Options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            c.Paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (std::size_t eq = arg.find('='); eq != std::string::npos && arg.compare(0, 2, "--") == 0) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        if (auto flag = FlagOptions().find(name); flag != FlagOptions().end()) {
            if (inlineValue) {
                result.Error = name + " takes no value";
                return result;
            }
            c.*(flag->second) = true;
            continue;
        }
        auto option = ValueOptions().find(name);
        if (option == ValueOptions().end()) {
            result.Error = "unknown option '" + name + "'";
            return result;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            result.Error = name + " expects a value";
            return result;
        }
        if (std::string error = option->second.store(c, value); !error.empty()) {
            result.Error = name + " " + error;
            return result;
        }
    }
    result.Error = CheckCombination(c);
    return result;
}

std::string UsageText()
{
    return R"(Usage: tessaro-batch [options] PATH...

Protects PDF files with the PDF standard security handler, or writes unprotected copies, one new
file per input. Each PATH is a PDF file or a folder (its PDF files, one level deep). Settings
start from "setting.ini" beside the program; the options change them for this run only.

  --settings FILE             read the settings from FILE instead
  --level 0..4                0 40-bit RC4, 1 and 2 128-bit RC4, 3 128-bit AES, 4 256-bit AES
  --encrypt all|no-metadata|attachments
  --open-password-file F      require this password to open (with attachments: to open them)
  --owner-password-file F     protect the permissions with this password
  --no-open-password          --no-owner-password
  --print 0..2                not allowed, low resolution, high resolution
  --change 0..5               none ... everything except extracting pages
  --copy 0|1                  --access 0|1 (text access for screen readers)
  --output DIR                write into DIR
  --beside-source             write beside each source file (needs the time suffix)
  --time-suffix 0|1           append _YYYYMMDD_hhmmss to every output name
  --linearize 0|1             write linearized files
  --unlock-password-file F    the password for inputs that are already protected
  --overwrite yes|no          replace an existing output file (default no: that file fails)
  --lang en|ja|zh             language of every text
  --show-settings             print the effective settings and exit
  --help, --version

A password file holds the password on its first line; '-' reads it from standard input.
Passwords are never taken from the command line.

Standard output: one line per file, <state>TAB<source>TAB<output or empty>.
Exit status: 0 every file completed; 1 some file failed, was refused or left out;
2 usage error or refused run.
)";
}

} // namespace cli
