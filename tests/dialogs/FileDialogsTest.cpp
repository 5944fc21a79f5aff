// The dialogs that work on a file of the list, over the real main window and real PDF files:
// the password dialog (the unlock of a protected file) and the document information dialog.
#include "DialogTestSupport.h"

#include <tuple>

#include "core/DocInfoReader.h"
#include "core/PdfProbe.h"
#include "core/StringIds.h"
#include "dialogs/DocInfoDialog.h"
#include "pdfengine/PdfTk.h"
#include "platform/Utf8.h"
#include "shell/ModalDialogBase.h"
#include "support/Files.h"
#include "support/PdfFixtures.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <QFontMetrics>
#include <QTimer>

#include <sys/stat.h>

using namespace tessaro::dialogtest;
using tessaro::test::RunProcess;
using tessaro::test::TempDir;
using tessaro::test::WriteAll;
namespace fs = std::filesystem;
namespace ids = core::ids;

namespace {

// One page with an Info dictionary (title in UTF-16, the rest in PDFDocEncoding).
std::string InfoPdf()
{
    // The references count the objects from 1 in list order: catalog 1, page tree 2, page 3, Info
    // 4. An object put in ahead of them shifts the numbers, so a new one goes at the end.
    // ExpectInfo holds the decoded form of these values, and the two change together.
    return tessaro::test::PdfFromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
         "<< /Title <FEFF00500072006F0074006F006B006F006C006C00206F225B57> /Subject (Quarterly figures) "
         "/Author (Mei Tanaka) /Keywords (budget, 2026) /Creator (Writer 7) /Producer (Printer 3) "
         "/CreationDate (D:20260314092653+01'00') /ModDate (D:20260401120000Z) >>"},
        "/Info 4 0 R");
}

// Each test writes a PDF into m_dir, puts it in the main window's list with AddAndSelect and opens
// a dialog by its menu command. The dialogs act on the selected row, so that order matters.
class FileDialogsTest : public DialogTest {
protected:
    // qpdfEncrypt holds qpdf's open password, owner password and key length, in that order:
    // {"open-pw", "owner-pw", "256"} runs "qpdf --encrypt open-pw owner-pw 256 -- plain-locked.pdf
    // locked.pdf". Without it the plain file comes back, under its "plain-" name.
    fs::path MakePdf(const std::string& name, const std::vector<std::string>& qpdfEncrypt = {})
    {
        const fs::path plain = m_dir / ("plain-" + name);
        WriteAll(plain, InfoPdf());
        if (qpdfEncrypt.empty())
            return plain;
        const fs::path out = m_dir / name;
        std::vector<std::string> argv = {"qpdf", "--encrypt"};
        argv.insert(argv.end(), qpdfEncrypt.begin(), qpdfEncrypt.end());
        // The "--" ends qpdf's encryption options; the input and output paths must come after it.
        argv.insert(argv.end(), {"--", plain.string(), out.string()});
        const auto r = RunProcess(argv);
        // A function that returns a value cannot use ASSERT, so a failed qpdf is recorded with its
        // output and the path is returned all the same.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return out;
    }
    // Adds the file as the intake does (with its probe) and selects its row.
    int AddAndSelect(const fs::path& file, bool probe = true)
    {
        FileItem item;
        // parent_path() ends without a slash, and the item keeps its folder with one, apart from
        // the name.
        item.FolderPath = Utf8ToUtf16(file.parent_path().string() + "/");
        item.FileName = Utf8ToUtf16(file.filename().string());
        // The pipe test passes false: opening a FIFO that has no writer can block, and the probe
        // would then hang the test.
        if (probe) {
            EXPECT_TRUE(core::ProbePdfFile(item));
        }
        EXPECT_TRUE(m_form->AppendFileItem(item));
        // An appended item is the last one, so the first file added gets row 0. The same number is
        // used for the list control and for FileList(), which must stay in step.
        const int row = static_cast<int>(m_form->FileList().Count()) - 1;
        FindAs<CListUI>(Form(), u"filelist")->SelectItem(row);
        PumpMessages();
        return row;
    }
    // Looks the item up at each call. Call it again after a dialog has acted or the list has
    // changed, rather than keep the reference.
    const FileItem& Item(int row) { return m_form->FileList().At(static_cast<std::size_t>(row)); }
    HWND OpenPasswordDialog()
    {
        // Needs a selected row that is still locked. The result is null when no dialog came up, so
        // callers assert on it before they use it.
        FormCommand(u"menu_Decrypt");
        return FindDialog(u"PasswordDialog");
    }

