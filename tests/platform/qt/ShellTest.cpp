// The desktop services: file and folder dialogs (real ones and their test seams), the message-box
// seam of the layers without Qt, opening documents, special folders.
#include "platform/qt/Shell.h"
#include "platform/MessageBox.h"
#include "platform/Utf8.h"
#include "platform/qt/LocalPath.h"
#include "platform/qt/QtAccess.h"
#include "platform/qt/Window.h"

#include "RecordingWindow.h"
#include "support/TempDir.h"
#include "support/qt/PumpUntil.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

using tessaro::test::PumpUntil;
using tessaro::test::RecordingWindow;

namespace {

// Gives each test a running application, an empty record of shown boxes and a temporary folder.
// The pump in TearDown handles pending events while m_temp still exists, since members are
// destroyed after TearDown.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        // The result is dropped on purpose: it empties the record, so a later count covers only
        // the boxes of the current test.
        PlatformTest::TakeShownMessageBoxes();
    }
    void TearDown() override { PumpMessages(); }
    tessaro::test::TempDir m_temp;
    const std::string folder = m_temp.path().string();
};

// Returns the first visible file dialog among the top-level widgets, or nullptr. Hidden ones are
// skipped, so a closed dialog that has not been deleted yet is not taken for an open one.
QFileDialog* OpenFileDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// GetOpenFileNames returns only when the dialog is finished, so the dialog is inspected and
// accepted from a zero timer queued before the call, which fires in the dialog's event loop. What
// can be seen only while it is up is copied into locals and compared afterwards.
TEST_F(ShellTest, TheOpenFileDialogShowsTheFilterKeepsTheOwnerDisabledAndReturnsTheChoice)
{
    // A name whose URL needs percent signs of its own: the path comes back as it is on the disk.
    const std::string pdf = folder + "/Report 100% #2 報告.pdf";
    std::ofstream(pdf) << "%PDF-1.4\n";
    auto* proc = new RecordingWindow;
    HWND owner = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200);

    QStringList filtersSeen;
    bool ownerDisabledMeanwhile = false;
    QString title;
    QTimer::singleShot(0, [&] {
        QFileDialog* d = OpenFileDialog();
        ASSERT_NE(d, nullptr);
        filtersSeen = d->nameFilters();
        title = d->windowTitle();
        ownerDisabledMeanwhile = !IsWindowEnabled(owner);
        d->setDirectory(QString::fromStdString(folder));
        d->selectFile(QString::fromStdString(pdf));
        // Larger than Qt's own size, which is too narrow for the detail columns (sizes, kinds and
        // dates cut to "9..."), and still within the screen.
        const QSize screen = d->screen()->availableGeometry().size();
        // The smaller limit applies: a screen 1920 wide asks for min(860, 1728) = 860, one 800
        // wide for min(860, 720) = 720.
        EXPECT_GE(d->width(), std::min(860, screen.width() * 9 / 10));
        EXPECT_GE(d->height(), std::min(540, screen.height() * 9 / 10));
        EXPECT_LE(d->width(), screen.width());
        EXPECT_LE(d->height(), screen.height());
        // QFileDialog makes accept() protected while QDialog has it public; the call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    const auto chosen = GetOpenFileNames(owner, u"Add files", {{u"PDF files", u"*.pdf;*.PDF"}}, false);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(std::filesystem::path(chosen[0]), std::filesystem::path(pdf));
    // The semicolon between the patterns becomes a space, and the label goes in front of the
    // parentheses, as Qt writes name filters.
    EXPECT_EQ(filtersSeen, QStringList{QStringLiteral("PDF files (*.pdf *.PDF)")});
    EXPECT_EQ(title, QStringLiteral("Add files"));
    EXPECT_TRUE(ownerDisabledMeanwhile);
    EXPECT_TRUE(IsWindowEnabled(owner));

    // Cancelled: nothing chosen, the owner usable again.
    QTimer::singleShot(0, [] {
        if (QFileDialog* d = OpenFileDialog())
            d->reject();
    });
    EXPECT_TRUE(GetOpenFileNames(owner, u"Add files", {{u"PDF files", u"*.pdf"}}, true).empty());
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

// The save dialog asks before it names an existing file, except for a caller that refuses an
// existing file itself: it must not offer to replace what will not be replaced.
TEST_F(ShellTest, TheSaveDialogAsksAboutAnExistingFileOnlyWhereItMayBeReplaced)
{
    const std::string existing = folder + "/passwords.csv";
    std::ofstream(existing) << "file,open_password\n";
    SetFileDialogFolder(Utf8ToUtf16(folder));
    for (const bool mayReplace : {true, false}) {
        SCOPED_TRACE(mayReplace);
        bool asked = false;
        QTimer::singleShot(0, [&] {
            QFileDialog* d = OpenFileDialog();
            ASSERT_NE(d, nullptr);
            // The question, if any, comes up inside the dialog's accept: answer it Yes from there.
            QTimer::singleShot(50, [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                        asked = true;
                        box->button(QMessageBox::Yes)->click();
                    }
            });
            d->selectFile(QString::fromStdString(existing));
            static_cast<QDialog*>(d)->accept();
        });
        const std::u16string chosen =
            GetSaveFileName(nullptr, u"Save", {{u"CSV", u"*.csv"}}, u"passwords.csv", nullptr, mayReplace);
        EXPECT_EQ(asked, mayReplace);
        EXPECT_EQ(Utf16ToUtf8(chosen), existing);
    }
    SetFileDialogFolder(u"");
}

// Works like the file dialog test: the timer is queued first and accepts the folder from within
// the blocking call.
TEST_F(ShellTest, TheFolderBrowserReturnsTheFolderWithoutATrailingSeparator)
{
    const std::string out = folder + "/出力 50%";
    std::filesystem::create_directory(out);
    QString title;
    QTimer::singleShot(0, [&] {
        QFileDialog* d = OpenFileDialog();
        ASSERT_NE(d, nullptr);
        title = d->windowTitle();
        d->setDirectory(QString::fromStdString(folder));
        d->selectFile(QString::fromStdString(out));
        static_cast<QDialog*>(d)->accept();
    });
    const std::u16string chosen = BrowseForFolder(nullptr, u"出力フォルダー");
    EXPECT_EQ(title, QStringLiteral("出力フォルダー"));
    EXPECT_EQ(std::filesystem::path(chosen), std::filesystem::path(out));
    // Has to stop the test on an empty result, because back() on an empty string is undefined.
    ASSERT_FALSE(chosen.empty());
    EXPECT_NE(chosen.back(), u'/');
}

// The real dialog, in the program's language whatever the system's, opening where the last one
// ended and taking several files at once.
TEST_F(ShellTest, TheOpenFileDialogSpeaksTheChosenLanguageStartsInTheLastFolderAndTakesManyFiles)
{
    std::filesystem::create_directory(folder + "/picked");
    std::vector<std::string> five;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"}) {
        five.push_back(folder + "/picked/" + name);
        std::ofstream(five.back()) << "%PDF-1.4\n";
    }
    SetFileDialogFolder(Utf8ToUtf16(folder + "/picked"));
    struct Case {
        const char* locale;
        bool translated;     // the dialog's own texts differ from Qt's English ones
        const char* pdfType; // its Type column for a PDF file (the desktop's file type names)
    };
    for (const Case c : {Case{"zh_CN", true, "PDF 文档"}, Case{"ja", true, "PDF ドキュメント"},
                         Case{"en", false, "PDF document"}}) {
        SCOPED_TRACE(c.locale);
        ASSERT_TRUE(SetToolkitLanguage(c.locale));
        QString startedIn, fileLabel;
        QTimer::singleShot(0, [&] {
            QFileDialog* d = OpenFileDialog();
            ASSERT_NE(d, nullptr);
            startedIn = d->directory().absolutePath();
            fileLabel = d->labelText(QFileDialog::FileName);
            // Five names typed at once, as a person picks them with Ctrl in the list.
            QStringList names;
            for (const std::string& path : five)
                names << QStringLiteral("\"%1\"").arg(
                    QString::fromStdString(std::filesystem::path(path).filename().string()));
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(names.join(QLatin1Char(' ')));
            static_cast<QDialog*>(d)->accept(); // QFileDialog's own accept reads the typed names
        });
        const auto chosen = GetOpenFileNames(nullptr, u"Add", {{u"PDF", u"*.pdf"}}, true);
        EXPECT_EQ(startedIn.toStdString(), folder + "/picked");
        const QString english = QStringLiteral("File &name:");
        EXPECT_EQ(fileLabel != english && !fileLabel.isEmpty(), c.translated) << fileLabel.toStdString();
        // The dialog's Type column takes the name from the desktop's file types by the default
        // locale, which follows the program's language, not the system's.
        EXPECT_EQ(QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment().toStdString(),
                  c.pdfType);
        std::vector<std::string> got;
        for (const std::u16string& path : chosen)
            got.push_back(Utf16ToUtf8(path));
        EXPECT_EQ(got, five);
    }
    EXPECT_EQ(GetFileDialogFolder(), Utf8ToUtf16(folder + "/picked"));
    SetFileDialogFolder(u"");
}

