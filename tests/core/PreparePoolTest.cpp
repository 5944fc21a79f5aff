#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/PreparePool.h"

namespace {

using namespace std::chrono_literals;

struct Case {
    const char* label;
    unsigned threads;
    std::uint64_t budget;
    std::vector<std::uint64_t> weights;
    // How many tasks run at once at most while task i runs, by i.
    std::vector<std::size_t> expectedAtOnce;
};

// Each task waits until as many tasks run beside it as the case expects (or a while), so that a
// pool that runs too few at once shows it as surely as one that runs too many, or one that lets
// a light task overtake a heavy one.
TEST(PreparePool, RunsInOrderWithinItsThreadsAndItsBudget)
{
    const Case cases[] = {
        {"threads bound", 3, 1000, {10, 10, 10, 10, 10, 10}, {3, 3, 3, 3, 3, 3}},
        {"budget bound", 4, 25, {10, 10, 10, 10, 10, 10}, {2, 2, 2, 2, 2, 2}},
        // Tasks 3 and 4 would fit beside 0 and 1, but never overtake the heavy one.
        {"heavier than the budget runs alone", 4, 30, {10, 10, 100, 10, 10}, {2, 2, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::mutex m;
        std::condition_variable cv;
        std::size_t running = 0, finished = 0;
        std::vector<std::size_t> order;
        std::vector<std::size_t> mostBeside(c.weights.size(), 0);
        {
            core::PreparePool pool(c.threads, c.budget);
            ASSERT_EQ(pool.Threads(), c.threads);
            for (std::size_t i = 0; i < c.weights.size(); ++i) {
                pool.Submit(c.weights[i], [&, i] {
                    std::unique_lock<std::mutex> lock(m);
                    order.push_back(i);
                    ++running;
                    cv.notify_all();
                    // The last tasks of a case have fewer left to run beside them.
                    const std::size_t left = c.weights.size() - order.size() + running;
                    cv.wait_for(lock, 2s, [&] { return running >= std::min(c.expectedAtOnce[i], left); });
                    mostBeside[i] = std::max(mostBeside[i], running);
                    lock.unlock();
                    std::this_thread::sleep_for(20ms);
                    lock.lock();
                    mostBeside[i] = std::max(mostBeside[i], running);
                    --running;
                    ++finished;
                    cv.notify_all();
                });
            }
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return finished == c.weights.size(); });
        }
        EXPECT_EQ(order.size(), c.weights.size());
        for (std::size_t i = 0; i < c.weights.size(); ++i)
            EXPECT_LE(mostBeside[i], c.expectedAtOnce[i]) << "task " << i;
        EXPECT_EQ(mostBeside[0], c.expectedAtOnce[0]);
    }
}

TEST(PreparePool, CancelDropsWhatHasNotStartedAndWaitsForWhatRuns)
{
    core::PreparePool pool(1, 1000);
    std::mutex m;
    std::condition_variable cv;
    bool started = false, release = false;
    std::atomic<int> ran{0};
    auto held = std::make_shared<int>(0); // shared by the queued tasks while they exist
    pool.Submit(1, [&] {
        std::unique_lock<std::mutex> lock(m);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        ++ran;
    });
    for (int i = 0; i < 5; ++i)
        pool.Submit(1, [&ran, held] { ++ran; });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return started; });
    }
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        pool.Cancel();
        cancelled = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(cancelled.load()) << "Cancel returned while a task was still running";
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    canceller.join();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(held.use_count(), 1) << "the dropped tasks were not destroyed";
    pool.Submit(1, [&ran] { ++ran; });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ran.load(), 1) << "a task queued after Cancel ran";
}

} // namespace
