// tessaro-batch and file names that are not UTF-8: a name given on the command line or found in a
// folder reaches that very file, and its output keeps the name's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Corpus.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Readers.h"
#include "support/Skip.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace tessaro::test;

namespace {

const std::string kExe = TESSARO_BATCH_EXE;

TEST(BatchNames, NameThatIsNotUtf8ReachesItsOwnFile)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "PDF corpus not found";
    TempDir dir;
    const fs::path in = dir.Sub("in");
    const std::string latin1 = "caf\xE9.pdf";              // one page
    const std::string replacement = "caf\xEF\xBF\xBD.pdf"; // the same name read as UTF-8: thirty pages
    CopyCorpusFile("plain-simple-xetex.pdf", in, latin1);
    CopyCorpusFile("plain-acrobat5-base-30p.pdf", in, replacement);
    for (const auto& entry : fs::directory_iterator(in))
        fs::permissions(entry.path(), fs::perms::owner_write,
                        fs::perm_options::add); // the folder search takes them
    WriteAll(dir / "setting.ini", "");

    const auto run = [&](const std::string& what, const fs::path& out) {
        fs::create_directories(out);
        return RunProcess({kExe, "--settings", (dir / "setting.ini").string(), "--lang", "en", "--output",
                           out.string(), "--time-suffix", "0", what});
    };
    // Named on the command line.
    const ProcessResult named = run((in / latin1).string(), dir / "named");
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(FileNames(dir / "named"), std::vector<std::string>{latin1});
    EXPECT_EQ(QpdfPageCount(dir / "named" / latin1), 1);

    // Found by the folder search: both files, each its own.
    const ProcessResult folder = run(in.string(), dir / "folder");
    ASSERT_EQ(folder.exitCode, 0) << folder.err;
    EXPECT_EQ(FileNames(dir / "folder"), (std::vector<std::string>{latin1, replacement}));
    EXPECT_EQ(QpdfPageCount(dir / "folder" / latin1), 1);
    EXPECT_EQ(QpdfPageCount(dir / "folder" / replacement), 30);
}

} // namespace

namespace {

// The same file under several names is one input: one line, one copy, whichever name comes first.
TEST(BatchNames, OneFileUnderSeveralNamesIsOneInput)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "PDF corpus not found";
    TempDir dir;
    const fs::path a = dir.Sub("a");
    CopyCorpusFile("plain-simple-xetex.pdf", a, "x.pdf");
    CopyCorpusFile("plain-simple-xetex.pdf", a, "y.pdf"); // the same bytes, another file
    fs::create_directories(a / "sub");
    fs::create_directory_symlink(a, dir.path() / "link");
    fs::create_hard_link(a / "x.pdf", dir.path() / "hard.pdf");
    WriteAll(dir / "setting.ini", "");
    const std::string x = (a / "x.pdf").string();
    const std::vector<std::string> names = {x, (a / "sub" / ".." / "x.pdf").string(), a.string() + "//x.pdf",
                                            (dir.path() / "link" / "x.pdf").string(),
                                            (dir.path() / "hard.pdf").string()};
    for (const std::string& other : names) {
        SCOPED_TRACE(other);
        const fs::path out = dir.path() / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        const ProcessResult r =
            RunProcess({kExe, "--settings", (dir / "setting.ini").string(), "--lang", "en", "--output",
                        out.string(), "--time-suffix", "0", x, other, (a / "y.pdf").string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "completed\t" + x + "\t" + (out / "x.pdf").string() + "\ncompleted\t" +
                             (a / "y.pdf").string() + "\t" + (out / "y.pdf").string() + "\n");
        EXPECT_EQ(FileNames(out), (std::vector<std::string>{"x.pdf", "y.pdf"}));
    }
}

} // namespace
