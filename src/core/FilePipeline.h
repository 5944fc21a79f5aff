// The files of one run, prepared ahead of the batch worker on a PreparePool and handed to it in
// list order. With one job nothing runs ahead: each file is prepared on the worker's own thread
// when the worker comes to it, exactly as a run of one file at a time does it.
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
    unsigned jobs = 0;        // files prepared at once; 0: UsableProcessors()
    std::uint64_t budget = 0; // bytes of input files in preparation at once; 0: DefaultPrepareBudget()
    // Told on the preparing thread when the preparation of item `index` (its input weighing
    // `bytes`) starts and when it ends; for tests and measurements.
    std::function<void(std::size_t index, std::uint64_t bytes, bool started)> onPrepare;
};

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
    // discarded and nothing of them stays on disk. Take must not be called afterwards.
    void Abandon();

private:
    struct Job;
    void SubmitAhead(std::size_t taking);
    // Releases a document on the releasing thread (with one job), or here.
    void Release(std::unique_ptr<PdfTk::PtlPDFDocument> document);

    const FileItemList& m_items;
    std::vector<bool> m_wanted;
    const EncryptSetting& m_encrypt;
    const OutputSetting& m_output;
    PipelineOptions m_options;
    unsigned m_jobs = 1;
    std::size_t m_ahead = 0;                       // files that may be submitted and not yet taken
    std::size_t m_nextSubmit = 0;                  // the next index to consider for submission
    std::vector<std::shared_ptr<Job>> m_submitted; // by index; null when not submitted
    std::atomic<bool> m_abandon{false};
    // With one job: the thread that releases each document while the worker goes on.
    std::unique_ptr<PreparePool> m_releaser;
    std::unique_ptr<PreparePool> m_pool; // last: its threads go before the jobs they use
};

} // namespace core
