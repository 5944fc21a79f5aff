// Several documents on several threads at once, as a run that prepares files ahead does it: every
// thread loads its own files (plain and protected at each level), unlocks them, sets the
// Producer, removes the protection, applies another and prepares its outputs; the main thread
// then commits them and reads each one back. Under ThreadSanitizer this is the engine's race test.
#include "EngineTestSupport.h"

#include "pdfengine/EngineCipher.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace PdfTk;
using namespace enginetest;

namespace {

// Runs the engine from concurrent threads and checks the results on the main thread. The first
// test builds inputs and job lists before any worker starts; workers read those lists and write
// only to their own slots of two result vectors, so joining them is the only synchronization the
// test needs. Commits and read-back follow the join. The second test gathers the IVs of many small
// encryptions, first across threads and then across a fork, and looks for a repeat.
struct Level {
    int keyLength, method, encOpt;
    const char* revision; // as qpdf --show-encryption names it
};
// The revision alone does not tell the rows apart: the last three all give "6" and differ only in
// encOpt, which is why the read-back compares getEncOpt() as well.
const Level kLevels[] = {{40, 1, 1, "2"},  {128, 1, 1, "3"}, {128, 1, 2, "4"}, {128, 2, 1, "4"},
                         {256, 2, 1, "6"}, {256, 2, 2, "6"}, {256, 2, 3, "6"}};

// The password may be the file's user or owner one and is empty for a plain file. The page count
// is expected both on loading and in the output.
struct Input {
    fs::path file;
    std::string password;
    int pages;
};

// The password is the output's user password. Its owner password is not stored: protect() appends
// "-owner", and the read-back must append the same.
struct Job {
    Input input;
    Level level;
    bool linearize;
    std::string password;
    fs::path output;
};

void protect(PtlPDFDocument& doc, const Level& level, const std::string& password)
{
    PtlToolEncryptStandard tool(doc);
    // Inputs may arrive protected, so the old protection goes before the new settings are made.
    tool.decrypt();
    PtlParamEncryptStandard p = tool.getParamEncypt();
    p.setKeyLength(level.keyLength);
    p.setMethod(level.method);
    p.setEncOpt(level.encOpt);
    // The cast keeps the bit pattern in a signed 32-bit value, here -3900.
    p.setPermission(static_cast<std::int32_t>(0xFFFFF0C4u));
    tool.setParamEncrypt(p);
    tool.setUserPasswordValue(PtlParamString(password.c_str()));
    tool.setOwnerPasswordValue(PtlParamString((password + "-owner").c_str()));
    tool.encrypt();
}

TEST(Threads, DocumentsOnSeveralThreadsAtOnce)
{
    TempDir dir;
    const fs::path out = dir.Sub("out");
    std::vector<Input> inputs;
    WriteAll(dir / "plain.pdf", makeFixturePdf("attachment of the fixture\n"));
    inputs.push_back({dir / "plain.pdf", "", 1});
    for (size_t i = 0; i < std::size(kLevels); ++i) {
        // The fixture protected at each level, written before the threads start.
        PtlPDFDocument doc;
        loadDoc(doc, dir / "plain.pdf");
        protect(doc, kLevels[i], "in-" + std::to_string(i));
        const fs::path file = dir / ("in-" + std::to_string(i) + ".pdf");
        PtlParamOutput o{PtlParamString(file.string().c_str())};
        ASSERT_TRUE(doc.save(o));
        // Odd levels are opened with the owner password and even ones with the user password, so
        // loading meets both roles: "in-0" for the first file, "in-1-owner" for the second.
        inputs.push_back({file, i % 2 ? "in-" + std::to_string(i) + "-owner" : "in-" + std::to_string(i), 1});
    }
    if (HaveCorpus()) {
        inputs.push_back({CorpusFile("plain-352-pages.pdf"), "", 352});
        inputs.push_back({CorpusFile("r6-aes-256-pdfbox-user-owner.pdf"), "owner", 1});
        inputs.push_back({CorpusFile("r3-rc4-128-user-view-owner-master.pdf"), "view", 30});
        inputs.push_back({CorpusFile("r6-eff-attachments-only-acrobat-xi.pdf"), "attachment", 30});
    }

    constexpr int kThreads = 8;
    std::vector<std::vector<Job>> jobs(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (size_t i = 0; i < inputs.size(); i += 2) {
            // Steps of two, shifted by the thread number, give each input to several threads at
            // once. With the eight generated inputs, thread 3 at i = 6 takes input 9 % 8 = 1 and
            // level (1 + 3) % 7 = 4, and linearizes because 9 % 3 is 0.
            const size_t k = (i + static_cast<size_t>(t)) % inputs.size();
            const Level& level = kLevels[(k + static_cast<size_t>(t)) % std::size(kLevels)];
            const bool linearize = level.encOpt != 3 && (t + static_cast<int>(i)) % 3 == 0;
            const std::string name = std::to_string(t) + "-" + std::to_string(i);
            jobs[t].push_back({inputs[k], level, linearize, "pw-" + name, out / (name + ".pdf")});
        }
    }
    // Sized before the threads start and not resized afterwards, so each thread can fill its own
    // element without a lock.
    std::vector<std::vector<PtlPreparedOutput>> prepared(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            // An exception leaving a thread's function would end the whole process, so a
            // PtlException becomes text for the main thread to report. The thread's remaining jobs
            // are then skipped.
            try {
                for (const Job& job : jobs[t]) {
                    PtlPDFDocument doc;
                    loadDoc(doc, job.input.file, job.input.password);
                    if (doc.getPageCount() != job.input.pages) {
                        errors[t] += job.input.file.filename().string() + ": page count; ";
                    }
                    if (!job.input.password.empty()) {
                        // This must come before protect(), which replaces the passwords. Either
                        // role is accepted since the inputs mix them.
                        PtlToolEncryptStandard check(doc);
                        if (!check.isValidUserPassword(PtlParamString(job.input.password.c_str())) &&
                            !check.isValidOwnerPassword(PtlParamString(job.input.password.c_str()))) {
                            errors[t] += job.input.file.filename().string() + ": password; ";
                        }
                    }
                    PtlToolDocInfo infoTool(doc);
                    PtlDocInfo info = infoTool.getDocInfo();
                    info.setProducer(PtlParamString("Corvane  Tessaro"));
                    infoTool.setDocInfo(info);
                    protect(doc, job.level, job.password);
                    doc.setLinearlize(job.linearize);
                    PtlParamOutput o{PtlParamString(job.output.string().c_str())};
                    PtlPreparedOutput ready;
                    if (!doc.prepareSave(o, ready)) {
                        errors[t] += job.output.filename().string() + ": not written; ";
                    }
                    // The prepared output is moved out and outlives its document, which is
                    // destroyed at the end of this iteration.
                    prepared[t].push_back(std::move(ready));
                }
            } catch (const PtlException& e) {
                errors[t] += "raised " + std::to_string(e.getErrorCode()) + " " + e.getDetail();
            }
        });
    }
    // Only after the joins may the main thread read errors and prepared.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(errors[t], "") << "thread " << t;
        for (PtlPreparedOutput& p : prepared[t]) {
            // Thread number and index make every output name unique, so no two jobs compete for a
            // target.
            EXPECT_EQ(p.commit(PtlCommitMode::NoReplace), PtlCommitResult::Committed);
        }
    }
    for (int t = 0; t < kThreads; ++t) {
        for (const Job& job : jobs[t]) {
            SCOPED_TRACE(job.output.filename().string() + " from " + job.input.file.filename().string());
            PtlPDFDocument back;
            loadDoc(back, job.output, job.password);
            EXPECT_EQ(back.getPageCount(), job.input.pages);
            PtlToolEncryptStandard tool(back);
            EXPECT_EQ(tool.getParamEncypt().getEncOpt(), job.level.encOpt);
            EXPECT_TRUE(tool.isValidOwnerPassword(PtlParamString((job.password + "-owner").c_str())));
            // The two spaces belong to the value and must survive the save.
            EXPECT_EQ(PtlToolDocInfo(back).getDocInfo().getProducer().str(), u"Corvane  Tessaro");
            const QpdfEncryption enc = QpdfShowEncryption(job.output, job.password + "-owner");
            EXPECT_EQ(enc.Value("R"), job.level.revision) << enc.text;
        }
    }
}

} // namespace

