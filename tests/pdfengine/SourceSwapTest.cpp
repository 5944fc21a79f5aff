// A source that another process keeps replacing with a named pipe while the engine opens it. Opening
// a pipe for reading waits for a writer, so a file checked by name and opened after would block
// for good once the name turned into a pipe in between.
#include "EngineTestSupport.h"

#include "support/Skip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace PdfTk;
using namespace enginetest;

namespace {

TEST(SourceSwap, ASourceTurnedIntoAPipeNeverBlocksTheProbeOrTheLoad)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "PDF corpus not found";
    TempDir dir;
    const fs::path master = CopyCorpusFile("plain-simple-xetex.pdf", dir.path(), "master.bin");
    std::vector<fs::path> sources;
    for (int i = 0; i < 4; ++i) {
        sources.push_back(dir / ("s" + std::to_string(i) + ".pdf"));
        fs::copy_file(master, sources.back());
    }

    // The child opens the sources again and again for three seconds; the parent swaps them.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int answers = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            for (const fs::path& source : sources) {
                PtlParamInput input{PtlParamString(source.string().c_str())};
                try {
                    (void)PtlProbeFile(input);
                } catch (const PtlException&) {
                }
                try {
                    PtlPDFDocument doc;
                    doc.load(input, false);
                } catch (const PtlException&) {
                }
                ++answers;
            }
        }
        ::_exit(answers > 0 ? 0 : 2);
    }
    struct Reap { // a child that blocked is killed and reaped whatever way the test ends
        pid_t pid;
        bool reaped = false;
        ~Reap()
        {
            if (!reaped) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reap{pid};
    std::atomic<bool> stop{false};
    std::vector<std::thread> swappers;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        swappers.emplace_back([&, i] {
            const fs::path fifo = dir / ("swap" + std::to_string(i) + ".fifo");
            const fs::path pdf = dir / ("swap" + std::to_string(i) + ".bin");
            while (!stop.load()) {
                ::unlink(fifo.c_str());
                if (::mkfifo(fifo.c_str(), 0600) == 0)
                    ::rename(fifo.c_str(), sources[i].c_str());
                ::unlink(pdf.c_str());
                if (::link(master.c_str(), pdf.c_str()) == 0)
                    ::rename(pdf.c_str(), sources[i].c_str());
            }
        });
    }
    // Three seconds of work; a child still running after thirty is blocked on a pipe.
    int status = -1;
    for (int tenth = 0; tenth < 300; ++tenth) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            reap.reaped = true;
            break;
        }
        status = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    for (std::thread& swapper : swappers)
        swapper.join();
    ASSERT_NE(status, -1) << "an open of the source blocked";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
