// The build-time generator of the embedded string tables, run on small scripts of its own.
#include "support/Files.h"
#include "support/Process.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tessaro::test;

class StringTableGenerator : public ::testing::Test {
protected:
    // Runs the generator on scripts (language id, script), with a header of named ids when one is
    // given; returns its exit status and keeps its error output.
    int Run(const std::vector<std::pair<int, std::string>>& scripts, const std::string& idsHeader = {})
    {
        std::vector<std::string> args = {TESSARO_STRINGTABLE_GEN, Output().string()};
        if (!idsHeader.empty()) {
            WriteAll(m_dir / "Ids.h", idsHeader);
            args.insert(args.end(), {"--ids", (m_dir / "Ids.h").string()});
        }
        for (const auto& [lang, script] : scripts) {
            const fs::path rc = m_dir / ("strings_" + std::to_string(lang) + ".rc");
            WriteAll(rc, script);
            args.push_back(std::to_string(lang) + "=" + rc.string());
        }
        const ProcessResult r = RunProcess(args);
        m_errors = r.err;
        return r.exitCode;
    }
    int Run(const std::string& script) { return Run({{1033, script}}); }
    fs::path Output() const { return m_dir / "table.cpp"; }

    // The UTF-16 units of one generated block, read back from the generated source.
    std::vector<unsigned> Block(const std::string& name) const
    {
        const std::string source = ReadAll(Output());
        const std::size_t start = source.find("char16_t " + name + "[] = {");
        if (start == std::string::npos)
            return {};
        const std::size_t end = source.find("};", start);
        const std::string body = source.substr(start, end - start);
        std::vector<unsigned> units;
        const std::regex hex("0x([0-9A-F]{4})");
        for (auto it = std::sregex_iterator(body.begin(), body.end(), hex); it != std::sregex_iterator();
             ++it)
            units.push_back(static_cast<unsigned>(std::stoul((*it)[1].str(), nullptr, 16)));
        return units;
    }

    TempDir m_temp;
    const fs::path m_dir = m_temp.path();
    std::string m_errors;
};

TEST_F(StringTableGenerator, LaysOutBlocksOfSixteenCountedStrings)
{
    ASSERT_EQ(Run("// comment\n#pragma code_page(65001)\n/* block\ncomment */\n"
                  "STRINGTABLE DISCARDABLE\n{\n"
                  "  0x66, \"A\\n\"\"B\"\"\"\n"     // 102: escapes and doubled quotes
                  "  111 \"\\x263A\xE3\x81\x82\"\n" // 111: a hex escape and UTF-8
                  "  112 \"\"\n"                    // an empty text still opens its block
                  "}\n"),
              0)
        << m_errors;
    std::vector<unsigned> expected(6, 0); // entries 96-101 empty
    for (unsigned u : {5u, unsigned('A'), unsigned('\n'), unsigned('"'), unsigned('B'), unsigned('"')})
        expected.push_back(u);
    for (int i = 103; i < 111; ++i)
        expected.push_back(0);
    for (unsigned u : {2u, 0x263Au, 0x3042u})
        expected.push_back(u);
    EXPECT_EQ(Block("kBlock1033_7"), expected);
    EXPECT_EQ(Block("kBlock1033_8"), std::vector<unsigned>(16, 0));
    EXPECT_TRUE(Block("kBlock1033_9").empty());
}

TEST_F(StringTableGenerator, RefusesBrokenScriptsAndWritesNothing)
{
    struct Case {
        const char* what;
        std::string script;
        const char* line;
    };
    const Case cases[] = {
        {"duplicate id", "STRINGTABLE\nBEGIN\n 102 \"a\"\n 102 \"b\"\nEND\n", ":4:"},
        {"unknown escape", "STRINGTABLE\nBEGIN\n 102 \"a\\q\"\nEND\n", ":3:"},
        {"line break in a text", "STRINGTABLE\nBEGIN\n 102 \"a\nb\"\nEND\n", ":3:"},
        {"unterminated text", "STRINGTABLE\nBEGIN\n 102 \"abc", ":3:"},
        {"invalid UTF-8", "STRINGTABLE\nBEGIN\n 102 \"\xC3\x28\"\nEND\n", ":3:"},
        {"overlong UTF-8", "STRINGTABLE\nBEGIN\n 102 \"\xE0\x80\xAF\"\nEND\n", ":3:"},
        {"id beyond 16 bits", "STRINGTABLE\nBEGIN\n 70000 \"a\"\nEND\n", ":3:"},
        {"no END", "STRINGTABLE\nBEGIN\n 102 \"a\"\n", ":4:"},
        {"text outside a table", "102 \"a\"\n", ":1:"},
        {"missing text", "STRINGTABLE\nBEGIN\n 102\nEND\n", ":4:"},
    };
    for (const Case& c : cases) {
        fs::remove(Output());
        EXPECT_EQ(Run(c.script), 1) << c.what;
        EXPECT_NE(m_errors.find(c.line), std::string::npos) << c.what << ": " << m_errors;
        EXPECT_FALSE(fs::exists(Output())) << c.what;
    }
}

