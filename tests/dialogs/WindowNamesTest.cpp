// How the windows name themselves to the window system and to scripts: a dialog's title is its
// caption in the user's language (what its title bar paints), its role its class; and the
// control map (TESSARO_CONTROL_MAP) tells where every shown window's named controls are.
#include "DialogTestSupport.h"

#include "core/StringIds.h"
#include "platform/MessageBox.h"
#include "platform/Utf8.h"
#include "platform/qt/ControlMap.h"
#include "support/Files.h"

#include <QTextEdit>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace tessaro::dialogtest;
namespace ids = core::ids;

namespace {

// Checks what can be read of the windows from outside: the title and role of the dialogs in each
// language, and the tab-separated map file named by TESSARO_CONTROL_MAP. The title test opens a
// fresh form per language and compares a dialog's window title, its painted title and the language
// string. The map tests change the windows, paint or pump messages, then parse the file anew and
// look rows up by window role and control name. A row has eight fields: role, window id, control,
// left, top, width, height and whether it takes input; the control "*" stands for the window
// itself.
class WindowNamesTest : public DialogTest {
protected:
    // The role serves twice, as the key FindDialog searches by and as the value GetWindowRole must
    // give back. The caption is kept as a string id, not as text, because the words depend on the
    // language set when the test resolves it.
    struct Opening {
        const char16_t* role;
        UINT caption;
        std::function<void(WindowNamesTest&)> open;
    };
    // Each dialog opened as the program opens it (the file dialogs straight over the form: they
    // need no file to show their caption).
    static std::vector<Opening> Openings()
    {
        // Takes a function that makes a dialog rather than a dialog, since each language needs a
        // new one. The parameter is a pointer, so the lambdas below carry a unary plus to turn
        // them into function pointers; without it the type would not be deduced. A failed ASSERT
        // leaves only the inner lambda; the test itself then stops where it looks for the dialog.
        const auto direct = [](auto* dialog) {
            return [dialog](WindowNamesTest& t) {
                ASSERT_TRUE(ModalDialogBase::OpenModal(dialog(), t.Form()));
                PumpMessages();
            };
        };
        return {
            {u"EncryptDialog", ids::EncryptDialogCaption,
             [](WindowNamesTest& t) { t.FormCommand(u"click", u"btnEncrypt"); }},
            {u"PasswordDialog", ids::PasswordDialogCaption,
             direct(+[]() -> ModalDialogBase* { return new PasswordDialog; })},
            {u"DocInfoDialog", ids::DocInfoDialogCaption,
             direct(+[]() -> ModalDialogBase* { return new DocInfoDialog; })},
            {u"MyAboutDialog", ids::AboutDialogCaption,
             [](WindowNamesTest& t) { t.FormCommand(u"menu_About"); }},
            {u"LanguageChoose", ids::LanguageDialogCaption,
             [](WindowNamesTest& t) { t.FormCommand(u"menu_Lang"); }},
        };
    }
};

TEST_F(WindowNamesTest, EveryDialogIsTitledWithItsCaptionInTheLanguageAndKnownByItsClass)
{
    for (const Opening& o : Openings()) {
        SCOPED_TRACE(CStdString(o.role).ToUtf8());
        std::set<std::u16string> titles;
        for (int language : kLanguages) {
            SCOPED_TRACE(language);
            OpenForm(language);
            o.open(*this);
            const HWND d = FindDialog(o.role);
            ASSERT_NE(d, nullptr) << "no shown window has the role";
            // LangString is given no language, so it must be asked after OpenForm has set the one
            // of this pass.
            const std::u16string caption = LangString(o.caption);
            ASSERT_FALSE(caption.empty());
            EXPECT_EQ(GetWindowTextW(d), caption);
            EXPECT_EQ(GetWindowRole(d), o.role);
            // The title bar paints the same words.
            ASSERT_NE(Find(d, u"title"), nullptr);
            EXPECT_EQ(Find(d, u"title")->GetText().GetStdString(), caption);
            titles.insert(GetWindowTextW(d));
            CloseDialogWindow(d);
            // The next pass looks for the same role, so the old window has to be gone first, or
            // FindDialog could return it.
            ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
        }
        // The set drops equal titles: it holds three only if no two languages share one.
        EXPECT_EQ(titles.size(), 3u) << "the title follows the language";
        EXPECT_EQ(titles.count(o.role), 0u) << "the class name is no title";
    }
    EXPECT_EQ(GetWindowRole(Form()), u"Tessaro");
}

// The map file read back as rows of fields.
using MapRows = std::vector<std::vector<std::string>>;

// Gives each test a map file of its own in a temporary folder, and the means to read it back.
class ControlMapTest : public DialogTest {
protected:
    // The variable is set before the base fixture starts, so that everything it opens already
    // finds the path. TearDown goes the other way round: the base first, then the variable, so
    // that no later test inherits it.
    void SetUp() override
    {
        m_path = m_mapDir.path() / "controls.tsv";
        ::setenv("TESSARO_CONTROL_MAP", m_path.c_str(), 1);
        DialogTest::SetUp();
    }
    void TearDown() override
    {
        DialogTest::TearDown();
        ::unsetenv("TESSARO_CONTROL_MAP");
    }
    // Reads the whole file on each call, so it can be polled until a change shows. A file that
    // cannot be opened gives no rows. getline yields no field after a last tab, so a row whose
    // eighth field is empty counts seven and fails here; it is still returned, and Row passes over
    // it.
    MapRows Rows() const
    {
        MapRows rows;
        std::ifstream in(m_path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, '\t');)
                fields.push_back(field);
            EXPECT_EQ(fields.size(), 8u) << line;
            rows.push_back(fields);
        }
        return rows;
    }
    // The result points into the given rows and dies with them or when they are assigned anew. A
    // call on a temporary, as Row(Rows(), ...), is therefore good only for a comparison with
    // nullptr.
    static const std::vector<std::string>* Row(const MapRows& rows, const std::string& role,
                                               const std::string& control)
    {
        for (const auto& r : rows)
            if (r.size() == 8 && r[0] == role && r[2] == control)
                return &r;
        return nullptr;
    }
    // Paints every shown window, as the screen does after a change.
    static void Repaint()
    {
        // The list holds hidden top-level widgets too, which are left out. repaint() paints at
        // once, where update() would only queue it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->repaint();
        PumpMessages();
    }
    tessaro::test::TempDir m_mapDir;
    std::filesystem::path m_path;
};

