#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "core/BatchWorker.h"
#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"

using cli::CommandLine;
using cli::ParseCommandLine;
namespace ids = core::ids;

namespace {

// Parses arguments that are expected to be valid. The error check is an EXPECT because a function
// that returns a value cannot use ASSERT; after a failure the options still come back, so the
// caller's own checks may fail as well.
CommandLine Parsed(const std::vector<std::string>& args)
{
    // A text id of 0 stands for "no error". The error's arguments are printed with the input,
    // since the id alone would not tell which option was refused.
    cli::ParseResult r = ParseCommandLine(args);
    EXPECT_EQ(r.Error.TextId, 0u) << "for " << ::testing::PrintToString(args) << ": "
                                  << ::testing::PrintToString(r.Error.Arguments);
    return r.Options;
}

} // namespace

// One long command line mixes the forms on purpose: values after a space and after "=", a short
// option, and paths before, between and after options. A parser that stopped taking options at the
// first path would miss --open-password-file here.
TEST(CommandLine, ValuesReachTheirFields)
{
    CommandLine c = Parsed({"--level",
                            "4",
                            "--encrypt=attachments",
                            "--print",
                            "0",
                            "--change",
                            "5",
                            "--copy",
                            "0",
                            "--access=1",
                            "--output",
                            "out",
                            "--time-suffix",
                            "0",
                            "--linearize",
                            "1",
                            "--overwrite",
                            "yes",
                            "--lang",
                            "ja",
                            "a.pdf",
                            "--open-password-file",
                            "pw",
                            "-q",
                            "folder"});
    EXPECT_EQ(c.Level, 4);
    // The --encrypt names map to 1, 2 and 3 in the order all, no-metadata, attachments; the other
    // two are checked further down.
    EXPECT_EQ(c.Components, 3);
    EXPECT_EQ(c.Print, 0);
    EXPECT_EQ(c.Change, 5);
    EXPECT_EQ(c.Copy, 0);
    EXPECT_EQ(c.Access, 1);
    EXPECT_EQ(c.OutputDir, "out");
    EXPECT_EQ(c.TimeSuffix, 0);
    EXPECT_EQ(c.Linearize, 1);
    EXPECT_TRUE(c.Overwrite);
    EXPECT_EQ(c.Lang, "ja");
    EXPECT_EQ(c.OpenPasswordFile, "pw");
    EXPECT_TRUE(c.Quiet);
    // Paths keep their order on the command line even with options between them, and the option
    // values "pw" and "out" must not slip in among them.
    EXPECT_EQ(c.Paths, (std::vector<std::string>{"a.pdf", "folder"}));

    EXPECT_EQ(Parsed({"--encrypt", "all"}).Components, 1);
    EXPECT_EQ(Parsed({"--encrypt", "no-metadata"}).Components, 2);
    EXPECT_FALSE(Parsed({"--overwrite", "no"}).Overwrite);
    EXPECT_FALSE(Parsed({}).Overwrite); // the default answer is no
    EXPECT_TRUE(Parsed({"--decrypt"}).Decrypt);
    // After "--" everything is a path, even text that spells a known option. Without that rule
    // "--level" would take "-" as its value and be refused.
    EXPECT_EQ(Parsed({"--", "--level", "-"}).Paths, (std::vector<std::string>{"--level", "-"}));

    const CommandLine many = Parsed({"--files-from", "-", "--null", "--jobs", "4", "--json"});
    EXPECT_EQ(many.FilesFrom, "-");
    EXPECT_TRUE(many.Null);
    EXPECT_EQ(many.Jobs, 4u);
    EXPECT_TRUE(many.Json);
    // 256 is the highest count taken; the table of refusals below holds the neighbours of the
    // range, 0 and 257.
    EXPECT_EQ(Parsed({"--jobs=256"}).Jobs, 256u);
    EXPECT_FALSE(Parsed({}).Jobs); // the processors of the machine
}

