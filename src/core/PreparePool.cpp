#include "core/PreparePool.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <system_error>
#include <unistd.h>

namespace core {

PreparePool::PreparePool(unsigned threads, std::uint64_t budget) : m_budget(budget)
{
    // The pool's threads take no signals: a Ctrl-C handler of the program runs on its own thread.
    sigset_t all, previous;
    sigfillset(&all);
    const bool masked = pthread_sigmask(SIG_SETMASK, &all, &previous) == 0;
    for (unsigned i = 0; i < std::max(1u, threads); ++i) {
        try {
            m_threads.emplace_back([this] { Loop(); });
        } catch (const std::system_error&) {
            break; // run with the threads there are
        }
    }
    if (masked)
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

PreparePool::~PreparePool()
{
    Cancel();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void PreparePool::Submit(std::uint64_t weight, std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled)
            return;
        m_queue.push_back({weight, std::move(task)});
    }
    m_wake.notify_one();
}

void PreparePool::Drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_running == 0; });
}

void PreparePool::Cancel()
{
    std::deque<Task> dropped;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cancelled = true;
        dropped.swap(m_queue);
        m_idle.wait(lock, [this] { return m_running == 0; });
    }
    // The dropped tasks are destroyed here, outside the lock, without running.
}

bool PreparePool::CanStartLocked() const
{
    if (m_queue.empty())
        return false;
    if (m_running == 0)
        return true; // a task heavier than the budget runs alone
    const std::uint64_t weight = m_queue.front().weight;
    return weight <= m_budget && m_weightRunning + weight <= m_budget;
}

void PreparePool::Loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || CanStartLocked(); });
        if (m_stop)
            return;
        Task task = std::move(m_queue.front());
        m_queue.pop_front();
        m_weightRunning += task.weight;
        ++m_running;
        // Another thread may start the next task beside this one.
        if (CanStartLocked())
            m_wake.notify_one();
        lock.unlock();
        task.run();
        task.run = nullptr; // whatever the task holds goes before the next one is counted
        lock.lock();
        m_weightRunning -= task.weight;
        --m_running;
        if (m_running == 0)
            m_idle.notify_all();
        m_wake.notify_all();
    }
}

unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

std::uint64_t DefaultPrepareBudget()
{
    constexpr std::uint64_t kMiB = 1024 * 1024;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    std::uint64_t budget = 256 * kMiB;
    if (pages > 0 && pageSize > 0)
        budget = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 16;
    return std::clamp<std::uint64_t>(budget, 64 * kMiB, 1024 * kMiB);
}

} // namespace core
