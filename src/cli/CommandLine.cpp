/*
 * Reads the arguments of a batch PDF tool into a CommandLine and prints the tool's help, as plain
 * text or as a roff man page. Both jobs run from the table in Sections(): ParseCommandLine looks
 * an argument up there and sets a flag or calls the row's Store, while UsageText, ManPage,
 * OptionNames and HelpTextIds walk the same rows, so a new row is parsed and documented at once.
 * Parsing stops at the first error, and conflicts between options are checked after the last
 * argument. LangArgument and SettingsArgument scan the raw arguments instead, so they give an
 * answer even when parsing fails.
 */
#include "cli/CommandLine.h"

#include "cli/PathList.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

namespace cli {

namespace {

namespace ids = core::ids;
using core::ids::UsageBadValue;

// ---- The help's building blocks, shared by --help and the man page. Texts are string-table ids,
// read in the language the help is printed in; option names, values and examples stay as typed.

struct Item {
    std::string label; // a value as it is typed: never translated
    UINT text;
};

// One piece of help, with kind telling the renderers which of the other fields to read. P, L and X
// below fill it by position, so a change in the order of the fields must be made in those three as
// well. Lists and examples keep text at 0, which HelpTextIds takes to mean that the block has no
// text of its own.
struct Block {
    enum Kind { Paragraph, List, Example } kind;
    UINT text = 0;                      // Paragraph
    std::vector<std::string> arguments; // Paragraph: the text's %1, %2, ...
    std::string command;                // Example: the command, lines joined by "\n"
    std::vector<Item> items;            // List
};

Block P(UINT text, std::vector<std::string> arguments = {})
{
    return {Block::Paragraph, text, std::move(arguments), {}, {}};
}
Block L(std::vector<Item> items)
{
    return {Block::List, 0, {}, {}, std::move(items)};
}
Block X(std::string command)
{
    return {Block::Example, 0, {}, std::move(command), {}};
}

// Fetches a text in the given language. The string table works in UTF-16 and the rest of this code
// in UTF-8, so the arguments are converted on the way in and the finished text on the way out.
std::string HelpString(LANGID language, UINT id, const std::vector<std::string>& arguments = {})
{
    std::vector<std::u16string> wide;
    for (const std::string& argument : arguments)
        wide.push_back(Utf8ToUtf16(argument));
    return Utf16ToUtf8(LangStringIn(language, id, wide));
}

// ---- The options.

using Store = std::function<Message(CommandLine&, const std::string& name, const std::string& value)>;

// One row of the option table. The parser looks at flag first and calls store when flag is null,
// so a row needs one of the two: with neither, the call through an empty std::function would
// throw. Flag rows pass nullptr for store and leave value empty, which keeps a value out of their
// help heading.
struct Option {
    std::string name;  // "--level"
    std::string alias; // "-h", or empty
    std::string value; // the value as the help writes it; empty for a flag
    std::vector<Block> help;
    Store store;                       // value options
    bool CommandLine::*flag = nullptr; // flags
};

struct Section {
    UINT title;
    std::vector<Block> intro;
    std::vector<Option> options;
};

// The order of the three arguments is that of the placeholders in the message: option, accepted
// values, what was typed. CheckCombination fills the same message by hand and has to keep to it.
Message BadValue(const std::string& name, const std::string& accepted, const std::string& value)
{
    return {UsageBadValue, {name, accepted, value}};
}

// A choice among words (and, for the numbered settings, their numbers).
Store Choice(std::optional<std::int32_t> CommandLine::*field,
             std::vector<std::pair<std::string, std::int32_t>> words, std::string accepted)
{
    // Captures by copy, because the Store lives on in the static table long after this function's
    // parameters are gone. The same holds for Word and Text.
    return [=](CommandLine& c, const std::string& name, const std::string& v) -> Message {
        // Words are compared exactly, case included, so "All" is refused where "all" is accepted.
        // An empty Message reports success; the parser tests it as a condition.
        for (const auto& [word, number] : words)
            if (v == word) {
                c.*field = number;
                return {};
            }
        return BadValue(name, accepted, v);
    };
}

// Turns a range into a list of words for Choice: 0 to 4 becomes the words "0" to "4" and the hint
// "0|1|2|3|4". As the typed text is compared and not converted, "01", "+1" or a huge number is
// refused and nothing can overflow.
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

// Also takes 1 and 0, though the error message offers just yes|no.
Store YesNo(std::optional<std::int32_t> CommandLine::*field)
{
    return Choice(field, {{"yes", 1}, {"no", 0}, {"1", 1}, {"0", 0}}, "yes|no");
}

// Like Choice, but keeps the word itself where Choice keeps a number.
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
        // An empty value, as in "--output=", is reported as a missing one. The value "-" passes
        // here; CheckCombination later decides where it may stand for standard input.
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
        // These tests must come before std::stoul, which throws on text without digits and would
        // accept a leading space or sign. With at most three digits the number cannot exceed 999,
        // so the cast to unsigned loses nothing. Zero gets past this line and is refused by the
        // range test below.
        if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos)
            return BadValue(name, accepted, v);
        const unsigned n = static_cast<unsigned>(std::stoul(v));
        if (n < 1 || n > kMaxJobs)
            return BadValue(name, accepted, v);
        c.Jobs = n;
        return {};
    };
}