TEST(CommandLine, NamedValuesStandBesideTheNumbers)
{
    struct Row {
        std::vector<std::string> args;
        // A pointer to member lets one loop read a different field for each row. It fits fields
        // declared as exactly this optional type.
        std::optional<std::int32_t> CommandLine::*field;
        std::int32_t expected;
    };
    const Row rows[] = {
        {{"--print", "none"}, &CommandLine::Print, 0},
        {{"--print", "low"}, &CommandLine::Print, 1},
        {{"--print", "high"}, &CommandLine::Print, 2},
        {{"--print", "2"}, &CommandLine::Print, 2},
        {{"--copy", "yes"}, &CommandLine::Copy, 1},
        {{"--copy", "no"}, &CommandLine::Copy, 0},
        {{"--access", "no"}, &CommandLine::Access, 0},
        {{"--time-suffix", "yes"}, &CommandLine::TimeSuffix, 1},
        {{"--linearize", "no"}, &CommandLine::Linearize, 0},
        {{"--change", "3"}, &CommandLine::Change, 3},
    };
    // The optional is compared with a plain number, so a field the parser left unset counts as
    // unequal and fails the row instead of being dereferenced while empty.
    for (const Row& row : rows)
        EXPECT_EQ(Parsed(row.args).*row.field, row.expected) << ::testing::PrintToString(row.args);

    // A --change name waits for the run's level; the last of several --change options counts.
    CommandLine named = Parsed({"--change", "3", "--change", "annotate"});
    // The later option must also clear what the earlier one set. If 3 stayed in Change beside the
    // name "annotate", the run would hold two answers to the same question.
    EXPECT_EQ(named.ChangeName, "annotate");
    EXPECT_FALSE(named.Change);
    CommandLine numbered = Parsed({"--change", "annotate", "--change", "1"});
    EXPECT_FALSE(numbered.ChangeName);
    EXPECT_EQ(numbered.Change, 1);
}

// The names promise rights; the P value the worker builds for the name's number must grant them,
// at level 0 with its own table as well as at the other levels.
TEST(CommandLine, ChangeNamesGrantWhatTheySayAtEveryLevel)
{
    // These are bits 4, 6, 9 and 11 of the PDF permission value, counted from 1. Together they
    // make 0x528, the mask that hides the print, copy and access bits from the comparison.
    constexpr std::uint32_t kModify = 0x8, kAnnotate = 0x20, kForms = 0x100, kAssemble = 0x400;
    constexpr std::uint32_t kChangeBits = kModify | kAnnotate | kForms | kAssemble;
    struct Row {
        const char* name;
        std::uint32_t atLevels1To4;            // the change bits it sets
        // An empty optional differs from 0 here: "none" exists at level 0 and grants nothing,
        // while "forms" and "assembly" have no number there at all.
        std::optional<std::uint32_t> atLevel0; // the bits a revision 2 reader looks at (none: no such choice)
    };
    // For example, "annotate" must give 0x100 + 0x20 = 0x120 at levels 1 to 4 but 0x20 at level 0.
    // "all-but-assembly" and "all" both expect 0x28 at level 0, because the bit that tells them
    // apart is not looked at there.
    const Row rows[] = {
        {"none", 0, 0},
        {"forms", kForms, std::nullopt},
        {"annotate", kForms | kAnnotate, kAnnotate},
        {"all-but-assembly", kForms | kAnnotate | kModify, kAnnotate | kModify},
        {"assembly", kAssemble, std::nullopt},
        {"all", kChangeBits, kAnnotate | kModify},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Print, copy and access are fixed at 0 so that the change number and the level are the
        // only settings that vary within a row.
        EncryptSetting s;
        s.PrintAllowed = 0;
        s.Copy = 0;
        s.Access = 0;
        for (std::int32_t level = 1; level <= 4; ++level) {
            s.Version = level;
            const std::optional<std::int32_t> number = cli::ChangeNumberForName(row.name);
            // ASSERT rather than EXPECT: the number is dereferenced next, and an unknown name
            // gives an empty optional.
            ASSERT_TRUE(number);
            s.ChangeAllowed = *number;
            // Equality under the full mask catches a name that grants too much as well as one that
            // grants too little.
            EXPECT_EQ(static_cast<std::uint32_t>(core::PermissionValue(s)) & kChangeBits, row.atLevels1To4)
                << "level " << level;
        }
        s.Version = 0;
        const std::optional<std::int32_t> number0 = cli::Level0ChangeNumberForName(row.name);
        // Once both sides agree on having a value, testing number0 alone is enough to make the
        // dereference of row.atLevel0 valid.
        ASSERT_EQ(number0.has_value(), row.atLevel0.has_value());
        if (number0) {
            s.ChangeAllowed = *number0;
            // The mask is narrower than above: whatever the level 0 table puts in the forms and
            // assembly bits does not affect the result.
            EXPECT_EQ(static_cast<std::uint32_t>(core::PermissionValue(s)) & (kModify | kAnnotate),
                      *row.atLevel0);
        }
    }
    EXPECT_FALSE(cli::ChangeNumberForName("everything"));
}

