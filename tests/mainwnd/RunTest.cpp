// Runs from the main window: the Start checks, the run and idle looks, a cancel and a quick
// start again, state reports, closing during a run, and what comes out.
#include "FormHarness.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>

#include <unistd.h>

#include "core/StringIds.h"
#include "pdfengine/CopyCheckSeam.h"
#include "platform/Utf8.h"
#include "platform/qt/QtAccess.h"
#include "settings/LangString.h"
#include "settings/SettingsFile.h"
#include "shell/StartupArguments.h"
#include "support/Corpus.h"
#include "support/Files.h"
#include "support/PdfFixtures.h"
#include "support/Readers.h"
#include "support/Skip.h"
#include "support/qt/PumpUntil.h"
#include "ui/CComboUI.h"
#include "ui/CListUI.h"
#include "ui/COptionUI.h"

namespace tessaro::test {
namespace {

// The window and what runs need of it; a test writes its own settings before it opens the window.
class RunWindow : public FormTest {
protected:
    // The outputs go to out/ without the time suffix, so that their names are known.
    void IntoOutFolder()
    {
        m_out = m_dir.Sub("out");
        Setting(u"OutputSetting", u"OutputPath", U16(m_out.string() + "/"));
        Setting(u"OutputSetting", u"AddTimeToEnd", u"0");
    }
    void AddThree()
    {
        Drop({Pdf("plain-simple-xetex.pdf", "in", "a.pdf"), Pdf("plain-acrobat5-base-30p.pdf", "in", "b.pdf"),
              Pdf("plain-linearized-info-xmp.pdf", "in", "c.pdf")});
        ASSERT_EQ(Rows(), 3);
    }
    // An output that exists already: the worker asks before replacing it and waits for the answer.
    void HoldAtFirstFile() { WriteAll(m_out / "a.pdf", "not yet replaced"); }
    bool WaitForOpenBox()
    {
        return PumpUntil([] { return PlatformTest::OpenMessageBoxCount() > 0; });
    }
    bool Running() { return form->IsRunActive(); }
    bool EditingOn() { return Find(u"btnAddFile")->IsMouseEnabled() && Find(u"closebtn")->IsEnabled(); }

    fs::path m_out;
};

// A loop that should end by itself is ended with 99 after ten seconds. The timer goes with the
// test, so that a test that ended in time leaves no quit to end a later test's loop.
std::unique_ptr<QTimer> QuitAfterTenSeconds()
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [] { ::PostQuitMessage(99); });
    timer->start(10000);
    return timer;
}

// What most runs start from: three files listed, their outputs going to out/ under their own names.
class Run : public RunWindow {
protected:
    void SetUp() override
    {
        RunWindow::SetUp();
        if (!HaveCorpus())
            TESSARO_SKIP() << "no corpus";
        // A quit left pending by an earlier test of this process must not end a loop of this one.
        ::PostQuitMessage(0);
        ::RunMessageLoop();
        IntoOutFolder();
        Open();
        AddThree();
    }
    // Starts the run, which stops at its question about replacing a.pdf until the test answers.
    bool StartHeldAtFirstFile()
    {
        HoldAtFirstFile();
        Click(u"btnStart");
        return WaitForOpenBox();
    }
};

TEST_F(RunWindow, StartIsRefusedUntilTheRunCanGo)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    Open();
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Click(u"btnStart");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::EmptyList)});
    Drop(
        {Pdf("plain-simple-xetex.pdf", "in", "a.pdf"), Pdf("r4-aes-128-user-owner.pdf", "in", "locked.pdf")});
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Click(u"btnStart");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::NeedsDecrypt)});
    EXPECT_FALSE(Running());
    EXPECT_EQ(Text(u"btnStart"), u"Start");
    EXPECT_EQ(Cell(0, 3), u"Waiting conversion") << "a refused start changes nothing";
    EXPECT_TRUE(EditingOn());
    EXPECT_FALSE(form->IsWorkerAlive());
}

