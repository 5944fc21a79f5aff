#include "FormHarness.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "platform/Profile.h"
#include "platform/Utf8.h"
#include "platform/qt/QtAccess.h"
#include "settings/LangString.h"
#include "support/Corpus.h"
#include "support/qt/PumpUntil.h"
#include "ui/CListUI.h"
#include "ui/CPaintManagerUI.h"

namespace tessaro::test {

std::u16string U16(const std::string& utf8)
{
    return Utf8ToUtf16(utf8);
}

std::string U8(const std::u16string& utf16)
{
    return Utf16ToUtf8(utf16);
}

void FormTest::SetUp()
{
    EnsureApplication();
    InstallQtMessageBox();
    PlatformTest::TakeShownMessageBoxes();
    PlatformTest::InterceptShellOpen(true);
    PlatformTest::TakeShellOpenRequests();
    CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + u"skin").GetData());
    CPaintManagerUI::SetResourceZip(u"TessaroEN.zip", false);
    // The user's XDG folders of this test only (desktop and documents choices).
    const fs::path home = m_dir.Sub("home");
    fs::create_directories(home / "Desktop");
    fs::create_directories(home / "Documents");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    unsetenv("XDG_DESKTOP_DIR");
    unsetenv("XDG_DOCUMENTS_DIR");
}

void FormTest::TearDown()
{
    Close();
    PlatformTest::InterceptShellOpen(false);
    // Boxes a test left unanswered, and answers it queued for boxes that never came, must not
    // answer the next test's questions.
    while (PlatformTest::OpenMessageBoxCount() > 0 && PlatformTest::AnswerOpenMessageBox(IDOK))
        PumpMessages();
    PlatformTest::ForgetQueuedAnswers();
}

// The settings path and the language are set before Create, so the window is built with them. A
// failed Create leaves only this function, not the calling test.
void FormTest::Open(int languageIndex)
{
    form = std::make_unique<CTessaroForm>();
    form->SetSettingsFilePath(U16(SettingsFile().string()));
    form->SetLanguage(languageIndex);
    ASSERT_TRUE(form->Create(nullptr, u"Tessaro", UI_WNDSTYLE_FRAME, 0, 0, 0, 700, 450));
    form->CenterWindow();
    ::ShowWindow(*form, SW_SHOW);
    PumpMessages();
    form->GetPaintManager().UpdateLayout();
}

void FormTest::Close()
{
    if (!form)
        return;
    if (::IsWindow(*form))
        ::DestroyWindow(*form);
    // A box that a failed test left open may hold a thread the shutdown waits for: it is
    // answered, so that the failure ends the test instead of hanging it.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (PlatformTest::OpenMessageBoxCount() > 0)
            PlatformTest::AnswerOpenMessageBox(IDCANCEL);
    });
    answerer.start(200);
    form->ShutDown();
    form.reset();
    PumpMessages();
}

void FormTest::Setting(const char16_t* section, const char16_t* key, const std::u16string& value)
{
    WritePrivateProfileStringW(section, key, value.c_str(), U16(SettingsFile().string()).c_str());
}

CControlUI* FormTest::Find(const char16_t* name)
{
    return form->GetPaintManager().FindControl(name);
}

