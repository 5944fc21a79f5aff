#include "support/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessaro::test {

namespace {

// As ProcessResult::exitCode says.
int ExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) gives 137, as a shell reports it.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input,
                         const WhileRunning& whileRunning, const OnStdoutLine& onStdoutLine)
{
    ProcessResult result;
    if (argv.empty())
        return result;
    // This holds for the whole test process and outlasts the call; an ignored signal also stays
    // ignored in the child across exec.
    std::signal(SIGPIPE, SIG_IGN); // the child may exit before it reads its input
    // Built before the fork: the child of a threaded test program may only call exec and _exit.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // O_CLOEXEC closes these ends in the child at exec, leaving it the copies that dup2 makes,
    // which do not carry the flag. Otherwise the child would hold the write end of its own
    // standard input and never see its end.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    // Standard input is still open here, so a child that reads it to the end cannot have finished
    // when the callback runs.
    if (whileRunning)
        whileRunning(pid);
    if (!input.empty())
        (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);

    std::string pending;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // Both streams are drained together, since a child blocks when it fills one pipe while the
    // parent waits on the other. The loop ends when neither stream is open any more.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file and a read error both retire the stream; poll ignores an entry whose
            // descriptor is negative.
            if (n <= 0) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
                continue;
            }
            (k == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            result.output.append(buffer, static_cast<std::size_t>(n));
            if (k == 0 && onStdoutLine) {
                pending.append(buffer, static_cast<std::size_t>(n));
                // A read may end in the middle of a line or bring several, so pending keeps the
                // tail: "ab\ncd" reports "ab" and holds "cd" for the next read. A last line
                // without a newline reaches result.out but not the callback.
                for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                    onStdoutLine(pid, pending.substr(0, nl));
                    pending.erase(0, nl + 1);
                }
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = ExitCode(status);
    return result;
}

int ForkedChild::Wait()
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    m_pid = -1;
    return status;
}

void ForkedChild::Kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    Wait();
}

// execv does not search PATH, so argv[0] has to be a path. When it cannot be executed the child
// exits with 127, and Started() is true all the same.
TerminalProcess::TerminalProcess(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
    if (m_pid == 0) {
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (m_pid < 0)
        m_master = -1;
    else // not for programs that other threads of the test start
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
}

TerminalProcess::~TerminalProcess()
{
    ForkedChild(m_pid).Kill(); // a child that was reaped already is no longer m_pid
    if (m_master >= 0)
        ::close(m_master);
}

bool TerminalProcess::ReadUntil(const std::string& wanted, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The search covers everything shown since the start, so text that came before this call
    // matches at once. An empty wanted is never found, which keeps the loop reading until the
    // terminal closes or the time is up.
    const auto found = [&] { return !wanted.empty() && m_shown.find(wanted) != std::string::npos; };
    while (m_master >= 0 && !found()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_master, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[512];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) // EIO: the program closed its side of the terminal
            return wanted.empty();
        m_shown.append(buffer, static_cast<std::size_t>(n));
    }
    return found();
}

bool TerminalProcess::Type(const std::string& text)
{
    std::size_t done = 0;
    // One write may take only part of the text, so the loop goes on from what is done.
    while (m_master >= 0 && done < text.size()) {
        const ssize_t n = ::write(m_master, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return done == text.size();
}

int TerminalProcess::Wait(int seconds)
{
    if (m_pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        // WNOHANG makes waitpid return 0 while the program still runs, which leads on to the
        // deadline check and a short sleep.
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            // The temporary ForkedChild does the blocking reap and clears its own pid, so its
            // destructor has nothing left to kill.
            status = ForkedChild(m_pid).Wait();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_pid = -1;
    return ExitCode(status);
}

std::vector<std::string> WithFilePermissions(std::vector<std::string> argv)
{
    if (::geteuid() != 0)
        return argv;
    std::vector<std::string> command = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                                        "--bounding-set=-dac_override,-dac_read_search", "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

} // namespace tessaro::test