// The number of a word depends on the table: "annotate" is 2 here and 1 in kLevel0ChangeNames,
// "all" is 5 here and 4 there. That is why ChangeChoice stores a typed word as it is and does not
// turn it into a number.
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
        // Change and ChangeName exclude each other: each branch sets one and clears the other, so
        // the last --change wins. After "--change 3 --change all" ChangeName is "all" and Change
        // is empty.
        if (v.size() == 1 && v[0] >= '0' && v[0] <= '5') {
            c.Change = v[0] - '0';
            c.ChangeName.reset();
            return {};
        }
        // Checks against the larger table, since --level may still follow on the command line. A
        // word such as "forms" therefore passes here even though Level0ChangeNumberForName has no
        // number for it.
        if (!ChangeNumberForName(v))
            return BadValue(name, "none|forms|annotate|all-but-assembly|assembly|all|0..5", v);
        c.ChangeName = v;
        c.Change.reset();
        return {};
    };
}

// The table behind both parsing and help. It is built on the first call and then stays in place,
// so the pointers that FindOption returns remain valid until the program ends. The order of
// sections and rows is the order in which the help prints them, and it settles ties in Suggestion.
const std::vector<Section>& Sections()
{
    static const std::vector<Section> sections = {
        {ids::BatchHelpTitleProtection,
         {},
         {
             {"--level",
              "",
              "0|1|2|3|4",
              {P(ids::BatchHelpLevel), L({{"0", ids::BatchHelpLevelValue0},
                                          {"1", ids::BatchHelpLevelValue1},
                                          {"2", ids::BatchHelpLevelValue2},
                                          {"3", ids::BatchHelpLevelValue3},
                                          {"4", ids::BatchHelpLevelValue4}})},
              Number(&CommandLine::Level, 0, 4)},
             {"--encrypt",
              "",
              "all|no-metadata|attachments",
              {P(ids::BatchHelpEncrypt), L({{"all", ids::BatchHelpEncryptValueAll},
                                            {"no-metadata", ids::BatchHelpEncryptValueNoMetadata},
                                            {"attachments", ids::BatchHelpEncryptValueAttachments}})},
              Choice(&CommandLine::Components, {{"all", 1}, {"no-metadata", 2}, {"attachments", 3}},
                     "all|no-metadata|attachments")},
             {"--open-password-file",
              "",
              "FILE",
              {P(ids::BatchHelpOpenPasswordFile)},
              Text(&CommandLine::OpenPasswordFile)},
             {"--owner-password-file",
              "",
              "FILE",
              {P(ids::BatchHelpOwnerPasswordFile)},
              Text(&CommandLine::OwnerPasswordFile)},
             {"--no-open-password",
              "",
              "",
              {P(ids::BatchHelpNoOpenPassword)},
              nullptr,
              &CommandLine::NoOpenPassword},
             {"--no-owner-password",
              "",
              "",
              {P(ids::BatchHelpNoOwnerPassword)},
              nullptr,
              &CommandLine::NoOwnerPassword},
             {"--decrypt", "", "", {P(ids::BatchHelpDecrypt)}, nullptr, &CommandLine::Decrypt},
         }},
        {ids::BatchHelpTitlePermissions,
         {},
         {
             {"--print",
              "",
              "none|low|high",
              {P(ids::BatchHelpPrint), L({{"none", ids::BatchHelpPrintValueNone},
                                          {"low", ids::BatchHelpPrintValueLow},
                                          {"high", ids::BatchHelpPrintValueHigh}})},
              Choice(&CommandLine::Print,
                     {{"none", 0}, {"low", 1}, {"high", 2}, {"0", 0}, {"1", 1}, {"2", 2}}, "none|low|high")},
             {"--change",
              "",
              "none|forms|annotate|all-but-assembly|assembly|all",
              {P(ids::BatchHelpChange),
               L({{"none", ids::BatchHelpChangeValueNone},
                  {"forms", ids::BatchHelpChangeValueForms},
                  {"annotate", ids::BatchHelpChangeValueAnnotate},
                  {"all-but-assembly", ids::BatchHelpChangeValueAllButAssembly},
                  {"assembly", ids::BatchHelpChangeValueAssembly},
                  {"all", ids::BatchHelpChangeValueAll}}),
               P(ids::BatchHelpChangeLevel0)},
              ChangeChoice()},
             {"--copy", "", "yes|no", {P(ids::BatchHelpCopy)}, YesNo(&CommandLine::Copy)},
             {"--access", "", "yes|no", {P(ids::BatchHelpAccess)}, YesNo(&CommandLine::Access)},
         }},
        {ids::BatchHelpTitleOutput,
         {},
         {
             {"--output", "", "DIR", {P(ids::BatchHelpOutput)}, Text(&CommandLine::OutputDir)},
             {"--beside-source",
              "",
              "",
              {P(ids::BatchHelpBesideSource)},
              nullptr,
              &CommandLine::BesideSource},
             {"--time-suffix", "", "yes|no", {P(ids::BatchHelpTimeSuffix)}, YesNo(&CommandLine::TimeSuffix)},
             {"--linearize", "", "yes|no", {P(ids::BatchHelpLinearize)}, YesNo(&CommandLine::Linearize)},
             {"--overwrite",
              "",
              "yes|no",
              {P(ids::BatchHelpOverwrite)},
              [](CommandLine& c, const std::string& name, const std::string& v) -> Message {
                  // Stricter than YesNo: 1 and 0 are refused, and the field is assigned a bool
                  // instead of a number.
                  if (v != "yes" && v != "no")
                      return BadValue(name, "yes|no", v);
                  c.Overwrite = v == "yes";
                  return {};
              }},
         }},
        {ids::BatchHelpTitleInputs,
         {},
         {
             {"--unlock-password-file",
              "",
              "FILE",
              {P(ids::BatchHelpUnlockPasswordFile), P(ids::BatchHelpPasswordFiles)},
              Text(&CommandLine::UnlockPasswordFile)},
             {"--passwords-from",
              "",
              "FILE",
              {P(ids::BatchHelpPasswordsFrom), X("file,open_password,permissions_password\n"
                                                 "pay/anna.pdf,Zq7Tm4kWd9,Hr3Xc8Pn2Lm\n"
                                                 "pay/ben.pdf,Wy2Fj6RbQ4,Kt9Vs3Ge7Np")},
              Text(&CommandLine::PasswordsFrom)},
             {"--generate-passwords",
              "",
              "FILE",
              {P(ids::BatchHelpGeneratePasswords)},
              Text(&CommandLine::GeneratePasswords)},
         }},
        {ids::BatchHelpTitleManyFiles,
         {},
         {
             {"--files-from",
              "",
              "FILE",
              {P(ids::BatchHelpFilesFrom, {std::to_string(kMaxListPaths), std::to_string(kMaxListBytes >> 20),
                                           std::to_string(kMaxListPathBytes)})},
              Text(&CommandLine::FilesFrom)},
             {"--null", "", "", {P(ids::BatchHelpNull)}, nullptr, &CommandLine::Null},
             {"--jobs", "", "N", {P(ids::BatchHelpJobs)}, JobCount()},
             {"--no-copy-check", "", "", {P(ids::BatchHelpNoCopyCheck)}, nullptr, &CommandLine::NoCopyCheck},
             {"--dry-run", "", "", {P(ids::BatchHelpDryRun)}, nullptr, &CommandLine::DryRun},
             {"--json", "", "", {P(ids::BatchHelpJson)}, nullptr, &CommandLine::Json},
         }},
        {ids::BatchHelpTitleOther,
         {},
         {
             {"--settings", "", "FILE", {P(ids::BatchHelpSettings)}, Text(&CommandLine::SettingsFile)},
             {"--lang",
              "",
              "en|ja|zh",
              {P(ids::BatchHelpLang)},
              Word(&CommandLine::Lang, {"en", "ja", "zh"}, "en|ja|zh")},
             {"--quiet", "-q", "", {P(ids::BatchHelpQuiet)}, nullptr, &CommandLine::Quiet},
             {"--show-settings",
              "",
              "",
              {P(ids::BatchHelpShowSettings)},
              nullptr,
              &CommandLine::ShowSettings},
             {"--help", "-h", "", {P(ids::BatchHelpHelp)}, nullptr, &CommandLine::Help},
             {"--version", "", "", {P(ids::BatchHelpVersion)}, nullptr, &CommandLine::Version},
         }},
    };
    return sections;
}