// A password option that is on over an empty password (a settings file saved so, or edited by
// hand) would protect every copy with a password everybody knows: Start refuses it with the
// encryption dialog's own message, and nothing is written.
TEST_F(RunWindow, APasswordSwitchedOnButEmptyRefusesTheStart)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    struct Case {
        const char16_t *components, *useOpen, *useOwner, *open, *attach, *owner;
        UINT refusal;
    };
    const Case cases[] = {
        {u"1", u"1", u"1", u"", u"", u"", core::ids::NeedOpenPassword},
        {u"1", u"0", u"1", u"", u"", u"", core::ids::NeedOwnerPassword},
        {u"2", u"1", u"1", u"open", u"", u"", core::ids::NeedOwnerPassword},
        {u"3", u"1", u"0", u"open", u"", u"", core::ids::NeedAttachPassword},
    };
    IntoOutFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.components) + U8(c.useOpen) + U8(c.useOwner));
        Setting(u"EncryptSetting", u"Version", u"4");
        Setting(u"EncryptSetting", u"Components", c.components);
        Setting(u"EncryptSetting", u"UseOpenPassword", c.useOpen);
        Setting(u"EncryptSetting", u"OpenPassword", c.open);
        Setting(u"EncryptSetting", u"AttachPassword", c.attach);
        Setting(u"EncryptSetting", u"UseOwnerPassword", c.useOwner);
        Setting(u"EncryptSetting", u"OwnerPassword", c.owner);
        Open();
        EXPECT_TRUE(TakeBoxes().empty()) << "nothing was left out at the load";
        Drop({Pdf("plain-simple-xetex.pdf", "in", "a.pdf")});
        ASSERT_EQ(Rows(), 1);
        PlatformTest::PushMessageBoxAnswer(IDOK);
        Click(u"btnStart");
        EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(c.refusal)});
        EXPECT_FALSE(Running());
        EXPECT_FALSE(form->IsWorkerAlive());
        EXPECT_TRUE(FileNames(m_out).empty());
        Close();
    }
}

TEST_F(RunWindow, AWholeRunProtectsEveryFile)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    IntoOutFolder();
    Setting(u"EncryptSetting", u"UseOpenPassword", u"1");
    Setting(u"EncryptSetting", u"OpenPassword", u"open secret");
    Setting(u"EncryptSetting", u"UseOwnerPassword", u"1");
    Setting(u"EncryptSetting", u"OwnerPassword", u"owner secret");
    Open();
    AddThree();
    PlatformTest::PushMessageBoxAnswer(IDOK); // go on at 128-bit AES
    PlatformTest::PushMessageBoxAnswer(IDOK); // the end-of-run notice
    Click(u"btnStart");
    EXPECT_EQ(Text(u"btnStart"), u"Cancel");
    EXPECT_FALSE(EditingOn());
    EXPECT_TRUE(Find(u"menubtn")->IsMouseEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive(); }));
    PumpMessages();
    // The level of the settings (128-bit AES) is named before the run, with the number of files.
    const std::u16string weak =
        LangString(core::ids::WarningsStartAnyway, {LangString(core::ids::WarnWeakLevel, {u"3"})});
    EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{weak, LangString(core::ids::Success)}));
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
        const PdfInfo locked = Pdfinfo(m_out / name);
        EXPECT_NE(locked.exitCode, 0) << name << ": opens without the password";
        const PdfInfo info = Pdfinfo(m_out / name, "open secret");
        EXPECT_EQ(info.exitCode, 0) << name << info.text;
        EXPECT_EQ(info.Value("Encrypted").substr(0, 3), "yes") << name;
    }
    EXPECT_EQ(FileNames(m_out).size(), 3u);
    // The idle look; each row keeps its result.
    EXPECT_EQ(Text(u"btnStart"), u"Start");
    EXPECT_TRUE(EditingOn());
    EXPECT_FALSE(Running());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Cell(row, 3), LangString(core::ids::StateCompleted));
}

// A command-line name is bytes: one that is not UTF-8 is listed and protected as that very file,
// never as the name with U+FFFD in its place (which may even exist, and would be converted instead).
TEST_F(RunWindow, ACommandLineNameThatIsNotUtf8IsProtectedAsItself)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    IntoOutFolder();
    Setting(u"EncryptSetting", u"UseOwnerPassword", u"1");
    Setting(u"EncryptSetting", u"OwnerPassword", u"owner secret");
    Open();
    const fs::path bad = Pdf("plain-simple-xetex.pdf", "in", "bad\xff.pdf");
    Pdf("plain-acrobat5-base-30p.pdf", "in", "bad\xef\xbf\xbd.pdf"); // the U+FFFD spelling
    ASSERT_TRUE(DropPathsOnWindow(*form, {bad.string()}));
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Rows(), 1);
    const FileItem& item = form->FileList().At(0);
    EXPECT_EQ(Utf16ToNative(item.FolderPath + item.FileName), bad.string());

    PlatformTest::PushMessageBoxAnswer(IDOK); // go on at 128-bit AES
    PlatformTest::PushMessageBoxAnswer(IDOK); // the end-of-run notice
    Click(u"btnStart");
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive(); }));
    PumpMessages();
    const std::u16string weak =
        LangString(core::ids::WarningsStartAnyway, {LangString(core::ids::WarnWeakLevel, {u"1"})});
    EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{weak, LangString(core::ids::Success)}));
    EXPECT_EQ(FileNames(m_out), std::vector<std::string>{"bad\xff.pdf"});
    const PdfInfo info = Pdfinfo(m_out / "bad\xff.pdf", {}, "owner secret");
    EXPECT_EQ(info.exitCode, 0) << info.text;
    EXPECT_EQ(info.Value("Pages"), Pdfinfo(bad).Value("Pages")) << "the named file, not its neighbour";
    EXPECT_EQ(info.Value("Encrypted").substr(0, 3), "yes");
}

