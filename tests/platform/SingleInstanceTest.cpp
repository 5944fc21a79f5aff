/*
 * Checks a guard keyed by a name and a folder: a second holder of the same name is turned away
 * while the first one holds it, in the same process or in a forked child, and the name is free
 * again after a release or a kill. Each test passes a path inside its own temporary directory, and
 * a folder that does not exist yields a third state instead of an error.
 */
#include "platform/SingleInstance.h"

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    tessaro::test::TempDir m_temp;
    // Declared after m_temp because members are initialised in declaration order and this reads
    // its path.
    const std::string folder = m_temp.path().string();
};

TEST_F(SingleInstanceTest, TheSecondGuardOfOneNameFindsTheFirstRunning)
{
    SingleInstance first("Tessaro", folder);
    EXPECT_EQ(first.state(), SingleInstance::State::Acquired);
    {
        SingleInstance second("Tessaro", folder);
        EXPECT_EQ(second.state(), SingleInstance::State::AlreadyRunning);
    }
    SingleInstance other("Other", folder);
    EXPECT_EQ(other.state(), SingleInstance::State::Acquired);
    first.Release();
    SingleInstance third("Tessaro", folder);
    EXPECT_EQ(third.state(), SingleInstance::State::Acquired) << "a released guard is free at once";
}

TEST_F(SingleInstanceTest, AnInstanceThatDiedWithoutReleasingDoesNotBlock)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Created after the fork, so that the child alone holds the guard and its death alone can
        // free the name.
        SingleInstance guard("Tessaro", folder);
        const char ok = guard.state() == SingleInstance::State::Acquired ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        pause(); // killed below, the guard never released
        _exit(0);
    }
    tessaro::test::ForkedChild child(pid); // killed also when a check below returns early
    close(ready[1]);                       // a child that dies before it writes gives end of file
    char ok = 0;
    // Blocks until the child has reported its state, so the check below cannot run before the
    // child's guard exists.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    {
        SingleInstance whileAlive("Tessaro", folder);
        EXPECT_EQ(whileAlive.state(), SingleInstance::State::AlreadyRunning);
    }
    child.Kill();
    SingleInstance after("Tessaro", folder);
    EXPECT_EQ(after.state(), SingleInstance::State::Acquired);
    close(ready[0]);
}

TEST_F(SingleInstanceTest, AnUnusableFolderMeansNoGuardRatherThanAFailedStart)
{
    SingleInstance missing("Tessaro", folder + "/does/not/exist");
    EXPECT_EQ(missing.state(), SingleInstance::State::NoGuard);
    EXPECT_FALSE(SingleInstance::DefaultFolder().empty());
}

} // namespace
