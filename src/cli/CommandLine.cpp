#include "cli/CommandLine.h"

#include "cli/PathList.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

#include "core/StringIds.h"

namespace cli {

namespace {

using core::ids::UsageBadValue;

// ---- The help's building blocks, shared by --help and the man page.

struct Item {
    std::string label;
    std::string text;
};

struct Block {
    enum Kind { Paragraph, List, Example } kind;
    std::string text;        // Paragraph: the text; Example: the command, lines joined by "\n"
    std::vector<Item> items; // List
};

Block P(std::string text)
{
    return {Block::Paragraph, std::move(text), {}};
}
Block L(std::vector<Item> items)
{
    return {Block::List, {}, std::move(items)};
}
Block X(std::string command)
{
    return {Block::Example, std::move(command), {}};
}

// ---- The options.

using Store = std::function<Message(CommandLine&, const std::string& name, const std::string& value)>;

struct Option {
    std::string name;  // "--level"
    std::string alias; // "-h", or empty
    std::string value; // the value as the help writes it; empty for a flag
    std::vector<Block> help;
    Store store;                       // value options
    bool CommandLine::*flag = nullptr; // flags
};

struct Section {
    std::string title;
    std::vector<Block> intro;
    std::vector<Option> options;
};

Message BadValue(const std::string& name, const std::string& accepted, const std::string& value)
{
    return {UsageBadValue, {name, accepted, value}};
}

// A choice among words (and, for the numbered settings, their numbers).
Store Choice(std::optional<std::int32_t> CommandLine::*field,
             std::vector<std::pair<std::string, std::int32_t>> words, std::string accepted)
{
    return [=](CommandLine& c, const std::string& name, const std::string& v) -> Message {
        for (const auto& [word, number] : words)
            if (v == word) {
                c.*field = number;
                return {};
            }
        return BadValue(name, accepted, v);
    };
}

Store Number(std::optional<std::int32_t> CommandLine::*field, std::int32_t low, std::int32_t high)
{
    std::vector<std::pair<std::string, std::int32_t>> words;
    std::string accepted;
    for (std::int32_t n = low; n <= high; ++n) {
        words.emplace_back(std::to_string(n), n);
        accepted += (n == low ? "" : "|") + std::to_string(n);
    }
    return Choice(field, std::move(words), accepted);
}

Store YesNo(std::optional<std::int32_t> CommandLine::*field)
{
    return Choice(field, {{"yes", 1}, {"no", 0}, {"1", 1}, {"0", 0}}, "yes|no");
}

Store Word(std::optional<std::string> CommandLine::*field, std::vector<std::string> words,
           std::string accepted)
{
    return [=](CommandLine& c, const std::string& name, const std::string& v) -> Message {
        if (std::find(words.begin(), words.end(), v) == words.end())
            return BadValue(name, accepted, v);
        c.*field = v;
        return {};
    };
}

Store Text(std::optional<std::string> CommandLine::*field)
{
    return [=](CommandLine& c, const std::string& name, const std::string& v) -> Message {
        if (v.empty())
            return {core::ids::UsageNeedsValue, {name}};
        c.*field = v;
        return {};
    };
}

Store JobCount()
{
    return [](CommandLine& c, const std::string& name, const std::string& v) -> Message {
        const std::string accepted = "1.." + std::to_string(kMaxJobs);
        if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos)
            return BadValue(name, accepted, v);
        const unsigned n = static_cast<unsigned>(std::stoul(v));
        if (n < 1 || n > kMaxJobs)
            return BadValue(name, accepted, v);
        c.Jobs = n;
        return {};
    };
}

const std::vector<std::pair<std::string, std::int32_t>> kChangeNames = {
    {"none", 0}, {"forms", 1}, {"annotate", 2}, {"all-but-assembly", 3}, {"assembly", 4}, {"all", 5},
};
const std::vector<std::pair<std::string, std::int32_t>> kLevel0ChangeNames = {
    {"none", 0},
    {"annotate", 1},
    {"all-but-assembly", 2},
    {"all", 4},
};

Store ChangeChoice()
{
    return [](CommandLine& c, const std::string& name, const std::string& v) -> Message {
        if (v.size() == 1 && v[0] >= '0' && v[0] <= '5') {
            c.Change = v[0] - '0';
            c.ChangeName.reset();
            return {};
        }
        if (!ChangeNumberForName(v))
            return BadValue(name, "none|forms|annotate|all-but-assembly|assembly|all|0..5", v);
        c.ChangeName = v;
        c.Change.reset();
        return {};
    };
}

const std::vector<Section>& Sections()
{
    static const std::vector<Section> sections = {
        {"Protection",
         {},
         {
             {"--level",
              "",
              "0|1|2|3|4",
              {P("How the copies are encrypted, and which readers open them:"),
               L({{"0", "40-bit RC4 (revision 2). Every reader opens it, and anyone can break it in minutes. "
                        "It knows only four rights: printing, changing, copying and commenting."},
                  {"1", "128-bit RC4 (revision 3; revision 4 with --encrypt no-metadata or attachments). "
                        "Acrobat 5 and later, and every current reader."},
                  {"2", "the same as 1: levels 1 and 2 write the same files."},
                  {"3", "128-bit AES (revision 4). Acrobat 7 and later, and every current reader."},
                  {"4",
                   "256-bit AES (revision 6). Acrobat X and later, and current poppler, MuPDF, pdf.js "
                   "and web browsers. The strongest: use it unless old readers must open the copies."}})},
              Number(&CommandLine::Level, 0, 4)},
             {"--encrypt",
              "",
              "all|no-metadata|attachments",
              {P("What is encrypted:"),
               L({{"all", "everything."},
                  {"no-metadata", "everything but the metadata, which search engines can still read. "
                                  "Needs level 1 or higher."},
                  {"attachments", "only the file attachments; the rest opens without a password. The "
                                  "password of --open-password-file opens the attachments, and no "
                                  "permissions password is set. Needs level 1 or higher."}})},
              Choice(&CommandLine::Components, {{"all", 1}, {"no-metadata", 2}, {"attachments", 3}},
                     "all|no-metadata|attachments")},
             {"--open-password-file",
              "",
              "FILE",
              {P("Require the password on the first line of FILE to open the copies (with --encrypt "
                 "attachments: to open their attachments).")},
              Text(&CommandLine::OpenPasswordFile)},
             {"--owner-password-file",
              "",
              "FILE",
              {P("Protect the permissions below with the password on the first line of FILE. Without a "
                 "permissions password the permission options have no effect.")},
              Text(&CommandLine::OwnerPasswordFile)},
             {"--no-open-password",
              "",
              "",
              {P("Switch off an open password that the settings file sets (with --generate-passwords: leave "
                 "the "
                 "open_password column empty).")},
              nullptr,
              &CommandLine::NoOpenPassword},
             {"--no-owner-password",
              "",
              "",
              {P("Switch off a permissions password that the settings file sets (with --generate-passwords: "
                 "leave "
                 "the permissions_password column empty).")},
              nullptr,
              &CommandLine::NoOwnerPassword},
             {"--decrypt",
              "",
              "",
              {P("Write unprotected copies: both passwords off, whatever the settings file says. This is how "
                 "protection is removed; inputs that are protected need --unlock-password-file.")},
              nullptr,
              &CommandLine::Decrypt},
         }},
        {"Permissions (they need a permissions password)",
         {},
         {
             {"--print",
              "",
              "none|low|high",
              {P("Printing (0, 1 and 2 are the same choices):"),
               L({{"none", "no printing."},
                  {"low", "printing at low resolution only; at level 0 the same as high."},
                  {"high", "printing at full quality."}})},
              Choice(&CommandLine::Print,
                     {{"none", 0}, {"low", 1}, {"high", 2}, {"0", 0}, {"1", 1}, {"2", 2}}, "none|low|high")},
             {"--change",
              "",
              "none|forms|annotate|all-but-assembly|assembly|all",
              {P("What may be changed. At levels 1 to 4 (the numbers 0 to 5 are the same choices):"),
               L({{"none", "no change (0)."},
                  {"forms", "filling in forms and signing (1)."},
                  {"annotate", "that and commenting (2)."},
                  {"all-but-assembly", "that and changing the contents; no inserting, deleting or "
                                       "rotating of pages (3)."},
                  {"assembly", "inserting, deleting and rotating pages, nothing else (4)."},
                  {"all", "everything except extracting pages (5)."}}),
               P("At level 0 the names give the rights 40-bit RC4 has: annotate is commenting, filling in "
                 "forms and signing; all-but-assembly adds changing the contents; all is everything except "
                 "extracting pages; forms and assembly do not exist there. A number keeps the meaning it "
                 "has at level 0: 1 commenting, filling in forms and signing; 2 that and changing the "
                 "contents; 3 changing the contents (page layout), filling in forms and signing; "
                 "4 everything except extracting pages; 5 no change.")},
              ChangeChoice()},
             {"--copy",
              "",
              "yes|no",
              {P("Copying of text and images (at level 0 this includes access for screen readers).")},
              YesNo(&CommandLine::Copy)},
             {"--access",
              "",
              "yes|no",
              {P("Access to the text for screen readers (levels 1 to 4).")},
              YesNo(&CommandLine::Access)},
         }},
        {"Output",
         {},
         {
             {"--output",
              "",
              "DIR",
              {P("Write the copies into the folder DIR, which must exist, under the names of their "
                 "sources.")},
              Text(&CommandLine::OutputDir)},
             {"--beside-source",
              "",
              "",
              {P("Write each copy beside its source, always with the time suffix.")},
              nullptr,
              &CommandLine::BesideSource},
             {"--time-suffix",
              "",
              "yes|no",
              {P("Append _YYYYMMDD_hhmmss (local time) to every output name. Without it, a file whose own "
                 "folder is the output folder still gets the suffix, so that no source is replaced.")},
              YesNo(&CommandLine::TimeSuffix)},
             {"--linearize",
              "",
              "yes|no",
              {P("Write linearized files, for fast viewing over the web (not with --encrypt "
                 "attachments).")},
              YesNo(&CommandLine::Linearize)},
             {"--overwrite",
              "",
              "yes|no",
              {P("Replace an output file that exists already. Default no: that file fails and the "
                 "existing one is kept.")},
              [](CommandLine& c, const std::string& name, const std::string& v) -> Message {
                  if (v != "yes" && v != "no")
                      return BadValue(name, "yes|no", v);
                  c.Overwrite = v == "yes";
                  return {};
              }},
         }},
        {"Inputs and passwords",
         {},
         {
             {"--unlock-password-file",
              "",
              "FILE",
              {P("The password that unlocks inputs that are protected already, on the first line of FILE. "
                 "Where a file has a permissions password, only that one unlocks it: its open password "
                 "alone does not. Inputs it does not unlock are refused; the others go on."),
               P("A password file holds the password on its first line, in UTF-8; the line end is not part "
                 "of it. FILE '-' reads it from standard input, and at a terminal you are asked for it "
                 "without it being shown. Passwords are never taken from the command line, where every "
                 "user of the machine could read them.")},
              Text(&CommandLine::UnlockPasswordFile)},
             {"--passwords-from",
              "",
              "FILE",
              {P("Protect each input with its own passwords, from the password list FILE, instead of those "
                 "of the settings and options; the permissions, level and scope stay the run's. FILE is a "
                 "CSV file (as a spreadsheet saves it: UTF-8, a header row, commas, quotes around cells that "
                 "need them) with the columns file, open_password and permissions_password in any order; "
                 "other columns are ignored. A file is named by its path, absolute or relative to FILE's "
                 "folder, and an input takes the row that names the same file, however it is spelled. An "
                 "empty cell switches that password off for the file. An input without a row, or whose row "
                 "holds a password the level cannot store, is refused (the message names the row and the "
                 "column, never the password); a row that names no input is a warning. FILE must be a "
                 "regular file of at most 64 MB; keep it readable by you alone."),
               X("file,open_password,permissions_password\n"
                 "pay/anna.pdf,Zq7Tm4kWd9,Hr3Xc8Pn2Lm\n"
                 "pay/ben.pdf,Wy2Fj6RbQ4,Kt9Vs3Ge7Np")},
              Text(&CommandLine::PasswordsFrom)},
             {"--generate-passwords",
              "",
              "FILE",
              {P("Give each input a fresh open password and a fresh permissions password (20 letters and "
                 "digits, without look-alikes such as 0 and O, from the system's random source), and write "
                 "them to the new file FILE in the format of --passwords-from, with an output column that "
                 "names each copy. --no-open-password or --no-owner-password leaves that column empty. FILE "
                 "is created readable by you alone and never replaces a file; it is written whole and "
                 "flushed to disk before the first copy is named, so that no copy exists whose password is "
                 "not on disk.")},
              Text(&CommandLine::GeneratePasswords)},
         }},
        {"Many files",
         {},
         {
             {"--files-from",
              "",
              "FILE",
              {P("Take more paths from FILE, one per line, after the PATH arguments and in the file's order; "
                 "FILE '-' reads them from standard input. Empty lines are skipped; every other byte of a "
                 "line is part of its path. A list far longer than the command line allows works: up to " +
                 std::to_string(kMaxListPaths) + " paths and " + std::to_string(kMaxListBytes >> 20) +
                 " MB, each path at most " + std::to_string(kMaxListPathBytes) +
                 " bytes; a longer one is a usage error.")},
              Text(&CommandLine::FilesFrom)},
             {"--null",
              "",
              "",
              {P("The paths of --files-from end with a NUL byte instead of a line end, as find -print0 "
                 "writes "
                 "them: for names that hold a line end.")},
              nullptr,
              &CommandLine::Null},
             {"--jobs",
              "",
              "N",
              {P("Prepare up to N files at once (reading, protecting and writing them), 1 to 256; by "
                 "default as many as the processors the program may run on. Whatever N, each file is "
                 "reported, asked about and given its name one after the other, in the order of the "
                 "inputs, so that a run gives what --jobs 1 gives, which works on one file at a time. "
                 "Files larger than a share of the memory are prepared alone.")},
              JobCount()},
             {"--dry-run",
              "",
              "",
              {P("Do everything a run does up to writing (take in the inputs, unlock them, check the "
                 "passwords against the level, choose the output names, apply --overwrite) and write "
                 "nothing. Each input gets a line with the state ready or refused and the output's path; "
                 "with --json each line also has warnings, a list of: signed (the copy's signatures will "
                 "not verify), pdfa (the file claims PDF/A, which forbids encryption), attachments (the "
                 "file has attachments), metadata-clear (its XMP metadata stays readable), weak-level "
                 "(levels 0 to 3: passwords can be tried millions of times faster than at level 4), "
                 "permissions-unprotected (permissions without a permissions password, which anyone can "
                 "lift), same-passwords (the same open and permissions password: the permissions do not "
                 "hold), output-exists. The exit status is 0 when every input is ready, 1 otherwise. "
                 "Without --dry-run the same warnings reach standard error before the run, once per kind "
                 "with the number of files.")},
              nullptr,
              &CommandLine::DryRun},
             {"--json",
              "",
              "",
              {P("Write one JSON object per input on standard output instead of the tab-separated line "
                 "(see Standard output), for scripts that merge the results of several runs.")},
              nullptr,
              &CommandLine::Json},
         }},
        {"Other",
         {},
         {
             {"--settings",
              "",
              "FILE",
              {P("Start from the settings in FILE instead of the user's setting.ini.")},
              Text(&CommandLine::SettingsFile)},
             {"--lang",
              "",
              "en|ja|zh",
              {P("The language of the messages on standard error (by default that of the settings file, "
                 "else the locale's). Standard output never changes with the language.")},
              Word(&CommandLine::Lang, {"en", "ja", "zh"}, "en|ja|zh")},
             {"--quiet",
              "-q",
              "",
              {P("Tell only problems on standard error: no \"Success!\" and no notes.")},
              nullptr,
              &CommandLine::Quiet},
             {"--show-settings",
              "",
              "",
              {P("Print the settings of this run, the passwords as <set> or <empty>, and exit. Settings "
                 "that a run would refuse are printed too, followed on standard error by the reasons, "
                 "and the exit status is 2.")},
              nullptr,
              &CommandLine::ShowSettings},
             {"--help", "-h", "", {P("Print this help and exit.")}, nullptr, &CommandLine::Help},
             {"--version", "", "", {P("Print the version and exit.")}, nullptr, &CommandLine::Version},
         }},
    };
    return sections;
}

const std::vector<Block>& Description()
{
    static const std::vector<Block> blocks = {
        P("Protects PDF files with the PDF standard security handler (an open password, a permissions "
          "password and the permissions it guards), or writes unprotected copies of them: one new file per "
          "input, and a source file is never changed. It runs the batch core of the Tessaro window, so the "
          "copies are those the window writes with the same settings."),
        P("Each PATH is a PDF file or a folder. A folder gives its PDF files one level deep, in name order; "
          "sub-folders and hidden files are left out (name such a file directly). The settings "
          "start from the user's own setting.ini: $XDG_CONFIG_HOME/tessaro/setting.ini, else "
          "~/.config/tessaro/setting.ini, beside the key that protects its passwords. A setting.ini beside "
          "the program is read instead only when it is there already and belongs to the user who runs the "
          "program (a portable copy); none is ever made there. The options change the settings for this "
          "run only, and nothing is written back. A password that is switched on but empty (one that "
          "cannot be recovered by this user, say) stops the run with exit status 2."),
    };
    return blocks;
}

struct TextSection {
    std::string title;
    std::vector<Block> blocks;
};

const std::vector<TextSection>& Trailer()
{
    static const std::vector<TextSection> sections = {
        {"Standard output",
         {P("One line per input, in the order of the inputs: STATE, a tab, SOURCE, a tab, OUTPUT. SOURCE "
            "is the absolute path of the input; OUTPUT is the path of the copy, empty unless STATE is "
            "completed. A file named twice gets one line. STATE is one of these words, whatever the "
            "language:"),
          L({{"completed", "the copy was written."},
             {"failed", "the file was tried and no copy written (an engine error, an output that exists, a "
                        "save that failed); standard error says why."},
             {"refused", "the input was not taken: missing, unreadable, not a PDF file, damaged, a folder "
                         "without PDF files, protected and not unlocked, or under certificate security."},
             {"left-out", "the file was taken but not tried, because the run ended early."},
             {"cancelled", "the file was not tried, because the run was interrupted."}}),
          P("In SOURCE and OUTPUT a tab is written as \\t, a newline as \\n, a carriage return as \\r, a "
            "backslash as \\\\, and every other control character, and every byte that is not UTF-8, as "
            "\\xHH (two hexadecimal digits per byte). So every line stays one line and no name reaches the "
            "terminal raw. Names in the messages on standard error are written the same way."),
          P("With --json each line is one JSON object instead, with these keys in this order: state (the "
            "word above), source, output (null unless completed), pages (null when unknown), message_id "
            "and message (the last message about the input, its number and its English text whatever the "
            "language, or null), before and after (the protection of the source and of the copy, null "
            "when unknown or not written), passwords (\"settings\", \"list\" or \"generated\": where the "
            "input's "
            "passwords come from, never the passwords themselves; null for an input refused for its list "
            "row), "
            "verified (true when the copy was opened again and checked before it was named: its "
            "passwords, protection, pages and attachments; null unless completed), writer (which of the "
            "engine's writers made the copy: \"stream\", which copies each object's bytes, or \"qpdf\", "
            "which writes the document anew; null unless completed) "
            "and, in a dry run, warnings (see --dry-run). A protection is {\"encrypted\": false}, or "
            "{\"encrypted\": "
            "true} with cipher (\"RC4\" or \"AES\"), bits (40, 128 or 256), scope (\"all\", "
            "\"all-but-metadata\" or \"attachments\"), open_password and owner_password (true or false) "
            "and permissions (the P value). Names are JSON strings; a byte of a name that is not UTF-8 is "
            "written as \\udcXX, XX being the byte, which Python's os.fsencode turns back into it.")}},
        {"Standard error",
         {P("Messages in the chosen language, one per line, each beginning with the program's name. At the "
            "end of a run that was not interrupted: \"Success!\" when every file was completed, otherwise "
            "how many "
            "files were not converted. A run without any password says once that its copies are not "
            "protected.")}},
        {"Exit status",
         {L({{"0", "every input was completed."},
             {"1", "some input failed, was refused or left out, or the program ran out of memory."},
             {"2", "a usage error or settings that cannot be used: nothing was read or written, and "
                   "standard output is empty (with --show-settings it holds the settings)."},
             {"130", "interrupted by Ctrl-C (143 for SIGTERM, 129 for SIGHUP). The file being written is "
                     "finished, no further file is started, and every input still gets its line. A second "
                     "Ctrl-C ends the program at once."}})}},
        {"Examples",
         {P("Protect the PDF files of a folder at 256-bit AES, with low-resolution printing and nothing "
            "else allowed:"),
          X("tessaro-batch --level 4 --open-password-file open.pw \\\n"
            "    --owner-password-file owner.pw --print low --change none \\\n"
            "    --copy no --access no --output protected/ --time-suffix no reports/"),
          P("Unlock a protected file with its permissions password and write an unprotected copy:"),
          X("tessaro-batch --decrypt --unlock-password-file owner.pw \\\n"
            "    --output plain/ --time-suffix no locked.pdf"),
          P("Protect three pay slips, each with the passwords of its row in a spreadsheet saved as CSV "
            "(see --passwords-from), after checking what the run would do:"),
          X("tessaro-batch --level 4 --passwords-from slips.csv --dry-run \\\n"
            "    --output protected/ pay/\n"
            "tessaro-batch --level 4 --passwords-from slips.csv --output protected/ pay/"),
          P("Protect a folder with a fresh password for every file, kept in a new list:"),
          X("tessaro-batch --level 4 --generate-passwords passwords.csv \\\n"
            "    --output protected/ reports/"),
          P("Type the open password at the terminal instead of keeping it in a file:"),
          X("tessaro-batch --level 4 --open-password-file - \\\n"
            "    --output protected/ report.pdf")}},
    };
    return sections;
}

const Option* FindOption(const std::string& name)
{
    for (const Section& section : Sections())
        for (const Option& option : section.options)
            if (option.name == name || (!option.alias.empty() && option.alias == name))
                return &option;
    return nullptr;
}

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of neighbours.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The known option a typing slip most likely meant: the only one the word begins, or the nearest
// one within a distance of a third of its length (at most 3).
std::string Suggestion(const std::string& typed)
{
    std::string prefixOf;
    int prefixCount = 0;
    std::string best;
    std::size_t bestDistance = 0;
    const std::string dashed = typed.rfind("--", 0) == 0 ? typed : "-" + typed; // "-level" is a slip too
    // A typed password option means a password follows: pointing it to an option that reads a
    // file would show that password on the next error, as the file's name.
    const bool password = dashed.rfind("--pass", 0) == 0;
    for (const Section& section : Sections())
        for (const Option& option : section.options) {
            if (dashed.size() >= 4 && !password && option.name.rfind(dashed, 0) == 0) {
                prefixOf = option.name;
                ++prefixCount;
            }
            const std::size_t distance = EditDistance(dashed, option.name);
            if (best.empty() || distance < bestDistance) {
                best = option.name;
                bestDistance = distance;
            }
        }
    if (prefixCount == 1)
        return prefixOf;
    const std::size_t limit = std::min<std::size_t>(3, (best.size() - 2) / 3);
    return bestDistance <= limit ? best : std::string();
}

// Conflicts that no single option can see.
Message CheckCombination(const CommandLine& c)
{
    using core::ids::UsageContradiction;
    if (c.OpenPasswordFile && c.NoOpenPassword)
        return {UsageContradiction, {"--open-password-file", "--no-open-password"}};
    if (c.OwnerPasswordFile && c.NoOwnerPassword)
        return {UsageContradiction, {"--owner-password-file", "--no-owner-password"}};
    if (c.Decrypt && c.OpenPasswordFile)
        return {UsageContradiction, {"--decrypt", "--open-password-file"}};
    if (c.Decrypt && c.OwnerPasswordFile)
        return {UsageContradiction, {"--decrypt", "--owner-password-file"}};
    if (c.PasswordsFrom && c.GeneratePasswords)
        return {UsageContradiction, {"--passwords-from", "--generate-passwords"}};
    for (const auto& [given, name] : {std::pair{&c.PasswordsFrom, "--passwords-from"},
                                      std::pair{&c.GeneratePasswords, "--generate-passwords"}}) {
        if (*given && c.Decrypt)
            return {UsageContradiction, {name, "--decrypt"}};
        if (*given && **given == "-")
            return {UsageBadValue, {name, "FILE", "-"}}; // a list is a file, never standard input
    }
    for (const auto& [given, name] : {std::pair{&c.PasswordsFrom, "--passwords-from"},
                                      std::pair{&c.GeneratePasswords, "--generate-passwords"}}) {
        // The list's passwords replace them: a password file beside it would have no effect.
        if (*given && c.OpenPasswordFile)
            return {UsageContradiction, {name, "--open-password-file"}};
        if (*given && c.OwnerPasswordFile)
            return {UsageContradiction, {name, "--owner-password-file"}};
    }
    if (c.GeneratePasswords && c.NoOpenPassword && c.NoOwnerPassword)
        return {UsageContradiction, {"--no-open-password", "--no-owner-password"}};
    if (c.OutputDir && c.BesideSource)
        return {UsageContradiction, {"--output", "--beside-source"}};
    int fromStdin = 0;
    for (const std::optional<std::string>* file :
         {&c.OpenPasswordFile, &c.OwnerPasswordFile, &c.UnlockPasswordFile})
        if (*file && **file == "-")
            ++fromStdin;
    if (fromStdin > 1)
        return {core::ids::UsageOneStdin, {}};
    if (fromStdin > 0 && c.FilesFrom && *c.FilesFrom == "-")
        return {core::ids::UsageStdinListAndPassword, {}};
    if (c.Null && !c.FilesFrom)
        return {core::ids::UsageNeedsOption, {"--null", "--files-from"}};
    return {};
}

// ---- Plain text.

void Wrap(std::string& out, const std::string& text, std::size_t indent, std::size_t firstIndent,
          std::size_t width)
{
    std::size_t column = firstIndent;
    bool lineEmpty = true;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(i, end - i);
        i = end;
        if (word.empty())
            continue;
        if (!lineEmpty && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    out += "\n";
}

void RenderBlocks(std::string& out, const std::vector<Block>& blocks, std::size_t indent)
{
    constexpr std::size_t kWidth = 79;
    bool first = true;
    for (const Block& block : blocks) {
        if (block.kind == Block::Paragraph && !first)
            out += "\n"; // a list or an example follows the paragraph that introduces it
        first = false;
        switch (block.kind) {
        case Block::Paragraph:
            out += std::string(indent, ' ');
            Wrap(out, block.text, indent, indent, kWidth);
            break;
        case Block::List: {
            std::size_t labelWidth = 0;
            for (const Item& item : block.items)
                labelWidth = std::max(labelWidth, item.label.size());
            labelWidth = std::min<std::size_t>(labelWidth, 16);
            for (const Item& item : block.items) {
                out += std::string(indent + 2, ' ') + item.label;
                const std::size_t textIndent = indent + 2 + labelWidth + 2;
                if (item.label.size() > labelWidth) {
                    out += "\n" + std::string(textIndent, ' ');
                } else {
                    out += std::string(labelWidth - item.label.size() + 2, ' ');
                }
                Wrap(out, item.text, textIndent, textIndent, kWidth);
            }
            break;
        }
        case Block::Example: {
            std::size_t start = 0;
            while (start <= block.text.size()) {
                std::size_t nl = block.text.find('\n', start);
                if (nl == std::string::npos)
                    nl = block.text.size();
                out += std::string(indent + 2, ' ') + block.text.substr(start, nl - start) + "\n";
                start = nl + 1;
            }
            break;
        }
        }
    }
}

// ---- roff.

std::string Roff(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    return out;
}

void RenderRoffBlocks(std::string& out, const std::vector<Block>& blocks, bool indented)
{
    bool first = true;
    for (const Block& block : blocks) {
        switch (block.kind) {
        case Block::Paragraph:
            if (!first || !indented)
                out += indented ? ".IP\n" : ".PP\n";
            out += Roff(block.text) + "\n";
            break;
        case Block::List:
            if (indented)
                out += ".RS\n";
            for (const Item& item : block.items)
                out += ".TP\n\\fB" + Roff(item.label) + "\\fR\n" + Roff(item.text) + "\n";
            if (indented)
                out += ".RE\n";
            break;
        case Block::Example:
            out += std::string(indented ? ".IP\n" : ".PP\n") + ".nf\n";
            std::size_t start = 0;
            while (start <= block.text.size()) {
                std::size_t nl = block.text.find('\n', start);
                if (nl == std::string::npos)
                    nl = block.text.size();
                out += "\\f(CR" + Roff(block.text.substr(start, nl - start)) + "\\fR\n";
                start = nl + 1;
            }
            out += ".fi\n";
            break;
        }
        first = false;
    }
}

std::string OptionHeading(const Option& option)
{
    std::string heading = option.alias.empty() ? option.name : option.alias + ", " + option.name;
    if (!option.value.empty())
        heading += " " + option.value;
    return heading;
}

} // namespace

std::optional<std::int32_t> ChangeNumberForName(const std::string& name)
{
    for (const auto& [word, number] : kChangeNames)
        if (word == name)
            return number;
    return std::nullopt;
}

std::optional<std::int32_t> Level0ChangeNumberForName(const std::string& name)
{
    for (const auto& [word, number] : kLevel0ChangeNames)
        if (word == name)
            return number;
    return std::nullopt;
}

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
        const Option* option = FindOption(name);
        if (option == nullptr) {
            // Only the name is repeated: a value after '=' may be a password typed in by mistake.
            const std::string suggestion = Suggestion(name);
            if (suggestion.empty())
                result.Error = {core::ids::UsageUnknownOption, {name}};
            else
                result.Error = {core::ids::UsageDidYouMean, {name, suggestion}};
            return result;
        }
        if (option->flag != nullptr) {
            if (inlineValue) {
                result.Error = {core::ids::UsageTakesNoValue, {option->name}};
                return result;
            }
            c.*(option->flag) = true;
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            result.Error = {core::ids::UsageNeedsValue, {option->name}};
            return result;
        }
        if (Message error = option->store(c, option->name, value)) {
            result.Error = std::move(error);
            return result;
        }
    }
    result.Error = CheckCombination(c);
    return result;
}