TEST_F(RunWindow, SignedFilesAreNamedBeforeTheRunWhichMayStillStop)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    IntoOutFolder();
    Open();
    const fs::path in = m_dir.Sub("in");
    WriteAll(in / "signed.pdf", SignedPdf());
    WriteAll(in / "signed2.pdf", SignedPdf());
    Drop({in / "signed.pdf", Pdf("plain-simple-xetex.pdf", "in", "a.pdf"), in / "signed2.pdf"});
    ASSERT_EQ(Rows(), 3);
    const std::u16string notice = LangString(core::ids::SignedInputsStart, {u"2"});

    PlatformTest::PushMessageBoxAnswer(IDCANCEL); // stop here
    Click(u"btnStart");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{notice});
    EXPECT_FALSE(Running());
    EXPECT_TRUE(FileNames(m_out).empty());

    PlatformTest::PushMessageBoxAnswer(IDOK); // go on anyway
    PlatformTest::PushMessageBoxAnswer(IDOK); // the end-of-run notice
    Click(u"btnStart");
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive(); }));
    PumpMessages();
    const std::vector<std::u16string> boxes = TakeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), notice);
    EXPECT_EQ(FileNames(m_out), (std::vector<std::string>{"a.pdf", "signed.pdf", "signed2.pdf"}));
}

TEST_F(Run, FailuresAreCountedInTheEndNotice)
{
    WriteAll(m_dir / "in" / "b.pdf", "damaged after it was listed");
    PlatformTest::PushMessageBoxAnswer(IDOK); // the worker's box about b.pdf
    PlatformTest::PushMessageBoxAnswer(IDOK); // the end notice
    Click(u"btnStart");
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive(); }));
    const std::vector<std::u16string> boxes = TakeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), FormatLangText(LangString(core::ids::FilesNotConverted), {u"1", u"3"}));
    for (const std::u16string& box : boxes)
        EXPECT_NE(box, LangString(core::ids::Success));
    EXPECT_EQ(FileNames(m_out), (std::vector<std::string>{"a.pdf", "c.pdf"}));
}

// The window has no way to skip the check of its copies: a copy spoiled after writing (through
// the engine's test seam) is never named, and its file fails with the check's message.
TEST_F(Run, EveryCopyIsCheckedBeforeItIsNamed)
{
    struct Reset {
        ~Reset() { PdfTk::detail::setCopyTamperForTests({}); }
    } reset;
    PdfTk::detail::setCopyTamperForTests([](int fd, std::size_t size) {
        const std::string blank(size, '\n'); // nothing left that opens as a PDF
        ASSERT_EQ(::pwrite(fd, blank.data(), size, 0), static_cast<ssize_t>(size));
    });
    for (int box = 0; box < 4; ++box)
        PlatformTest::PushMessageBoxAnswer(IDOK); // one box per file, then the end notice
    Click(u"btnStart");
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive(); }));
    PumpMessages();
    const std::vector<std::u16string> boxes = TakeBoxes();
    const std::u16string why = LangString(core::ids::CopyCheckOpen);
    EXPECT_EQ(std::count_if(
                  boxes.begin(), boxes.end(),
                  [&](const std::u16string& box) { return box.size() > why.size() && box.ends_with(why); }),
              3);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), FormatLangText(LangString(core::ids::FilesNotConverted), {u"3", u"3"}));
    EXPECT_TRUE(FileNames(m_out).empty());
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Cell(row, 3), LangString(core::ids::StateFailed)) << row;
}

TEST_F(Run, CancelGivesTheIdleLookAtOnceAndIsNeverRefused)
{
    ASSERT_TRUE(StartHeldAtFirstFile());
    EXPECT_EQ(Text(u"btnStart"), u"Cancel");
    EXPECT_FALSE(EditingOn());
    TakeBoxes();

    Click(u"btnStart");
    EXPECT_TRUE(TakeBoxes().empty()) << "the Start checks are for starting only";
    EXPECT_EQ(Text(u"btnStart"), u"Start");
    EXPECT_TRUE(EditingOn()) << "while the worker may still finish its file";
    EXPECT_TRUE(form->IsWorkerAlive());

    ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(TakeBoxes().empty()) << "a cancelled run shows no notice";
    EXPECT_EQ(FileNames(m_out), std::vector<std::string>{"a.pdf"}) << "the file in progress was finished";
    EXPECT_EQ(Pdfinfo(m_out / "a.pdf").exitCode, 0);
}

