#include "cli/PasswordPrompt.h"

#include <csignal>
#include <iterator>
#include <termios.h>
#include <unistd.h>

#include "cli/OutputText.h"
#include "core/StringIds.h"

namespace cli {

namespace {

termios g_saved{};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreAndDie(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

PasswordRead ReadOptionPassword(const std::string& option, const std::string& path, std::FILE* prompt)
{
    if (path != "-" || !::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &g_saved) != 0)
        return ReadPasswordFile(path);

    struct sigaction restore {};
    restore.sa_handler = RestoreAndDie;
    sigemptyset(&restore.sa_mask);
    struct sigaction previous[std::size(kSignals)];
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &restore, &previous[i]);

    termios quiet = g_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL; // the line end still shows, so the next message starts on a line of its own
    // Echo goes off before the prompt shows: what is typed once the prompt is there is neither
    // shown nor thrown away by the flush.
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    const std::string text = MessageText(core::ids::CliPasswordPrompt, {option});
    std::fwrite(text.data(), 1, text.size(), prompt);
    std::fflush(prompt);

    PasswordRead read = ReadPasswordFile("-");

    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &previous[i], nullptr);
    return read;
}

} // namespace cli
