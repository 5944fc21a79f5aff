// The files of one run, prepared ahead of the batch worker on a PreparePool and handed to it in
// list order. The files ahead are prepared costliest first, so that no large file is left to the
// end while the other threads have nothing to do; how many may be ahead follows the descriptors
// the process may open, and the memory they may take together is the pool's budget. With one
// job nothing runs ahead: each file is prepared on the worker's own thread when the worker comes
// to it, exactly as a run of one file at a time does it. A file whose preparation ahead failed
// for want of disk space, descriptors or memory is prepared again when the worker comes to it,
// alone, and the rest of the run goes one file at a time, so that the result is the same
// whatever the number of jobs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/FilePreparation.h"
#include "core/JobModel.h"
#include "core/PreparePool.h"

namespace core {

// How a run prepares its files.
struct PipelineOptions {
    unsigned jobs = 0; // files prepared at once; 0: UsableProcessors()
    std::uint64_t budget =
        0; // PreparationCost of the files in preparation at once; 0: DefaultPrepareBudget()
    // Told on the preparing thread when the preparation of item `index` (its PreparationCost
    // `cost`) starts and when it ends; for tests and measurements.
    std::function<void(std::size_t index, std::uint64_t cost, bool started)> onPrepare;
    // The run's output folder, opened when the run starts (not beside the sources): every output
    // is made and named in it, whatever its path names later.
    PdfTk::PtlOutputFolder outputFolder;
    // Whether every copy is opened again and checked before it is named. Only tessaro-batch's
    // --no-copy-check turns it off; the window's runs always check.
    bool checkCopies = true;
};

// What preparing a file is expected to cost in memory, in bytes: loaded, a document takes about a
// kibibyte per object of its cross-reference data besides buffers of up to twice the file's size
// (measured on files of many small objects and of large streams). 0 for a file that cannot be
// read (its load says why).
std::uint64_t PreparationCost(const std::u16string& path);
// The same for a file whose object count is known (FileItem::ObjectCount): only its size is
// read. 0 objects: not known, read as above.
std::uint64_t PreparationCost(const std::u16string& path, std::uint64_t objects);

// How a run with `jobs` threads prepares ahead when the process may open `limit` descriptors and
// has `inUse` open: the threads that may prepare at once and how many files may be ahead of the
// worker (running or finished and waiting for their turn). Fewer than two threads: the worker
// prepares each file itself.
struct AheadPlan {
    unsigned threads = 1;
    std::size_t ahead = 0;
};
AheadPlan PlanAhead(unsigned jobs, std::size_t limit, std::size_t inUse);
// PlanAhead for this process's limit and the descriptors it has open now.
AheadPlan PlanAheadNow(unsigned jobs);

class FilePipeline {
public:
    // `items`, `encrypt` and `output` are the run's snapshot and must outlive the pipeline; the
    // pipeline reads the items only on the caller's thread. `wanted` says, by index, which items
    // the run converts.
    FilePipeline(const FileItemList& items, std::vector<bool> wanted, const EncryptSetting& encrypt,
                 const OutputSetting& output, const PipelineOptions& options);
    // Abandons whatever was not taken.
    ~FilePipeline();
    FilePipeline(const FilePipeline&) = delete;
    FilePipeline& operator=(const FilePipeline&) = delete;

    // The number of files prepared at once (1: everything on the caller's thread).
    unsigned Jobs() const { return m_jobs; }

    // The preparation of item `index`, which must be wanted and taken in list order, each once.
    // Waits for it; `loaded` is called on the caller's thread as soon as the file is known to be
    // loaded, before the rest is waited for (and never for a file that did not load).
    PreparedFile Take(std::size_t index, const std::function<void()>& loaded);

    // Stops every preparation not taken yet and waits for the running ones: their outputs are
    // discarded and nothing of them stays on disk. Returns when the names of the outputs
    // committed in the run's output folder are durable. Take must not be called afterwards.
    void Abandon();

private:
    struct Job;
    // Submits the next files in list order up to the files ahead, the costliest of them first.
    void SubmitAhead();
    // Prepares item `index` on the caller's thread.
    PreparedFile PrepareHere(std::size_t index, const std::function<void()>& loaded);
    // From `index` on, one file at a time: the pool stops and every file prepared after `index`
    // is discarded (it is prepared again when its turn comes).
    void OneAtATimeFrom(std::size_t index);
    // Releases a document on the releasing thread (with one job), or here.
    void Release(std::unique_ptr<PdfTk::PtlPDFDocument> document);

    const FileItemList& m_items;
    std::vector<bool> m_wanted;
    const EncryptSetting& m_encrypt;
    const OutputSetting& m_output;
    PipelineOptions m_options;
    unsigned m_jobs = 1;
    std::size_t m_ahead = 0;                       // files that may be submitted and not yet taken
    std::size_t m_outstanding = 0;                 // files submitted and not yet taken
    std::size_t m_nextSubmit = 0;                  // the next index to consider for submission
    bool m_oneAtATime = false;                     // after a failure for want of room
    std::vector<std::shared_ptr<Job>> m_submitted; // by index; null when not submitted
    std::atomic<bool> m_abandon{false};
    std::atomic<bool> m_stopAhead{false}; // the pool's preparations give up (abandon, or one at a time)
    // With one job: the thread that releases each document while the worker goes on.
    std::unique_ptr<PreparePool> m_releaser;
    std::unique_ptr<PreparePool> m_pool; // last: its threads go before the jobs they use
};

} // namespace core
