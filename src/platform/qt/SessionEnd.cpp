/*
 * Turns SIGTERM, SIGHUP and Qt's commitDataRequest into calls of one stored handler on the UI
 * thread. A signal's number travels as a byte through a non-blocking pipe to a QSocketNotifier,
 * while a save request reaches Deliver directly. The application object must exist before
 * WatchSessionEnd is called, or nothing is installed or stored.
 */
#include "platform/qt/SessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::function<void(SessionEnd)> g_handler; // UI thread only
int g_pipe[2] = {-1, -1};

// Async-signal-safe: one byte into the pipe; the event loop does the rest.
void OnSignal(int signal)
{
    const char byte = static_cast<char>(signal);
    // A full pipe makes the write fail at once instead of blocking the interrupted thread.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

void Deliver(SessionEnd end, int signal)
{
    if (g_handler) {
        g_handler(end);
        return;
    }
    // Zero marks a save request, which has no signal to fall back on.
    if (signal != 0) {
        // Nobody keeps anything: the signal does what it would have done.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

bool InstallOnce()
{
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1)
            Deliver(SessionEnd::Terminating, static_cast<unsigned char>(byte));
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                         [](QSessionManager&) { Deliver(SessionEnd::SaveRequested, 0); });
    }
    return true;
}

} // namespace

void WatchSessionEnd(std::function<void(SessionEnd)> handler)
{
    if (!QCoreApplication::instance())
        return;
    InstallOnce();
    // A signal caught before this line waits in the pipe and meets the new handler.
    g_handler = std::move(handler);
}
