#include "cli/Interrupt.h"

#include <atomic>
#include <csignal>

namespace cli {

namespace {

// Read by the intake's threads too: an atomic, not a volatile sig_atomic_t (which is safe only
// within the thread that took the signal).
std::atomic<int> g_signal{0};
std::atomic<RunningFlag*> g_running{nullptr};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<RunningFlag*>::is_always_lock_free &&
                  RunningFlag::is_always_lock_free,
              "the handler may only touch lock-free atomics");

extern "C" void OnInterrupt(int signal)
{
    if (g_signal.load() != 0) {
        // Asked twice: the user does not want to wait for the file being written.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_signal.store(signal);
    if (RunningFlag* running = g_running.load())
        running->store(0);
}

} // namespace

void InstallInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // reads and writes in progress go on; the flags are polled
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void AttachRunningFlag(RunningFlag* running)
{
    g_running.store(running);
}

int InterruptSignal()
{
    return g_signal.load();
}

} // namespace cli