    // googletest builds a new fixture for each test, so several tests can write a locked.pdf
    // without meeting each other's files.
    TempDir m_dir;
};

// --- The password dialog ---------------------------------------------------------------------

TEST_F(FileDialogsTest, AnEmptyPasswordIsRefusedAndTheDialogStays)
{
    const int row = AddAndSelect(MakePdf("locked.pdf", {"open-pw", "owner-pw", "256"}));
    HWND d = OpenPasswordDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(IsWindowEnabled(Form()));
    EXPECT_EQ(FocusName(d), u"inputpw") << "typing can start at once";
    Click(d, u"savebtn");
    // The comparison is with the whole list of boxes, so a second box would fail it as well as a
    // wrong text.
    EXPECT_EQ(ShownTexts(), std::vector<std::u16string>{LangString(ids::InputPassword)});
    CloseEveryBox();
    EXPECT_TRUE(IsWindow(d));
    // Closing the box gives up only the box's hold on the main window; the open dialog still has
    // its own.
    EXPECT_FALSE(IsWindowEnabled(Form()));
    EXPECT_EQ(Item(row).EncryptState, Encrypted);
    Click(d, u"cancelbtn");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
    EXPECT_TRUE(IsWindowEnabled(Form()));
}

TEST_F(FileDialogsTest, TheFieldIsMaskedAndTakesAtMost32Characters)
{
    AddAndSelect(MakePdf("locked.pdf", {"open-pw", "owner-pw", "256"}));
    HWND d = OpenPasswordDialog();
    ASSERT_NE(d, nullptr);
    auto* edit = FindAs<CEditUI>(d, u"inputpw");
    EXPECT_TRUE(edit->IsPasswordMode());
    // 40 characters are typed, so the last 8 must be dropped and 32 stay.
    Type(d, u"inputpw", std::u16string(40, u'k'));
    EXPECT_EQ(edit->GetText().GetLength(), 32);
    // The control's own flag and the echo mode of the Qt editor are two settings. The editor is
    // what draws the characters while the field is being edited, so both are checked.
    ASSERT_NE(edit->GetNativeEditor(), nullptr);
    EXPECT_EQ(edit->GetNativeEditor()->echoMode(), QLineEdit::Password);
}

TEST_F(FileDialogsTest, ThePasswordDecidesTheUnlock)
{
    struct Case {
        const char* name;
        std::u16string typed;
        bool unlocked;
    };
    // The file has two different passwords, which lets the second case tell the open password from
    // the owner password. The last case is the right password with a space in front, and would
    // unlock if the text were trimmed.
    const Case cases[] = {
        {"the owner password unlocks", u"owner-pw", true},
        {"the open password alone does not, where an owner password exists", u"open-pw", false},
        {"a wrong password does not", u"nothing", false},
        {"passwords are not trimmed", u" owner-pw", false},
    };
    // One file serves all four cases: an unlock is recorded on the list item and leaves the file
    // as it was, which the Encrypted check at the start of each round relies on.
    const fs::path file = MakePdf("locked.pdf", {"open-pw", "owner-pw", "256"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The item list and the list control are emptied together. Otherwise the item unlocked in
        // the first case would stay, and the row from AddAndSelect could differ between the two.
        m_form->FileList().RemoveAll();
        FindAs<CListUI>(Form(), u"filelist")->RemoveAll();
        const int row = AddAndSelect(file);
        ASSERT_EQ(Item(row).EncryptState, Encrypted);
        HWND d = OpenPasswordDialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::u16string(Find(d, u"prompt")->GetText()),
                  LangString(ids::PasswordPromptNamed, {u"locked.pdf"}));
        Type(d, u"inputpw", c.typed);
        Click(d, u"savebtn");
        if (c.unlocked) {
            ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); })) << "closed once the password is taken";
        } else {
            PumpMessages();
            ASSERT_TRUE(IsWindow(d)) << "a refused password leaves the dialog open for another try";
        }
        // These entries carry the owner window besides the text, and the refusal branch needs
        // both, so they are taken once here and kept.
        const std::vector<PlatformTest::ShownBox> boxes = PlatformTest::TakeShownMessageBoxes();
        std::vector<std::u16string> shown;
        for (const PlatformTest::ShownBox& box : boxes)
            shown.push_back(box.text);
        if (c.unlocked) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(Item(row).EncryptState, Decrypted);
            EXPECT_EQ(Item(row).ProcessState, WaitingConversion);
            // The password is stored as typed. The document information dialog reads the file with
            // it later, without asking again.
            EXPECT_EQ(Item(row).Password, c.typed);
            EXPECT_TRUE(IsWindowEnabled(Form()));
        } else {
            EXPECT_EQ(shown,
                      std::vector<std::u16string>{LangString(ids::InvalidPasswordNamed, {u"locked.pdf"})})
                << "once";
            EXPECT_EQ(Item(row).EncryptState, Encrypted);
            EXPECT_TRUE(Item(row).Password.empty());
            // The box is over the dialog, which keeps the text, selected, for the next try.
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().owner, d);
            CloseEveryBox();
            auto* edit = FindAs<CEditUI>(d, u"inputpw");
            ASSERT_NE(edit, nullptr);
            ASSERT_NE(edit->GetNativeEditor(), nullptr);
            // The selection spans the whole typed text, so the next key typed replaces the refused
            // password.
            EXPECT_EQ(edit->GetNativeEditor()->selectedText().toStdU16String(), c.typed);
            EXPECT_EQ(FocusName(d), u"inputpw");
            EXPECT_FALSE(IsWindowEnabled(Form())) << "the dialog still holds the main window";
            // The dialog has to be gone before the next round, which needs the main window enabled
            // to open another.
            Click(d, u"cancelbtn");
            ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
            EXPECT_TRUE(IsWindowEnabled(Form()));
        }
    }
}

