// The main window as the start-up wires it: the paths of the command line, and those a later
// start hands over through the instance channel, become rows through the window's own drop
// intake. On Qt's offscreen platform, with the program's skins.
#include "mainwnd/CTessaroForm.h"
#include "platform/InstanceChannel.h"
#include "platform/Utf8.h"
#include "platform/qt/Window.h"
#include "shell/StartupArguments.h"
#include "support/Corpus.h"
#include "support/Skip.h"
#include "support/TempDir.h"
#include "support/qt/PumpUntil.h"
#include "ui/CPaintManagerUI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tessaro::test;

namespace {

bool Rows(CTessaroForm& form, std::size_t count)
{
    // The drop intake takes a moment per file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (PumpUntil([&] { return form.FileList().Count() == count && !form.IsIntakeActive(); }))
            return true;
    }
    return false;
}

} // namespace

TEST(StartupHandover, CommandLinePathsAndHandedOverPathsBecomeRows)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    EnsureApplication();
    TempDir dir;
    const fs::path a = CopyCorpusFile("plain-simple-xetex.pdf", dir.path(), "a.pdf");
    const fs::path b = CopyCorpusFile("plain-acrobat5-base-30p.pdf", dir.path(), "b.pdf");
    const fs::path c = CopyCorpusFile("plain-linearized-info-xmp.pdf", dir.path(), "c.pdf");
    // A name that is not UTF-8, beside the name its U+FFFD spelling would give.
    const fs::path bad = CopyCorpusFile("plain-simple-xetex.pdf", dir.path(), "hand\xfe.pdf");
    CopyCorpusFile("plain-simple-xetex.pdf", dir.path(), "hand\xef\xbf\xbd.pdf");

    CPaintManagerUI::SetInstance(nullptr);
    CPaintManagerUI::SetResourcePath(Utf8ToUtf16(TESSARO_SKIN_DIR).c_str());
    auto* form = new CTessaroForm;
    form->SetLanguage(1);
    ASSERT_NE(form->Create(nullptr, u"Tessaro", UI_WNDSTYLE_FRAME, 0, 0, 0, 700, 450), nullptr);
    const HWND window = *form;
    ASSERT_TRUE(DropPathsOnWindow(window, {a.string(), b.string()}));
    ASSERT_TRUE(Rows(*form, 2)) << form->FileList().Count();
    EXPECT_EQ(form->FileList().At(0).FileName, u"a.pdf");
    EXPECT_EQ(form->FileList().At(1).FileName, u"b.pdf");

    {
        InstanceChannelServer channel(
            "Tessaro", [form](std::vector<std::string> paths) { return form->HandOver(NativePaths(paths)); },
            dir.path().string());
        ASSERT_TRUE(channel.Listening());
        bool sent = false;
        std::thread later([&] {
            sent =
                SendToRunningInstance("Tessaro", {c.string(), a.string(), bad.string()}, dir.path().string());
        });
        later.join(); // the channel queues the drop for the UI thread: it does not wait for it
        EXPECT_TRUE(sent);
        ASSERT_TRUE(Rows(*form, 4)); // a.pdf is listed already: two new rows
        EXPECT_EQ(form->FileList().At(2).FileName, u"c.pdf");
        const FileItem& handed = form->FileList().At(3);
        EXPECT_EQ(Utf16ToNative(handed.FolderPath + handed.FileName), bad.string());
    }
    DestroyWindow(window);
    delete form;
}
