// The engine alone on a folder of PDF files, in one process: the intake probe, a load, and the
// protection a run writes (AES-256 with an open and a permissions password, plain or linearized),
// each phase timed in thread CPU seconds, on one thread or on several at once. It measures where
// the time of one file goes and how the engine scales across threads; bench/run.sh measures
// tessaro-batch as a user runs it.
//
// Usage: engine-bench [--jobs N] [--rounds R] [--out DIR] [--keep] [--no-copy-check] MODE... FOLDER
//        MODE: probe | load | protect | protect-lin | check-cost
//        --keep leaves the outputs of the last protection in DIR (to read them back)
//        --no-copy-check writes the copies without the check before they are named, to measure
//        what that check costs (the product always checks)
//        check-cost protects each file twice on one thread, with the check and without it, the
//        order alternating from file to file, and prints the CPU seconds of both and their
//        difference: the two sides share every moment of the machine's load, which two runs
//        one after the other do not
#include "core/JobModel.h"
#include "core/PdfProbe.h"
#include "pdfengine/CopyCheckSeam.h"
#include "pdfengine/PdfTk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace PdfTk;

namespace {

// Times the PDF engine over a list of files and prints one table row per mode and round. For each
// row, main starts fresh threads that claim file indices from a shared atomic counter and pass
// each file to probe, load or protect. These split their work into named phases with a Stopwatch,
// which writes into the Phases owned by the calling thread. A thread merges its Phases into the
// round's total under a mutex once no files are left, and main reads that total only after joining
// them all.
double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wallClock()
{
    // A steady clock does not jump when the system time is set; its start is arbitrary, so only
    // differences between two readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds per phase, summed over every file and thread.
struct Phases {
    std::map<std::string, double> seconds;
    int failures = 0;
    void add(const Phases& other)
    {
        // A phase name not seen before starts at 0.0 in the map, so merging into an empty total
        // needs no setup.
        for (const auto& [name, s] : other.seconds)
            seconds[name] += s;
        failures += other.failures;
    }
};

// Charges the CPU time since the previous lap, or since construction, to the named phase. With
// readings of 1.0, 1.3 and 1.8 s, two laps record 0.3 and 0.5. The clock belongs to the calling
// thread, so construction and laps must happen on the same one.
class Stopwatch {
public:
    explicit Stopwatch(Phases& phases) : m_phases(phases), m_last(threadCpu()) {}
    void lap(const char* phase)
    {
        const double now = threadCpu();
        m_phases.seconds[phase] += now - m_last;
        m_last = now;
    }

private:
    Phases& m_phases;
    double m_last;
};

void probe(const fs::path& file, Phases& phases)
{
    Stopwatch watch(phases);
    FileItem item;
    // parent_path() drops the final separator, and FolderPath holds the folder with it.
    item.FolderPath = file.parent_path().u16string() + u"/";
    item.FileName = file.filename().u16string();
    if (!core::ProbePdfFile(item))
        ++phases.failures;
    watch.lap("probe");
}

void load(const fs::path& file, Phases& phases)
{
    // The inner scope ends before the last lap, so destroying the document counts as "free". The
    // catch lies inside that scope, so a load that throws still gets both laps.
    Stopwatch watch(phases);
    {
        PtlPDFDocument doc;
        PtlParamInput in{PtlParamString(file.string().c_str())};
        try {
            doc.load(in, false);
            if (doc.getPageCount() <= 0)
                ++phases.failures;
        } catch (const PtlException&) {
            ++phases.failures;
        }
        watch.lap("load");
    }
    watch.lap("free");
}

void protect(const fs::path& file, const fs::path& out, bool linearize, Phases& phases)
{
    Stopwatch watch(phases);
    try {
        // Declared outside the document's scope because the commit comes after the document is
        // destroyed, which lets "free" and "commit" be timed apart.
        PtlPreparedOutput prepared;
        {
            PtlPDFDocument doc;
            PtlParamInput in{PtlParamString(file.string().c_str())};
            doc.load(in, false);
            PtlToolDocInfo infoTool(doc);
            PtlDocInfo info = infoTool.getDocInfo();
            info.setProducer("Corvane  Tessaro");
            infoTool.setDocInfo(info);
            watch.lap("load");
            PtlToolEncryptStandard tool(doc);
            tool.decrypt();
            PtlParamEncryptStandard p = tool.getParamEncypt();
            p.setKeyLength(256);
            p.setMethod(2);
            p.setEncOpt(1);
            // As a signed 32-bit value this is -4: every bit set except the lowest two.
            p.setPermission(static_cast<std::int32_t>(0xFFFFFFFCu));
            tool.setParamEncrypt(p);
            tool.setUserPasswordValue(PtlParamString("bench-open-pw"));
            tool.setOwnerPasswordValue(PtlParamString("bench-owner-pw"));
            tool.encrypt();
            watch.lap("encrypt");
            doc.setLinearlize(linearize);
            // The output keeps the source's file name, so later rounds and protect modes target
            // the same path, and the commit replaces what is there.
            PtlParamOutput o{PtlParamString((out / file.filename()).string().c_str())};
            if (!doc.prepareSave(o, prepared))
                ++phases.failures;
            watch.lap("write");
        }
        watch.lap("free");
        if (prepared.commit(PtlCommitMode::Replace) != PtlCommitResult::Committed)
            ++phases.failures;
        watch.lap("commit");
    } catch (const PtlException&) {
        // Laps taken before the exception stay in the totals.
        ++phases.failures;
    }
}

} // namespace

int main(int argc, char** argv)
{
    int jobs = 1, rounds = 1;
    bool keep = false;
    fs::path out = fs::temp_directory_path() / ("engine-bench-" + std::to_string(::getpid()));
    std::vector<std::string> modes;
    fs::path folder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--jobs" && i + 1 < argc)
            jobs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--keep")
            keep = true;
        else if (a == "--no-copy-check")
            PdfTk::detail::setCopyCheckEnabled(false);
        else if (a == "probe" || a == "load" || a == "protect" || a == "protect-lin" || a == "check-cost")
            modes.push_back(a);
        else
            folder = a;
    }
    if (folder.empty() || modes.empty()) {
        std::fprintf(stderr,
                     "usage: engine-bench [--jobs N] [--rounds R] [--out DIR] [--keep] [--no-copy-check] "
                     "probe|load|protect|protect-lin|check-cost... FOLDER\n");
        return 2;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".pdf")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    fs::create_directories(out);