TEST_F(Run, CancelThenStartWaitsForTheOldWorkerAndWritesNothingTwice)
{
    ASSERT_TRUE(StartHeldAtFirstFile());
    Click(u"btnStart"); // cancel
    Click(u"btnStart"); // start again at once
    EXPECT_EQ(Text(u"btnStart"), u"Cancel");
    EXPECT_FALSE(EditingOn());
    EXPECT_TRUE(form->IsRunActive());
    EXPECT_FALSE(form->IsRunning()) << "the old worker must not see the flag set again";

    // The old worker finishes its file and stops; then the new run starts and does every file.
    // Its question about a.pdf (written by the old worker) is the only other box.
    PlatformTest::PushMessageBoxAnswer(IDOK); // the new run's question about a.pdf
    PlatformTest::PushMessageBoxAnswer(IDOK); // its end notice
    ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return !form->IsRunActive() && !form->IsWorkerAlive(); }));
    PumpMessages();
    const std::u16string exists = LangString(core::ids::FileExistsNamed, {U16((m_out / "a.pdf").string())});
    EXPECT_EQ(TakeBoxes(), (std::vector<std::u16string>{exists, exists, LangString(core::ids::Success)}));
    EXPECT_EQ(FileNames(m_out), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
    EXPECT_EQ(Text(u"btnStart"), u"Start");
    EXPECT_TRUE(EditingOn());
}

QMessageBox* ShownBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

void SendReturn(QWidget* to, QEvent::Type type, bool repeat)
{
    QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
    QApplication::sendEvent(to, &key);
}

// The end notice answered with Return on the real box: neither that key's repeats and release
// nor one Return too many may press Start (it had the focus from the click) for a second run.
TEST_F(Run, TheReturnThatAnswersTheEndNoticeStartsNoSecondRun)
{
    Click(u"btnStart");
    ASSERT_TRUE(WaitForOpenBox());
    QMessageBox* box = ShownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdU16String(), LangString(core::ids::Success));
    SendReturn(box->defaultButton(), QEvent::KeyPress, false);
    ASSERT_TRUE(PumpUntil([] { return PlatformTest::OpenMessageBoxCount() == 0; }));
    ASSERT_TRUE(PumpUntil([&] { return !form->IsRunActive() && !form->IsWorkerAlive(); }));

    QWidget* window = PlatformWindowWidget(*form);
    for (int i = 0; i < 3; ++i)
        SendReturn(window, QEvent::KeyPress, true); // the held key repeats into the window
    SendReturn(window, QEvent::KeyRelease, false);
    SendReturn(window, QEvent::KeyPress, false); // and a second Return
    SendReturn(window, QEvent::KeyRelease, false);
    PumpMessages();
    EXPECT_FALSE(form->IsRunActive());
    EXPECT_FALSE(form->IsWorkerAlive());
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::Success)})
        << "a second run would have asked about the outputs of the first";
    EXPECT_EQ(PlatformTest::OpenMessageBoxCount(), 0);
    EXPECT_EQ(Text(u"btnStart"), u"Start");

    // Start still starts from the keyboard once it is given the focus again.
    PlatformTest::PushMessageBoxAnswer(IDOK); // keep a.pdf
    PlatformTest::PushMessageBoxAnswer(IDOK); // b.pdf
    PlatformTest::PushMessageBoxAnswer(IDOK); // c.pdf
    PlatformTest::PushMessageBoxAnswer(IDOK); // the end notice
    Find(u"btnStart")->SetFocus();
    SendReturn(window, QEvent::KeyPress, false);
    SendReturn(window, QEvent::KeyRelease, false);
    EXPECT_TRUE(form->IsRunActive());
    ASSERT_TRUE(WaitIdle());
}

TEST_F(Run, AStateReportLandsOnlyOnTheFileTheRunStartedWith)
{
    ASSERT_TRUE(StartHeldAtFirstFile());
    Click(u"btnStart"); // cancel: the list can be edited again while the worker finishes
    SelectRow(1);
    Click(u"btnUp"); // b.pdf now at 0, a.pdf at 1
    ASSERT_EQ(Names(), (std::vector<std::string>{"b.pdf", "a.pdf", "c.pdf"}));

    // Reports by position, as the worker sends them.
    ::PostMessageW(*form, WM_ITEM_STATE, Completed, 0); // for a.pdf, now at 1: dropped
    ::PostMessageW(*form, WM_ITEM_STATE, Failed, 2);    // c.pdf did not move: taken
    ::PostMessageW(*form, WM_ITEM_STATE, Failed, 7);    // beyond the list: ignored
    PumpMessages();
    EXPECT_EQ(Cell(0, 3), u"Waiting conversion");
    EXPECT_EQ(Cell(1, 3), u"Converting...") << "a.pdf keeps its own state";
    EXPECT_EQ(Cell(2, 3), u"Failed");
    ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDCANCEL));
    ASSERT_TRUE(WaitIdle());
}