namespace {

// The values that `args` give option `name` ("--name value" or "--name=value"), in their order,
// read without the parser, which may have stopped before them.
std::vector<std::string> RawValues(const std::vector<std::string>& args, const std::string& name)
{
    std::vector<std::string> values;
    const std::string joined = name + "=";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--")
            break;
        if (args[i] == name && i + 1 < args.size())
            values.push_back(args[i + 1]);
        else if (args[i].rfind(joined, 0) == 0)
            values.push_back(args[i].substr(joined.size()));
    }
    return values;
}

} // namespace

std::string LangArgument(const std::vector<std::string>& args)
{
    std::string lang;
    for (const std::string& value : RawValues(args, "--lang"))
        if (value == "en" || value == "ja" || value == "zh")
            lang = value;
    return lang;
}

std::optional<std::string> SettingsArgument(const std::vector<std::string>& args)
{
    const std::vector<std::string> values = RawValues(args, "--settings");
    if (values.empty() || values.back().empty())
        return std::nullopt;
    return values.back();
}

std::vector<std::string> OptionNames()
{
    std::vector<std::string> names;
    for (const Section& section : Sections())
        for (const Option& option : section.options) {
            names.push_back(option.name);
            if (!option.alias.empty())
                names.push_back(option.alias);
        }
    return names;
}