// The paragraphs that stand before the options in both forms of the help.
const std::vector<Block>& Description()
{
    static const std::vector<Block> blocks = {
        P(ids::BatchHelpDescription),
        P(ids::BatchHelpDescriptionPaths),
    };
    return blocks;
}

// A help section made of blocks alone, for the topics that follow the options.
struct TextSection {
    UINT title;
    std::vector<Block> blocks;
};

const std::vector<TextSection>& Trailer()
{
    static const std::vector<TextSection> sections = {
        {ids::BatchHelpTitleStdout,
         {P(ids::BatchHelpStdout),
          L({{"completed", ids::BatchHelpStdoutValueCompleted},
             {"failed", ids::BatchHelpStdoutValueFailed},
             {"refused", ids::BatchHelpStdoutValueRefused},
             {"left-out", ids::BatchHelpStdoutValueLeftOut},
             {"cancelled", ids::BatchHelpStdoutValueCancelled}}),
          P(ids::BatchHelpStdoutEscapes), P(ids::BatchHelpStdoutJson)}},
        {ids::BatchHelpTitleStderr, {P(ids::BatchHelpStderr)}},
        {ids::BatchHelpTitleExitStatus,
         {L({{"0", ids::BatchHelpExitStatusValue0},
             {"1", ids::BatchHelpExitStatusValue1},
             {"2", ids::BatchHelpExitStatusValue2},
             {"130", ids::BatchHelpExitStatusValue130}})}},
        {ids::BatchHelpTitleExamples,
         {P(ids::BatchHelpExampleProtect),
          X("tessaro-batch --level 4 --open-password-file open.pw \\\n"
            "    --owner-password-file owner.pw --print low --change none \\\n"
            "    --copy no --access no --output protected/ --time-suffix no reports/"),
          P(ids::BatchHelpExampleUnlock),
          X("tessaro-batch --decrypt --unlock-password-file owner.pw \\\n"
            "    --output plain/ --time-suffix no locked.pdf"),
          P(ids::BatchHelpExampleList),
          X("tessaro-batch --level 4 --passwords-from slips.csv --dry-run \\\n"
            "    --output protected/ pay/\n"
            "tessaro-batch --level 4 --passwords-from slips.csv --output protected/ pay/"),
          P(ids::BatchHelpExampleGenerate),
          X("tessaro-batch --level 4 --generate-passwords passwords.csv \\\n"
            "    --output protected/ reports/"),
          P(ids::BatchHelpExamplePrompt),
          X("tessaro-batch --level 4 --open-password-file - \\\n"
            "    --output protected/ report.pdf")}},
    };
    return sections;
}

