#include "core/FilePipeline.h"

#include <algorithm>
#include <condition_variable>
#include <dirent.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>

namespace core {

namespace {

// Measured with qpdf behind the engine: about a kibibyte per object, and buffers of up to twice
// the file for files of large streams (the stream being written, the input's blocks).
constexpr std::uint64_t kCostPerObject = 1024;
constexpr std::uint64_t kCostPerByte = 2;

// Descriptors kept for the worker itself (a file it prepares alone, the commit's folder), those a
// preparation takes while it runs (the source and a duplicate for each of its two opens, the
// output, a read-back), and the one a finished output without a name holds until its turn.
constexpr std::size_t kReservedDescriptors = 8;
constexpr std::size_t kDescriptorsPerRunning = 5;
constexpr std::size_t kDescriptorsPerWaiting = 1;
// Bounds the cost estimates made at once and the bookkeeping of a huge list.
constexpr std::size_t kMostAhead = 4096;

std::size_t DescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (1u << 20))
        return 1u << 20;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// The descriptors this process has open now; a guess on the safe side where it cannot be read.
std::size_t OpenDescriptors()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 64;
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    ::closedir(dir);
    return count > 0 ? count - 1 : 0; // not the one that read the folder
}

} // namespace

std::uint64_t PreparationCost(const std::u16string& path)
{
    return PreparationCost(path, 0);
}

std::uint64_t PreparationCost(const std::u16string& path, std::uint64_t objects)
{
    const std::string native = PdfTk::ToAnsiPath(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return 0;
    if (objects == 0)
        objects = PdfTk::PtlObjectCountHint(PdfTk::PtlParamInput(PdfTk::PtlParamString(native.c_str())));
    return kCostPerByte * static_cast<std::uint64_t>(st.st_size) + kCostPerObject * objects;
}

AheadPlan PlanAhead(unsigned jobs, std::size_t limit, std::size_t inUse)
{
    AheadPlan plan;
    if (jobs < 2 || limit <= inUse + kReservedDescriptors)
        return plan;
    const std::size_t spare = limit - inUse - kReservedDescriptors;
    const std::size_t threads = std::min<std::size_t>(jobs, spare / kDescriptorsPerRunning);
    if (threads < 2)
        return plan;
    plan.threads = static_cast<unsigned>(threads);
    plan.ahead =
        std::min(kMostAhead, threads + (spare - threads * kDescriptorsPerRunning) / kDescriptorsPerWaiting);
    return plan;
}

AheadPlan PlanAheadNow(unsigned jobs)
{
    return PlanAhead(jobs, DescriptorLimit(), OpenDescriptors());
}

struct FilePipeline::Job {
    std::size_t index = 0;
    PrepareRequest request;
    std::uint64_t cost = 0;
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
    PdfTk::PtlSetWriterThreads(jobs); // a large file left alone may use the threads the others leave
    m_jobs = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(jobs, wantedCount)));
    if (m_jobs > 1) {
        // The files ahead hold descriptors, not memory (a finished one holds only its output):
        // the descriptors bound how many there are, the budget what runs at once.
        const AheadPlan plan = PlanAheadNow(m_jobs);
        m_jobs = 1;
        if (plan.threads >= 2) {
            m_pool = std::make_unique<PreparePool>(
                plan.threads, options.budget != 0 ? options.budget : DefaultPrepareBudget());
            m_jobs = m_pool->Threads();
            m_ahead = plan.ahead;
            if (m_jobs < 2) {
                m_pool.reset(); // without threads to spare the worker prepares its files itself
                m_jobs = 1;
            }
        }
    }
    if (m_jobs == 1 && wantedCount > 1) {
        m_releaser = std::make_unique<PreparePool>(1, 1);
        if (m_releaser->Threads() == 0)
            m_releaser.reset(); // each document is released where it was prepared
    }
    m_submitted.resize(items.Count());
}

FilePipeline::~FilePipeline()
{
    Abandon();
}

