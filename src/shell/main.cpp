// The program's entry point: the single-instance guard, the toolkit's resource set-up, the first
// window and the one message loop of the process.
#include "platform/SingleInstance.h"
#include "platform/qt/Shell.h"
#include "platform/qt/Window.h"
#include "shell/ZipResource.h"
#include "shell/demo/DemoWindow.h"
#include "ui/CPaintManagerUI.h"

#ifdef TESSARO_HAVE_SETTINGS
#include "settings/LangString.h"
#endif

#include <cstddef>

extern const unsigned char tessaro_demo_skin[];
extern const std::size_t tessaro_demo_skin_size;

namespace {

constexpr UINT IDS_ALREADY_RUNNING = 102;

int Run(int argc, char** argv)
{
    SingleInstance guard("Tessaro");
    EnsureApplication(&argc, argv);
    InstallQtMessageBox();
    if (guard.state() == SingleInstance::State::AlreadyRunning) {
        char16_t text[260] = {};
#ifdef TESSARO_HAVE_SETTINGS
        LoadLangString(text, 260, IDS_ALREADY_RUNNING);
#endif
        MessageBoxW(nullptr, text, u"Tessaro", MB_OK | MB_ICONINFORMATION);
        return -1;
    }

    CPaintManagerUI::SetInstance(nullptr);
    CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + u"skin").GetData());
    // No skin archive is made current here: the start-up window builds from the archive that the
    // executable carries as resource 101, the fallback of every skinned window.
    RegisterZipResource(101, tessaro_demo_skin, tessaro_demo_skin_size);

    auto* window = new DemoWindow;
    window->SetIcon(101);
    if (!window->Create(nullptr, u"Tessaro", UI_WNDSTYLE_FRAME, 0, 0, 0, 700, 450)) {
        delete window;
        return 0;
    }
    window->CenterWindow();
    ::ShowWindow(*window, SW_SHOW);
    CPaintManagerUI::MessageLoop();
    if (::IsWindow(*window))
        ::DestroyWindow(*window);
    delete window;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (...) {
        return 0;
    }
}