// Matches a whole name or alias, so an abbreviation is not found here; it gets as far as
// Suggestion. The test for an empty alias keeps rows without one from matching an empty name.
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
    // d[i][j] is the distance between the first i characters of a and the first j of b. The extra
    // row and column stand for the empty prefixes, whose distance is simply the length of the
    // other side.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three ways to reach this cell: drop a character of a, insert one of b, or pair
            // the two characters, which is free when they are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of neighbours counts as one slip: "--lveel" is 1 away from "--level", where
            // substitutions alone would make it 2. The bounds on i and j keep the look two cells
            // back inside the table.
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
            // Asks for at least two characters after the dashes, as a single letter says too
            // little. The test works from the start of the name: "--gen" leads to
            // --generate-passwords although it is many edits away from it.
            if (dashed.size() >= 4 && !password && option.name.rfind(dashed, 0) == 0) {
                prefixOf = option.name;
                ++prefixCount;
            }
            const std::size_t distance = EditDistance(dashed, option.name);
            // A strict comparison, so of two equally near options the one earlier in the table is
            // kept. The empty best makes the first option the starting value.
            if (best.empty() || distance < bestDistance) {
                best = option.name;
                bestDistance = distance;
            }
        }
    // Two or more hits are ambiguous and decide nothing: "--no-o" begins both --no-open-password
    // and --no-owner-password, so the choice falls to the distance.
    if (prefixCount == 1)
        return prefixOf;
    // The limit comes from the option found, without its dashes: --level has five letters and
    // allows 5 / 3 = 1 edit, so "--levle" is still recognised, while --linearize allows 3.
    // Subtracting 2 cannot wrap around because the names in the table all start with "--".
    const std::size_t limit = std::min<std::size_t>(3, (best.size() - 2) / 3);
    return bestDistance <= limit ? best : std::string();
}

