// The program's entry point: the single-instance guard, the toolkit's resource set-up, the
// language, the main window and the one message loop of the process.
#include <sys/prctl.h>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/StringIds.h"
#include "mainwnd/CTessaroForm.h"
#include "platform/InstanceChannel.h"
#include "platform/SingleInstance.h"
#include "platform/Utf8.h"
#include "platform/qt/Shell.h"
#include "platform/qt/Window.h"
#include "settings/LangString.h"
#include "shell/StartupArguments.h"
#include "shell/ZipResource.h"
#include "ui/CPaintManagerUI.h"

#ifndef TESSARO_VERSION
#define TESSARO_VERSION "0"
#endif

extern const unsigned char tessaro_fallback_skin[];
extern const std::size_t tessaro_fallback_skin_size;

namespace {

constexpr int kExitAlreadyRunning = -1;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr const char* kInstanceName = "Tessaro";

// A start that fails says so on standard error (there is no window to say it in).
void ReportFailure(UINT textId, const std::string& detail = {})
{
    std::string line = "tessaro: " + Utf16ToUtf8(LangString(textId));
    if (!detail.empty())
        line += " " + detail;
    std::fprintf(stderr, "%s\n", line.c_str());
}

// --help and --version answer on standard output, in the locale's language, without a window.
int AnswerHelpOrVersion(const StartupArguments& arguments)
{
    if (arguments.Help)
        std::fputs(
            Utf16ToUtf8(LangString(core::ids::TessaroUsage) + LangString(core::ids::TessaroUsageSettings))
                .c_str(),
            stdout);
    else
        std::printf("tessaro %s\n", TESSARO_VERSION);
    return 0;
}

int Run(int argc, char** argv)
{
    // Before the toolkit: --help and --version need no display.
    if (AsksForHelpOrVersion(argc, argv))
        return AnswerHelpOrVersion(
            ParseStartupArguments(std::vector<std::string>(argv + 1, argv + argc), "/"));

    SingleInstance guard(kInstanceName);
    EnsureApplication(&argc, argv); // takes the toolkit's own options out of argv
    const StartupArguments arguments =
        ParseStartupArguments(std::vector<std::string>(argv + 1, argv + argc), CurrentFolder());
    if (!arguments.Unknown.empty()) {
        std::fprintf(
            stderr, "tessaro: %s\n%s",
            Utf16ToUtf8(LangString(core::ids::UnknownOption, {Utf8ToUtf16(arguments.Unknown)})).c_str(),
            Utf16ToUtf8(LangString(core::ids::TessaroUsage)).c_str());
        return kExitUsage;
    }
    if (!arguments.Unresolved.empty()) {
        // Resolved against another folder, the path could name another file: nothing is taken.
        std::fprintf(stderr, "tessaro: %s\n",
                     Utf16ToUtf8(LangString(core::ids::RelativePathWithoutFolder,
                                            {NativeToUtf16(arguments.Unresolved.front())}))
                         .c_str());
        return kExitUsage;
    }
    InstallQtMessageBox();
    if (guard.state() == SingleInstance::State::AlreadyRunning) {
        // The window that runs comes to the front and takes the paths (absolute: it has another
        // current folder) as a drop, at once or after its run.
        const HandOverAnswer answer = HandToRunningInstance(kInstanceName, arguments.Paths);
        if (answer == HandOverAnswer::Taken)
            return 0;
        // No language is chosen yet: the neutral lookup takes the table of the user's locale.
        UINT textId = core::ids::AlreadyRunning;
        if (!arguments.Paths.empty())
            textId =
                answer == HandOverAnswer::Refused ? core::ids::HandOverRefused : core::ids::HandOverFailed;
        char16_t text[LANG_TEXT_CAPACITY] = {};
        LoadLangString(text, LANG_TEXT_CAPACITY, textId);
        MessageBoxW(nullptr, text, u"Tessaro", MB_OK | MB_ICONINFORMATION);
        return kExitAlreadyRunning;
    }

    CPaintManagerUI::SetInstance(nullptr);
    CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + u"skin").GetData());
    CPaintManagerUI::SetResourceZip(u"TessaroCN.zip", false);
    RegisterZipResource(101, tessaro_fallback_skin, tessaro_fallback_skin_size);

    auto* form = new CTessaroForm;
    form->ApplyStartupLanguage();
    form->SetIcon(101);
    if (!form->Create(nullptr, u"Tessaro", UI_WNDSTYLE_FRAME, 0, 0, 0, 700, 450)) {
        delete form;
        ReportFailure(core::ids::WindowNotCreated);
        return kExitFailed;
    }
    form->CenterWindow();
    ::ShowWindow(*form, SW_SHOW);
    // The files and folders of the command line come in as a drop would; so do those that later
    // starts hand over while this one runs (only the guard's holder listens).
    const HWND window = *form;
    if (!arguments.Paths.empty())
        DropPathsOnWindow(window, arguments.Paths);
    std::unique_ptr<InstanceChannelServer> channel;
    if (guard.state() == SingleInstance::State::Acquired)
        channel =
            std::make_unique<InstanceChannelServer>(kInstanceName, [form](std::vector<std::string> paths) {
                return form->HandOver(NativePaths(paths));
            });
    CPaintManagerUI::MessageLoop();
    channel.reset();
    // The window's threads end before the window goes: the loop serves them until then.
    form->ShutDown();
    if (::IsWindow(*form))
        ::DestroyWindow(*form);
    delete form;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // No core dumps and no ptrace by other processes of the user: the passwords live in memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        ReportFailure(core::ids::OutOfMemory);
    } catch (const std::exception& e) {
        ReportFailure(core::ids::UnexpectedError, e.what());
    } catch (...) {
        ReportFailure(core::ids::UnexpectedError);
    }
    return kExitFailed;
}
