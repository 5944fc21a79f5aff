// The three ways files come in: the open-file dialog, a folder, a drop from the file manager.
#include "FormHarness.h"

#include <algorithm>
#include <atomic>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <thread>

#include "core/StringIds.h"
#include "platform/qt/QtAccess.h"
#include "settings/LangString.h"
#include "settings/SettingsFile.h"
#include "support/Corpus.h"
#include "support/Files.h"
#include "support/PdfFixtures.h"
#include "support/qt/PumpUntil.h"
#include "ui/CButtonUI.h"

namespace tessaro::test {
namespace {

class Intake : public FormTest {
protected:
    void AddFolder(const fs::path& folder)
    {
        PlatformTest::PushFolderAnswer(U16(folder.string()));
        Click(u"btnAddFolder");
        EXPECT_TRUE(WaitIdle());
    }

    // Files whose page tree gives no page: a root whose only kid is a number, and a real file cut
    // to a third of its length (its page tree is gone).
    fs::path PagelessPdf(const std::string& folder, const std::string& name, bool cut)
    {
        const fs::path dir = m_dir / folder;
        fs::create_directories(dir);
        std::string bytes;
        if (cut) {
            bytes = ReadAll(CorpusFile("plain-352-pages.pdf"));
            bytes.resize(bytes.size() / 3);
        } else {
            bytes = PdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Count 2 /Kids [ 3 ] >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"});
        }
        WriteAll(dir / name, bytes);
        return dir / name;
    }

    // The boxes shown once the intake's end has been handled (it comes as a posted message).
    std::vector<std::u16string> BoxesAfterIntake()
    {
        std::vector<std::u16string> boxes;
        PumpUntil([&] {
            for (std::u16string& text : TakeBoxes())
                boxes.push_back(std::move(text));
            return !boxes.empty();
        });
        for (std::u16string& text : TakeBoxes())
            boxes.push_back(std::move(text));
        return boxes;
    }
};

// A file whose page tree gives no page is left out of the list and, unlike the other refusals,
// told: one notice after the intake, naming the file, or saying how many and naming the first.
// The files beside them come in as ever, and the intake does not wait for the notice.
TEST_F(Intake, FilesWithoutAReadablePageAreLeftOutWithOneNoticeAfterTheirIntake)
{
    Open();
    const fs::path good = Pdf("plain-simple-xetex.pdf", "picked", "good.pdf");
    const fs::path kids = PagelessPdf("picked", "kids.pdf", false);
    PlatformTest::PushMessageBoxAnswer(IDOK);
    PlatformTest::PushOpenFileAnswer({U16(kids.string()), U16(good.string())});
    Click(u"btnAddFile");
    EXPECT_EQ(Names(), std::vector<std::string>{"good.pdf"});
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::u16string>{LangString(core::ids::PagelessFileNotAdded, {U16(kids.string())})});

    // A folder: two such files, a file that is no PDF (silent, as before) and a good one.
    PagelessPdf("in", "cut.pdf", true);
    PagelessPdf("in", "kids.pdf", false);
    Pdf("not-a-pdf.pdf", "in", "refused.pdf");
    Pdf("plain-simple-xetex.pdf", "in", "zz.pdf");
    PlatformTest::PushMessageBoxAnswer(IDOK);
    AddFolder(m_dir / "in");
    EXPECT_EQ(Names(), (std::vector<std::string>{"good.pdf", "zz.pdf"}));
    EXPECT_EQ(BoxesAfterIntake(),
              std::vector<std::u16string>{LangString(core::ids::PagelessFilesNotAdded,
                                                     {u"2", U16((m_dir / "in" / "cut.pdf").string())})});

    // A drop, its notice left unanswered: the intake has ended and listed the good file all the same.
    const fs::path dropped = PagelessPdf("dropped", "one.pdf", true);
    Drop({dropped, Pdf("plain-simple-xetex.pdf", "dropped", "two.pdf")});
    EXPECT_EQ(BoxesAfterIntake(), std::vector<std::u16string>{
                                      LangString(core::ids::PagelessFileNotAdded, {U16(dropped.string())})});
    EXPECT_FALSE(form->IsIntakeActive());
    EXPECT_EQ(PlatformTest::OpenMessageBoxCount(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"good.pdf", "zz.pdf", "two.pdf"}));
    ASSERT_TRUE(PlatformTest::AnswerOpenMessageBox(IDOK));

