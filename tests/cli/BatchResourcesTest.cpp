// tessaro-batch where the work is spread over threads: a full output disk and a low limit of open
// descriptors give every file the state a run of one file at a time gives it, whatever --jobs,
// and a file that fails for it says the real cause; the unlock checks made side by side are told
// in list order.
#include <gtest/gtest.h>

#include <sstream>

#include "core/StringIds.h"
#include "support/Corpus.h"
#include "support/Disks.h"
#include "support/Files.h"
#include "support/Process.h"
#include "support/Readers.h"
#include "support/Skip.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace tessaro::test;

namespace {

const std::string kExe = TESSARO_BATCH_EXE;

// Each state line's state and input, in order (the output names are left out: the runs write
// into folders of their own).
std::vector<std::string> States(const std::string& out)
{
    std::vector<std::string> states;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        states.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
    return states;
}

std::size_t CountOf(const std::vector<std::string>& states, const std::string& state)
{
    return static_cast<std::size_t>(std::count_if(
        states.begin(), states.end(), [&](const std::string& s) { return s.rfind(state + "\t", 0) == 0; }));
}

class BatchResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveCorpus())
            TESSARO_SKIP() << "PDF corpus not found";
        WriteAll(m_dir / "setting.ini", "");
        WriteAll(m_dir / "owner.pw", "resources-owner\n");
        fs::create_directories(m_dir / "in");
    }

    // Copies `count` rounds of the corpus files `names` into the input folder, f<round>-<n>.pdf.
    void Inputs(const std::vector<const char*>& names, int count)
    {
        for (int round = 0; round < count; ++round)
            for (std::size_t n = 0; n < names.size(); ++n) {
                const fs::path copy = CopyCorpusFile(
                    names[n], m_dir / "in", "f" + std::to_string(round) + "-" + std::to_string(n) + ".pdf");
                fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
            }
    }

    ProcessResult Run(const fs::path& output, unsigned jobs, const std::string& descriptorLimit = {},
                      const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = {"sh",
                                         "-c",
                                         descriptorLimit.empty()
                                             ? std::string("exec \"$0\" \"$@\"")
                                             : "ulimit -n " + descriptorLimit + " && exec \"$0\" \"$@\"",
                                         kExe,
                                         "--settings",
                                         (m_dir / "setting.ini").string(),
                                         "--lang",
                                         "en",
                                         "--level",
                                         "4",
                                         "--owner-password-file",
                                         (m_dir / "owner.pw").string(),
                                         "--output",
                                         output.string(),
                                         "--time-suffix",
                                         "no",
                                         "--jobs",
                                         std::to_string(jobs)};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back((m_dir / "in").string());
        return RunProcess(args);
    }

    TempDir m_temp;
    const fs::path m_dir = m_temp.path();
};

// 20 MB of output space for about 30 MB of copies: the large files fill it at some point, and
// the small ones after that still fit. Both runs stop at the same file and go on alike.
TEST_F(BatchResources, FullOutputDiskGivesTheSameStatesForEveryJobs)
{
    SmallDisk disk(m_dir / "disk", "size=20m");
    if (!disk.Mounted())
        TESSARO_SKIP() << "cannot mount a tmpfs here (needs root): the full-disk case is not proven";
    Inputs({"plain-352-pages.pdf", "plain-acrobat5-base-30p.pdf", "plain-simple-xetex.pdf"}, 10);

    std::map<unsigned, ProcessResult> runs;
    std::map<unsigned, std::vector<std::string>> written;
    for (unsigned jobs : {1u, 7u}) {
        for (const auto& entry : fs::directory_iterator(m_dir / "disk"))
            fs::remove_all(entry.path());
        runs[jobs] = Run(m_dir / "disk", jobs);
        written[jobs] = FileNames(m_dir / "disk");
        // Every copy that was written reads back whole.
        for (const std::string& name : written[jobs]) {
            const ProcessResult check = RunProcess(
                {"qpdf", "--check", "--password=resources-owner", (m_dir / "disk" / name).string()});
            EXPECT_EQ(check.exitCode, 0) << name << ": " << check.output;
        }
    }
    const std::vector<std::string> one = States(runs[1].out);
    EXPECT_EQ(States(runs[7].out), one) << runs[1].out << "\n" << runs[7].out;
    EXPECT_EQ(written[7], written[1]);
    EXPECT_EQ(runs[1].exitCode, 1) << runs[1].output;
    EXPECT_EQ(runs[7].exitCode, 1) << runs[7].output;
    EXPECT_GT(CountOf(one, "failed"), 0u) << runs[1].out;
    EXPECT_GT(CountOf(one, "completed"), 20u) << runs[1].out;
    // A small file after the first failure still has its copy.
    const auto firstFailed =
        std::find_if(one.begin(), one.end(), [](const std::string& s) { return s.rfind("failed", 0) == 0; });
    EXPECT_NE(std::find_if(firstFailed, one.end(),
                           [](const std::string& s) { return s.rfind("completed", 0) == 0; }),
              one.end());
    for (unsigned jobs : {1u, 7u}) {
        EXPECT_NE(runs[jobs].err.find("The disk is full, so the new file could not be saved."),
                  std::string::npos)
            << runs[jobs].err;
        EXPECT_EQ(runs[jobs].err.find("Saving file failed."), std::string::npos) << runs[jobs].err;
    }
}