// Three outputs exist: the run's question offers answers for the rest of the run, and the one
// pressed decides what is asked next and what is replaced.
struct OverwriteCase {
    const char* name;
    UINT button;    // the label pressed on the first question
    int questions;  // asked in all
    int replaced;   // of the three existing outputs
    UINT endNotice; // 0: none, the run ended as a cancel
};

class OverwriteQuestion : public Run, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteQuestion, NamesTheFileAndAnswersForTheRestOfTheRun)
{
    const OverwriteCase& c = GetParam();
    {
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
            WriteAll(m_out / name, "old");
        Click(u"btnStart");
        ASSERT_TRUE(WaitForOpenBox());
        QMessageBox* box = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (box = ShownBox()) != nullptr; }));
        EXPECT_EQ(box->text().toStdU16String(),
                  LangString(core::ids::FileExistsNamed, {U16((m_out / "a.pdf").string())}));
        std::vector<std::u16string> labels;
        QPushButton* press = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            labels.push_back(b->text().toStdU16String());
            if (b->text().toStdU16String() == LangString(c.button))
                press = qobject_cast<QPushButton*>(b);
        }
        std::sort(labels.begin(), labels.end());
        std::vector<std::u16string> expected;
        for (UINT id : {core::ids::ReplaceButton, core::ids::ReplaceAllButton, core::ids::SkipButton,
                        core::ids::SkipAllButton, core::ids::StopRunButton})
            expected.push_back(LangString(id));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(labels, expected);
        EXPECT_EQ(box->defaultButton()->text().toStdU16String(), LangString(core::ids::ReplaceButton));
        ASSERT_NE(press, nullptr);
        press->click();
        for (int more = 1; more < c.questions; ++more) {
            // An answered box is deleted, and the next one may be made at its address: wait for the
            // old one to be gone rather than for a box at another address.
            const QPointer<QMessageBox> answered = box;
            ASSERT_TRUE(PumpUntil([&] { return answered.isNull() && (box = ShownBox()) != nullptr; }));
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        }
        if (c.endNotice != 0)
            PlatformTest::PushMessageBoxAnswer(IDOK);
        ASSERT_TRUE(WaitIdle());
        std::vector<std::u16string> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), static_cast<std::size_t>(c.questions + (c.endNotice ? 1 : 0)));
        if (c.endNotice == core::ids::Success) {
            EXPECT_EQ(boxes.back(), LangString(core::ids::Success));
        } else if (c.endNotice != 0) {
            EXPECT_EQ(boxes.back(), LangString(core::ids::FilesNotConverted, {u"3", u"3"}));
        }
        int replaced = 0;
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
            replaced += Pdfinfo(m_out / name).exitCode == 0 ? 1 : 0;
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(Text(u"btnStart"), u"Start");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteQuestion,
    ::testing::Values(OverwriteCase{"ReplaceAll", core::ids::ReplaceAllButton, 1, 3, core::ids::Success},
                      OverwriteCase{"SkipAll", core::ids::SkipAllButton, 1, 0, core::ids::FilesNotConverted},
                      OverwriteCase{"Stop", core::ids::StopRunButton, 1, 0, 0},
                      // The later questions are answered with Escape: that file only is skipped.
                      OverwriteCase{"SkipThenEscape", core::ids::SkipButton, 3, 0,
                                    core::ids::FilesNotConverted}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Run, TheListCannotBeChangedDuringARun)
{
    ASSERT_TRUE(StartHeldAtFirstFile());
    TakeBoxes();
    // The question disables the window; enabled here, input arrives as it would between files.
    ::EnableWindow(*form, TRUE);
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Drop({Pdf("plain-simple-xetex.pdf", "more", "d.pdf")}, false);
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::DropDuringRun)});
    SelectRow(0);
    Key(VK_DELETE);
    MenuItem(u"menu_DeleteAll");
    MenuItem(u"menu_Down");
    ClickAt(CenterOf(Find(u"hbtnFilename")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
    // The keyboard reaches the output panel, which ignores the mouse: a change it makes is put back.
    const OutputSetting before = [&] {
        OutputSetting o;
        form->GetOutputSetting(o);
        return o;
    }();
    auto* folders = static_cast<CComboUI*>(Find(u"cmbFolderSet"));
    const int chosen = folders->GetCurSel();
    folders->SelectItem(0);
    EXPECT_EQ(folders->GetCurSel(), chosen);
    auto* suffix = static_cast<COptionUI*>(Find(u"opAddTimeToEnd"));
    suffix->Selected(!suffix->IsSelected());
    EXPECT_EQ(suffix->IsSelected(), before.AddTimeToEnd != 0);
    OutputSetting after;
    form->GetOutputSetting(after);
    EXPECT_EQ(after, before);
    // Nor can the language change under it.
    PlatformTest::PushMessageBoxAnswer(IDOK);
    MenuItem(u"menu_Lang", u"menubtn");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::LanguageDuringRun)});

    PlatformTest::PushMessageBoxAnswer(IDOK); // the end notice
    ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(FileNames(m_out), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

TEST_F(Run, ARebuildAskedForDuringARunWaitsForItsEnd)
{
    ASSERT_TRUE(StartHeldAtFirstFile());
    ::PostMessageW(*form, WM_RELOAD_SKIN, 0, 0);
    PumpMessages();
    EXPECT_EQ(Rows(), 3) << "the rows the worker reports on stay";
    PlatformTest::PushMessageBoxAnswer(IDOK);
    ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive() && Rows() == 0; }));
    EXPECT_EQ(Text(u"btnStart"), u"Start");
}