// What a dialog or a drop hands over as a URL, as the program names the file: a name that is not
// UTF-8 keeps its bytes (a native dialog's URL holds them), and no URL becomes another file's path.
TEST(LocalPathOfUrl, KeepsTheBytesOfTheNameAndNamesNoOtherFile)
{
    struct Case {
        const char* what;
        QUrl url;
        std::optional<std::string> bytes; // of the path, or nothing
    };
    // The "percent and hash" name really contains the characters %41. Decoding it once too often
    // would turn "a%41" into "aA", the name of a different file. In "not UTF-8", %E9 must come
    // back as the single byte E9.
    const Case cases[] = {
        {"plain", QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf")), "/tmp/a b.pdf"},
        {"not UTF-8", QUrl::fromEncoded("file:///tmp/caf%E9.pdf"), "/tmp/caf\xE9.pdf"},
        {"UTF-8", QUrl::fromLocalFile(QStringLiteral("/tmp/文書.pdf")), "/tmp/\xE6\x96\x87\xE6\x9B\xB8.pdf"},
        {"percent and hash", QUrl::fromLocalFile(QStringLiteral("/tmp/a%41 #1?.pdf")), "/tmp/a%41 #1?.pdf"},
        {"U+FFFD of its own", QUrl::fromEncoded("file:///tmp/x%EF%BF%BD.pdf"), "/tmp/x\xEF\xBF\xBD.pdf"},
        {"this host", QUrl::fromEncoded("file://localhost/tmp/a.pdf"), "/tmp/a.pdf"},
        {"another host", QUrl::fromEncoded("file://server/tmp/a.pdf"), std::nullopt},
        {"not a file", QUrl(QStringLiteral("https://x/y.pdf")), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::u16string> path = LocalPathOfUrl(c.url);
        ASSERT_EQ(path.has_value(), c.bytes.has_value());
        if (path) {
            EXPECT_EQ(Utf16ToNative(*path), *c.bytes);
        }
    }
}

// The pushed answers are used up in the order they were pushed, one for each call, and an empty
// answer stands for a cancelled dialog. The first answer holds two paths while the call asks for a
// single choice, so only the first path comes back.
TEST_F(ShellTest, DialogSeamsAnswerInOrderWithoutShowingAnything)
{
    PlatformTest::PushOpenFileAnswer({u"/a/one.pdf", u"/a/two.pdf"});
    PlatformTest::PushOpenFileAnswer({});
    PlatformTest::PushFolderAnswer(u"/out/");
    PlatformTest::PushFolderAnswer(u"");
    auto first = GetOpenFileNames(nullptr, u"", {}, false);
    ASSERT_EQ(first.size(), 1u) << "a single-choice dialog gives one path";
    EXPECT_EQ(first[0], u"/a/one.pdf");
    EXPECT_TRUE(GetOpenFileNames(nullptr, u"", {}, true).empty());
    // The pushed "/out/" loses its last separator, so the seam's answer has the same form as a
    // real dialog's.
    EXPECT_EQ(BrowseForFolder(nullptr, u""), u"/out");
    EXPECT_EQ(BrowseForFolder(nullptr, u""), u"");
    EXPECT_EQ(OpenFileDialog(), nullptr);
}

// The first call takes the queued IDYES. The second comes from a worker thread with the queue
// empty, so a box really opens and the worker waits until this thread answers it.
TEST_F(ShellTest, TheQtBoxAnswersTheSeamOfTheLayersWithoutQtFromAnyThread)
{
    InstallQtMessageBox();
    PlatformTest::PushMessageBoxAnswer(IDYES);
    EXPECT_EQ(ShowMessageBox(nullptr, u"Overwrite?", u"Notice", MB_YESNO), IDYES);
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = ShowMessageBox(nullptr, u"从线程", u"Notice", MB_OKCANCEL); });
    // This thread has to keep pumping here. Joining the worker now would wait for an answer that
    // is only given further down.
    ASSERT_TRUE(PumpUntil([] { return PlatformTest::OpenMessageBoxCount() == 1; }));
    EXPECT_TRUE(PlatformTest::AnswerOpenMessageBox(IDCANCEL));
    // 0 means that the worker has no answer yet; IDCANCEL is not 0, so the two cannot be confused.
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), IDCANCEL);
    const auto shown = PlatformTest::TakeShownMessageBoxes();
    // Both boxes are recorded, the one answered from the queue and the one that opened, so index 1
    // is the worker's.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, u"从线程");
    SetMessageBoxHandler({});
}

