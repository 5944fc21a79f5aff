#include "core/FilePipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>

namespace core {

namespace {

// What the budget counts for a file: its size on disk (0 when it cannot be read: the load says why).
std::uint64_t InputBytes(const std::u16string& source)
{
    struct stat st {};
    if (::stat(PdfTk::ToAnsiPath(source).c_str(), &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// How many files may be submitted and not yet taken. Files finished ahead hold no document, only
// their output without a name (one descriptor each), so the threads may go on with many small
// files while the worker waits for a large one or for a person's answer; a quarter of the
// descriptors the process may open stays the limit.
std::size_t AheadLimit(unsigned jobs)
{
    std::size_t descriptors = 1024;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        descriptors = static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t least = 2 * static_cast<std::size_t>(jobs);
    return std::max(least,
                    std::min({16 * static_cast<std::size_t>(jobs), std::size_t{256}, descriptors / 4}));
}

} // namespace

struct FilePipeline::Job {
    std::size_t index = 0;
    PrepareRequest request;
    std::uint64_t bytes = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool loaded = false;
    bool done = false;
    PreparedFile result;
};

FilePipeline::FilePipeline(const FileItemList& items, std::vector<bool> wanted, const EncryptSetting& encrypt,
                           const OutputSetting& output, const PipelineOptions& options)
    : m_items(items), m_wanted(std::move(wanted)), m_encrypt(encrypt), m_output(output), m_options(options)
{
    m_wanted.resize(items.Count(), false);
    const auto wantedCount = static_cast<std::size_t>(std::count(m_wanted.begin(), m_wanted.end(), true));
    const unsigned jobs = options.jobs != 0 ? options.jobs : UsableProcessors();
    m_jobs = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(jobs, wantedCount)));
    if (m_jobs > 1) {
        m_pool = std::make_unique<PreparePool>(m_jobs,
                                               options.budget != 0 ? options.budget : DefaultPrepareBudget());
        m_jobs = m_pool->Threads();
        if (m_jobs < 2) {
            m_pool.reset(); // without threads to spare the worker prepares its files itself
            m_jobs = 1;
        }
    }
    if (m_jobs == 1 && wantedCount > 1) {
        m_releaser = std::make_unique<PreparePool>(1, 1);
        if (m_releaser->Threads() == 0)
            m_releaser.reset(); // each document is released where it was prepared
    }
    m_ahead = AheadLimit(m_jobs);
    m_submitted.resize(items.Count());
}

FilePipeline::~FilePipeline()
{
    Abandon();
}

void FilePipeline::SubmitAhead(std::size_t taking)
{
    if (!m_pool || m_abandon.load())
        return;
    std::size_t outstanding = 0;
    for (std::size_t i = taking; i < m_nextSubmit; ++i)
        if (m_submitted[i])
            ++outstanding;
    const bool linearize = m_output.LineOut == 1;
    for (; outstanding < m_ahead && m_nextSubmit < m_items.Count(); ++m_nextSubmit) {
        if (!m_wanted[m_nextSubmit])
            continue;
        auto job = std::make_shared<Job>();
        job->index = m_nextSubmit;
        job->request = MakePrepareRequest(m_items.At(m_nextSubmit), m_output);
        job->bytes = InputBytes(job->request.source);
        m_submitted[m_nextSubmit] = job;
        ++outstanding;
        m_pool->Submit(job->bytes, [this, job, linearize] {
            if (m_options.onPrepare)
                m_options.onPrepare(job->index, job->bytes, true);
            std::unique_ptr<PdfTk::PtlPDFDocument> document;
            PreparedFile result = PrepareFile(
                job->request, m_encrypt, linearize,
                [&job] {
                    std::lock_guard<std::mutex> lock(job->mutex);
                    job->loaded = true;
                    job->changed.notify_all();
                },
                m_abandon, &document);
            if (m_options.onPrepare)
                m_options.onPrepare(job->index, job->bytes, false);
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                job->result = std::move(result);
                job->done = true;
                job->changed.notify_all();
            }
            // The worker has its answer; the document's bytes count against the budget until the
            // task returns.
            document.reset();
        });
    }
}

PreparedFile FilePipeline::Take(std::size_t index, const std::function<void()>& loaded)
{
    if (!m_pool) {
        const PrepareRequest request = MakePrepareRequest(m_items.At(index), m_output);
        const std::uint64_t bytes = m_options.onPrepare ? InputBytes(request.source) : 0;
        if (m_options.onPrepare)
            m_options.onPrepare(index, bytes, true);
        std::unique_ptr<PdfTk::PtlPDFDocument> document;
        PreparedFile result =
            PrepareFile(request, m_encrypt, m_output.LineOut == 1, loaded, m_abandon, &document);
        if (m_options.onPrepare)
            m_options.onPrepare(index, bytes, false);
        Release(std::move(document));
        return result;
    }

    SubmitAhead(index);
    std::shared_ptr<Job> job = index < m_submitted.size() ? std::move(m_submitted[index]) : nullptr;
    if (!job)
        return {};          // never submitted (the pipeline was abandoned): nothing to show
    SubmitAhead(index + 1); // the freed place goes to the next file at once

    std::unique_lock<std::mutex> lock(job->mutex);
    job->changed.wait(lock, [&] { return job->loaded || job->done; });
    if (job->loaded) {
        lock.unlock();
        if (loaded)
            loaded();
        lock.lock();
    }
    job->changed.wait(lock, [&] { return job->done; });
    return std::move(job->result);
}

void FilePipeline::Release(std::unique_ptr<PdfTk::PtlPDFDocument> document)
{
    if (!document || !m_releaser)
        return;
    // One document at a time: memory stays that of the file in work and the one being released.
    m_releaser->Drain();
    std::shared_ptr<PdfTk::PtlPDFDocument> shared(std::move(document));
    m_releaser->Submit(0, [shared]() mutable { shared.reset(); });
}

void FilePipeline::Abandon()
{
    m_abandon.store(true);
    if (m_pool)
        m_pool->Cancel();
    m_submitted.clear(); // every output not taken is discarded here
}

} // namespace core