TEST_F(FileDialogsTest, WithoutASelectedRowThe104BoxKeepsTheMainWindowDisabled)
{
    AddAndSelect(MakePdf("locked.pdf", {"open-pw", "owner-pw", "256"}));
    HWND d = OpenPasswordDialog();
    ASSERT_NE(d, nullptr);
    // The dialog is already open when the selection goes, so the row has to be looked up when OK
    // is pressed. Even the right password then has no item to unlock.
    FindAs<CListUI>(Form(), u"filelist")->SelectItem(-1); // the selection is gone meanwhile
    Type(d, u"inputpw", u"owner-pw");
    Click(d, u"savebtn");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
    EXPECT_EQ(ShownTexts(), std::vector<std::u16string>{LangString(ids::InvalidPassword)}); // no row: no name
    EXPECT_FALSE(IsWindowEnabled(Form()));
    // The dialog has closed and its box is still up, so exactly one hold is left. With a count of
    // 2 the main window would stay disabled after the box is closed.
    EXPECT_EQ(OwnerHoldCount(Form()), 1);
    CloseEveryBox();
    EXPECT_TRUE(IsWindowEnabled(Form()));
    EXPECT_EQ(Item(0).EncryptState, Encrypted);
}

// --- The document information dialog ---------------------------------------------------------

struct InfoFields {
    // Shown fills this by position, so the order of the members must match the order of the texts
    // in its return statement.
    std::u16string name, title, subject, author, keywords, creator, producer, created, modified, version;
};

InfoFields Shown(HWND d)
{
    // A control that is not there gives "(missing)", not an empty text, so a renamed control
    // cannot pass for an empty field in the test of the unreadable file.
    auto text = [d](const char16_t* name) {
        CControlUI* c = DialogTest::Find(d, name);
        return c ? c->GetText().GetStdString() : u"(missing)";
    };
    return {text(u"txtfname"),
            text(u"view_biaoti"),
            text(u"view_fubiaoti"),
            text(u"view_zuozhe"),
            text(u"view_guanjianzi"),
            text(u"Lab5"),
            text(u"Lab6"),
            text(u"Lab7"),
            text(u"Lab8"),
            text(u"Lab9")};
}