// Sixteen descriptors: the files ahead follow the limit, so that no preparation runs out of them.
TEST_F(BatchResources, LowDescriptorLimitGivesTheSameStatesForEveryJobs)
{
    Inputs({"plain-352-pages.pdf", "plain-acrobat5-base-30p.pdf", "plain-simple-xetex.pdf",
            "plain-attachments-info-xmp.pdf", "damaged-truncated.pdf", "r4-aes-128-user-owner.pdf"},
           3);
    std::map<unsigned, ProcessResult> runs;
    for (unsigned jobs : {1u, 7u}) {
        const fs::path out = m_dir / ("out" + std::to_string(jobs));
        fs::create_directories(out);
        runs[jobs] = Run(out, jobs, "16");
    }
    const std::vector<std::string> one = States(runs[1].out);
    EXPECT_EQ(States(runs[7].out), one) << runs[1].out << "\n" << runs[7].out;
    ASSERT_EQ(one.size(), 18u) << runs[1].output;
    // The plain files are written, the damaged and the protected ones refused, as without a limit.
    EXPECT_EQ(CountOf(one, "completed"), 12u) << runs[1].output;
    EXPECT_EQ(CountOf(one, "refused"), 6u) << runs[1].output;
    for (unsigned jobs : {1u, 7u}) {
        EXPECT_EQ(runs[jobs].err.find("File can't be read."), std::string::npos) << runs[jobs].err;
        EXPECT_EQ(runs[jobs].err.find("Too many files are open"), std::string::npos) << runs[jobs].err;
    }
}

// Protected inputs checked side by side with the unlock password: accepted, refused (another
// file's password), and one that is no PDF at all, each told at its place in the list, exactly as
// one check at a time tells them.
TEST_F(BatchResources, UnlockChecksSideBySideAreToldInListOrder)
{
    Inputs({"r4-aes-128-user-owner.pdf", "r6-aes-256-pdfbox-user-owner.pdf", "plain-simple-xetex.pdf",
            "r4-aes-128-user-owner.pdf", "r5-aes-256-user-owner.pdf"},
           2);
    WriteAll(m_dir / "unlock.pw", "5678\n");
    std::map<unsigned, ProcessResult> runs;
    for (unsigned jobs : {1u, 7u}) {
        fs::remove_all(m_dir / "out");
        fs::create_directories(m_dir / "out");
        runs[jobs] = Run(m_dir / "out", jobs, {}, {"--unlock-password-file", (m_dir / "unlock.pw").string()});
    }
    EXPECT_EQ(runs[7].out, runs[1].out);
    EXPECT_EQ(runs[7].err, runs[1].err);
    const std::vector<std::string> states = States(runs[1].out);
    ASSERT_EQ(states.size(), 10u) << runs[1].output;
    EXPECT_EQ(CountOf(states, "completed"), 6u) << runs[1].output;
    EXPECT_EQ(CountOf(states, "refused"), 4u) << runs[1].output;
    for (int round = 0; round < 2; ++round) {
        const std::string in = (m_dir / "in").string() + "/f" + std::to_string(round) + "-";
        EXPECT_EQ(states[5 * round + 0], "completed\t" + in + "0.pdf");
        EXPECT_EQ(states[5 * round + 1], "refused\t" + in + "1.pdf");
        EXPECT_EQ(states[5 * round + 3], "completed\t" + in + "3.pdf");
        EXPECT_EQ(states[5 * round + 4], "refused\t" + in + "4.pdf");
    }
    EXPECT_EQ(QpdfPageCount(m_dir / "out" / "f1-3.pdf", "resources-owner"), 1);
}

} // namespace