    // Files handed over by a later start are one intake, and one notice.
    std::vector<std::u16string> handed;
    for (const char* name : {"h1.pdf", "h2.pdf", "h3.pdf"})
        handed.push_back(U16(PagelessPdf("handed", name, false).string()));
    PlatformTest::PushMessageBoxAnswer(IDOK);
    bool taken = false;
    std::thread([&] { taken = form->HandOver(handed); }).join();
    ASSERT_TRUE(taken);
    EXPECT_EQ(BoxesAfterIntake(), std::vector<std::u16string>{
                                      LangString(core::ids::PagelessFilesNotAdded, {u"3", handed.front()})});
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(Rows(), 3);
}

TEST_F(Intake, TwoPdfFilesAndATextFileDropped)
{
    Open();
    const fs::path text = m_dir / "in" / "notes.txt";
    Pdf("plain-simple-xetex.pdf", "in", "a.pdf");
    fs::copy_file(m_dir / "in" / "a.pdf", text);
    PlatformTest::PushMessageBoxAnswer(IDOK); // the drop thread waits for its box to be answered
    Drop({m_dir / "in" / "a.pdf", text, Pdf("plain-352-pages.pdf", "in", "B.PDF")});
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.pdf", "B.PDF"}));
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::NotPdf)});
}

TEST_F(Intake, AFolderSearchTakesOneLevelOfVisiblePdfFilesReadOnlyOnesToo)
{
    Open();
    Pdf("plain-simple-xetex.pdf", "in", "a.pdf");
    Pdf("plain-simple-xetex.pdf", "in", ".hidden.pdf");
    fs::permissions(Pdf("plain-simple-xetex.pdf", "in", "readonly.pdf"), fs::perms::owner_read);
    Pdf("plain-simple-xetex.pdf", "in/sub", "deep.pdf");
    Pdf("not-a-pdf.pdf", "in", "refused.pdf");
    Pdf("plain-simple-xetex.pdf", "in", "Capital.PDF");
    AddFolder(m_dir / "in");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Capital.PDF", "a.pdf", "readonly.pdf"}));
    EXPECT_TRUE(TakeBoxes().empty());

    // The same folder again adds nothing: 120 once.
    PlatformTest::PushMessageBoxAnswer(IDOK);
    AddFolder(m_dir / "in");
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::FolderAddsNothing)});
}

TEST_F(Intake, FoldersThatAddNothingSayItOnce)
{
    Open();
    Pdf("plain-simple-xetex.pdf", "subs/one", "a.pdf");
    Pdf("plain-simple-xetex.pdf", "subs/two", "b.pdf");
    Pdf("plain-simple-xetex.pdf", "skipped", ".hidden.pdf");
    const struct {
        const char* folder;
    } cases[] = {{"subs"}, {"skipped"}};
    for (const auto& c : cases) {
        PlatformTest::PushMessageBoxAnswer(IDOK);
        AddFolder(m_dir / c.folder);
        EXPECT_EQ(Rows(), 0) << c.folder;
        EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::FolderAddsNothing)})
            << c.folder;
    }
    // A cancelled folder browser shows nothing.
    PlatformTest::PushFolderAnswer(u"");
    Click(u"btnAddFolder");
    EXPECT_TRUE(WaitIdle());
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(Intake, AFileIsListedOnceWhicheverWayItComes)
{
    Open();
    const fs::path a = Pdf("plain-simple-xetex.pdf", "in", "a.pdf");
    AddByDialog(a);
    AddByDialog(a);
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(TakeBoxes().empty()) << "a file listed already is no refusal";

    // A folder together with a file inside it: the folder finds it listed and adds nothing.
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Drop({a, m_dir / "in"});
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::FolderAddsNothing)});

    // The same file under other names (a folder link under an upper-case name, a "..") is the
    // same input; another file is another.
    fs::create_symlink(m_dir / "in", m_dir / "IN");
    fs::create_directories(m_dir / "in" / "sub");
    AddByDialog(m_dir / "IN" / "a.pdf");
    Drop({m_dir / "in" / "sub" / ".." / "a.pdf"});
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(TakeBoxes().empty());
    AddByDialog(Pdf("plain-simple-xetex.pdf", "in", "b.pdf"));
    EXPECT_EQ(Rows(), 2);
}