TEST_F(ControlMapTest, TheMapTellsWhereEachShownWindowsControlsAreAndWhetherTheyTakeInput)
{
    Repaint();
    MapRows rows = Rows();
    const auto* start = Row(rows, "Tessaro", "btnStart");
    ASSERT_NE(start, nullptr) << "the main window's Start button is mapped";
    // The map holds sizes where the rectangle holds edges: a left of 10 and a right of 90 must
    // appear as 10 and 80.
    const RECT& pos = Find(Form(), u"btnStart")->GetPos();
    EXPECT_EQ((*start)[3], std::to_string(pos.left));
    EXPECT_EQ((*start)[4], std::to_string(pos.top));
    EXPECT_EQ((*start)[5], std::to_string(pos.right - pos.left));
    EXPECT_EQ((*start)[6], std::to_string(pos.bottom - pos.top));
    EXPECT_EQ((*start)[7], "1");
    const auto* window = Row(rows, "Tessaro", "*");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ((*window)[1], (*start)[1]) << "one window id for the window and its controls";
    EXPECT_NE((*window)[1], "0");
    EXPECT_EQ((*window)[5], std::to_string(PlatformWindowWidget(Form())->width()));

    // A dialog: its controls come in, the main window's are blocked while it is open.
    FormCommand(u"click", u"btnEncrypt");
    const HWND d = FindDialog(u"EncryptDialog");
    ASSERT_NE(d, nullptr);
    Click(d, u"opUseUserPass");
    Type(d, u"edtUserPass", u"map-secret-9");
    Repaint();
    // From here on start and window point at rows that are gone; the checks below look theirs up
    // again.
    rows = Rows();
    ASSERT_NE(Row(rows, "EncryptDialog", "savebtn"), nullptr);
    ASSERT_NE(Row(rows, "EncryptDialog", "edtUserPass"), nullptr);
    EXPECT_EQ((*Row(rows, "EncryptDialog", "savebtn"))[7], "1");
    ASSERT_NE(Row(rows, "Tessaro", "btnStart"), nullptr);
    EXPECT_EQ((*Row(rows, "Tessaro", "btnStart"))[7], "0") << "the main window takes no input now";
    // Names and rectangles only: a typed password never reaches the file.
    EXPECT_EQ(tessaro::test::ReadAll(m_path).find("map-secret-9"), std::string::npos);

    // Closed, it leaves the map, and the main window takes input again.
    CloseDialogWindow(d);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
    Repaint();
    rows = Rows();
    EXPECT_EQ(Row(rows, "EncryptDialog", "*"), nullptr);
    ASSERT_NE(Row(rows, "Tessaro", "btnStart"), nullptr);
    EXPECT_EQ((*Row(rows, "Tessaro", "btnStart"))[7], "1");
}

