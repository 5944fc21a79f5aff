// tessaro-batch: the batch worker, the intake probe and the unlock of the window, driven from the
// command line. The files it writes are those the window writes with the same settings.
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <vector>

#include "cli/CliOwner.h"
#include "cli/CommandLine.h"
#include "cli/Intake.h"
#include "cli/PasswordFile.h"
#include "cli/PathText.h"
#include "cli/RunSettings.h"
#include "core/BatchWorker.h"
#include "core/CoreMessages.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "platform/Locale.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"
#include "settings/SettingsFile.h"

#ifndef TESSARO_VERSION
#define TESSARO_VERSION "0"
#endif

namespace {

constexpr int kExitAllCompleted = 0;
constexpr int kExitSomeNotCompleted = 1;
constexpr int kExitUsage = 2;

RunningFlag* g_running = nullptr;

extern "C" void OnCancelSignal(int)
{
    // Like the Cancel button: the worker finishes the file it is writing and starts no other.
    if (g_running != nullptr)
        g_running->store(0);
}

void PrintError(const std::string& text)
{
    std::fprintf(stderr, "tessaro-batch: %s\n", text.c_str());
}

int UsageError(const std::string& text)
{
    PrintError(text);
    std::fprintf(stderr, "Try 'tessaro-batch --help'.\n");
    return kExitUsage;
}

void PrintProblem(const cli::SettingsProblem& problem)
{
    std::string text = problem.TextId != 0 ? Utf16ToUtf8(LangString(problem.TextId)) : problem.Detail;
    if (problem.HintId != 0)
        text += " " + Utf16ToUtf8(LangString(problem.HintId));
    if (!problem.Subject.empty())
        text = problem.Subject + ": " + text;
    PrintError(text);
}

// The start-up language rule: "Lang" of the settings file when it is 0 to 3, else the locale.
void ChooseLanguage(const cli::CommandLine& options, const std::u16string& settingsPath)
{
    int index;
    if (options.Lang)
        index = *options.Lang == "zh" ? 0 : *options.Lang == "ja" ? 2 : 1;
    else if (const std::int32_t lang = ReadStartupLang(settingsPath); static_cast<std::uint32_t>(lang) <= 3)
        index = lang;
    else
        index = LanguageIndexForSystemLangId(GetSystemDefaultLangID());
    SetCurrentLangId(LanguageIdForIndex(index));
}

void InstallCancelHandlers(RunningFlag& running)
{
    g_running = &running;
    struct sigaction action {};
    action.sa_handler = OnCancelSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// The Start command's checks, in the window's order; true when the run may start.
bool StartChecksPass(cli::CliOwner& owner, const OutputSetting& output)
{
    UINT refusal = 0;
    const FileItemList& items = owner.FileList();
    if (items.Empty()) {
        refusal = core::ids::EmptyList;
    } else {
        for (const FileItem& item : items)
            if (item.EncryptState == Encrypted)
                refusal = core::ids::NeedsDecrypt;
        if (refusal == 0 && output.AddTimeToEnd == 0 && output.CoverSourceFile == 1)
            refusal = core::ids::WouldCoverSource;
    }
    if (refusal == 0)
        return true;
    owner.ShowLangMessage(refusal, core::ids::Notice, MB_OK);
    return false;
}

int Run(const cli::CommandLine& options)
{
    std::u16string settingsPath = SettingsFilePath();
    if (options.SettingsFile) {
        const std::string path = cli::AbsolutePath(*options.SettingsFile);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) // what else is wrong with it, the load says
            return UsageError(*options.SettingsFile + ": no such settings file");
        settingsPath = NativeToUtf16(path);
    }
    ChooseLanguage(options, settingsPath);

    EncryptSetting encrypt;
    OutputSetting output;
    // A settings file that is there but cannot be used would mean a run with the defaults, which
    // may write unprotected files where protected ones were asked for.
    const SettingsLoadResult loaded = LoadSettingsFile(settingsPath, encrypt, output);
    if (loaded.Problem != SettingsFileProblem::None) {
        PrintProblem({0, Utf16ToUtf8(settingsPath), Utf16ToUtf8(SettingsProblemText(loaded))});
        return kExitUsage;
    }
    if (!loaded)
        ApplyMissingFileDefaults(encrypt, output);
    ApplyOutputFolderRule(output);
    struct Wipe {
        EncryptSetting& e;
        ~Wipe()
        {
            core::WipeSecret(e.OpenPassword);
            core::WipeSecret(e.AttachPassword);
            core::WipeSecret(e.OwnerPassword);
        }
    } wipeSettings{encrypt};
    if (cli::SettingsProblem problem = cli::ApplyOptions(options, encrypt, output)) {
        PrintProblem(problem);
        return kExitUsage;
    }
    if (cli::SettingsProblem problem = cli::CheckDroppedSettings(loaded, options, encrypt)) {
        problem.Subject = Utf16ToUtf8(settingsPath);
        PrintProblem(problem);
        return kExitUsage;
    }
    if (options.ShowSettings) {
        const std::string text = cli::DescribeSettings(encrypt, output);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return kExitAllCompleted;
    }

    std::u16string unlockPassword;
    core::ScopedSecret wipeUnlock(unlockPassword);
    if (options.UnlockPasswordFile) {
        cli::PasswordRead read = cli::ReadPasswordFile(*options.UnlockPasswordFile);
        if (!read.Password) {
            PrintError(*options.UnlockPasswordFile + ": " + Utf16ToUtf8(cli::PasswordReadError(read)));
            return kExitUsage;
        }
        unlockPassword = std::move(*read.Password);
        if (unlockPassword.empty()) {
            PrintProblem({core::ids::InputPassword, *options.UnlockPasswordFile, {}});
            return kExitUsage;
        }
    }

    cli::CliOwner owner(encrypt, output, options.Overwrite, stdout, stderr);
    bool allTaken = cli::TakeInPaths(owner, options.Paths);
    if (options.UnlockPasswordFile)
        allTaken = cli::UnlockProtectedItems(owner, unlockPassword) && allTaken;
    if (!StartChecksPass(owner, output))
        return kExitUsage;
    // A signed input is converted like any other, but its new file cannot keep the signature.
    for (const FileItem& item : owner.FileList()) {
        if (!item.Signed)
            continue;
        owner.SetMessageContext(item.FullPath());
        owner.ShowLangMessage(core::ids::SignedInput, core::ids::Warning, MB_OK);
        owner.SetMessageContext({});
    }

    owner.ResetRunStates();
    owner.SetRunning(true);
    InstallCancelHandlers(owner.Running());
    core::BatchWorker(owner); // on this thread: one file at a time, as in the window
    g_running = nullptr;
    owner.FlushMessages();
    owner.PrintRemainingLines();
    return owner.AllCompleted() && allTaken ? kExitAllCompleted : kExitSomeNotCompleted;
}

} // namespace

int main(int argc, char** argv)
{
    // No core dumps and no ptrace by other processes of the user: the passwords live in memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    const cli::ParseResult parsed = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Error.empty())
        return UsageError(parsed.Error);
    const cli::CommandLine& options = parsed.Options;
    if (options.Help) {
        std::fputs(cli::UsageText().c_str(), stdout);
        return kExitAllCompleted;
    }
    if (options.Version) {
        std::printf("tessaro-batch %s\n", TESSARO_VERSION);
        return kExitAllCompleted;
    }
    return Run(options);
}