// The dates keep the offset written in the file and are not turned into local time:
// D:20260314092653+01'00' shows as 2026-03-14 09:26:53+01:00, and a Z stays a Z. The version is
// checked only by its "1.", since encryption with a 256-bit key can raise it above that of the
// plain file.
void ExpectInfo(const InfoFields& shown, const std::u16string& name)
{
    EXPECT_EQ(shown.name, name);
    EXPECT_EQ(shown.title, u"Protokoll 漢字");
    EXPECT_EQ(shown.subject, u"Quarterly figures");
    EXPECT_EQ(shown.author, u"Mei Tanaka");
    EXPECT_EQ(shown.keywords, u"budget, 2026");
    EXPECT_EQ(shown.creator, u"Writer 7");
    EXPECT_EQ(shown.producer, u"Printer 3");
    EXPECT_EQ(shown.created, u"2026-03-14 09:26:53+01:00");
    EXPECT_EQ(shown.modified, u"2026-04-01 12:00:00Z");
    EXPECT_FALSE(shown.version.empty());
    EXPECT_EQ(shown.version.substr(0, 2), u"1.");
}

TEST_F(FileDialogsTest, DocumentInformationOfAnUnlockedFileUsesItsStoredPassword)
{
    // The same row is asked twice: while locked it brings only a message and no dialog, and after
    // the unlock it brings the dialog with no message.
    const int row = AddAndSelect(MakePdf("secret.pdf", {"open-pw", "owner-pw", "256"}));
    FormCommand(u"menu_Docinfo");
    EXPECT_EQ(ShownTexts(), std::vector<std::u16string>{LangString(ids::DecryptFirst)}) << "still locked";
    CloseEveryBox();
    EXPECT_EQ(FindDialog(u"DocInfoDialog"), nullptr);

    HWND p = OpenPasswordDialog();
    ASSERT_NE(p, nullptr);
    Type(p, u"inputpw", u"owner-pw");
    Click(p, u"savebtn");
    // Checked before the wait, so the unlock is seen to follow from the click and not from the end
    // of the window.
    ASSERT_EQ(Item(row).EncryptState, Decrypted);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(p); }));

    FormCommand(u"menu_Docinfo");
    HWND d = FindDialog(u"DocInfoDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(ShownTexts().empty());
    ExpectInfo(Shown(d), u"secret.pdf");
    EXPECT_FALSE(IsWindowEnabled(Form()));
    Click(d, u"btnOK");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
    EXPECT_TRUE(IsWindowEnabled(Form()));
    EXPECT_EQ(Item(row).Password, u"owner-pw") << "the item is not changed";
}