// Files a later start hands over during a run are neither refused with a box nor lost: they wait
// and come in once the run has ended, and the run's list stays as the run found it.
TEST_F(Run, FilesHandedOverDuringARunComeInAfterIt)
{
    const fs::path later = Pdf("plain-simple-xetex.pdf", "later", "d.pdf");
    ASSERT_TRUE(StartHeldAtFirstFile());
    TakeBoxes();
    bool handed = false;
    std::thread([&] { handed = form->HandOver({U16(later.string())}); }).join();
    EXPECT_TRUE(handed);
    PumpMessages();
    EXPECT_EQ(Rows(), 3) << "the run's list stays as it was";
    EXPECT_TRUE(TakeBoxes().empty()) << "no box about a drop during the run";

    PlatformTest::PushMessageBoxAnswer(IDOK); // the end notice
    ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive() && Rows() == 4 && !form->IsIntakeActive(); }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf", "d.pdf"}));
    EXPECT_EQ(Cell(3, 3), u"Waiting conversion");
    EXPECT_EQ(FileNames(m_out), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

// Once the window is closing it takes nothing more: the later start is told so instead.
TEST_F(Run, AClosingWindowRefusesHandedOverFiles)
{
    ASSERT_TRUE(StartHeldAtFirstFile());
    EXPECT_TRUE(form->HandOver({U16((m_dir / "in" / "a.pdf").string())})) << "taken while it runs";
    ::SendMessageW(*form, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpMessages();
    EXPECT_FALSE(form->HandOver({U16((m_dir / "in" / "b.pdf").string())}));
    EXPECT_FALSE(form->HandOver({})) << "not even to the front";
    ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDCANCEL));
    const auto watchdog = QuitAfterTenSeconds();
    EXPECT_EQ(::RunMessageLoop(), 0);
}

// The start-up's last step: ShutDown serves the worker through its question to its end, the run
// stopping after that file, takes nothing more, and leaves no quit behind for a later loop.
TEST_F(Run, ShutDownServesTheWorkerToItsEndAndTakesNothingMore)
{
    ASSERT_TRUE(StartHeldAtFirstFile());
    QTimer::singleShot(50, [] { PlatformTest::AnswerOpenMessageBox(IDOK); });
    form->ShutDown();
    EXPECT_FALSE(form->IsWorkerAlive());
    EXPECT_FALSE(form->IsRunning());
    EXPECT_EQ(FileNames(m_out), std::vector<std::string>{"a.pdf"}) << "stopped after the file it was at";
    EXPECT_EQ(Pdfinfo(m_out / "a.pdf").exitCode, 0) << "and that file whole";
    EXPECT_FALSE(form->HandOver({U16((m_dir / "in" / "b.pdf").string())}));
    Drop({m_dir / "in" / "b.pdf"}, false);
    EXPECT_FALSE(form->IsIntakeActive());
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::FileExistsNamed,
                                                                  {U16((m_out / "a.pdf").string())})})
        << "the question only: no notice of the end, none about the drop";
    QTimer::singleShot(100, [] { ::PostQuitMessage(7); });
    EXPECT_EQ(::RunMessageLoop(), 7) << "the worker's end ended ShutDown's loop only";
}