TEST_F(ControlMapTest, AMessageBoxMapsItsButtonsByTheirAnswers)
{
    // MessageBoxW returns only when the box is answered, so a second thread asks while this one
    // keeps the messages going and reads the map.
    std::thread asker([] { MessageBoxW(nullptr, u"Replace it?", u"Notice", MB_YESNO); });
    ASSERT_TRUE(PumpUntil([] { return PlatformTest::OpenMessageBoxCount() == 1; }));
    Repaint();
    const MapRows rows = Rows();
    const auto* yes = Row(rows, "MessageBox", "IDYES");
    const auto* no = Row(rows, "MessageBox", "IDNO");
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);
    const auto* box = Row(rows, "MessageBox", "*");
    ASSERT_NE(box, nullptr);
    for (const auto* button : {yes, no}) {
        EXPECT_GT(std::stoi((*button)[5]), 0);
        // A button's left is counted from the box's own edge, so left plus width is compared with
        // the box's width, not with its right edge on the screen.
        EXPECT_LE(std::stoi((*button)[3]) + std::stoi((*button)[5]), std::stoi((*box)[5]))
            << "inside the box";
    }
    // The order of the buttons is left open: with lefts of 20 and 110 and a width of 80, the
    // distance of 90 shows that they do not overlap, whichever comes first.
    EXPECT_GE(std::abs(std::stoi((*yes)[3]) - std::stoi((*no)[3])), std::stoi((*yes)[5])) << "side by side";
    EXPECT_EQ(Row(rows, "MessageBox", "closebtn"), nullptr) << "a Yes/No box cannot be dismissed";
    PlatformTest::AnswerOpenMessageBox(IDYES);
    PumpUntil([] { return PlatformTest::OpenMessageBoxCount() == 0; });
    asker.join();
    PumpMessages();
    // The result is not checked here; if the wait runs out, the next line reports it.
    PumpUntil([&] { return Row(Rows(), "MessageBox", "*") == nullptr; });
    EXPECT_EQ(Row(Rows(), "MessageBox", "*"), nullptr) << "the answered box left the map";
}

TEST_F(ControlMapTest, RowsOfAListAreMappedByIndexWhileTheyShow)
{
    // Forty rows are meant to be more than the list can show, which the check for row 39 relies
    // on. The files themselves are not created.
    for (int i = 0; i < 40; ++i) {
        FileItem item;
        item.FolderPath = u"/tmp/";
        item.FileName = u"file" + Utf8ToUtf16(std::to_string(i)) + u".pdf";
        ASSERT_TRUE(m_form->AppendFileItem(item));
    }
    Repaint();
    const MapRows rows = Rows();
    const auto* list = Row(rows, "Tessaro", "filelist");
    const auto* first = Row(rows, "Tessaro", "filelist#0");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Row(rows, "Tessaro", "filelist#39"), nullptr) << "a row scrolled out of the list is not there";
    const int listBottom = std::stoi((*list)[4]) + std::stoi((*list)[6]);
    for (const auto& r : rows) {
        // The "#" in the prefix leaves out the row of the list itself, which is named plain
        // "filelist".
        if (r[2].rfind("filelist#", 0) == 0) {
            EXPECT_LE(std::stoi(r[4]) + std::stoi(r[6]), listBottom) << r[2];
        }
    }
}

TEST_F(ControlMapTest, AComboDropDownMapsItsRowsUnderTheCombosName)
{
    FormCommand(u"menu_Lang");
    const HWND d = FindDialog(u"LanguageChoose");
    ASSERT_NE(d, nullptr);
    auto* combo = FindAs<CComboUI>(d, u"cmbLanguage");
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->Activate());
    ASSERT_TRUE(combo->IsDropDownOpen());
    PumpMessages();
    MapRows rows = Rows();
    ASSERT_NE(Row(rows, "cmbLanguage", "*"), nullptr) << "the drop-down is a window of its own";
    std::vector<int> tops;
    for (int i = 0; i < 3; ++i) {
        // The combo's name serves as the role of the drop-down window and, with "#" and the index,
        // as the name of each row in it.
        const auto* row = Row(rows, "cmbLanguage", "cmbLanguage#" + std::to_string(i));
        ASSERT_NE(row, nullptr) << i;
        tops.push_back(std::stoi((*row)[4]));
    }
    EXPECT_LT(tops[0], tops[1]);
    EXPECT_LT(tops[1], tops[2]);
    combo->CloseDropDown();
    PumpUntil([&] { return Row(Rows(), "cmbLanguage", "*") == nullptr; });
    EXPECT_EQ(Row(Rows(), "cmbLanguage", "*"), nullptr) << "a closed drop-down leaves the map";
    CloseDialogWindow(d);
}

} // namespace