POINT FormTest::CenterOf(CControlUI* control)
{
    // Positions are valid only after a layout, and an earlier step may have changed it.
    form->GetPaintManager().UpdateLayout();
    const RECT& rc = control->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

void FormTest::Click(const char16_t* name)
{
    CControlUI* control = Find(name);
    ASSERT_NE(control, nullptr) << U8(name);
    ClickAt(CenterOf(control));
}

// Sends what a mouse sends: a move to the place first, then the press with the button flag set and
// the release without it.
void FormTest::ClickAt(POINT pt)
{
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    ::SendMessageW(*form, WM_MOUSEMOVE, 0, at);
    ::SendMessageW(*form, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(*form, WM_LBUTTONUP, 0, at);
    PumpMessages();
}

void FormTest::RightClickAt(POINT pt)
{
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    ::SendMessageW(*form, WM_MOUSEMOVE, 0, at);
    ::SendMessageW(*form, WM_RBUTTONDOWN, MK_RBUTTON, at);
    ::SendMessageW(*form, WM_RBUTTONUP, 0, at);
    PumpMessages();
}

void FormTest::DoubleClickRow(int row)
{
    auto* list = static_cast<CListUI*>(Find(u"filelist"));
    CControlUI* element = list->GetItemAt(row);
    ASSERT_NE(element, nullptr);
    // Scrolls before the centre is taken, since scrolling moves the row.
    list->EnsureVisible(row);
    const POINT pt = CenterOf(element);
    // A real double click arrives as press, release, double click, release, so a whole click comes
    // first.
    ClickAt(pt);
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    ::SendMessageW(*form, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::SendMessageW(*form, WM_LBUTTONUP, 0, at);
    PumpMessages();
}

void FormTest::Key(WPARAM vk)
{
    ::SendMessageW(*form, WM_KEYDOWN, vk, 0);
    ::SendMessageW(*form, WM_KEYUP, vk, 0);
    PumpMessages();
}

// Sends the notification without opening a menu; the pump then lets the form handle it.
void FormTest::MenuItem(const char16_t* item, const char16_t* senderName)
{
    form->GetPaintManager().SendNotify(Find(senderName), item, 0, 0, true);
    PumpMessages();
}

// Selects directly, without mouse input; -1 leaves no row selected.
void FormTest::SelectRow(int row)
{
    static_cast<CListUI*>(Find(u"filelist"))->SelectItem(row);
}

// Pumps first, so that a box still on its way is included. Taking empties the record, so the next
// call returns only newer boxes.
std::vector<std::u16string> FormTest::TakeBoxes()
{
    PumpMessages();
    std::vector<std::u16string> texts;
    for (const PlatformTest::ShownBox& box : PlatformTest::TakeShownMessageBoxes())
        texts.push_back(box.text);
    return texts;
}

std::u16string FormTest::Cell(int row, int column)
{
    auto* list = static_cast<CListUI*>(Find(u"filelist"));
    CControlUI* element = list ? list->GetItemAt(row) : nullptr;
    if (!element)
        return u"<no row>";
    return form->GetItemText(element, row, column);
}

int FormTest::Rows()
{
    return static_cast<CListUI*>(Find(u"filelist"))->GetCount();
}

std::vector<std::string> FormTest::Names()
{
    std::vector<std::string> names;
    for (int i = 0; i < Rows(); ++i)
        names.push_back(U8(Cell(i, 0)));
    return names;
}

std::u16string FormTest::Text(const char16_t* name)
{
    CControlUI* control = Find(name);
    return control ? control->GetText().GetStdString() : u"<no control>";
}

fs::path FormTest::Pdf(const std::string& corpusName, const std::string& folder, const std::string& as)
{
    const fs::path dir = m_dir / folder;
    fs::create_directories(dir);
    const fs::path copy = CopyCorpusFile(corpusName, dir, as);
    // A copy can inherit read-only permission from its source, and the folder search passes over
    // files that are not writable.
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    return copy;
}

void FormTest::AddByDialog(const fs::path& file)
{
    // Queued before the click, because the dialog asks for its answer during it.
    PlatformTest::PushOpenFileAnswer({U16(file.string())});
    Click(u"btnAddFile");
}

void FormTest::Drop(const std::vector<fs::path>& paths, bool wait)
{
    QWidget* widget = PlatformWindowWidget(*form);
    ASSERT_NE(widget, nullptr);
    // Both events hold a pointer to this object, so it must outlive them.
    QMimeData mime;
    QList<QUrl> urls;
    for (const fs::path& p : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(p.string()));
    mime.setUrls(urls);
    // A drop comes after the drag entered the window, as the file manager's does.
    QDragEnterEvent enter(QPoint(20, 120), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDropEvent drop(QPointF(20, 120), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    // Without the wait, a test can look at the window while the intake is still running.
    if (wait) {
        EXPECT_TRUE(WaitIdle());
    }
}

bool FormTest::WaitIdle()
{
    // A started run whose worker has not begun yet is not idle either: its boxes are still to come.
    return PumpUntil([this] {
               return !form->IsIntakeActive() && !form->IsRunActive() && !form->IsWorkerAlive();
           }) &&
           PumpUntil([] { return true; });
}

} // namespace tessaro::test