// The order of the message arguments is part of the check: for a bad value it is the option, the
// accepted values, then the text as typed. An empty value is a bad value for --level but a missing
// one for --output.
TEST(CommandLine, RefusesWhatItCannotMeanWithTheMessageThatSaysWhy)
{
    struct Row {
        std::vector<std::string> args;
        UINT textId;
        std::vector<std::string> arguments;
    };
    // Numbers must match whole, so "3x" and "+1" are refused. --overwrite takes words alone: "1"
    // is refused there although --copy accepts it. For "--password secret" the expected arguments
    // hold the option's name and not the word after it.
    const Row rows[] = {
        {{"--level", "5"}, ids::UsageBadValue, {"--level", "0|1|2|3|4", "5"}},
        {{"--level", "-1"}, ids::UsageBadValue, {"--level", "0|1|2|3|4", "-1"}},
        {{"--level", "3x"}, ids::UsageBadValue, {"--level", "0|1|2|3|4", "3x"}},
        {{"--level", ""}, ids::UsageBadValue, {"--level", "0|1|2|3|4", ""}},
        {{"--level"}, ids::UsageNeedsValue, {"--level"}},
        {{"--print", "3"}, ids::UsageBadValue, {"--print", "none|low|high", "3"}},
        {{"--print", "medium"}, ids::UsageBadValue, {"--print", "none|low|high", "medium"}},
        {{"--change", "6"},
         ids::UsageBadValue,
         {"--change", "none|forms|annotate|all-but-assembly|assembly|all|0..5", "6"}},
        {{"--copy", "2"}, ids::UsageBadValue, {"--copy", "yes|no", "2"}},
        {{"--access", "maybe"}, ids::UsageBadValue, {"--access", "yes|no", "maybe"}},
        {{"--time-suffix", "2"}, ids::UsageBadValue, {"--time-suffix", "yes|no", "2"}},
        {{"--linearize", "+1"}, ids::UsageBadValue, {"--linearize", "yes|no", "+1"}},
        {{"--encrypt", "none"}, ids::UsageBadValue, {"--encrypt", "all|no-metadata|attachments", "none"}},
        {{"--overwrite", "1"}, ids::UsageBadValue, {"--overwrite", "yes|no", "1"}},
        {{"--lang", "de"}, ids::UsageBadValue, {"--lang", "en|ja|zh", "de"}},
        {{"--frobnicate"}, ids::UsageUnknownOption, {"--frobnicate"}},
        {{"--help=1"}, ids::UsageTakesNoValue, {"--help"}},
        {{"--password", "secret"}, ids::UsageUnknownOption, {"--password"}},
        {{"--output", ""}, ids::UsageNeedsValue, {"--output"}},
        {{"--settings"}, ids::UsageNeedsValue, {"--settings"}},
        {{"--open-password-file", "pw", "--no-open-password"},
         ids::UsageContradiction,
         {"--open-password-file", "--no-open-password"}},
        {{"--owner-password-file", "pw", "--no-owner-password"},
         ids::UsageContradiction,
         {"--owner-password-file", "--no-owner-password"}},
        {{"--decrypt", "--owner-password-file", "pw"},
         ids::UsageContradiction,
         {"--decrypt", "--owner-password-file"}},
        {{"--output", "dir", "--beside-source"}, ids::UsageContradiction, {"--output", "--beside-source"}},
        {{"--open-password-file", "-", "--owner-password-file", "-"}, ids::UsageOneStdin, {}},
        {{"--owner-password-file", "-", "--unlock-password-file", "-"}, ids::UsageOneStdin, {}},
        {{"--jobs", "0"}, ids::UsageBadValue, {"--jobs", "1..256", "0"}},
        {{"--jobs", "257"}, ids::UsageBadValue, {"--jobs", "1..256", "257"}},
        {{"--jobs", "all"}, ids::UsageBadValue, {"--jobs", "1..256", "all"}},
        {{"--jobs", "+4"}, ids::UsageBadValue, {"--jobs", "1..256", "+4"}},
        {{"--files-from", "-", "--unlock-password-file", "-"}, ids::UsageStdinListAndPassword, {}},
        {{"--null", "a.pdf"}, ids::UsageNeedsOption, {"--null", "--files-from"}},
        {{"--files-from"}, ids::UsageNeedsValue, {"--files-from"}},
    };
    for (const Row& row : rows) {
        const cli::ParseResult r = ParseCommandLine(row.args);
        EXPECT_EQ(r.Error.TextId, row.textId) << ::testing::PrintToString(row.args);
        EXPECT_EQ(r.Error.Arguments, row.arguments) << ::testing::PrintToString(row.args);
    }
}