// Every id the header names needs a text in every table; 0 stands for the default caption and
// needs none. The message names the id, its line and the table.
TEST_F(StringTableGenerator, NamedIdsWithoutATextStopTheBuild)
{
    const std::string header = "namespace core::ids {\n"
                               "constexpr UINT Caption = 0;\n"
                               "constexpr UINT Hello = 102;\n"
                               "constexpr UINT Bye = 103; // a comment\n"
                               "}\n";
    const std::string both = "STRINGTABLE\nBEGIN\n 102 \"hello\"\n 103 \"bye\"\nEND\n";
    ASSERT_EQ(Run({{1033, both}, {1041, both}}, header), 0) << m_errors;
    const std::string source = ReadAll(Output());
    EXPECT_NE(source.find("{\"Hello\", 102}"), std::string::npos) << source;
    EXPECT_NE(source.find("{\"Bye\", 103}"), std::string::npos) << source;
    EXPECT_EQ(source.find("Caption"), std::string::npos);

    struct Case {
        const char* what;
        std::string japanese;
    };
    const Case cases[] = {
        {"missing entry", "STRINGTABLE\nBEGIN\n 102 \"konnichiwa\"\nEND\n"},
        {"empty text", "STRINGTABLE\nBEGIN\n 102 \"konnichiwa\"\n 103 \"\"\nEND\n"},
    };
    for (const Case& c : cases) {
        fs::remove(Output());
        EXPECT_EQ(Run({{1033, both}, {1041, c.japanese}}, header), 1) << c.what;
        EXPECT_NE(m_errors.find("Ids.h:4: core::ids::Bye (103) has no text in " +
                                (m_dir / "strings_1041.rc").string()),
                  std::string::npos)
            << c.what << ": " << m_errors;
        EXPECT_EQ(m_errors.find("Hello"), std::string::npos) << c.what << ": " << m_errors;
        EXPECT_FALSE(fs::exists(Output())) << c.what;
    }
}

// The header is read as C++ is, not line by line: a declaration that clang-format lays out over
// several lines is still an id that needs its texts, and one in a comment is none.
TEST_F(StringTableGenerator, NamedIdsAreReadHoweverTheHeaderLaysThemOut)
{
    struct Case {
        const char* what;
        std::string declaration; // of Bye, 103, on the header's fourth line
        std::string line;        // where the error names it
    };
    const Case cases[] = {
        {"on one line", "constexpr UINT Bye = 103;\n", ":4:"},
        {"broken after =", "constexpr UINT Bye =\n    103; // a comment too long for the line\n", ":4:"},
        {"broken after the type", "constexpr UINT\n    Bye =\n        103;\n", ":4:"},
        {"beside another", "constexpr UINT Bye = 103; constexpr UINT Also = 102;\n", ":4:"},
        {"in hexadecimal", "constexpr UINT Bye = 0x67u;\n", ":4:"},
        {"after a block comment", "/* ids of the\n   farewell */ constexpr UINT Bye = 103;\n", ":5:"},
    };
    const std::string both = "STRINGTABLE\nBEGIN\n 102 \"hello\"\n 103 \"bye\"\nEND\n";
    const std::string hello = "STRINGTABLE\nBEGIN\n 102 \"hello\"\nEND\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string header = "namespace core::ids {\n"
                                   "constexpr UINT Hello = 102;\n"
                                   "// constexpr UINT Commented = 104; is no id\n" +
                                   c.declaration + "}\n";
        fs::remove(Output());
        ASSERT_EQ(Run({{1033, both}}, header), 0) << m_errors;
        const std::string source = ReadAll(Output());
        EXPECT_NE(source.find("{\"Bye\", 103}"), std::string::npos) << source;
        EXPECT_EQ(source.find("Commented"), std::string::npos) << source;
        EXPECT_EQ(Run({{1033, hello}}, header), 1);
        EXPECT_NE(m_errors.find("Ids.h" + c.line + " core::ids::Bye (103) has no text"), std::string::npos)
            << m_errors;
    }
    // A value the generator cannot read stops the build instead of leaving the id unchecked.
    EXPECT_EQ(Run({{1033, both}}, "constexpr UINT Hello = 102;\nconstexpr UINT Bye = Hello + 1;\n"), 1);
    EXPECT_NE(m_errors.find("Ids.h:2: Bye is not given as a number"), std::string::npos) << m_errors;
}

// Whatever the committed .clang-format makes of a header, the generator still reads every id.
TEST_F(StringTableGenerator, ReadsAHeaderAsClangFormatLeavesIt)
{
    if (RunProcess({"clang-format", "--version"}).exitCode != 0)
        TESSARO_SKIP() << "clang-format is not installed (scripts/setup.sh installs it)";
    fs::copy_file(fs::path(TESSARO_SOURCE_DIR) / ".clang-format", m_dir / ".clang-format");
    const std::string longName(100, 'L');
    const std::string header = "namespace core::ids {\n"
                               "constexpr UINT Hello = 102; // " +
                               std::string(100, 'c') +
                               "\n"
                               "constexpr UINT " +
                               longName + " = 103;\n}\n";
    WriteAll(m_dir / "Raw.h", header);
    const ProcessResult formatted = RunProcess({"clang-format", (m_dir / "Raw.h").string()});
    ASSERT_EQ(formatted.exitCode, 0) << formatted.err;
    // Both declarations no longer fit a line: the one with the comment breaks after "=", the long
    // name after the type.
    ASSERT_NE(formatted.out.find("Hello =\n"), std::string::npos) << formatted.out;
    ASSERT_NE(formatted.out.find("UINT\n"), std::string::npos) << formatted.out;
    const std::string both = "STRINGTABLE\nBEGIN\n 102 \"hello\"\n 103 \"long\"\nEND\n";
    ASSERT_EQ(Run({{1033, both}}, formatted.out), 0) << m_errors;
    const std::string source = ReadAll(Output());
    EXPECT_NE(source.find("{\"Hello\", 102}"), std::string::npos) << source;
    EXPECT_NE(source.find("{\"" + longName + "\", 103}"), std::string::npos) << source;
    EXPECT_EQ(Run({{1033, "STRINGTABLE\nBEGIN\n 102 \"hello\"\nEND\n"}}, formatted.out), 1);
    EXPECT_NE(m_errors.find(longName + " (103) has no text"), std::string::npos) << m_errors;
}

} // namespace