// The repeats of a key held since before a box opened (the Return that pressed Start) do not
// answer it; a Return pressed while it is up does.
TEST_F(ShellTest, ABoxAnswersOnlyKeysPressedWhileItIsUp)
{
    InstallQtMessageBox();
    auto* proc = new RecordingWindow;
    HWND owner = CreatePlatformWindow(proc, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200);
    EXPECT_EQ(ShowMessageBox(owner, u"Done.", u"Notice", MB_OK), IDOK) << "one button: shown, not waited for";
    ASSERT_EQ(PlatformTest::OpenMessageBoxCount(), 1);
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            box = b;
    ASSERT_NE(box, nullptr);
    QWidget* button = box->defaultButton();
    ASSERT_NE(button, nullptr);
    // Sends a Return straight to the default button, whatever has the focus; repeat sets the
    // event's auto-repeat flag.
    auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
        QApplication::sendEvent(button, &key);
    };
    for (int i = 0; i < 3; ++i) {
        send(QEvent::KeyPress, true);
        send(QEvent::KeyRelease, true);
    }
    // This is the real release of the held key. Its press came before the box, so the button has
    // seen no fresh press and the box must stay open.
    send(QEvent::KeyRelease, false);
    PumpMessages();
    EXPECT_EQ(PlatformTest::OpenMessageBoxCount(), 1) << "a held key answered the box unread";
    // The owner is blocked while the box is up, although the call that opened it has already
    // returned.
    EXPECT_FALSE(IsWindowEnabled(owner));
    send(QEvent::KeyPress, false);
    ASSERT_TRUE(PumpUntil([] { return PlatformTest::OpenMessageBoxCount() == 0; }));
    EXPECT_TRUE(IsWindowEnabled(owner));
    SetMessageBoxHandler({});
    DestroyWindow(owner);
}

// With interception on, requests are recorded for the test to collect. The empty path is refused
// and leaves no record, which is why one request is expected after two calls. The spaces and the
// semicolon must arrive unchanged, as one path.
TEST_F(ShellTest, ShellOpenHandsOnAFileAndRefusesNothingToOpen)
{
    PlatformTest::InterceptShellOpen(true);
    EXPECT_FALSE(ShellOpen(u""));
    EXPECT_TRUE(ShellOpen(u"/tmp/a b; rm -rf x.pdf"));
    const auto requests = PlatformTest::TakeShellOpenRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], u"/tmp/a b; rm -rf x.pdf");
    PlatformTest::InterceptShellOpen(false);
}

TEST_F(ShellTest, SpecialFoldersFollowTheUsersHome)
{
    const char* oldHome = std::getenv("HOME");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", folder.c_str(), 1);
    // These variables would take precedence over the defaults below HOME that the test expects.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DESKTOP_DIR");
    unsetenv("XDG_DOCUMENTS_DIR");
    const std::u16string home = QString::fromStdString(folder).toStdU16String();
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::Home), home);
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::Desktop), home + u"/Desktop");
    EXPECT_EQ(GetSpecialFolderPath(SpecialFolder::Documents), home + u"/Documents");
    setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