void FilePipeline::SubmitAhead()
{
    if (!m_pool || m_oneAtATime || m_abandon.load())
        return;
    std::vector<std::shared_ptr<Job>> batch;
    for (; m_outstanding + batch.size() < m_ahead && m_nextSubmit < m_items.Count(); ++m_nextSubmit) {
        if (!m_wanted[m_nextSubmit])
            continue;
        auto job = std::make_shared<Job>();
        job->index = m_nextSubmit;
        const FileItem& item = m_items.At(m_nextSubmit);
        job->request = MakePrepareRequest(item, m_output, m_options.outputFolder);
        job->request.checkCopy = m_options.checkCopies;
        // The intake's probe counted the objects already: only the size is read here.
        job->cost = PreparationCost(job->request.source, item.ObjectCount);
        batch.push_back(std::move(job));
    }
    // The costliest first: a large file started last would keep the worker waiting while the
    // other threads have nothing left to do. The commits stay in list order.
    std::stable_sort(
        batch.begin(), batch.end(),
        [](const std::shared_ptr<Job>& a, const std::shared_ptr<Job>& b) { return a->cost > b->cost; });
    const bool linearize = m_output.LineOut == 1;
    for (std::shared_ptr<Job>& job : batch) {
        m_submitted[job->index] = job;
        ++m_outstanding;
        m_pool->Submit(job->cost, [this, job, linearize] {
            if (m_options.onPrepare)
                m_options.onPrepare(job->index, job->cost, true);
            std::unique_ptr<PdfTk::PtlPDFDocument> document;
            PreparedFile result = PrepareFile(
                job->request, m_encrypt, linearize,
                [&job] {
                    std::lock_guard<std::mutex> lock(job->mutex);
                    job->loaded = true;
                    job->changed.notify_all();
                },
                m_stopAhead, &document);
            if (m_options.onPrepare)
                m_options.onPrepare(job->index, job->cost, false);
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                job->result = std::move(result);
                job->done = true;
                job->changed.notify_all();
            }
            // The worker has its answer; the document's memory counts against the budget until
            // the task returns.
            document.reset();
        });
    }
}

PreparedFile FilePipeline::PrepareHere(std::size_t index, const std::function<void()>& loaded)
{
    PrepareRequest request = MakePrepareRequest(m_items.At(index), m_output, m_options.outputFolder);
    request.checkCopy = m_options.checkCopies;
    const std::uint64_t cost =
        m_options.onPrepare ? PreparationCost(request.source, m_items.At(index).ObjectCount) : 0;
    if (m_options.onPrepare)
        m_options.onPrepare(index, cost, true);
    std::unique_ptr<PdfTk::PtlPDFDocument> document;
    PreparedFile result =
        PrepareFile(request, m_encrypt, m_output.LineOut == 1, loaded, m_abandon, &document);
    if (m_options.onPrepare)
        m_options.onPrepare(index, cost, false);
    Release(std::move(document));
    return result;
}

PreparedFile FilePipeline::Take(std::size_t index, const std::function<void()>& loaded)
{
    if (!m_pool || m_oneAtATime)
        return PrepareHere(index, loaded);

    SubmitAhead();
    std::shared_ptr<Job> job = index < m_submitted.size() ? std::move(m_submitted[index]) : nullptr;
    if (!job)
        return {}; // never submitted (the pipeline was abandoned): nothing to show
    --m_outstanding;
    SubmitAhead(); // the freed place goes to the next file at once

    bool told = false;
    std::unique_lock<std::mutex> lock(job->mutex);
    job->changed.wait(lock, [&] { return job->loaded || job->done; });
    if (job->loaded) {
        lock.unlock();
        if (loaded)
            loaded();
        told = true;
        lock.lock();
    }
    job->changed.wait(lock, [&] { return job->done; });
    PreparedFile result = std::move(job->result);
    lock.unlock();
    if (result.FailedForWantOfRoom() && !m_abandon.load()) {
        // The files prepared beside it may have taken what it lacked: it gets another try
        // alone, as in a run of one file at a time, and so do the files after it.
        OneAtATimeFrom(index);
        result = PrepareHere(index, told ? std::function<void()>() : loaded);
    }
    return result;
}

void FilePipeline::OneAtATimeFrom(std::size_t index)
{
    m_oneAtATime = true;
    m_stopAhead.store(true);
    m_pool->Cancel();
    for (std::size_t later = index + 1; later < m_submitted.size(); ++later)
        m_submitted[later].reset(); // their outputs are discarded: they are prepared again in turn
    m_outstanding = 0;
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
    m_stopAhead.store(true);
    if (m_pool)
        m_pool->Cancel();
    m_submitted.clear(); // every output not taken is discarded here
    // The names of the committed outputs are durable before the run reports its end.
    m_options.outputFolder.waitSynced();
}

} // namespace core