// The IVs of strings and streams come from a block of random bytes per thread: no two are the
// same, on several threads at once, and a forked child does not hand out its parent's next ones.
TEST(Threads, EveryIvIsItsOwn)
{
    constexpr int kThreads = 4, kEach = 2000;
    const std::string key(32, 'k');
    std::vector<std::vector<std::string>> ivs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                ivs[t].push_back(detail::aesCbcEncrypt(key, "x").substr(0, 16));
        });
    }
    for (std::thread& t : threads)
        t.join();
    // A set drops duplicates, so a single repeated IV among the 8000 would leave 7999.
    std::set<std::string> seen;
    for (const auto& list : ivs)
        seen.insert(list.begin(), list.end());
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));

    (void)detail::aesCbcEncrypt(key, "x"); // this thread's block holds bytes not handed out yet
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs none of the test program's exit handlers. Its
    // status is 0 only if all 16 bytes went into the pipe.
    if (child == 0) {
        const std::string iv = detail::aesCbcEncrypt(key, "x").substr(0, 16);
        _exit(::write(pipeEnds[1], iv.data(), iv.size()) == 16 ? 0 : 1);
    }
    // Parent and child each make their first encryption since the fork here. If the child went on
    // using its copy of the parent's random block, both would get the same IV.
    const std::string parentIv = detail::aesCbcEncrypt(key, "x").substr(0, 16);
    std::string childIv(16, '\0');
    EXPECT_EQ(::read(pipeEnds[0], childIv.data(), childIv.size()), 16);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(parentIv, childIv);
}
