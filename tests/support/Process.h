// Runs a program as a user would: arguments without a shell, standard input, both output streams.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tessaro::test {

struct ProcessResult {
    int exitCode = -1;  // exit status; 128 + the signal when it was killed; 127 when it could not start
    std::string out;    // standard output
    std::string err;    // standard error
    std::string output; // both streams in the order they arrived
};

// Called once with the child's pid while it runs, before its standard input is written and closed.
using WhileRunning = std::function<void(pid_t)>;
// Sees every complete line of standard output as it arrives (for signals mid-run).
using OnStdoutLine = std::function<void(pid_t, const std::string&)>;

// Runs argv[0] (looked up on PATH when it has no slash) with the other elements as arguments,
// which are never interpreted. Waits for the program to end and returns what it wrote.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& input = {},
                         const WhileRunning& whileRunning = {}, const OnStdoutLine& onStdoutLine = {});

// The command as it runs for a user to whom file permissions apply: for root, through setpriv
// without the capabilities that let root read, write and search any file (it stays root
// otherwise: the same home, the same files); for anyone else, unchanged.
std::vector<std::string> WithFilePermissions(std::vector<std::string> argv);

// A child process the test forked itself. Whatever way the test ends (a failed ASSERT returns at
// once), the destructor kills a child that still runs and reaps it, so that none is left behind.
class ForkedChild {
public:
    explicit ForkedChild(pid_t pid) : m_pid(pid) {}
    ~ForkedChild() { Kill(); }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    // Waits for the child to end; its waitpid status (-1 when there is no child to wait for).
    int Wait();
    // Kills the child with SIGKILL and reaps it; nothing when it has been reaped already.
    void Kill();

private:
    pid_t m_pid;
};

// A program started on a terminal of its own (a pseudo-terminal), for what it does only at a
// terminal. Whatever way the test ends, the destructor kills a program still running and reaps
// it, so that a failed check never leaves a process behind waiting for input.
class TerminalProcess {
public:
    explicit TerminalProcess(const std::vector<std::string>& argv);
    ~TerminalProcess();
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Reads what the program shows until `wanted` is among it (empty: until it closes the
    // terminal) or `seconds` have passed; true when it came.
    bool ReadUntil(const std::string& wanted, int seconds);
    // Everything the program has shown so far.
    const std::string& Shown() const { return m_shown; }
    // Types `text` at the terminal; false when it could not be written whole.
    bool Type(const std::string& text);
    // Waits up to `seconds` for the program to end; then as ProcessResult::exitCode, and the
    // program is killed (128 + SIGKILL) when it has not ended by then.
    int Wait(int seconds);

private:
    pid_t m_pid = -1; // until reaped
    int m_master = -1;
    std::string m_shown;
};

} // namespace tessaro::test
