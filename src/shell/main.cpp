// The program's entry point: the single-instance guard, the toolkit's resource set-up, the
// language, the main window and the one message loop of the process.
#include <sys/prctl.h>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>

#include "core/StringIds.h"
#include "mainwnd/CTessaroForm.h"
#include "platform/SingleInstance.h"
#include "platform/Utf8.h"
#include "platform/qt/Shell.h"
#include "platform/qt/Window.h"
#include "settings/LangString.h"
#include "shell/ZipResource.h"
#include "ui/CPaintManagerUI.h"

extern const unsigned char tessaro_fallback_skin[];
extern const std::size_t tessaro_fallback_skin_size;

namespace {

constexpr int kExitAlreadyRunning = -1;
constexpr int kExitFailed = 1;

// A start that fails says so on standard error (there is no window to say it in).
void ReportFailure(UINT textId, const std::string& detail = {})
{
    std::string line = "tessaro: " + Utf16ToUtf8(LangString(textId));
    if (!detail.empty())
        line += " " + detail;
    std::fprintf(stderr, "%s\n", line.c_str());
}

int Run(int argc, char** argv)
{
    SingleInstance guard("Tessaro");
    EnsureApplication(&argc, argv);
    InstallQtMessageBox();
    if (guard.state() == SingleInstance::State::AlreadyRunning) {
        // No language is chosen yet: the neutral lookup takes the table of the user's locale.
        char16_t text[LANG_TEXT_CAPACITY] = {};
        LoadLangString(text, LANG_TEXT_CAPACITY, core::ids::AlreadyRunning);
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
    CPaintManagerUI::MessageLoop();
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
    } catch (const std::exception& e) {
        ReportFailure(core::ids::UnexpectedError, e.what());
    } catch (...) {
        ReportFailure(core::ids::UnexpectedError);
    }
    return kExitFailed;
}