std::string UsageText()
{
    std::string out = "Usage: tessaro-batch [OPTION]... PATH...\n\n";
    RenderBlocks(out, Description(), 0);
    for (const Section& section : Sections()) {
        out += "\n" + section.title + ":\n";
        for (const Option& option : section.options) {
            out += "  " + OptionHeading(option) + "\n";
            RenderBlocks(out, option.help, 6);
        }
    }
    for (const TextSection& section : Trailer()) {
        out += "\n" + section.title + ":\n";
        RenderBlocks(out, section.blocks, 2);
    }
    return out;
}

std::string ManPage(const std::string& version)
{
    std::string out =
        ".\\\" Generated from the text of tessaro-batch --help; edit src/cli/CommandLine.cpp instead.\n";
    out += ".TH TESSARO-BATCH 1 \"\" \"Tessaro " + Roff(version) + "\" \"User Commands\"\n";
    out += ".SH NAME\ntessaro\\-batch \\- protect PDF files with passwords in batches, or write unprotected "
           "copies\n";
    out += ".SH SYNOPSIS\n.B tessaro\\-batch\n[\\fIOPTION\\fR]... \\fIPATH\\fR...\n";
    out += ".SH DESCRIPTION\n";
    RenderRoffBlocks(out, Description(), false);
    out += ".SH OPTIONS\n";
    for (const Section& section : Sections()) {
        out += ".SS \"" + Roff(section.title) + "\"\n";
        for (const Option& option : section.options) {
            out += ".TP\n\\fB" +
                   Roff(option.alias.empty() ? option.name : option.alias + ", " + option.name) + "\\fR";
            if (!option.value.empty())
                out += " \\fI" + Roff(option.value) + "\\fR";
            out += "\n";
            RenderRoffBlocks(out, option.help, true);
        }
    }
    for (const TextSection& section : Trailer()) {
        std::string title = section.title;
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        out += ".SH \"" + Roff(title) + "\"\n";
        RenderRoffBlocks(out, section.blocks, false);
    }
    out += ".SH \"SEE ALSO\"\n.BR tessaro (1),\n.BR qpdf (1),\n.BR pdfinfo (1)\n";
    return out;
}

} // namespace cli
