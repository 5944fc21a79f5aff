// The save in two steps: prepareSave writes the whole output into the target's folder without
// the target's name, commit gives it the name (replacing an existing file, or never), discard
// removes it. Run both with outputs that have no name until commit (O_TMPFILE) and with the
// hidden named file that file systems without it get.
#include "EngineTestSupport.h"

#include "pdfengine/AtomicFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace PdfTk;
using namespace enginetest;

namespace {

bool prepare(const fs::path& source, const fs::path& target, PtlPreparedOutput& prepared)
{
    PtlPDFDocument doc;
    loadDoc(doc, source);
    PtlParamOutput out{PtlParamString(target.string().c_str())};
    return doc.prepareSave(out, prepared);
}

class SplitSave : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        detail::setUnnamedOutputsAllowed(GetParam());
        WriteAll(m_dir / "in.pdf", makeFixturePdf("x"));
        m_out = m_dir.Sub("out");
    }
    void TearDown() override { detail::setUnnamedOutputsAllowed(true); }

    // What the output folder shows besides the given names: nothing, or the hidden file of the
    // named form while an output is prepared.
    void expectOnly(const std::vector<std::string>& names, bool preparedPending)
    {
        std::vector<std::string> seen = FileNames(m_out);
        std::vector<std::string> hidden;
        for (auto it = seen.begin(); it != seen.end();) {
            if (it->rfind(".tessaro-", 0) == 0) {
                hidden.push_back(*it);
                it = seen.erase(it);
            } else {
                ++it;
            }
        }
        EXPECT_EQ(seen, names);
        EXPECT_EQ(hidden.size(), preparedPending && !GetParam() ? 1u : 0u);
    }

    TempDir m_dir;
    fs::path m_out;
};

TEST_P(SplitSave, TheOutputAppearsOnlyAtCommit)
{
    PtlPreparedOutput prepared;
    ASSERT_TRUE(prepare(m_dir / "in.pdf", m_out / "x.pdf", prepared));
    EXPECT_TRUE(prepared.isPrepared());
    EXPECT_EQ(prepared.target().utf8(), (m_out / "x.pdf").string());
    expectOnly({}, true);
    EXPECT_EQ(prepared.commit(PtlCommitMode::NoReplace), PtlCommitResult::Committed);
    EXPECT_FALSE(prepared.isPrepared());
    expectOnly({"x.pdf"}, false);
    EXPECT_EQ(Pdfinfo(m_out / "x.pdf").Value("Pages"), "1");
    EXPECT_EQ(fs::status(m_out / "x.pdf").permissions() & fs::perms::owner_read, fs::perms::owner_read);
    EXPECT_EQ(prepared.commit(PtlCommitMode::Replace), PtlCommitResult::Failed) << "committed twice";
}

TEST_P(SplitSave, NoReplaceNeverReplacesAFileThatIsThere)
{
    WriteAll(m_out / "x.pdf", "old bytes");
    PtlPreparedOutput prepared;
    ASSERT_TRUE(prepare(m_dir / "in.pdf", m_out / "x.pdf", prepared));
    EXPECT_EQ(prepared.commit(PtlCommitMode::NoReplace), PtlCommitResult::TargetExists);
    EXPECT_EQ(ReadAll(m_out / "x.pdf"), "old bytes");
    EXPECT_TRUE(prepared.isPrepared()) << "the refusal lost the output";
    // The answer to "replace it?" may still be yes.
    EXPECT_EQ(prepared.commit(PtlCommitMode::Replace), PtlCommitResult::Committed);
    EXPECT_EQ(Pdfinfo(m_out / "x.pdf").Value("Pages"), "1");

    // A file, or a link to nowhere, that appears between the prepare and the commit stays.
    PtlPreparedOutput late, dangling;
    ASSERT_TRUE(prepare(m_dir / "in.pdf", m_out / "y.pdf", late));
    ASSERT_TRUE(prepare(m_dir / "in.pdf", m_out / "z.pdf", dangling));
    WriteAll(m_out / "y.pdf", "theirs");
    fs::create_symlink(m_dir / "nowhere.pdf", m_out / "z.pdf");
    EXPECT_EQ(late.commit(PtlCommitMode::NoReplace), PtlCommitResult::TargetExists);
    EXPECT_EQ(dangling.commit(PtlCommitMode::NoReplace), PtlCommitResult::TargetExists);
    late.discard();
    dangling.discard();
    EXPECT_EQ(ReadAll(m_out / "y.pdf"), "theirs");
    EXPECT_FALSE(fs::exists(m_dir / "nowhere.pdf"));
    expectOnly({"x.pdf", "y.pdf", "z.pdf"}, false);
}