    std::printf("%-12s %5s %6s %9s %9s %9s  %s\n", "mode", "jobs", "round", "wall s", "files/s", "CPU s",
                "CPU s per phase");
    for (const std::string& mode : modes) {
        if (mode == "check-cost") {
            // One thread: the check is switched for the whole process.
            const bool checks = PdfTk::detail::copyCheckEnabled();
            for (int round = 1; round <= rounds; ++round) {
                Phases checked, unchecked;
                const double t0 = wallClock();
                for (size_t i = 0; i < files.size(); ++i) {
                    for (int side = 0; side < 2; ++side) {
                        const bool check = (side == 0) == (i % 2 == 0);
                        PdfTk::detail::setCopyCheckEnabled(check);
                        protect(files[i], out, false, check ? checked : unchecked);
                    }
                }
                PdfTk::detail::setCopyCheckEnabled(checks);
                auto cpu = [](const Phases& p) {
                    double sum = 0;
                    for (const auto& [name, s] : p.seconds)
                        sum += s;
                    return sum;
                };
                const double with = cpu(checked), without = cpu(unchecked);
                std::printf(
                    "%-12s %5d %6d %9.2f %9.1f %9.2f  checked %.3f unchecked %.3f check %.3f (%.1f %%)%s\n",
                    mode.c_str(), 1, round, wallClock() - t0,
                    2.0 * static_cast<double>(files.size()) / (wallClock() - t0), with + without, with,
                    without, with - without, 100.0 * (with - without) / without,
                    checked.failures + unchecked.failures
                        ? (" FAILURES " + std::to_string(checked.failures + unchecked.failures)).c_str()
                        : "");
                std::fflush(stdout);
            }
            continue;
        }
        for (int round = 1; round <= rounds; ++round) {
            std::atomic<size_t> next{0};
            std::mutex lock;
            Phases total;
            const double t0 = wallClock();
            std::vector<std::thread> threads;
            for (int j = 0; j < jobs; ++j) {
                threads.emplace_back([&] {
                    Phases mine;
                    for (size_t i; (i = next++) < files.size();) {
                        if (mode == "probe")
                            probe(files[i], mine);
                        else if (mode == "load")
                            load(files[i], mine);
                        else
                            protect(files[i], out, mode == "protect-lin", mine);
                    }
                    std::lock_guard<std::mutex> guard(lock);
                    total.add(mine);
                });
            }
            for (std::thread& t : threads)
                t.join();
            const double wall = wallClock() - t0;
            double cpu = 0;
            std::string detail;
            for (const auto& [name, s] : total.seconds) {
                cpu += s;
                char part[64];
                std::snprintf(part, sizeof part, " %s %.2f", name.c_str(), s);
                detail += part;
            }
            std::printf("%-12s %5d %6d %9.2f %9.1f %9.2f %s%s\n", mode.c_str(), jobs, round, wall,
                        static_cast<double>(files.size()) / wall, cpu, detail.c_str(),
                        total.failures ? (" FAILURES " + std::to_string(total.failures)).c_str() : "");
            std::fflush(stdout);
        }
    }
    if (!keep)
        fs::remove_all(out);
    return 0;
}
