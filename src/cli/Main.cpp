// tessaro-batch: the batch worker, the intake probe and the unlock of the window, driven from the
// command line. The files it writes are those the window writes with the same settings.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <exception>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/CliOwner.h"
#include "cli/CommandLine.h"
#include "cli/Intake.h"
#include "cli/Interrupt.h"
#include "cli/OutputText.h"
#include "cli/OwnPasswords.h"
#include "cli/PasswordPrompt.h"
#include "cli/PathList.h"
#include "cli/PathText.h"
#include "cli/RunSettings.h"
#include "core/BatchWorker.h"
#include "core/CoreMessages.h"
#include "core/SecretWipe.h"
#include "platform/Locale.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"
#include "settings/SettingsFile.h"

#ifndef TESSARO_VERSION
#define TESSARO_VERSION "0"
#endif

namespace {

namespace ids = core::ids;

constexpr int kExitAllCompleted = 0;
constexpr int kExitSomeNotCompleted = 1;
constexpr int kExitUsage = 2;

void PrintError(const std::string& text)
{
    std::fprintf(stderr, "tessaro-batch: %s\n", text.c_str());
}

int UsageError(const cli::Message& error)
{
    std::vector<std::string> arguments;
    for (const std::string& argument : error.Arguments)
        arguments.push_back(cli::EscapeName(argument)); // typed by the user: may hold anything
    cli::Tell(stderr, error.TextId, arguments);
    cli::Tell(stderr, ids::UsageTryHelp);
    return kExitUsage;
}

void PrintProblem(const cli::SettingsProblem& problem)
{
    std::string text =
        problem.TextId != 0 ? cli::MessageText(problem.TextId, problem.Arguments) : problem.Detail;
    if (problem.HintId != 0)
        text += " " + cli::MessageText(problem.HintId);
    if (!problem.Subject.empty())
        text = cli::EscapeName(problem.Subject) + ": " + text;
    PrintError(text);
}

// The start-up language rule (StartupLanguageIndex): --lang, else the settings file, else the
// locale.
void ChooseLanguage(const std::string& lang, const std::u16string& settingsPath)
{
    SetCurrentLangId(LanguageIdForIndex(StartupLanguageIndex(settingsPath, lang)));
}

// The settings file whose language a usage error is told in: the one --settings names, else
// (also when the named one is not there, as Run has it) the user's own (SettingsFilePath).
std::u16string LanguageSettingsPath(const std::optional<std::string>& named)
{
    if (named) {
        const std::string path = cli::AbsolutePath(*named);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            return NativeToUtf16(path);
    }
    return SettingsFilePath();
}

int Run(const cli::CommandLine& options)
{
    std::u16string settingsPath = SettingsFilePath();
    if (options.SettingsFile) {
        const std::string path = cli::AbsolutePath(*options.SettingsFile);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) { // what else is wrong with it, the load says
            ChooseLanguage(options.Lang.value_or(""), SettingsFilePath());
            return UsageError(cli::Message{ids::CliNoSuchSettingsFile, {*options.SettingsFile}});
        }
        settingsPath = NativeToUtf16(path);
    }
    ChooseLanguage(options.Lang.value_or(""), settingsPath);