// Conflicts that no single option can see.
Message CheckCombination(const CommandLine& c)
{
    using core::ids::UsageContradiction;
    // The checks run in a fixed order and the first conflict is returned, so a command line with
    // several mistakes reports one of them at a time.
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
    // Each pair joins a field with the name to show in the message: *given is the optional itself
    // and **given its text. The check above has already returned when both lists were named, so at
    // most one pair holds a value here and in the next loop.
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
    // With both passwords switched off there would be nothing left to generate.
    if (c.GeneratePasswords && c.NoOpenPassword && c.NoOwnerPassword)
        return {UsageContradiction, {"--no-open-password", "--no-owner-password"}};
    if (c.OutputDir && c.BesideSource)
        return {UsageContradiction, {"--output", "--beside-source"}};
    // Counts the password files given as "-". Standard input can be read to its end just once, so
    // a second password, or the list of files as well, would find nothing there.
    int fromStdin = 0;
    for (const std::optional<std::string>* file :
         {&c.OpenPasswordFile, &c.OwnerPasswordFile, &c.UnlockPasswordFile})
        if (*file && **file == "-")
            ++fromStdin;
    if (fromStdin > 1)
        return {core::ids::UsageOneStdin, {}};
    if (fromStdin > 0 && c.FilesFrom && *c.FilesFrom == "-")
        return {core::ids::UsageStdinListAndPassword, {}};
    // --null has no effect without a list to read, so it is refused rather than silently ignored.
    if (c.Null && !c.FilesFrom)
        return {core::ids::UsageNeedsOption, {"--null", "--files-from"}};
    return {};
}

// ---- Plain text.