TEST_F(FileDialogsTest, DocumentInformationOfAnUnprotectedFileNeverShowsTheFolder)
{
    const fs::path sub = m_dir.Sub("reports 2026");
    // Written here and not by MakePdf, which would put "plain-" before the name. The name field
    // must show minutes.pdf alone, without "reports 2026".
    const fs::path file = sub / "minutes.pdf";
    WriteAll(file, InfoPdf());
    AddAndSelect(file);
    FormCommand(u"menu_Docinfo");
    HWND d = FindDialog(u"DocInfoDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(ShownTexts().empty());
    ExpectInfo(Shown(d), u"minutes.pdf");
    Click(d, u"btnClose");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
    EXPECT_TRUE(IsWindowEnabled(Form()));
}

TEST_F(FileDialogsTest, AFileThatCannotBeReadLeavesTheSkinsTextsAndTheDialogOpen)
{
    const fs::path pipe = m_dir / "pipe.pdf";
    // The path exists and its mode lets the owner read it, but a FIFO is no regular file. The
    // reader has to refuse it instead of waiting for a writer.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    AddAndSelect(pipe, false);
    FormCommand(u"menu_Docinfo");
    EXPECT_EQ(ShownTexts(), std::vector<std::u16string>{LangString(ids::CannotRead)});
    HWND d = FindDialog(u"DocInfoDialog");
    ASSERT_NE(d, nullptr) << "the dialog stays open";
    const InfoFields shown = Shown(d);
    // Empty here also means that the controls were found, as Shown gives "(missing)" otherwise.
    for (const std::u16string* field : {&shown.name, &shown.title, &shown.producer, &shown.version})
        EXPECT_TRUE(field->empty()) << CStdString(*field).ToUtf8();
    CloseEveryBox();
    Click(d, u"btnOK");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
    EXPECT_TRUE(IsWindowEnabled(Form()));
}

TEST_F(FileDialogsTest, AValueTooLongForItsLineShowsWhollyUnderTheMouse)
{
    // The result is made by hand and given to ShowDocInfo, so no file is read. The fields go by
    // position: 0 is the file name, 1 the title, 2 the subject, 3 the author.
    core::DocInfoRead read;
    read.loaded = true;
    read.fields = {
        u"四半期報告書.pdf",
        u"四半期報告書 2024年度 第1四半期（東京本社・大阪支社の売上と費用の詳しい内訳と来期の見通し）",
        u"売上", u"山田 太郎"};
    auto* dialog = new DocInfoDialog;
    ASSERT_TRUE(ModalDialogBase::OpenModal(dialog, Form()));
    // The handle is copied because the dialog pointer must not be used once the window has closed,
    // while the wait at the end still asks about it.
    const HWND d = *dialog;
    EXPECT_TRUE(dialog->ShowDocInfo(read));
    CControlUI* title = Find(d, u"view_biaoti");
    ASSERT_NE(title, nullptr);
    // Without this the title's rectangle might not be laid out yet, and a width of 0 would make
    // the length check below pass for any text.
    CPaintManagerUI::FromWindow(d)->UpdateLayout();
    // The text is measured in the label's own font, so the comparison with its width holds for
    // what is drawn.
    const QFontMetrics metrics(
        CPaintManagerUI::FromWindow(d)->GetFont(static_cast<CLabelUI*>(title)->GetFont()));
    ASSERT_GT(metrics.horizontalAdvance(QString::fromStdU16String(read.fields[1])),
              CRect(title->GetPos()).GetWidth())
        << "the title is meant to be longer than its line";
    EXPECT_EQ(title->GetToolTip().GetStdString(), read.fields[1]);
    // Short values carry their tooltip too, as the file name and author show.
    EXPECT_EQ(Find(d, u"txtfname")->GetToolTip().GetStdString(), read.fields[0]);
    EXPECT_EQ(Find(d, u"view_zuozhe")->GetToolTip().GetStdString(), read.fields[3]);
    ::SendMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
}

TEST_F(FileDialogsTest, ReadsThatEndEarlyAreReportedAndTheProgramGoesOn)
{
    struct Case {
        const char* name;
        core::DocInfoRead read;
        // message is the text expected in the box; stays is the expected result of ShowDocInfo,
        // true when the dialog remains open after it.
        UINT message;
        bool stays;
    };
    core::DocInfoRead noCode; // loaded false, no error: what the engine never says, but might
    core::DocInfoRead outOfMemory;
    // The load worked and the error came after two fields. Those two must be shown and the third,
    // the subject, must be empty.
    outOfMemory.loaded = true;
    outOfMemory.fields = {u"big.pdf", u"A title"};
    outOfMemory.errorCode = PdfTk::PTL_ERR_MEMORY;
    const Case cases[] = {
        {"a load that fails without a code", noCode, ids::FileCannotBeOpened, false},
        {"out of memory after two fields", outOfMemory, ids::OutOfMemory, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dialog = new DocInfoDialog;
        ASSERT_TRUE(ModalDialogBase::OpenModal(dialog, Form()));
        const HWND d = *dialog;
        EXPECT_EQ(dialog->ShowDocInfo(c.read), c.stays);
        EXPECT_EQ(ShownTexts(), std::vector<std::u16string>{LangString(c.message)});
        if (c.stays) {
            EXPECT_EQ(Find(d, u"txtfname")->GetText(), u"big.pdf");
            EXPECT_EQ(Find(d, u"view_biaoti")->GetText(), u"A title");
            EXPECT_TRUE(Find(d, u"view_fubiaoti")->GetText().IsEmpty());
            // The box lies over the dialog, so it goes first and the dialog is closed after it.
            CloseEveryBox();
            ::SendMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
        // The box of a dialog that closed is over the main window, which waits for it.
        if (!c.stays) {
            EXPECT_FALSE(IsWindowEnabled(Form()));
        }
        CloseEveryBox();
        EXPECT_TRUE(IsWindowEnabled(Form()));
    }
    // The program runs on: the message loop ends only with a quit of its own.
    QTimer::singleShot(0, [] { PostQuitMessage(7); });
    EXPECT_EQ(CPaintManagerUI::MessageLoop(), 7);
    EXPECT_TRUE(IsWindow(Form()));
}

} // namespace

namespace {

// --- Keys that every dialog shares -------------------------------------------------------------

// Return presses a dialog's primary button while the focus is in a field or nowhere: OK closes
// About and Document information, and in the password dialog it is OK for the typed password.
TEST_F(FileDialogsTest, ReturnPressesThePrimaryButton)
{
    const fs::path locked = MakePdf("locked.pdf", {"open-pw", "owner-pw", "256"});
    const fs::path open = m_dir / "open.pdf";
    WriteAll(open, InfoPdf());
    // The locked file becomes row 0 and the open one row 1. Document information needs row 1,
    // because a locked file brings a message instead of the dialog.
    AddAndSelect(locked);
    AddAndSelect(open);
    for (const auto& [type, dialog, row] :
         {std::tuple{u"menu_About", u"MyAboutDialog", 0}, std::tuple{u"menu_Docinfo", u"DocInfoDialog", 1}}) {
        SCOPED_TRACE(CStdString(dialog).ToUtf8());
        FindAs<CListUI>(Form(), u"filelist")->SelectItem(row);
        FormCommand(type);
        HWND d = FindDialog(dialog);
        ASSERT_NE(d, nullptr);
        // With no control focused, Return has to reach the primary button by way of the dialog
        // itself.
        CPaintManagerUI::FromWindow(d)->SetFocus(nullptr);
        QTest::keyClick(PlatformWindowWidget(d), Qt::Key_Return);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
        EXPECT_TRUE(IsWindowEnabled(Form()));
    }
    FindAs<CListUI>(Form(), u"filelist")->SelectItem(0);
    HWND d = OpenPasswordDialog();
    ASSERT_NE(d, nullptr);
    Type(d, u"inputpw", u"owner-pw");
    // This is the other half of the rule: here the key goes to a focused field, so the focus is
    // made sure of first.
    ASSERT_EQ(FocusName(d), u"inputpw");
    QTest::keyClick(PlatformWindowWidget(d), Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); })) << "OK with the typed password";
    EXPECT_EQ(Item(0).EncryptState, Decrypted);
}