TEST_P(SplitSave, DiscardAndDestructionLeaveNothing)
{
    {
        PtlPreparedOutput prepared;
        ASSERT_TRUE(prepare(m_dir / "in.pdf", m_out / "x.pdf", prepared));
        prepared.discard();
        EXPECT_FALSE(prepared.isPrepared());
        EXPECT_EQ(prepared.commit(PtlCommitMode::Replace), PtlCommitResult::Failed);
        PtlPreparedOutput dropped;
        ASSERT_TRUE(prepare(m_dir / "in.pdf", m_out / "y.pdf", dropped));
    }
    expectOnly({}, false);
}

// A failed write prepares nothing, and a folder that goes away before the commit fails it.
TEST_P(SplitSave, FailuresLeaveNothingPrepared)
{
    PtlPreparedOutput prepared;
    EXPECT_FALSE(prepare(m_dir / "in.pdf", m_dir / "missing" / "x.pdf", prepared));
    EXPECT_FALSE(prepared.isPrepared());
    const fs::path gone = m_dir.Sub("gone");
    ASSERT_TRUE(prepare(m_dir / "in.pdf", gone / "x.pdf", prepared));
    if (!GetParam()) {
        prepared.discard(); // a named file keeps its folder alive; nothing to show here
        return;
    }
    fs::remove(gone);
    EXPECT_EQ(prepared.commit(PtlCommitMode::Replace), PtlCommitResult::Failed);
    EXPECT_FALSE(prepared.isPrepared());
}

// Prepared on one thread, committed on another once the document is gone.
TEST_P(SplitSave, CommitAfterTheDocumentIsGoneOnAnotherThread)
{
    PtlPreparedOutput prepared;
    bool ok = false;
    std::thread worker([&] { ok = prepare(m_dir / "in.pdf", m_out / "x.pdf", prepared); });
    worker.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(prepared.commit(PtlCommitMode::Replace), PtlCommitResult::Committed);
    EXPECT_EQ(Pdfinfo(m_out / "x.pdf").Value("Pages"), "1");
}

INSTANTIATE_TEST_SUITE_P(Forms, SplitSave, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "Unnamed" : "Named");
});