// After a run each row keeps its result (its state; the output or the failure as its tooltip),
// sorting keeps them, the progress row says how far the run went; the next Start runs every
// file again, and an edit of the list puts the rows back to waiting.
TEST_F(Run, ResultsStayUntilTheNextStartOrAnEdit)
{
    WriteAll(m_dir / "in" / "b.pdf", "damaged after it was listed");
    PlatformTest::PushMessageBoxAnswer(IDOK); // the worker's box about b.pdf
    PlatformTest::PushMessageBoxAnswer(IDOK); // the end notice
    Click(u"btnStart");
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive() && !form->IsRunActive(); }));
    PumpMessages();
    const std::vector<std::u16string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    auto* list = static_cast<CListUI*>(Find(u"filelist"));
    auto tooltip = [&](int row) {
        Cell(row, 0); // the row asks for its texts as it paints
        return list->GetItemAt(row)->GetToolTip().GetStdString();
    };
    const std::u16string completed = LangString(core::ids::StateCompleted);
    const std::u16string failed = LangString(core::ids::StateFailed);
    EXPECT_EQ(Cell(0, 3), completed);
    EXPECT_EQ(Cell(1, 3), failed);
    EXPECT_EQ(Cell(2, 3), completed);
    EXPECT_EQ(tooltip(0), LangString(core::ids::OutputTooltip, {U16((m_out / "a.pdf").string())}));
    // A failed row says why; the box said it too, with the file's name.
    EXPECT_EQ(tooltip(1), LangString(core::ids::OtherError));
    EXPECT_EQ(boxes.front(), LangString(core::ids::FailureNamed, {u"b.pdf", tooltip(1)}));
    EXPECT_TRUE(Find(u"runProgress")->IsVisible());
    EXPECT_EQ(Text(u"txtProgressFiles"), LangString(core::ids::ProgressFiles, {u"3", u"3"}));
    EXPECT_EQ(form->Progress().done, 3u);
    EXPECT_EQ(Find(u"progressFill")->GetFixedWidth(),
              Find(u"progressTrack")->GetPos().right - Find(u"progressTrack")->GetPos().left);

    // Sorted by state, each file keeps its own result.
    ClickAt(CenterOf(Find(u"hbtnState")));
    for (int row = 0; row < 3; ++row) {
        const std::string name = U8(Cell(row, 0));
        EXPECT_EQ(Cell(row, 3), name == "b.pdf" ? failed : completed) << name;
        if (name != "b.pdf") {
            EXPECT_EQ(tooltip(row), LangString(core::ids::OutputTooltip, {U16((m_out / name).string())}));
        }
    }

    // The next Start runs every file again: while it asks about the first output, no row shows
    // the last run's result.
    ClickAt(CenterOf(Find(u"hbtnFilename")));
    if (Names().front() != "a.pdf")
        ClickAt(CenterOf(Find(u"hbtnFilename"))); // the other direction
    ASSERT_EQ(Names(), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
    Click(u"btnStart");
    ASSERT_TRUE(WaitForOpenBox());
    EXPECT_EQ(Cell(1, 3), LangString(core::ids::StateWaitingConversion));
    EXPECT_EQ(Cell(2, 3), LangString(core::ids::StateWaitingConversion));
    EXPECT_EQ(tooltip(2), u"");
    EXPECT_EQ(form->Progress().done, 0u);
    EXPECT_EQ(Text(u"txtProgressFiles"), LangString(core::ids::ProgressFiles, {u"0", u"3"}));
    Click(u"btnStart"); // cancel
    ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDCANCEL));
    ASSERT_TRUE(WaitIdle());
    TakeBoxes();
    EXPECT_EQ(Cell(0, 3), failed) << "the output that exists was kept";
    EXPECT_EQ(Cell(2, 3), LangString(core::ids::StateWaitingConversion)) << "not reached after the cancel";

    // An edit of the list: every row waits again, and the progress row goes.
    SelectRow(1);
    Click(u"btnRemoveSel");
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(0, 3), LangString(core::ids::StateWaitingConversion));
    EXPECT_EQ(tooltip(0), u"");
    EXPECT_FALSE(Find(u"runProgress")->IsVisible());
}