TEST_F(FileDialogsTest, EscapeAndAltF4CloseEachDialogAndChangeNothing)
{
    AddAndSelect(MakePdf("locked.pdf", {"open-pw", "owner-pw", "256"}));
    const fs::path open = m_dir / "open.pdf";
    WriteAll(open, InfoPdf());
    // control names the sender of a "click"; the menu commands have none and leave it null.
    struct Case {
        const char16_t* type;
        const char16_t* control;
        const char16_t* dialog;
        int row; // the row selected first
    };
    const Case cases[] = {
        {u"click", u"btnEncrypt", u"EncryptDialog", 0},
        {u"menu_Decrypt", nullptr, u"PasswordDialog", 0},
        {u"menu_Docinfo", nullptr, u"DocInfoDialog", 1},
        {u"menu_About", nullptr, u"MyAboutDialog", 0},
    };
    AddAndSelect(open);
    // Taken before the first dialog opens and compared after the closes, so a setting that a
    // cancelled dialog saved would show up.
    const EncryptSetting before = FormSetting();
    for (const Case& c : cases) {
        SCOPED_TRACE(CStdString(c.dialog).ToUtf8());
        FindAs<CListUI>(Form(), u"filelist")->SelectItem(c.row);
        FormCommand(c.type, c.control);
        HWND d = FindDialog(c.dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(ShownTexts().empty());
        // Escape answers as the close button: nothing saved, nothing asked.
        QTest::keyClick(PlatformWindowWidget(d), Qt::Key_Escape);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
        EXPECT_TRUE(IsWindowEnabled(Form()));
        EXPECT_TRUE(ShownTexts().empty());
        EXPECT_EQ(FormSetting(), before);
        // Each dialog is opened twice, since Escape has already closed the first one and Alt+F4
        // needs one of its own.
        FindAs<CListUI>(Form(), u"filelist")->SelectItem(c.row);
        FormCommand(c.type, c.control);
        d = FindDialog(c.dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(IsWindowEnabled(Form()));
        // A second dialog cannot be opened meanwhile: the main window takes no clicks.
        Click(Form(), u"btnEncrypt");
        // The one dialog counted is the one already open; a click that got through would make it
        // 2.
        EXPECT_EQ(OpenDialogs().size(), 1u);
        QTest::keyClick(PlatformWindowWidget(d), Qt::Key_F4, Qt::AltModifier);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
        EXPECT_TRUE(IsWindowEnabled(Form()));
        EXPECT_TRUE(ShownTexts().empty());
    }
    EXPECT_EQ(FormSetting(), before);
    EXPECT_EQ(Item(0).EncryptState, Encrypted);
}

} // namespace
