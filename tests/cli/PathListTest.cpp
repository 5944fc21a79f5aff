// The list of --files-from within its bounds: a path no longer than a name can be, a list of at
// most so many paths and bytes, whatever the source (an endless device, a file without line ends).
#include "cli/PathList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Files.h"
#include "support/TempDir.h"

using namespace tessaro::test;

namespace {

TEST(PathList, EntriesWithinTheBoundsAreReadAndBeyondThemRefused)
{
    TempDir dir;
    const std::string longest(cli::kMaxListPathBytes, 'p');
    std::string atCount;
    for (std::size_t i = 0; i < cli::kMaxListPaths; ++i)
        atCount += "x\n";
    struct Case {
        const char* name;
        std::string content;
        bool nul;
        cli::PathListProblem problem;
        std::size_t paths; // read when there is no problem
        std::size_t entry; // the entry named with PathTooLong
    };
    const Case cases[] = {
        {"lines", "a.pdf\n\nb.pdf\r\nc.pdf", false, cli::PathListProblem::None, 3, 0},
        {"NUL-ended", std::string("a.pdf\0\0b\nc.pdf\0", 15), true, cli::PathListProblem::None, 2, 0},
        {"the longest path", "a.pdf\n" + longest + "\n", false, cli::PathListProblem::None, 2, 0},
        {"one byte longer, third line", "a.pdf\n\n" + longest + "q\nb.pdf\n", false,
         cli::PathListProblem::PathTooLong, 0, 3},
        {"one byte longer, last entry without its end", std::string("a\0", 2) + longest + "q", true,
         cli::PathListProblem::PathTooLong, 0, 2},
        {"NULs in lines", std::string(cli::kMaxListPathBytes + 1, '\0'), false,
         cli::PathListProblem::PathTooLong, 0, 1},
        {"as many paths as allowed", atCount, false, cli::PathListProblem::None, cli::kMaxListPaths, 0},
        {"one path more", atCount + "y", false, cli::PathListProblem::TooLarge, 0, 0},
        {"one path more, ended", atCount + "y\n", false, cli::PathListProblem::TooLarge, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / "list";
        WriteAll(file, c.content);
        const cli::PathListRead read = cli::ReadPathList(file.string(), c.nul);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.paths.size(), c.paths);
        if (c.problem == cli::PathListProblem::PathTooLong) {
            EXPECT_EQ(read.entry, c.entry);
        }
    }
}

// A source that never ends: without line ends one path would grow until the memory is gone, with
// --null its empty entries would be read for ever.
TEST(PathList, AnEndlessSourceIsRefusedAtItsBound)
{
    const cli::PathListRead lines = cli::ReadPathList("/dev/zero", false);
    EXPECT_EQ(lines.problem, cli::PathListProblem::PathTooLong);
    EXPECT_EQ(lines.entry, 1u);
    const cli::PathListRead entries = cli::ReadPathList("/dev/zero", true);
    EXPECT_EQ(entries.problem, cli::PathListProblem::TooLarge);
    EXPECT_TRUE(entries.paths.empty());
}

TEST(PathList, AListThatCannotBeOpenedSaysWhy)
{
    TempDir dir;
    const cli::PathListRead read = cli::ReadPathList((dir.path() / "missing").string(), false);
    EXPECT_EQ(read.problem, cli::PathListProblem::Unreadable);
    EXPECT_EQ(read.error, ENOENT);
}

} // namespace