TEST_F(Intake, TheOpenFileDialogTakesWhatTheProbeAccepts)
{
    Open();
    AddByDialog(Pdf("plain-simple-xetex.pdf", "in", "UPPER.PDF"));
    AddByDialog(Pdf("not-a-pdf.pdf", "in", "broken.pdf"));
    PlatformTest::PushOpenFileAnswer({}); // cancelled
    Click(u"btnAddFile");
    EXPECT_EQ(Names(), std::vector<std::string>{"UPPER.PDF"});
    EXPECT_TRUE(TakeBoxes().empty()) << "the dialog's refusals are silent";
}

// Five files in one answer of the dialog; the folder they came from is where the dialogs of the
// next start open.
TEST_F(Intake, TheOpenFileDialogTakesManyFilesAndTheNextStartOpensWhereItEnded)
{
    Setting(u"Language", u"Lang", u"1"); // a settings file is there
    Open();
    std::vector<std::u16string> five;
    for (const char* name : {"1.pdf", "2.pdf", "3.pdf", "4.pdf", "5.pdf"})
        five.push_back(U16(Pdf("plain-simple-xetex.pdf", "picked", name).string()));
    PlatformTest::PushOpenFileAnswer(five);
    Click(u"btnAddFile");
    EXPECT_EQ(Names(), (std::vector<std::string>{"1.pdf", "2.pdf", "3.pdf", "4.pdf", "5.pdf"}));
    EXPECT_EQ(GetFileDialogFolder(), U16((m_dir / "picked").string()));
    EXPECT_EQ(ReadLastFolder(U16(SettingsFile().string())), U16((m_dir / "picked").string()));

    Close();
    SetFileDialogFolder(u"");
    Open();
    EXPECT_EQ(GetFileDialogFolder(), U16((m_dir / "picked").string()));
    // A folder added is the next starting point too.
    Pdf("plain-simple-xetex.pdf", "in", "6.pdf");
    AddFolder(m_dir / "in");
    EXPECT_EQ(Names(), std::vector<std::string>{"6.pdf"}); // a new start: a new list
    EXPECT_EQ(ReadLastFolder(U16(SettingsFile().string())), U16((m_dir / "in").string()));
}

TEST_F(Intake, AnEmptyDropOnlyRestoresTheControls)
{
    Open();
    Drop({});
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(Find(u"btnAddFile")->IsMouseEnabled());
    EXPECT_TRUE(Find(u"closebtn")->IsEnabled());
}

TEST_F(Intake, AnIntakeThreadSwitchesTheControlsOnTheUiThread)
{
    Open();
    std::vector<fs::path> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(Pdf("plain-simple-xetex.pdf", "in", "f" + std::to_string(i) + ".pdf"));
    Drop(files, false);
    // While the drop thread works (it pauses after every file), the window is in its intake look.
    ASSERT_TRUE(form->IsIntakeActive());
    EXPECT_TRUE(PumpUntil([&] { return !Find(u"btnAddFile")->IsMouseEnabled(); }));
    EXPECT_FALSE(Find(u"closebtn")->IsEnabled());
    EXPECT_FALSE(Find(u"btnStart")->IsMouseEnabled());
    EXPECT_TRUE(Find(u"filelist")->IsMouseEnabled()) << "the list scrolls; its commands are refused";
    EXPECT_TRUE(Find(u"btnAddFile")->IsEnabled()) << "ignoring the mouse, not greyed";
    EXPECT_TRUE(Find(u"menubtn")->IsMouseEnabled());

    // A second drop while the first runs is not taken.
    Drop({Pdf("plain-simple-xetex.pdf", "later", "late.pdf")}, false);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Rows(), 5);
    EXPECT_TRUE(Find(u"btnAddFile")->IsMouseEnabled());
    EXPECT_TRUE(Find(u"closebtn")->IsEnabled());
    EXPECT_TRUE(Find(u"btnStart")->IsMouseEnabled());

    // The window takes drops again afterwards.
    Drop({m_dir / "later" / "late.pdf"});
    EXPECT_EQ(Rows(), 6);
}

