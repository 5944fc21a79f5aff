// The skin builder on arbitrary archives and arbitrary XML. An input that starts like a zip archive
// becomes the current skin archive and every skin name the program uses is built from it; any
// other input is built as XML text. Whatever builds is attached, laid out and painted.
#include "platform/qt/Window.h"
#include "ui/UIResource.h"
#include "ui/UIlib.h"

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr const char16_t* kSkinNames[] = {
    u"tessaro_mast.xml", u"outsetfram.xml",     u"encrypt_wnd.xml", u"Password.xml", u"FileInfo.xml",
    u"about_wnd.xml",    u"LanguageChoose.xml", u"list_menu.xml",   u"sys_menu.xml", u"demo.xml",
};

// Unknown classes get a label, as the windows' callbacks give their own controls.
struct Callback : IDialogBuilderCallback {
    CControlUI* CreateControl(const char16_t*) override { return new CLabelUI; }
};

void BuildAndPaint(const CStdString& skin)
{
    CPaintManagerUI manager;
    Callback callback;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(skin, CStdString(), &callback, &manager);
    if (root == nullptr)
        return;
    if (!manager.AttachDialog(root)) {
        delete root;
        return;
    }
    // A fixed canvas: the skin's own size may be anything.
    const RECT area{0, 0, 320, 240};
    root->SetPos(area);
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    manager.Paint(painter, area);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.starts_with("PK")) {
        CPaintManagerUI::SetResourceZip(data, static_cast<unsigned int>(size));
        for (const char16_t* name : kSkinNames)
            BuildAndPaint(name);
        tessaro::ui::ClearResourceArchive();
    } else if (bytes.starts_with("<")) {
        BuildAndPaint(CStdString::FromUtf8(bytes));
    }
    return 0;
}
