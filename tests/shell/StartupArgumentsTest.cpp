// What `tessaro` makes of its command line.
#include "shell/StartupArguments.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

// Checks how command line arguments are sorted into flags, paths and a first unknown option, and
// how the current folder is read. The parser takes that folder as a parameter, so most cases need
// no real one; the test that reads it changes the folder of the whole process and must change it
// back. A separate early check looks for help or version in the raw argument array.
TEST(StartupArguments, OptionsAndPaths)
{
    struct Case {
        std::vector<std::string> args;
        bool help, version;
        std::vector<std::string> paths;
        std::string unknown;
    };
    // Against "/home/u", "../b.pdf" becomes "/home/b.pdf" and "docs/" loses its slash. Paths are
    // still collected beside a help flag or an unknown option; of two unknown options the first is
    // kept. A lone "-" is a path, and an empty argument is dropped.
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
        // The brackets make an empty argument visible as "[]".
        for (const std::string& a : c.args)
            label += "[" + a + "]";
        SCOPED_TRACE(label);
        const StartupArguments parsed = ParseStartupArguments(c.args, "/home/u");
        EXPECT_EQ(parsed.Help, c.help);
        EXPECT_EQ(parsed.Version, c.version);
        EXPECT_EQ(parsed.Paths, c.paths);
        EXPECT_EQ(parsed.Unknown, c.unknown);
    }
}

// Without a current folder a relative path names no file for certain (against "/" it could name
// another one): it is kept apart for the start to refuse, and absolute paths stay as they were.
TEST(StartupArguments, RelativePathsWithoutACurrentFolderAreNotResolved)
{
    // Absolute paths are still tidied, "/abs/./b.pdf" to "/abs/b.pdf", while relative ones are
    // kept exactly as typed, also after "--".
    const StartupArguments parsed =
        ParseStartupArguments({"a.pdf", "/abs/./b.pdf", "--", "../c", "/d/"}, std::nullopt);
    EXPECT_EQ(parsed.Paths, (std::vector<std::string>{"/abs/b.pdf", "/d"}));
    EXPECT_EQ(parsed.Unresolved, (std::vector<std::string>{"a.pdf", "../c"}));
    EXPECT_TRUE(ParseStartupArguments({"a.pdf"}, "/home/u").Unresolved.empty());
}

// The current folder as the start-up reads it: none once the folder has been removed.
TEST(StartupArguments, ARemovedCurrentFolderIsNoFolder)
{
    // An open descriptor leads back to the old folder without needing its path.
    const int back = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(back, 0);
    const std::string dir = ::testing::TempDir() + "startup-cwd-XXXXXX";
    // mkdtemp writes the final name into its argument, so it needs a writable buffer ending in a
    // null.
    std::vector<char> name(dir.begin(), dir.end());
    name.push_back('\0');
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    // The temporary folder may lie behind a symbolic link, while the current folder is expected as
    // its resolved path.
    const std::string expected = std::filesystem::canonical(name.data()).string();
    ASSERT_EQ(::chdir(name.data()), 0);
    const std::optional<std::string> there = CurrentFolder();
    ASSERT_EQ(::rmdir(name.data()), 0);
    const std::optional<std::string> gone = CurrentFolder();
    // Returning comes before the checks on the results, so later tests run in the original folder
    // even if those fail.
    EXPECT_EQ(::fchdir(back), 0);
    ::close(back);
    EXPECT_EQ(there, expected);
    EXPECT_FALSE(gone.has_value()) << *gone;
}

TEST(StartupArguments, HelpOrVersionIsSeenBeforeTheToolkitStarts)
{
    struct Case {
        std::vector<std::string> args;
        bool asks;
    };
    // Here the first entry is the program's name. An option after "--" does not count, and neither
    // do the toolkit's own options.
    const Case cases[] = {
        {{"tessaro"}, false},
        {{"tessaro", "a.pdf", "--version"}, true},
        {{"tessaro", "-h"}, true},
        {{"tessaro", "--", "--help"}, false},
        {{"tessaro", "-platform", "offscreen", "a.pdf"}, false},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The pointers refer to the strings of the case, which outlive the call.
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        EXPECT_EQ(AsksForHelpOrVersion(static_cast<int>(argv.size()), argv.data()), c.asks) << c.args.back();
    }
}