TEST_F(Intake, EnableEditingFromAnotherThreadReachesTheControls)
{
    Open();
    std::atomic<bool> done{false};
    std::thread other([&] {
        form->EnableEditing(false);
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
    other.join();
    EXPECT_FALSE(Find(u"btnUp")->IsMouseEnabled());
    EXPECT_FALSE(Find(u"closebtn")->IsEnabled());
    form->EnableEditing(true);
    EXPECT_TRUE(Find(u"btnUp")->IsMouseEnabled());
}

// Many later starts at once: one intake at a time takes what they handed over, in the order
// they came, however many there are.
TEST_F(Intake, ManyHandOversAreTakenByOneIntakeAtATime)
{
    Open();
    constexpr int kStarts = 12;
    std::vector<std::u16string> paths;
    for (int i = 0; i < kStarts; ++i)
        paths.push_back(
            U16(Pdf("plain-simple-xetex.pdf", "in", "f" + std::to_string(i + 10) + ".pdf").string()));
    std::atomic<int> taken{0};
    std::thread starts([&] {
        for (const std::u16string& path : paths)
            taken.fetch_add(form->HandOver({path}) ? 1 : 0);
    });
    int most = 0;
    bool all = false;
    for (int wait = 0; wait < 6 && !all; ++wait) // each intake takes its time per file
        all = PumpUntil([&] {
            most = std::max(most, form->IntakeThreads());
            return taken.load() == kStarts && Rows() == kStarts && !form->IsIntakeActive();
        });
    starts.join();
    ASSERT_TRUE(all) << Rows();
    EXPECT_EQ(most, 1) << "intake threads at once";
    std::vector<std::string> expected;
    for (int i = 0; i < kStarts; ++i)
        expected.push_back("f" + std::to_string(i + 10) + ".pdf");
    EXPECT_EQ(Names(), expected);
}

// A later start without paths only brings the window back to the front.
TEST_F(Intake, AHandOverWithoutPathsBringsTheWindowToTheFront)
{
    Open();
    ::ShowWindow(*form, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] { return ::IsIconic(*form) != FALSE; }));
    bool handed = false;
    std::thread([&] { handed = form->HandOver({}); }).join();
    EXPECT_TRUE(handed);
    EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(*form) == FALSE; }));
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(TakeBoxes().empty());
}

// While files come in, Start and every editing command are refused from the keyboard as from
// the mouse: a run started then would take only the files already in, and drop the others.
TEST_F(Intake, StartAndEditingAreRefusedFromTheKeyboardWhileFilesComeIn)
{
    Open();
    std::vector<fs::path> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(Pdf("plain-simple-xetex.pdf", "in", "f" + std::to_string(i) + ".pdf"));
    Drop(files, false);
    ASSERT_TRUE(PumpUntil([&] { return Rows() >= 2; }));
    ASSERT_TRUE(form->IsIntakeActive());
    QWidget* window = PlatformWindowWidget(*form);
    auto press = [&](Qt::Key key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(window, &up);
        PumpMessages();
    };
    const struct {
        const char16_t* control; // focused first; null: the command comes as a notification
        const char16_t* notification;
        Qt::Key key;
    } commands[] = {
        {u"btnStart", nullptr, Qt::Key_Space},     {u"btnStart", nullptr, Qt::Key_Return},
        {u"btnRemoveAll", nullptr, Qt::Key_Space}, {u"btnAddFolder", nullptr, Qt::Key_Return},
        {u"filelist", nullptr, Qt::Key_Delete},    {nullptr, u"menu_DeleteAll", Qt::Key_unknown},
        {nullptr, u"menu_Down", Qt::Key_unknown},
    };
    SelectRow(0);
    const std::string first = Names().front();
    for (const auto& c : commands) {
        SCOPED_TRACE(c.control ? U8(c.control) : U8(c.notification));
        if (c.control) {
            Find(c.control)->SetFocus();
            press(c.key, c.key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        } else {
            MenuItem(c.notification);
        }
        EXPECT_FALSE(form->IsRunActive());
        EXPECT_FALSE(form->IsWorkerAlive());
        EXPECT_TRUE(TakeBoxes().empty());
        ASSERT_FALSE(Names().empty()) << "the list was emptied";
        EXPECT_EQ(Names().front(), first);
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Rows(), 8) << "every dropped file came in";
    EXPECT_TRUE(Find(u"btnStart")->IsMouseEnabled());
    EXPECT_TRUE(Find(u"closebtn")->IsEnabled());

    // Once the intake has ended the same key starts the run.
    PlatformTest::PushMessageBoxAnswer(IDOK);
    Find(u"btnStart")->SetFocus();
    press(Qt::Key_Space, QStringLiteral(" "));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::Success)});
}

} // namespace
} // namespace tessaro::test