// A process killed with its output prepared but not committed leaves no file behind.
// An output prepared for a folder gets its name only from the commit that gives one, in that
// folder, and never the source's.
TEST_P(SplitSave, AnOutputPreparedForItsFolderIsNamedAtCommit)
{
    const std::string folder = m_out.string() + "/";
    WriteAll(m_out / "src.pdf", makeFixturePdf("y"));
    const std::string sourceBytes = ReadAll(m_out / "src.pdf");
    const fs::path other = m_dir.Sub("other");
    struct Case {
        const char* label;
        std::function<PtlCommitResult(PtlPreparedOutput&)> commit;
        PtlCommitResult expected;
    } cases[] = {
        {"without a name", [](PtlPreparedOutput& p) { return p.commit(PtlCommitMode::Replace); },
         PtlCommitResult::Failed},
        {"in another folder",
         [&](PtlPreparedOutput& p) {
             return p.commit(PtlParamString((other / "x.pdf").string().c_str()), PtlCommitMode::NoReplace);
         },
         PtlCommitResult::Failed},
        {"the source itself",
         [&](PtlPreparedOutput& p) {
             return p.commit(PtlParamString((m_out / "src.pdf").string().c_str()), PtlCommitMode::Replace);
         },
         PtlCommitResult::Failed},
        {"a name in its folder",
         [&](PtlPreparedOutput& p) {
             return p.commit(PtlParamString((m_out / "later.pdf").string().c_str()),
                             PtlCommitMode::NoReplace);
         },
         PtlCommitResult::Committed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PtlPreparedOutput prepared;
        ASSERT_TRUE(prepare(m_out / "src.pdf", folder, prepared));
        EXPECT_TRUE(prepared.isPrepared());
        EXPECT_EQ(c.commit(prepared), c.expected);
        EXPECT_FALSE(prepared.isPrepared()) << "a failed commit discards the output";
    }
    expectOnly({"later.pdf", "src.pdf"}, false);
    EXPECT_TRUE(FileNames(other).empty());
    EXPECT_TRUE(ReadAll(m_out / "src.pdf") == sourceBytes);
    EXPECT_EQ(Pdfinfo(m_out / "later.pdf").Value("Pages"), "1");
}

// Commits through a folder the run holds leave its sync to the folder's own thread, which covers
// several names at once: each output has its name at its commit, every name is synced once
// waitSynced returns, and a folder let go with a sync pending waits for it.
TEST_P(SplitSave, CommitsThroughAHeldFolderAreSyncedTogether)
{
    constexpr int kThreads = 4, kEach = 6;
    PtlOutputFolder folder = PtlOutputFolder::open(PtlParamString(m_out.string().c_str()));
    ASSERT_TRUE(folder.isOpen());
    std::vector<std::thread> threads;
    std::atomic<int> committed{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const fs::path target = m_out / ("t" + std::to_string(t) + "-" + std::to_string(i) + ".pdf");
                PtlPDFDocument doc;
                loadDoc(doc, m_dir / "in.pdf");
                PtlParamOutput out{PtlParamString(target.string().c_str())};
                out.setFolder(folder);
                PtlPreparedOutput prepared;
                if (doc.prepareSave(out, prepared) &&
                    prepared.commit(PtlCommitMode::NoReplace) == PtlCommitResult::Committed &&
                    fs::exists(target))
                    ++committed;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    folder.waitSynced();
    EXPECT_EQ(committed.load(), kThreads * kEach);
    const unsigned long long syncs = folder.descriptor()->syncsMade();
    EXPECT_GE(syncs, 1u);
    EXPECT_LE(syncs, static_cast<unsigned long long>(kThreads * kEach));
    EXPECT_EQ(FileNames(m_out).size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(Pdfinfo(m_out / "t3-5.pdf").Value("Pages"), "1");

    {
        PtlOutputFolder last = PtlOutputFolder::open(PtlParamString(m_out.string().c_str()));
        PtlPDFDocument doc;
        loadDoc(doc, m_dir / "in.pdf");
        PtlParamOutput out{PtlParamString((m_out / "last.pdf").string().c_str())};
        out.setFolder(last);
        PtlPreparedOutput prepared;
        ASSERT_TRUE(doc.prepareSave(out, prepared));
        EXPECT_EQ(prepared.commit(PtlCommitMode::NoReplace), PtlCommitResult::Committed);
    } // the folder goes here, its sync still asked for
    EXPECT_TRUE(fs::exists(m_out / "last.pdf"));
}

TEST(SplitSave, AKilledProcessLeavesNothing)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    const fs::path out = dir.Sub("out");
    const pid_t pid = ::fork();
    if (pid == 0) {
        PtlPreparedOutput prepared;
        if (prepare(dir / "in.pdf", out / "x.pdf", prepared)) {
            ::raise(SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not prepare its output";
    EXPECT_EQ(FileNames(out), std::vector<std::string>{});
}

} // namespace

// The output folder replaced by a link to another folder while outputs wait: each output still
// lands in the folder it was prepared in (by its descriptor), for one held open by the run from
// its start and for one each save opened itself, with either commit mode; the link's target
// gets nothing. A folder held open before an output is even prepared takes that one too.
TEST_P(SplitSave, AFolderReplacedByALinkStillGetsItsOutputs)
{
    const fs::path elsewhere = m_dir.Sub("elsewhere");
    const fs::path moved = m_dir / "out.moved";
    struct Case {
        const char* what;
        bool held;         // a PtlOutputFolder opened before anything is prepared
        bool prepareAfter; // held only: the output is prepared after the swap
        PtlCommitMode mode;
    };
    const Case cases[] = {
        {"each save's own descriptor, no replace", false, false, PtlCommitMode::NoReplace},
        {"each save's own descriptor, replace", false, false, PtlCommitMode::Replace},
        {"the run's descriptor, prepared before the swap", true, false, PtlCommitMode::NoReplace},
        {"the run's descriptor, prepared after the swap", true, true, PtlCommitMode::Replace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_out);
        fs::remove_all(moved);
        fs::create_directories(m_out);
        const PtlOutputFolder folder =
            c.held ? PtlOutputFolder::open(PtlParamString((m_out.string() + "/").c_str()))
                   : PtlOutputFolder();
        EXPECT_EQ(folder.isOpen(), c.held);
        auto swap = [&] {
            fs::rename(m_out, moved);
            fs::create_directory_symlink(elsewhere, m_out);
        };
        PtlPreparedOutput prepared;
        PtlPDFDocument doc;
        loadDoc(doc, m_dir / "in.pdf");
        PtlParamOutput out{PtlParamString((m_out.string() + "/").c_str())};
        out.setFolder(folder);
        if (c.prepareAfter)
            swap();
        ASSERT_TRUE(doc.prepareSave(out, prepared));
        if (!c.prepareAfter)
            swap();
        EXPECT_EQ(prepared.commit(PtlParamString((m_out / "x.pdf").string().c_str()), c.mode),
                  PtlCommitResult::Committed);
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "the link's target got a file";
        EXPECT_EQ(FileNames(moved), std::vector<std::string>{"x.pdf"});
        EXPECT_EQ(Pdfinfo(moved / "x.pdf").Value("Pages"), "1");
        fs::remove(m_out); // the link
    }
}
