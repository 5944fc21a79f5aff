// What `tessaro` makes of its command line.
#include "shell/StartupArguments.h"

#include <gtest/gtest.h>

// Runs argument lists through the two start-up parsers and compares their answers with tables of
// expected results. ParseStartupArguments gets the arguments without a program name, plus the
// folder that relative paths are resolved against; AsksForHelpOrVersion gets a C-style argc and
// argv that begin with the program name. Both stop looking for options at "--".
TEST(StartupArguments, OptionsAndPaths)
{
    struct Case {
        std::vector<std::string> args;
        bool help, version;
        std::vector<std::string> paths;
        // Holds the first unknown option: "--bogus" followed by "-z" reports "--bogus", and the
        // path after them is still collected.
        std::string unknown;
    };
    const Case cases[] = {
        {{}, false, false, {}, ""},
        {{"--help"}, true, false, {}, ""},
        {{"-h", "a.pdf"}, true, false, {"/home/u/a.pdf"}, ""},
        {{"--version"}, false, true, {}, ""},
        {{"a.pdf", "../b.pdf", "/abs/c.PDF", "docs/"},
         false,
         false,
         {"/home/u/a.pdf", "/home/b.pdf", "/abs/c.PDF", "/home/u/docs"},
         ""},
        {{"./x/../y.pdf", "報告 2024.pdf"}, false, false, {"/home/u/y.pdf", "/home/u/報告 2024.pdf"}, ""},
        // After "--" everything is a path, names that start with '-' too.
        {{"--", "--help", "-x.pdf"}, false, false, {"/home/u/--help", "/home/u/-x.pdf"}, ""},
        {{"-", "a.pdf"}, false, false, {"/home/u/-", "/home/u/a.pdf"}, ""},
        {{"--bogus", "-z", "a.pdf"}, false, false, {"/home/u/a.pdf"}, "--bogus"},
        {{""}, false, false, {}, ""},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += "[" + a + "]";
        // The brackets keep an empty argument, "[]", apart from an empty list, which gives an
        // empty label.
        SCOPED_TRACE(label);
        const StartupArguments parsed = ParseStartupArguments(c.args, "/home/u");
        EXPECT_EQ(parsed.Help, c.help);
        EXPECT_EQ(parsed.Version, c.version);
        EXPECT_EQ(parsed.Paths, c.paths);
        EXPECT_EQ(parsed.Unknown, c.unknown);
    }
}

TEST(StartupArguments, HelpOrVersionIsSeenBeforeTheToolkitStarts)
{
    struct Case {
        std::vector<std::string> args;
        bool asks;
    };
    const Case cases[] = {
        {{"tessaro"}, false},
        {{"tessaro", "a.pdf", "--version"}, true},
        {{"tessaro", "-h"}, true},
        {{"tessaro", "--", "--help"}, false},
        {{"tessaro", "-platform", "offscreen", "a.pdf"}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The pointers borrow the strings of c.args, which outlive the call. The failure message
        // takes args.back(), so a row needs at least one argument.
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        EXPECT_EQ(AsksForHelpOrVersion(static_cast<int>(argv.size()), argv.data()), c.asks) << c.args.back();
    }
}
