#include <gtest/gtest.h>

#include "support/Skip.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "CoreFixtures.h"
#include "TestOwner.h"
#include "core/BatchRunner.h"
#include "core/CoreMessages.h"

namespace {

TEST(BatchRunner, RefusesASecondWorkerWhileTheFirstIsAlive)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    TempDir tmp;
    TestOwner owner;
    const fs::path src = tmp.Sub("src");
    CopyCorpusFile("plain-simple-xetex.pdf", src, "a.pdf");
    owner.Add(MakeItem(src, "a.pdf"));
    owner.encrypt.UseOpenPassword = 0;
    owner.encrypt.UseOwnerPassword = 0;

    // Hold the first worker at its end-of-run notice, the way a user who has not answered does.
    std::mutex m;
    std::condition_variable cv;
    bool atNotice = false;
    bool release = false;
    owner.onBox = [&](const OwnerEvent& e) {
        if (e.a != ids::Success)
            return;
        std::unique_lock<std::mutex> lock(m);
        atNotice = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };

    core::BatchRunner runner;
    EXPECT_FALSE(runner.IsAlive());
    owner.running = 1;
    ASSERT_TRUE(runner.Start(owner));
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return atNotice; });
    }
    EXPECT_TRUE(runner.IsAlive());
    EXPECT_FALSE(runner.Start(owner)); // the first one has not ended
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    runner.Wait();
    EXPECT_FALSE(runner.IsAlive());
    EXPECT_EQ(owner.Resets(), 1);
    EXPECT_TRUE(owner.ResetsRanOnUiThread());
    EXPECT_EQ(owner.running.load(), 0);

    // Once it has ended, the next run starts.
    owner.onBox = nullptr;
    owner.running = 1;
    ASSERT_TRUE(runner.Start(owner));
    runner.Wait();
    EXPECT_EQ(owner.Resets(), 2);
}

TEST(BatchRunner, TheEndMessageComesLastAndFindsTheWorkerGone)
{
    constexpr UINT kEnded = WM_USER + 99;
    TestOwner owner; // an empty run: the worker posts its run state and ends
    core::BatchRunner runner;
    std::atomic<int> endedPosts{0};
    std::atomic<bool> aliveAtEnd{true};
    owner.onPost = [&](const OwnerEvent& e) {
        if (e.a == kEnded) {
            aliveAtEnd = runner.IsAlive();
            ++endedPosts;
        }
    };
    owner.running = 1;
    ASSERT_TRUE(runner.Start(owner, kEnded));
    runner.Wait();
    const std::vector<OwnerEvent> events = owner.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), PostEvent(kEnded, 0, 0)) << Describe(events);
    EXPECT_EQ(endedPosts.load(), 1);
    EXPECT_FALSE(aliveAtEnd.load()) << "an owner told of the end can start the next run at once";

    // Without an end message nothing more is posted.
    const std::size_t before = owner.Events().size();
    owner.running = 1;
    ASSERT_TRUE(runner.Start(owner));
    runner.Wait();
    for (std::size_t i = before; i < owner.Events().size(); ++i)
        EXPECT_NE(owner.Events()[i].a, kEnded);
}

TEST(BatchRunner, ResetRunStatesHasFinishedWhenTheWorkerGoesOn)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    TempDir tmp;
    TestOwner owner;
    const fs::path src = tmp.Sub("src");
    CopyCorpusFile("plain-simple-xetex.pdf", src, "a.pdf");
    owner.Add(MakeItem(src, "a.pdf"));
    owner.encrypt.UseOpenPassword = 0;
    owner.encrypt.UseOwnerPassword = 0;
    core::BatchRunner runner;
    owner.running = 1;
    ASSERT_TRUE(runner.Start(owner));
    runner.Wait();
    // The worker returned only after the reset: Running is clear and the state reset without a Drain.
    EXPECT_EQ(owner.running.load(), 0);
    EXPECT_EQ(owner.Resets(), 1);
    EXPECT_EQ(owner.FileList().At(0).ProcessState, WaitingConversion);
}

} // namespace
