// Threads that prepare the files of a run ahead of the batch worker. Tasks start in the order they
// were queued: each one when a thread is free and its weight (what it is expected to take in
// memory) fits into the budget beside the tasks already running. A task heavier than the whole budget starts
// only when nothing else runs, and nothing starts beside it, so that the memory of a run stays
// bounded whatever its files. The pool knows nothing of PDF files or of the owner: a task is any
// function that raises nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

class PreparePool {
public:
    // Starts up to `threads` threads (at least one is asked for; fewer run when the system gives
    // fewer, and none when it gives none: Threads() then says 0 and the caller does the work
    // itself). `budget` is what running tasks may weigh together.
    PreparePool(unsigned threads, std::uint64_t budget);
    // Drops the tasks that have not started and waits for the running ones.
    ~PreparePool();
    PreparePool(const PreparePool&) = delete;
    PreparePool& operator=(const PreparePool&) = delete;

    unsigned Threads() const { return static_cast<unsigned>(m_threads.size()); }
    std::uint64_t Budget() const { return m_budget; }

    // Queues `task`, which weighs `weight`. It runs on one of the pool's threads and must not
    // raise. After Cancel nothing queued runs any more.
    void Submit(std::uint64_t weight, std::function<void()> task);

    // Returns when every task queued so far has run.
    void Drain();

    // Drops every task that has not started (each is destroyed without running) and returns when
    // the running ones have returned. Later Submits are dropped too.
    void Cancel();

private:
    void Loop();
    bool CanStartLocked() const;

    struct Task {
        std::uint64_t weight;
        std::function<void()> run;
    };

    const std::uint64_t m_budget;
    std::mutex m_mutex;
    std::condition_variable m_wake; // a task was queued, one ended, or the pool stops
    std::condition_variable m_idle; // the last running task ended
    std::deque<Task> m_queue;
    std::uint64_t m_weightRunning = 0;
    std::size_t m_running = 0;
    bool m_cancelled = false;
    bool m_stop = false;
    std::vector<std::thread> m_threads; // last: they start after everything above exists
};

// The number of processors this process may run on (its affinity mask), at least 1.
unsigned UsableProcessors();

// The default budget of memory for the files in preparation at once (see PreparationCost): a
// sixteenth of the physical memory, at least 64 MiB and at most 1 GiB.
std::uint64_t DefaultPrepareBudget();

} // namespace core
