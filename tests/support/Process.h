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

} // namespace tessaro::test