TEST(CommandLine, MistypedOptionsGetASuggestion)
{
    // An empty second string means that no suggestion may be made. "--no" begins both
    // --no-open-password and --no-owner-password, so it must end as a plain unknown option.
    const std::pair<std::string, std::string> rows[] = {
        {"--lvel", "--level"},
        {"--levle", "--level"}, // two letters swapped
        {"-level", "--level"},  // one dash short
        {"--overwite", "--overwrite"},
        {"--quite", "--quiet"},
        {"--open-pasword-file", "--open-password-file"},
        {"--unlock", "--unlock-password-file"}, // the only option it begins
        {"--time-sufix", "--time-suffix"},
        {"--frobnicate", ""},
        {"--no", ""}, // begins two options: no guess
        {"--x", ""},
    };
    for (const auto& [typed, meant] : rows) {
        const cli::ParseResult r = ParseCommandLine({typed, "a.pdf"});
        if (meant.empty()) {
            EXPECT_EQ(r.Error.TextId, ids::UsageUnknownOption) << typed;
            EXPECT_EQ(r.Error.Arguments, std::vector<std::string>{typed});
        } else {
            EXPECT_EQ(r.Error.TextId, ids::UsageDidYouMean) << typed;
            EXPECT_EQ(r.Error.Arguments, (std::vector<std::string>{typed, meant}));
        }
    }
}

TEST(CommandLine, ErrorsNeverEchoAPasswordFileContent)
{
    // The parser sees file names only; an unknown option's value is not repeated back.
    cli::ParseResult r = ParseCommandLine({"--password=hunter2"});
    EXPECT_EQ(r.Error.TextId, ids::UsageUnknownOption);
    // Searches for the secret as a substring, so an argument that repeats the whole
    // "--password=hunter2" fails too.
    for (const std::string& argument : r.Error.Arguments)
        EXPECT_EQ(argument.find("hunter2"), std::string::npos) << argument;
}

TEST(CommandLine, LanguageOfAUsageError)
{
    // The lookup works on the raw arguments, so the unknown option ahead of --lang does not stop
    // it. A language outside en, ja and zh gives an empty string, as does a missing one.
    EXPECT_EQ(cli::LangArgument({"--lvel", "--lang", "ja"}), "ja");
    EXPECT_EQ(cli::LangArgument({"--lang=zh", "x.pdf"}), "zh");
    EXPECT_EQ(cli::LangArgument({"--lang", "de"}), "");
    EXPECT_EQ(cli::LangArgument({"--", "--lang", "ja"}), ""); // a file named --lang

    using Named = std::optional<std::string>;
    EXPECT_EQ(cli::SettingsArgument({"--lvel", "--settings", "a.ini"}), Named("a.ini"));
    EXPECT_EQ(cli::SettingsArgument({"--settings=a.ini", "--settings", "b.ini"}),
              Named("b.ini")); // as the parser
    // A missing or empty file name counts as no settings file named, not as a file with an empty
    // name.
    EXPECT_EQ(cli::SettingsArgument({"--settings="}), std::nullopt);
    EXPECT_EQ(cli::SettingsArgument({"--settings"}), std::nullopt);
    EXPECT_EQ(cli::SettingsArgument({"--", "--settings", "a.ini"}), std::nullopt);
}

namespace {

// Terminal columns of a line of UTF-8: the Chinese and Japanese characters and punctuation of
// the help (U+2E80 and up) take two.
std::size_t Columns(const std::string& line)
{
    std::size_t columns = 0;
    const std::u16string wide = Utf8ToUtf16(line);
    for (char16_t c : wide)
        if (c < 0xD800 || c > 0xDBFF) // a surrogate pair counts once
            columns += c >= 0x2E80 ? 2 : 1;
    return columns;
}

} // namespace