// Terminal columns of a code point: two for the wide characters of Chinese and Japanese text.
bool IsWide(char32_t c)
{
    // U+303F sits inside the second range but is a half-width character, hence the exception.
    // Half-width katakana start at U+FF61, just after the range that ends at U+FF60, and so count
    // as one column.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Characters that never begin a line, and those that never end one (the usual rules of Chinese
// and Japanese typesetting, for the characters these texts use).
bool NoBreakBefore(char32_t c)
{
    // The ASCII marks matter as well: Wrap asks about them when they stand next to a wide
    // character, and a ")" after Chinese text must not start a line.
    static const std::u32string closing =
        U"、。，．：；！？）」』】〕〉》・ー々ぁぃぅぇぉっゃゅょァィゥェォッャュョ),.:;!?]}";
    return closing.find(c) != std::u32string::npos;
}
bool NoBreakAfter(char32_t c)
{
    static const std::u32string opening = U"（「『【〔〈《([{";
    return opening.find(c) != std::u32string::npos;
}

// The next code point of UTF-8 `text` at `i`, which moves past it.
char32_t NextCodePoint(const std::string& text, std::size_t& i)
{
    // Expects valid UTF-8 and an i inside the text.
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence, and the mask on the next line keeps its
    // payload: 0x1F for two bytes, 0x0F for three, 0x07 for four. For the bytes E3 81 82 that
    // starts with 3, then gives 0xC1 and finally 0x3042.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    // The bound on i + k stops the read at the end of a text that is cut off within a character. i
    // can then end up beyond the size, so a caller must compare with "<" and not with "!=".
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return c;
}

// Fills lines of at most `width` columns, the first starting at column `firstIndent`, the others
// indented by `indent`. Lines break at spaces, and in Chinese and Japanese text also between two
// characters where one of them is wide, as those languages break without spaces.
void Wrap(std::string& out, const std::string& text, std::size_t indent, std::size_t firstIndent,
          std::size_t width)
{
    // A piece that is never split: a word, or a wide character with the punctuation that must stay
    // beside it. Bytes and columns differ outside ASCII, so the width is counted separately from
    // the text.
    struct Unit {
        std::string text;
        std::size_t columns = 0;
        bool spaceBefore = false;
    };
    std::vector<Unit> units;
    bool space = false;
    char32_t previous = U' ';
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = NextCodePoint(text, i);
        if (c == U' ') {
            // A run of spaces shrinks to a single one. Spaces at the start are dropped because
            // there is no unit yet, and those at the end because no unit follows to carry them.
            space = !units.empty();
            previous = c;
            continue;
        }
        // For "PDFを開く。" this gives the units "PDF", "を", "開" and "く。", of 3, 2, 2 and 4 columns:
        // the full stop may not begin a line, so it joins the character before it.
        const bool breakable =
            (IsWide(previous) || IsWide(c)) && !NoBreakAfter(previous) && !NoBreakBefore(c);
        if (units.empty() || space || breakable)
            units.push_back({{}, 0, space});
        units.back().text.append(text, at, i - at);
        units.back().columns += IsWide(c) ? 2u : 1u;
        space = false;
        previous = c;
    }
    // The caller has already written the first line's indent or label, so nothing is put out for
    // it here; firstIndent just says where the cursor stands.
    std::size_t column = firstIndent;
    bool lineEmpty = true;
    for (const Unit& unit : units) {
        const std::size_t gap = unit.spaceBefore ? 1 : 0;
        // A unit that ends exactly at the width still fits: at column 75 with a space before it, 3
        // more columns reach 79 and stay, while 4 move to the next line. The test of lineEmpty
        // lets a unit wider than the whole line run over instead of breaking again and again
        // before it.
        if (!lineEmpty && column + gap + unit.columns > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        // The space is written only between two units on the same line, so a break swallows it and
        // no line ends in a blank.
        if (!lineEmpty && unit.spaceBefore) {
            out += ' ';
            ++column;
        }
        out += unit.text;
        column += unit.columns;
        lineEmpty = false;
    }
    // Ends the last line, so even an empty text yields a newline and whatever comes next starts at
    // column 0.
    out += "\n";
}

void RenderBlocks(std::string& out, const std::vector<Block>& blocks, std::size_t indent, LANGID language)
{
    // Leaves the last column of an 80-column terminal free.
    constexpr std::size_t kWidth = 79;
    bool first = true;
    for (const Block& block : blocks) {
        if (block.kind == Block::Paragraph && !first)
            out += "\n"; // a list or an example follows the paragraph that introduces it
        first = false;
        switch (block.kind) {
        case Block::Paragraph:
            out += std::string(indent, ' ');
            Wrap(out, HelpString(language, block.text, block.arguments), indent, indent, kWidth);
            break;
        case Block::List: {
            std::size_t labelWidth = 0;
            for (const Item& item : block.items)
                labelWidth = std::max(labelWidth, item.label.size());
            // The longest label in the table, "all-but-assembly", has exactly 16 characters. Under
            // an option, at indent 6, its text then starts at column 6 + 2 + 16 + 2 = 26. The
            // width is taken from size(), which equals columns as long as labels are ASCII.
            labelWidth = std::min<std::size_t>(labelWidth, 16);
            for (const Item& item : block.items) {
                out += std::string(indent + 2, ' ') + item.label;
                const std::size_t textIndent = indent + 2 + labelWidth + 2;
                // A label longer than the cap gets a line to itself and its text starts on the
                // next one, so the texts of the list stay aligned.
                if (item.label.size() > labelWidth) {
                    out += "\n" + std::string(textIndent, ' ');
                } else {
                    out += std::string(labelWidth - item.label.size() + 2, ' ');
                }
                Wrap(out, HelpString(language, item.text), textIndent, textIndent, kWidth);
            }
            break;
        }
        case Block::Example: {
            std::size_t start = 0;
            // Copies the lines unwrapped, since a command must stay as it is typed. The "<=" lets
            // the last line through, and start = nl + 1 then passes the size and ends the loop; a
            // newline at the end of the command would therefore add an empty line.
            while (start <= block.command.size()) {
                std::size_t nl = block.command.find('\n', start);
                if (nl == std::string::npos)
                    nl = block.command.size();
                out += std::string(indent + 2, ' ') + block.command.substr(start, nl - start) + "\n";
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
    // Escapes text for roff: a bare "-" may be typeset as a hyphen, which breaks copying and
    // searching for option names, so "--level" becomes "\-\-level". A backslash would otherwise
    // start an escape sequence.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A line that starts with a dot or an apostrophe is taken as a request and would vanish from
    // the page; the zero-width \& in front prevents that. Just the first character is tested, so
    // the text has to be a single line, and examples are split before they come here.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    return out;
}

// The man page is English: man pages of other languages live under their own man folders, which
// the install does not provide.
std::string English(UINT id, const std::vector<std::string>& arguments = {})
{
    return HelpString(LANGID_ENGLISH_US, id, arguments);
}

// Writes blocks in man macros. indented means that they belong to an option, whose .TP entry the
// caller has already opened.
void RenderRoffBlocks(std::string& out, const std::vector<Block>& blocks, bool indented)
{
    bool first = true;
    for (const Block& block : blocks) {
        switch (block.kind) {
        case Block::Paragraph:
            // The first paragraph of an option gets no macro, as it is the body of the open .TP
            // entry. Later ones use .IP, which keeps the indent, where .PP would return to the
            // left margin.
            if (!first || !indented)
                out += indented ? ".IP\n" : ".PP\n";
            out += Roff(English(block.text, block.arguments)) + "\n";
            break;
        case Block::List:
            // Moves the list inwards. Without .RS its .TP entries would stand at the level of the
            // options and read like further options.
            if (indented)
                out += ".RS\n";
            for (const Item& item : block.items)
                out += ".TP\n\\fB" + Roff(item.label) + "\\fR\n" + Roff(English(item.text)) + "\n";
            if (indented)
                out += ".RE\n";
            break;
        case Block::Example:
            // .nf stops roff from joining the lines of the example into a paragraph, and .fi below
            // must switch filling on again for the text that follows.
            out += std::string(indented ? ".IP\n" : ".PP\n") + ".nf\n";
            std::size_t start = 0;
            while (start <= block.command.size()) {
                std::size_t nl = block.command.find('\n', start);
                if (nl == std::string::npos)
                    nl = block.command.size();
                out += "\\f(CR" + Roff(block.command.substr(start, nl - start)) + "\\fR\n";
                start = nl + 1;
            }
            out += ".fi\n";
            break;
        }
        first = false;
    }
}

// Gives "-h, --help" or "--level 0|1|2|3|4". ManPage builds its own heading, since it sets the
// name in bold and the value in italics.
std::string OptionHeading(const Option& option)
{
    std::string heading = option.alias.empty() ? option.name : option.alias + ", " + option.name;
    if (!option.value.empty())
        heading += " " + option.value;
    return heading;
}

} // namespace

// Also serves ChangeChoice as the test for a valid word, so a word added to kChangeNames is
// accepted at once; the hint in its error message has to be extended by hand.
std::optional<std::int32_t> ChangeNumberForName(const std::string& name)
{
    for (const auto& [word, number] : kChangeNames)
        if (word == name)
            return number;
    return std::nullopt;
}

// Has no number for "forms" and "assembly", although --change accepts both, so callers must handle
// an empty result.
std::optional<std::int32_t> Level0ChangeNumberForName(const std::string& name)
{
    for (const auto& [word, number] : kLevel0ChangeNames)
        if (word == name)
            return number;
    return std::nullopt;
}

// On an error the result holds the options and paths read up to that point, together with the
// message. A value option given twice keeps its last value, since the stores simply overwrite.
ParseResult ParseCommandLine(const std::vector<std::string>& args)
{
    ParseResult result;
    CommandLine& c = result.Options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument count as paths, and after "--" so does everything else,
        // which is how a file whose name begins with a dash can be named.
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
        // Splits at the first "=", so "--output=a=b" gives the value "a=b". Short options are not
        // split: "-q=1" is looked up whole and is unknown.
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
            // Tests whether there was an "=", not whether text followed it, so "--quiet=" is
            // refused just like "--quiet=yes".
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
            // Takes the next argument whatever it looks like, which lets "-" through as a value.
            // Moving i on keeps the loop from reading it again as a path or an option.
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
    // Runs after the whole line has been read, so the order in which conflicting options were
    // typed makes no difference.
    result.Error = CheckCombination(c);
    return result;
}

namespace {

// The values that `args` give option `name` ("--name value" or "--name=value"), in their order,
// read without the parser, which may have stopped before them.
std::vector<std::string> RawValues(const std::vector<std::string>& args, const std::string& name)
{
    std::vector<std::string> values;
    // The "=" belongs to the comparison: without it "--language=ja" would count as a value of
    // --lang.
    const std::string joined = name + "=";
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Stops where the parser stops reading options, since what follows "--" is a path even if
        // it looks like one.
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
    // Unknown languages are skipped and the last known one wins: "--lang ja --lang fr" gives "ja",
    // though the parser rejects that line. An empty result means that no usable language was
    // given.
    std::string lang;
    for (const std::string& value : RawValues(args, "--lang"))
        if (value == "en" || value == "ja" || value == "zh")
            lang = value;
    return lang;
}

std::optional<std::string> SettingsArgument(const std::vector<std::string>& args)
{
    // Here the last value alone decides: if it is empty the result is empty too, even when an
    // earlier --settings named a file.
    const std::vector<std::string> values = RawValues(args, "--settings");
    if (values.empty() || values.back().empty())
        return std::nullopt;
    return values.back();
}

// Lists the names in table order, with an alias right after the option it belongs to.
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

// Collects the string ids that the help uses, in the order in which UsageText prints them. A text
// used twice would appear twice. Labels and example commands are missing on purpose of the table's
// design, as they are typed text without an id.
std::vector<UINT> HelpTextIds()
{
    std::vector<UINT> texts = {ids::BatchHelpUsage};
    const auto addBlocks = [&texts](const std::vector<Block>& blocks) {
        for (const Block& block : blocks) {
            // Lists and examples carry 0 here, which is no text; the entries of a list are added
            // by the loop below.
            if (block.text != 0)
                texts.push_back(block.text);
            for (const Item& item : block.items)
                texts.push_back(item.text);
        }
    };
    addBlocks(Description());
    for (const Section& section : Sections()) {
        texts.push_back(section.title);
        for (const Option& option : section.options)
            addBlocks(option.help);
    }
    for (const TextSection& section : Trailer()) {
        texts.push_back(section.title);
        addBlocks(section.blocks);
    }
    return texts;
}

std::string UsageText(LANGID language)
{
    std::string out = HelpString(language, ids::BatchHelpUsage) + "\n\n";
    RenderBlocks(out, Description(), 0, language);
    for (const Section& section : Sections()) {
        out += "\n" + HelpString(language, section.title) + ":\n";
        for (const Option& option : section.options) {
            out += "  " + OptionHeading(option) + "\n";
            // Headings stand at column 2 and their help at column 6, so the option names stay easy
            // to pick out. The closing sections have no such headings and use an indent of 2.
            RenderBlocks(out, option.help, 6, language);
        }
    }
    for (const TextSection& section : Trailer()) {
        out += "\n" + HelpString(language, section.title) + ":\n";
        RenderBlocks(out, section.blocks, 2, language);
    }
    return out;
}

std::string UsageText()
{
    const LANGID current = GetCurrentLangId();
    // An id of 0 means that no language has been set yet, in which case the neutral one is used.
    return UsageText(current != 0 ? current : NeutralLangId());
}

std::string ManPage(const std::string& version)
{
    std::string out =
        ".\\\" Generated from the text of tessaro-batch --help; edit src/cli/CommandLine.cpp and the "
        "English string table res/strings_1033.rc instead.\n";
    // The date field is left empty, so the page depends on nothing but the version and the texts.
    out += ".TH TESSARO-BATCH 1 \"\" \"Tessaro " + Roff(version) + "\" \"User Commands\"\n";
    out += ".SH NAME\ntessaro\\-batch \\- protect PDF files with passwords in batches, or write unprotected "
           "copies\n";
    out += ".SH SYNOPSIS\n.B tessaro\\-batch\n[\\fIOPTION\\fR]... \\fIPATH\\fR...\n";
    out += ".SH DESCRIPTION\n";
    RenderRoffBlocks(out, Description(), false);
    out += ".SH OPTIONS\n";
    for (const Section& section : Sections()) {
        out += ".SS \"" + Roff(English(section.title)) + "\"\n";
        for (const Option& option : section.options) {
            // .TP takes the next line as its tag and what follows as the body. The name and its
            // value must therefore share one line, and the newline may come only after both.
            out += ".TP\n\\fB" +
                   Roff(option.alias.empty() ? option.name : option.alias + ", " + option.name) + "\\fR";
            if (!option.value.empty())
                out += " \\fI" + Roff(option.value) + "\\fR";
            out += "\n";
            RenderRoffBlocks(out, option.help, true);
        }
    }
    for (const TextSection& section : Trailer()) {
        std::string title = English(section.title);
        // Runs before Roff, as upper-casing afterwards would also change the letters of escapes
        // such as "\e". The parameter is an unsigned char because std::toupper is undefined for
        // negative values, which a plain char can hold.
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        out += ".SH \"" + Roff(title) + "\"\n";
        RenderRoffBlocks(out, section.blocks, false);
    }
    out += ".SH \"SEE ALSO\"\n.BR tessaro (1),\n.BR qpdf (1),\n.BR pdfinfo (1)\n";
    return out;
}

} // namespace cli