    EncryptSetting encrypt;
    OutputSetting output;
    // A settings file that is there but cannot be used would mean a run with the defaults, which
    // may write unprotected files where protected ones were asked for.
    const SettingsLoadResult loaded = LoadSettingsOrDefaults(settingsPath, encrypt, output);
    if (loaded.Problem != SettingsFileProblem::None) {
        PrintProblem({0, Utf16ToNative(settingsPath), Utf16ToUtf8(SettingsProblemText(loaded)), 0, {}});
        return kExitUsage;
    }
    ApplyOutputFolderRule(output);
    core::ScopedPasswords wipeSettings(encrypt);
    if (!options.ShowSettings && options.Paths.empty() && !options.FilesFrom)
        return UsageError(cli::Message{ids::UsageNoPaths, {}});
    const cli::SettingsProblem optionsProblem = cli::ApplyOptions(options, encrypt, output);
    if (optionsProblem && !(options.ShowSettings && optionsProblem.RunWouldRefuse)) {
        PrintProblem(optionsProblem);
        return kExitUsage;
    }
    // Settings a run would refuse are still shown when asked for, with the reasons after them.
    if (options.ShowSettings) {
        const std::string text = cli::DescribeSettings(encrypt, output);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    bool refused = false;
    if (optionsProblem) {
        cli::SettingsProblem problem = optionsProblem;
        if (problem.Subject.empty())
            problem.Subject = Utf16ToNative(settingsPath);
        PrintProblem(problem);
        refused = true;
    }
    // The first reason is the one a run gives.
    for (cli::SettingsProblem problem :
         {cli::CheckDroppedSettings(loaded, options, encrypt), cli::CheckMissingPasswords(encrypt)}) {
        if (!problem || refused)
            continue;
        problem.Subject = Utf16ToNative(settingsPath);
        PrintProblem(problem);
        refused = true;
    }
    if (refused)
        return kExitUsage;
    if (options.ShowSettings)
        return kExitAllCompleted;

    std::u16string unlockPassword;
    core::ScopedSecret wipeUnlock(unlockPassword);
    if (options.UnlockPasswordFile) {
        cli::PasswordRead read =
            cli::ReadOptionPassword("--unlock-password-file", *options.UnlockPasswordFile, stderr);
        if (!read.Password) {
            PrintError(cli::EscapeName(*options.UnlockPasswordFile) + ": " +
                       Utf16ToUtf8(cli::PasswordReadError(read)));
            return kExitUsage;
        }
        unlockPassword = std::move(*read.Password);
        if (unlockPassword.empty()) {
            PrintProblem({ids::InputPassword, *options.UnlockPasswordFile, {}, 0, {}});
            return kExitUsage;
        }
        // Only a NUL is refused here, not every control character as for the new passwords: other
        // writers store a password's bytes as given (qpdf takes a tab or an escape from its command
        // line), and a wrong unlock password weakens nothing. No writer can store a NUL, though:
        // it means a UTF-16 file without its byte-order mark, which would only read as "wrong".
        if (unlockPassword.find(u'\0') != std::u16string::npos) {
            PrintProblem({ids::PasswordHoldsNul, *options.UnlockPasswordFile, {}, 0, {}});
            return kExitUsage;
        }
    }

    // A list that cannot be used, or a list to be generated over a file that exists, is a usage
    // error: nothing is read or written yet.
    std::optional<core::PasswordList> passwordList;
    if (options.PasswordsFrom) {
        passwordList = cli::LoadPasswordListOption(*options.PasswordsFrom, stderr);
        if (!passwordList)
            return kExitUsage;
    }
    const std::string generatedPath =
        options.GeneratePasswords ? cli::AbsolutePath(*options.GeneratePasswords) : "";
    if (options.GeneratePasswords) {
        struct stat st {};
        if (::lstat(generatedPath.c_str(), &st) == 0) {
            cli::Tell(stderr, ids::GeneratedListExists, {cli::EscapeName(*options.GeneratePasswords)});
            return kExitUsage;
        }
    }

    std::vector<std::string> paths = options.Paths;
    if (options.FilesFrom) {
        cli::PathListRead listed = cli::ReadPathList(*options.FilesFrom, options.Null);
        const std::string list = cli::EscapeName(*options.FilesFrom);
        switch (listed.problem) {
        case cli::PathListProblem::None:
            break;
        case cli::PathListProblem::Unreadable:
            cli::Tell(stderr, ids::CliListUnreadable, {list, Utf16ToUtf8(SystemErrorText(listed.error))});
            return kExitUsage;
        case cli::PathListProblem::PathTooLong:
            cli::Tell(stderr, ids::CliListPathTooLong,
                      {list, std::to_string(cli::kMaxListPathBytes), std::to_string(listed.entry)});
            return kExitUsage;
        case cli::PathListProblem::TooLarge:
            cli::Tell(stderr, ids::CliListTooLarge,
                      {list, std::to_string(cli::kMaxListPaths), std::to_string(cli::kMaxListBytes >> 20)});
            return kExitUsage;
        }
        paths.insert(paths.end(), std::make_move_iterator(listed.paths.begin()),
                     std::make_move_iterator(listed.paths.end()));
        if (paths.empty())
            return UsageError(cli::Message{ids::UsageNoPaths, {}});
    }
    core::PipelineOptions pipeline;
    pipeline.jobs = options.Jobs.value_or(0); // 0: every processor the program may use
    pipeline.checkCopies = !options.NoCopyCheck;
    const unsigned jobs = pipeline.jobs != 0 ? pipeline.jobs : core::UsableProcessors();

    // From here on a Ctrl-C stops the work between two files and every input still gets its line.
    cli::InstallInterruptHandlers();
    const bool progress =
        !options.DryRun && cli::ShowsProgressLine(::isatty(STDERR_FILENO) != 0, ::isatty(STDOUT_FILENO) != 0,
                                                  options.Quiet, options.Json);
    cli::CliOwner owner(encrypt, output, {options.Overwrite, options.Quiet, options.Json, progress}, stdout,
                        stderr);
    // Every line says where its passwords come from, a refusal at intake's too.
    owner.SetPasswordsWord(options.PasswordsFrom       ? "list"
                           : options.GeneratePasswords ? "generated"
                                                       : "settings");
    cli::TakeInPaths(owner, paths, jobs, stderr);
    if (cli::InterruptSignal() == 0)
        cli::SettleProtectedItems(owner, options.UnlockPasswordFile ? &unlockPassword : nullptr, stderr,
                                  jobs);

    std::vector<core::GeneratedRow> generated;
    core::GeneratedListFile generatedList;
    if (passwordList) {
        cli::ApplyPasswordList(owner, *passwordList, *options.PasswordsFrom, encrypt, stderr);
        passwordList->Clear(); // the items hold copies of what they need
    } else if (options.GeneratePasswords) {
        generated =
            cli::GeneratePasswordsFor(owner, encrypt, options.NoOpenPassword, options.NoOwnerPassword);
    }
    if (!generated.empty() && !options.DryRun && cli::InterruptSignal() == 0) {
        // On disk, whole and synced, before the first copy that needs one of its passwords exists.
        const int error = generatedList.Create(NativeToUtf16(generatedPath), generated);
        if (error != 0) {
            const std::string name = cli::EscapeName(*options.GeneratePasswords);
            if (error == EEXIST)
                cli::Tell(stderr, ids::GeneratedListExists, {name});
            else
                cli::Tell(stderr, ids::GeneratedListNotWritten, {name, Utf16ToUtf8(SystemErrorText(error))});
            owner.FinishLines(false);
            return kExitSomeNotCompleted;
        }
    }

    if (cli::InterruptSignal() == 0 && !owner.FileList().Empty()) {
        // A signed input is converted like any other, but its new file cannot keep the signature.
        for (const FileItem& item : owner.FileList()) {
            if (!item.Signed)
                continue;
            owner.SetMessageContext(item.FullPath());
            owner.ShowLangMessage(ids::SignedInput, ids::Warning, MB_OK);
            owner.SetMessageContext({});
        }
        cli::TellWarnings(owner, encrypt, options.DryRun, stderr);
        if (!options.PasswordsFrom && !options.GeneratePasswords && !cli::ProtectsCopies(encrypt)) {
            // Removing protection is a purpose of its own, but nobody should take these copies for protected
            // ones.
            if (!options.Decrypt)
                cli::Tell(stderr, ids::CliNoProtection);
            else if (!options.Quiet)
                cli::Tell(stderr, ids::CliDecryptNote);
        }
        owner.ResetRunStates();
        owner.SetRunning(true);
        cli::AttachRunningFlag(&owner.Running());
        if (cli::InterruptSignal() != 0)
            owner.SetRunning(false); // it came before the flag was attached
        // On this thread, as in the window: the files are shown, asked about and named one at a
        // time in their order, while the pool prepares the next ones.
        if (options.DryRun)
            core::PlanRun(owner);
        else
            core::BatchWorker(owner, pipeline);
        cli::AttachRunningFlag(nullptr);
        owner.FlushMessages();
    } else if (cli::InterruptSignal() == 0 && !options.DryRun) {
        owner.ShowRunEnd(); // every input was refused
    }
    if (generatedList.Path().size() != 0) {
        // The list is complete already; the names of the copies make it easier to use.
        for (std::size_t i = 0; i < generated.size(); ++i)
            generated[i].output = owner.CompletedOutput(i);
        if (const int error = generatedList.Rewrite(generated); error != 0)
            cli::Tell(stderr, ids::GeneratedListOutputsMissing,
                      {cli::EscapeName(*options.GeneratePasswords), Utf16ToUtf8(SystemErrorText(error))});
    }
    if (const std::size_t unchecked = options.NoCopyCheck ? owner.UncheckedCopies() : 0; unchecked != 0)
        cli::Tell(stderr, ids::CliCopiesNotChecked, {std::to_string(unchecked)});
    const int signal = cli::InterruptSignal();
    owner.FinishLines(signal != 0);
    if (signal != 0) {
        cli::Tell(stderr, ids::CliInterrupted);
        return 128 + signal;
    }
    return owner.AllCompleted() ? kExitAllCompleted : kExitSomeNotCompleted;
}

// The program without its handlers of last resort.
int Main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const cli::ParseResult parsed = cli::ParseCommandLine(args);
    if (parsed.Error) {
        ChooseLanguage(cli::LangArgument(args), LanguageSettingsPath(cli::SettingsArgument(args)));
        return UsageError(parsed.Error);
    }
    const cli::CommandLine& options = parsed.Options;
    if (options.Help) {
        // In the language every other text takes (ChooseLanguage), as a usage error is told.
        ChooseLanguage(options.Lang.value_or(""), LanguageSettingsPath(options.SettingsFile));
        std::fputs(cli::UsageText().c_str(), stdout);
        return kExitAllCompleted;
    }
    if (options.Version) {
        std::printf("tessaro-batch %s\n", TESSARO_VERSION);
        return kExitAllCompleted;
    }
    return Run(options);
}

} // namespace

int main(int argc, char** argv)
{
    // No core dumps and no ptrace by other processes of the user: the passwords live in memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    // The system's error texts (strerror) in the user's language.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");

    // Whatever escaped the run ends it with a message and a status that no script takes for
    // success; the memory of the failed attempt is free again by the time the message is made.
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        cli::Tell(stderr, ids::OutOfMemory);
    } catch (const std::exception& e) {
        PrintError(cli::MessageText(ids::UnexpectedError) + " " + cli::EscapeName(e.what()));
    }
    return kExitSomeNotCompleted;
}