TEST(Help, DescribesEveryOptionTheParserKnowsWithinEightyColumnsInEachLanguage)
{
    for (LANGID language : {LANGID_ENGLISH_US, LANGID_JAPANESE, LANGID_CHINESE_SIMPLIFIED}) {
        SCOPED_TRACE(language);
        const std::string help = cli::UsageText(language);
        ASSERT_TRUE(IsValidUtf8(help));
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(Columns(line), 79u) << line;
            // Lines break where Chinese and Japanese allow it: never before a closing mark or a
            // comma, never after an opening bracket.
            const std::u16string text = Utf8ToUtf16(line);
            const std::size_t first = text.find_first_not_of(u' ');
            if (first == std::u16string::npos)
                continue;
            EXPECT_EQ(std::u16string(u"、。，：；！？）」").find(text[first]), std::u16string::npos) << line;
            EXPECT_EQ(std::u16string(u"（「").find(text.back()), std::u16string::npos) << line;
        }
        for (const std::string& name : cli::OptionNames()) {
            // Each option opens a line of its own ("  --name VALUE", "  --name" or "  -h, --help").
            bool heading = false;
            for (const char* after : {" ", "\n", ","})
                heading = heading || help.find("\n  " + name + after) != std::string::npos;
            heading = heading || help.find(", " + name + "\n") != std::string::npos;
            EXPECT_TRUE(heading) << name;
            // And the parser takes it (with a value where it needs one).
            const cli::ParseResult flag = ParseCommandLine({name, "x.pdf"});
            const cli::ParseResult value = ParseCommandLine({name, "1", "x.pdf"});
            EXPECT_TRUE(flag.Error.TextId != ids::UsageUnknownOption &&
                        flag.Error.TextId != ids::UsageDidYouMean)
                << name;
            EXPECT_NE(value.Error.TextId, ids::UsageUnknownOption) << name;
        }
        // The words scripts match and the examples' command lines are the same in every language.
        for (const char* word :
             {"completed", "failed", "refused", "left-out", "cancelled", "\\t", "\\n", "\\xHH", "\n    130  ",
              "\n  --level 0|1|2|3|4\n",
              "\n    tessaro-batch --level 4 --open-password-file open.pw \\\n"
              "        --owner-password-file owner.pw --print low --change none \\\n"
              "        --copy no --access no --output protected/ --time-suffix no reports/\n"})
            EXPECT_NE(help.find(word), std::string::npos) << word;
    }
    const std::string english = cli::UsageText(LANGID_ENGLISH_US);
    for (const char* words : {"Usage: tessaro-batch [OPTION]... PATH...\n", "\nExit status:\n", "unlock"})
        EXPECT_NE(english.find(words), std::string::npos) << words;
    const std::string japanese = cli::UsageText(LANGID_JAPANESE);
    for (const char* words :
         {"使い方: tessaro-batch [OPTION]... PATH...\n", "\n終了ステータス:\n", "権限パスワード"})
        EXPECT_NE(japanese.find(words), std::string::npos) << words;
    const std::string chinese = cli::UsageText(LANGID_CHINESE_SIMPLIFIED);
    for (const char* words : {"用法: tessaro-batch [OPTION]... PATH...\n", "\n退出状态:\n", "权限密码"})
        EXPECT_NE(chinese.find(words), std::string::npos) << words;
}

// Each paragraph of the help is written in every language, not left in English, and names the
// same options and takes the same arguments there.
TEST(Help, EveryParagraphHasItsTextInEachLanguage)
{
    const std::regex option("--[a-z][a-z-]*|%[1-9]");
    const auto named = [&option](const std::u16string& text) {
        const std::string utf8 = Utf16ToUtf8(text);
        std::set<std::string> found;
        for (auto it = std::sregex_iterator(utf8.begin(), utf8.end(), option); it != std::sregex_iterator();
             ++it)
            found.insert(it->str());
        return found;
    };
    const std::vector<UINT> texts = cli::HelpTextIds();
    EXPECT_GT(texts.size(), 60u);
    EXPECT_EQ(std::set<UINT>(texts.begin(), texts.end()).size(), texts.size()) << "an id used twice";
    for (UINT id : texts) {
        SCOPED_TRACE(id);
        // In the help's block, which is read whole rather than into a fixed buffer.
        EXPECT_GE(id, ids::BatchHelpFirst);
        EXPECT_LE(id, ids::BatchHelpLast);
        const std::u16string english = LangStringIn(LANGID_ENGLISH_US, id);
        ASSERT_FALSE(english.empty());
        for (LANGID language : {LANGID_JAPANESE, LANGID_CHINESE_SIMPLIFIED}) {
            const std::u16string text = LangStringIn(language, id);
            EXPECT_FALSE(text.empty()) << language;
            EXPECT_NE(text, english) << language;
            EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x2E80; }))
                << language << ": " << Utf16ToUtf8(text);
            EXPECT_EQ(named(text), named(english)) << language << ": " << Utf16ToUtf8(text);
        }
    }
}