// The report of the last run, from the main menu: CSV or JSON, the source, output, state,
// message and protection of every file, never a password.
TEST_F(RunWindow, TheReportSaysWhatBecameOfEveryFile)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    IntoOutFolder();
    Setting(u"EncryptSetting", u"UseOpenPassword", u"1");
    Setting(u"EncryptSetting", u"OpenPassword", u"open secret");
    Open();
    PlatformTest::PushMessageBoxAnswer(IDOK);
    MenuItem(u"menu_Report", u"menubtn");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::NoRunToReport)});
    AddThree();
    WriteAll(m_dir / "in" / "b.pdf", "damaged after it was listed");
    PlatformTest::PushMessageBoxAnswer(
        IDOK); // the warnings before the run (128-bit AES, no permissions password)
    PlatformTest::PushMessageBoxAnswer(IDOK);
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Click(u"btnStart");
    ASSERT_TRUE(PumpUntil([&] { return !form->IsWorkerAlive() && !form->IsRunActive(); }));
    PumpMessages();
    // The box of the failure names its file; the report below keeps the reason alone.
    const std::vector<std::u16string> boxes = TakeBoxes();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                        LangString(core::ids::FailureNamed, {u"b.pdf", LangString(core::ids::OtherError)})),
              boxes.end());

    const fs::path csv = m_dir / "reports" / "run.csv";
    fs::create_directories(csv.parent_path());
    PlatformTest::PushSaveFileAnswer(U16(csv.string()), 0);
    MenuItem(u"menu_Report", u"menubtn");
    const std::string text = ReadAll(csv);
    const std::string in = (m_dir / "in").string(), out = m_out.string();
    const std::vector<core::RunRecord>& records = form->LastRunRecords();
    ASSERT_EQ(records.size(), 3u);
    const std::string permission = std::to_string(records[0].protection.permission);
    EXPECT_EQ(text, "source,output,state,message,protection\r\n" + in + "/a.pdf," + out +
                        "/a.pdf,completed,,AES-128 all; open password; P=" + permission + "\r\n" + in +
                        "/b.pdf,,failed,\"" + U8(records[1].message) + "\",unknown\r\n" + in + "/c.pdf," +
                        out + "/c.pdf,completed,,AES-128 all; open password; P=" + permission + "\r\n");
    // The message of the box about b.pdf, in English whatever the language.
    EXPECT_EQ(records[1].message, LangStringIn(LANGID_ENGLISH_US, core::ids::OtherError));
    EXPECT_EQ(text.find("open secret"), std::string::npos);

    // A name without an extension takes the chosen type: JSON.
    const fs::path json = m_dir / "reports" / "run";
    PlatformTest::PushSaveFileAnswer(U16(json.string()), 1);
    MenuItem(u"menu_Report", u"menubtn");
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(json)));
    ASSERT_TRUE(doc.isObject());
    const QJsonArray files = doc.object().value("files").toArray();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].toObject().value("state").toString(), "completed");
    EXPECT_EQ(files[0].toObject().value("output").toString().toStdString(), out + "/a.pdf");
    EXPECT_TRUE(files[0].toObject().value("protection").toObject().value("open_password").toBool());
    EXPECT_EQ(files[1].toObject().value("state").toString(), "failed");
    EXPECT_TRUE(files[1].toObject().value("output").isNull());
    EXPECT_TRUE(files[1].toObject().value("message").isString());
    EXPECT_EQ(ReadAll(json).find("open secret"), std::string::npos);

    // A folder that cannot take it: a box that names the file, nothing half written.
    const fs::path nowhere = m_dir / "missing" / "run.csv";
    PlatformTest::PushSaveFileAnswer(U16(nowhere.string()), 0);
    PlatformTest::PushMessageBoxAnswer(IDOK);
    MenuItem(u"menu_Report", u"menubtn");
    const std::vector<std::u16string> shown = TakeBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().rfind(LangString(core::ids::ReportNotWritten, {U16(nowhere.string())}), 0), 0u);
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

struct CloseCase {
    const char* name;
    int answer;                     // to the question about the existing a.pdf
    const char* firstOutputContent; // what a.pdf holds afterwards: "" for a protected PDF
};

class CloseDuringARun : public Run, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseDuringARun, NeverHangsAndNeverEndsMidWrite)
{
    const CloseCase& c = GetParam();
    ASSERT_TRUE(StartHeldAtFirstFile());
    const std::string settings = ReadAll(SettingsFile());

    ::SendMessageW(*form, WM_SYSCOMMAND, SC_CLOSE, 0); // Alt+F4 with the question up
    PumpMessages();
    EXPECT_FALSE(::IsWindowVisible(*form));
    EXPECT_TRUE(form->IsWorkerAlive()) << "the worker still waits for the answer";
    ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(c.answer));

    // The loop serves the worker to its end, then quits by itself (or the watchdog's 99 does).
    const auto watchdog = QuitAfterTenSeconds();
    EXPECT_EQ(::RunMessageLoop(), 0) << "the program quit once the worker had ended";
    EXPECT_FALSE(form->IsWorkerAlive());
    EXPECT_NE(ReadAll(SettingsFile()), settings) << "the system close saves, as the close button does";
    EncryptSetting encrypt;
    OutputSetting output;
    ASSERT_TRUE(LoadSettingsFile(U16(SettingsFile().string()), encrypt, output));
    EXPECT_EQ(output.OutputPath, U16(m_out.string() + "/"));
    EXPECT_EQ(output.AddTimeToEnd, 0);
    // The worker stopped after its file; that file is whole (or was left alone), nothing half-written.
    EXPECT_EQ(FileNames(m_out), std::vector<std::string>{"a.pdf"});
    if (*c.firstOutputContent) {
        EXPECT_EQ(ReadAll(m_out / "a.pdf"), c.firstOutputContent);
    } else {
        EXPECT_EQ(Pdfinfo(m_out / "a.pdf").exitCode, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseDuringARun,
                         ::testing::Values(CloseCase{"Replace", IDOK, ""},
                                           CloseCase{"Keep", IDCANCEL, "not yet replaced"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessaro::test
