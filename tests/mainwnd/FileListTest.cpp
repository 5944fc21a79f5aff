// The file list: what its cells say, the orders of its columns, moving and removing items, and
// the commands on one file.
#include "FormHarness.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "core/StringIds.h"
#include "mainwnd/FileListOrder.h"
#include "platform/qt/QtAccess.h"
#include "settings/LangString.h"
#include "support/Corpus.h"
#include "support/Skip.h"
#include "support/qt/PumpUntil.h"
#include "ui/CListElementUI.h"
#include "ui/CListHeaderItemUI.h"
#include "ui/CListTextElementUI.h"
#include "ui/CListUI.h"
#include "ui/CPaintManagerUI.h"

namespace tessaro::test {
namespace {

// Builds an item from just the fields that the orders are judged by, so the comparison tests need
// no window and no file on disk. Folders are given with their trailing slash, as the list's folder
// column shows them.
FileItem Item(const char16_t* folder, const char16_t* name, std::int32_t encrypt = Unencrypted,
              std::int32_t process = WaitingConversion)
{
    FileItem item;
    item.FolderPath = folder;
    item.FileName = name;
    item.EncryptState = encrypt;
    item.ProcessState = process;
    return item;
}

// Each row of the table asks one question, whether a comes before b, and the loop at the end puts
// them all to SortsBefore. The arguments are not swapped, so a false can mean either that b comes
// first or that the two are equal.
TEST(FileListOrder, TheFourColumnOrders)
{
    using mainwnd::SortColumn;
    // Code-unit examples: Z is 0x5A and a is 0x61, so Z.pdf comes first; É (U+00C9) comes before é
    // (U+00E9) even though its folder is the later one. In the unsigned row, -1 reads as
    // 0xFFFFFFFF and so ranks above Failed.
    const struct {
        const char* why;
        SortColumn column;
        bool descending;
        FileItem a, b;
        // The expected result of SortsBefore with a as its first item and b as its second.
        bool before;
    } cases[] = {
        {"names by code unit: capitals first", SortColumn::FileName, false, Item(u"/f/", u"Z.pdf"),
         Item(u"/f/", u"a.pdf"), true},
        {"descending reverses the names", SortColumn::FileName, true, Item(u"/f/", u"Z.pdf"),
         Item(u"/f/", u"a.pdf"), false},
        {"the same name: the folders decide", SortColumn::FileName, false, Item(u"/b/", u"a.pdf"),
         Item(u"/a/", u"a.pdf"), false},
        {"the folder tie-break runs ascending also when descending", SortColumn::FileName, true,
         Item(u"/a/", u"a.pdf"), Item(u"/b/", u"a.pdf"), true},
        {"names in other letter case are other names, not the folders", SortColumn::FileName, false,
         Item(u"/a/", u"a.pdf"), Item(u"/b/", u"A.pdf"), false},
        {"non-ASCII letters by code unit too", SortColumn::FileName, false, Item(u"/b/", u"É.pdf"),
         Item(u"/a/", u"é.pdf"), true},
        {"the same folder: the names decide, ascending", SortColumn::Folder, true, Item(u"/x/", u"a.pdf"),
         Item(u"/x/", u"b.pdf"), true},
        {"folders in other letter case are other folders", SortColumn::Folder, false, Item(u"/x/", u"a.pdf"),
         Item(u"/X/", u"b.pdf"), false},
        {"folders descending", SortColumn::Folder, true, Item(u"/a/", u"z.pdf"), Item(u"/b/", u"a.pdf"),
         false},
        {"protection ascending", SortColumn::EncryptState, false, Item(u"/f/", u"z.pdf", Unencrypted),
         Item(u"/f/", u"a.pdf", Encrypted), true},
        {"protection descending", SortColumn::EncryptState, true, Item(u"/f/", u"z.pdf", Unencrypted),
         Item(u"/f/", u"a.pdf", Encrypted), false},
        {"equal protection: ascending names even when descending", SortColumn::EncryptState, true,
         Item(u"/f/", u"a.pdf", Decrypted), Item(u"/f/", u"b.pdf", Decrypted), true},
        {"states compare unsigned", SortColumn::ProcessState, false, Item(u"/f/", u"a.pdf", 0, Failed),
         Item(u"/f/", u"b.pdf", 0, -1), true},
        {"equal states: ascending names", SortColumn::ProcessState, false,
         Item(u"/f/", u"b.pdf", 0, Completed), Item(u"/f/", u"a.pdf", 0, Completed), false},
    };
    // EXPECT rather than ASSERT, so one wrong order does not hide the rows after it; the text in
    // why names the row that failed.
    for (const auto& c : cases)
        EXPECT_EQ(mainwnd::SortsBefore(c.column, c.descending, c.a, c.b), c.before) << c.why;
}

// Names and folders alike in ASCII case with others between them in code-unit order ("A.pdf" <
// "B.pdf" < "a.pdf"): every column's comparison must still be a strict weak order (irreflexive,
// transitive, and "neither before the other" transitive too), or std::stable_sort may misorder.
TEST(FileListOrder, EveryComparisonIsAStrictWeakOrder)
{
    using mainwnd::SortColumn;
    // Four folders times six names give 24 items. The four named B.pdf are Encrypted and the six
    // in /b/ are Completed, so the two state columns have both differing values and many ties, and
    // the ties have to be settled by the names.
    std::vector<FileItem> items;
    for (const char16_t* folder : {u"/a/", u"/B/", u"/b/", u"/A/"})
        for (const char16_t* name : {u"a.pdf", u"B.pdf", u"A.pdf", u"b.pdf", u"Report.pdf", u"report.pdf"})
            items.push_back(Item(folder, name, name[0] == u'B' ? Encrypted : Unencrypted,
                                 folder[1] == u'b' ? Completed : WaitingConversion));
    // Four columns in two directions make eight comparisons, each tried on all 24 x 24 x 24
    // triples.
    for (SortColumn column :
         {SortColumn::FileName, SortColumn::Folder, SortColumn::EncryptState, SortColumn::ProcessState}) {
        for (bool descending : {false, true}) {
            auto less = [&](const FileItem& a, const FileItem& b) {
                return mainwnd::SortsBefore(column, descending, a, b);
            };
            // Equivalence as std::stable_sort understands it: neither item comes before the other.
            auto same = [&](const FileItem& a, const FileItem& b) { return !less(a, b) && !less(b, a); };
            // Faults are counted, each broken rule adding one, so that a bad comparison reports
            // once per column and direction instead of once for each of thousands of triples.
            int faults = 0;
            for (const FileItem& a : items) {
                // Irreflexive: an item never comes before itself, in the descending direction
                // either. A descending order made by negating the ascending one would fail here.
                faults += less(a, a);
                for (const FileItem& b : items)
                    for (const FileItem& c : items) {
                        // Transitive. Suppose a.pdf and A.pdf counted as one name and were ordered
                        // by folder, while other names went by code unit: a.pdf in /a/ would come
                        // before A.pdf in /b/, and that before B.pdf, yet a.pdf does not come
                        // before B.pdf. That triple would count as a fault.
                        faults += less(a, b) && less(b, c) && !less(a, c);
                        // Equivalence must carry over as well: if a ties with b and b with c, then
                        // a ties with c. Otherwise the items do not fall into groups that a sort
                        // can put in a row.
                        faults += same(a, b) && same(b, c) && !same(a, c);
                    }
            }
            EXPECT_EQ(faults, 0) << "column " << static_cast<int>(column)
                                 << (descending ? " descending" : "");
        }
    }
    // Sorted, the names run in code-unit order, and the same name by its folder.
    std::stable_sort(items.begin(), items.end(), [](const FileItem& a, const FileItem& b) {
        return mainwnd::SortsBefore(mainwnd::SortColumn::FileName, false, a, b);
    });
    // Only two of the six names are kept, which leaves 2 x 4 = 8 entries: enough to show the order
    // of the names and, within one name, the order of the folders /A/, /B/, /a/, /b/.
    std::vector<std::u16string> order;
    for (const FileItem& item : items)
        if (item.FileName == u"a.pdf" || item.FileName == u"B.pdf")
            order.push_back(item.FileName + u" " + item.FolderPath);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"B.pdf /A/", u"B.pdf /B/", u"B.pdf /a/", u"B.pdf /b/",
                                                  u"a.pdf /A/", u"a.pdf /B/", u"a.pdf /a/", u"a.pdf /b/"}));
}

// Adds to FormTest a known list of four files and a click on a column header. The sorting tests
// work through real clicks, so the direction of a sort depends on the clicks made before it in the
// same test.
class FileList : public FormTest {
protected:
    // x.pdf, C.pdf, report.pdf (in that order) in one folder, and Report.pdf in another. The two
    // report files differ only in letter case; no other name lies between them in code-unit order.
    void AddFour()
    {
        Drop({Pdf("plain-simple-xetex.pdf", "one", "x.pdf"), Pdf("plain-simple-xetex.pdf", "one", "C.pdf"),
              Pdf("plain-simple-xetex.pdf", "one", "report.pdf"),
              Pdf("plain-simple-xetex.pdf", "two", "Report.pdf")});
        // The files must stand in the order they were dropped, which is not a sorted one, or the
        // later checks would prove nothing. A failed ASSERT leaves only AddFour; the calling test
        // runs on.
        ASSERT_EQ(Names(), (std::vector<std::string>{"x.pdf", "C.pdf", "report.pdf", "Report.pdf"}));
    }
    // One call is one click. Calling it twice with the same name reverses the direction.
    void Header(const char16_t* name) { ClickAt(CenterOf(Find(name))); }
};

TEST_F(FileList, CellsSayWhatTheProbeFound)
{
    // The page counts and protection states expected below belong to particular corpus files, so
    // without them there is nothing to compare.
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    Open();
    // The percent sign is deliberate test input: the name has to reach the cell unchanged, which
    // would not be certain if it were used as a format string.
    Drop({Pdf("plain-simple-xetex.pdf", "in", "100% done.pdf"), Pdf("plain-352-pages.pdf", "in", "long.pdf"),
          Pdf("r4-aes-128-user-owner.pdf", "in", "locked.pdf"),
          Pdf("pubkey-security-handler.pdf", "in", "pk.pdf")});
    ASSERT_EQ(Rows(), 4);
    const std::u16string folder = U16((m_dir / "in").string() + "/");
    // The columns are name, pages, protection, state and folder. One page reads "1", several read
    // as a range such as "1 - 352". The last file shows that unknown pages do not imply
    // protection: it is listed as unencrypted and waits for conversion, unlike locked.pdf.
    const std::vector<std::vector<std::u16string>> expected = {
        {u"100% done.pdf", u"1", u"Unencrypted", u"Waiting conversion", folder},
        {u"long.pdf", u"1 - 352", u"Unencrypted", u"Waiting conversion", folder},
        {u"locked.pdf", u"Unobtainable", u"Encrypted", u"Waiting decryption",
         folder}, // no pages without a password
        {u"pk.pdf", u"Unobtainable", u"Unencrypted", u"Waiting conversion", folder},
    };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(Cell(row, column), expected[row][column]) << "row " << row << " column " << column;
    // Asking for a column past the last gives an empty text.
    EXPECT_EQ(Cell(0, 5), u"") << "no sixth column";
}

// Every column is as wide as its caption and its longest text in each language, a cell that
// still cuts its text shows the whole of it as a tooltip, and a wider window widens every column.
TEST_F(FileList, ColumnsFitTheirTextsCutCellsTellThemAndExtraRoomIsShared)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    const std::u16string longName = u"quarterly report of the northern region with every appendix and "
                                    u"the minutes of all meetings held in the year.pdf";
    // Each language gets a window of its own, opened here and closed at the end of the round,
    // because the widths depend on the translated texts and on the skin's font.
    for (int language : {1, 2, 0}) {
        SCOPED_TRACE(language);
        Open(language);
        ::MoveWindow(*form, 40, 40, 1000, 640, TRUE);
        PumpMessages();
        // One file brings the "Unobtainable" page text and the waiting-for-decryption state, the
        // other a name too long for its column.
        Drop({Pdf("r4-aes-128-user-owner.pdf", "in", "locked.pdf"),
              Pdf("plain-simple-xetex.pdf", "in", U8(longName))});
        ASSERT_EQ(Rows(), 2);
        PumpMessages();
        auto* list = static_cast<CListUI*>(Find(u"filelist"));
        CPaintManagerUI* pm = list->GetManager();
        TListInfoUI* info = list->GetListInfo();
        // TextWidth measures the text alone. The cell also keeps room to the left and right of it,
        // so both paddings are added before comparing with a column's width.
        const int pad = static_cast<int>(info->rcTextPadding.left + info->rcTextPadding.right);
        // Reads the header's position at each call, so the same lambda serves before and after the
        // window is resized.
        auto width = [&](const char16_t* header) {
            const RECT r = Find(header)->GetPos();
            return static_cast<int>(r.right - r.left);
        };
        // "Unobtainable" (and its translations) and every state fit whole.
        EXPECT_GT(width(u"hbtnPages"),
                  pm->TextWidth(info->nFont, LangString(core::ids::Unobtainable).c_str()) + pad);
        // The rows show only two of these five states. The column still has to hold the other
        // three, so that a file's progress through conversion does not cut its text.
        for (UINT state : {core::ids::StateWaitingDecryption, core::ids::StateWaitingConversion,
                           core::ids::StateConverting, core::ids::StateCompleted, core::ids::StateFailed})
            EXPECT_GT(width(u"hbtnState"), pm->TextWidth(info->nFont, LangString(state).c_str()) + pad)
                << state;
        auto* locked = static_cast<CListTextElementUI*>(list->GetItemAt(0)->GetInterface(u"ListTextElement"));
        auto* cut = static_cast<CListTextElementUI*>(list->GetItemAt(1)->GetInterface(u"ListTextElement"));
        ASSERT_NE(locked, nullptr);
        ASSERT_NE(cut, nullptr);
        // The folder in column 4 is left out, as its length depends on where the test's directory
        // lies.
        for (int column = 0; column < 4; ++column)
            EXPECT_FALSE(locked->IsCellCut(column)) << column;
        // The tooltip check below means something only if the cell really is cut, hence ASSERT.
        ASSERT_TRUE(cut->IsCellCut(0)) << "a name this long is cut at 1000 px";
        // The mouse over the cut name: its tooltip is the whole name; over its whole Pages cell it
        // is not.
        const RECT row = cut->GetPos();
        // A column's horizontal range is taken from its header and the height from the row; the
        // middle of both is a point inside the cell.
        const RECT name = Find(u"hbtnFilename")->GetPos();
        const RECT pages = Find(u"hbtnPages")->GetPos();
        const int y = static_cast<int>((row.top + row.bottom) / 2);
        ::SendMessageW(*form, WM_MOUSEMOVE, 0, MAKELPARAM((name.left + name.right) / 2, y));
        EXPECT_EQ(cut->GetToolTip().GetStdString(), longName);
        ::SendMessageW(*form, WM_MOUSEMOVE, 0, MAKELPARAM((pages.left + pages.right) / 2, y));
        // The long-named file has one page, so "1" is its whole Pages text. A cell that fits must
        // not repeat its text as a tooltip.
        EXPECT_NE(cut->GetToolTip().GetStdString(), LangString(core::ids::Unobtainable));
        EXPECT_NE(cut->GetToolTip().GetStdString(), u"1");

        // Remove the long name: everything fits, and 300 px more are shared by every column.
        list->SelectItem(1);
        // Delete acts on the selected row, so the selection has to come first.
        Key(VK_DELETE);
        ASSERT_EQ(Rows(), 1);
        PumpMessages();
        // Measured after the long name is gone and the layout has settled, so that any growth
        // below comes from the wider window and not from the texts.
        std::vector<int> before;
        for (const char16_t* h :
             {u"hbtnFilename", u"hbtnPages", u"hbtnEncrypted", u"hbtnState", u"hbtnFilePath"})
            before.push_back(width(h));
        ::MoveWindow(*form, 40, 40, 1300, 640, TRUE);
        PumpMessages();
        PumpMessages();
        int i = 0;
        // The headers must come in the same order as in the loop above, because i pairs each with
        // its earlier width.
        for (const char16_t* h :
             {u"hbtnFilename", u"hbtnPages", u"hbtnEncrypted", u"hbtnState", u"hbtnFilePath"})
            EXPECT_GT(width(h), before[static_cast<std::size_t>(i++)]) << CStdString(h).ToUtf8();
        Close();
    }
}

TEST_F(FileList, TheFirstClickSortsDescendingAndTheNextAscending)
{
    Open();
    AddFour();
    // By first letter the descending order is x (0x78), r (0x72), R (0x52), C (0x43).
    Header(u"hbtnFilename");
    // Names in code-unit order: capitals first, also between the two report files.
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.pdf", "report.pdf", "Report.pdf", "C.pdf"}));
    Header(u"hbtnFilename");
    EXPECT_EQ(Names(), (std::vector<std::string>{"C.pdf", "Report.pdf", "report.pdf", "x.pdf"}));
    Header(u"hbtnPages"); // all of one page: by their names
    EXPECT_EQ(Names(), (std::vector<std::string>{"C.pdf", "Report.pdf", "report.pdf", "x.pdf"}));
    // The direction belongs to the header clicked: the file name was last sorted ascending, yet
    // the first click here sorts descending. Within folder one/ the tie-break keeps C, report, x
    // ascending.
    Header(u"hbtnFilePath"); // descending folders (two/ first), then ascending names
    EXPECT_EQ(Names(), (std::vector<std::string>{"Report.pdf", "C.pdf", "report.pdf", "x.pdf"}));
}

// The Pages header sorts by the page count (an unknown count lowest), and the sorted column's
// header carries the arrow of its direction; a change of the list drops it.
TEST_F(FileList, PagesSortByTheCountAndTheSortedHeaderShowsItsArrow)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    Open();
    Drop({Pdf("plain-acrobat5-base-30p.pdf", "in", "thirty.pdf"),
          Pdf("plain-simple-xetex.pdf", "in", "one.pdf"),
          Pdf("r4-aes-128-user-owner.pdf", "in", "unknown.pdf"),
          Pdf("plain-352-pages.pdf", "in", "many.pdf")});
    ASSERT_EQ(Rows(), 4);
    // Looks the header up anew at each call, so it reports the mark as it is after the latest
    // click.
    auto mark = [&](const char16_t* header) {
        return static_cast<CListHeaderItemUI*>(Find(header)->GetInterface(u"ListHeaderItem"))->GetSortMark();
    };
    using Mark = CListHeaderItemUI::SortMark;
    EXPECT_EQ(mark(u"hbtnPages"), Mark::None);
    Header(u"hbtnPages");
    // The counts are 352, 30, 1 and unknown. Sorting by the cell's text would differ:
    // "Unobtainable" would come first in descending order, since U ranks above the digit 1.
    EXPECT_EQ(Names(), (std::vector<std::string>{"many.pdf", "thirty.pdf", "one.pdf", "unknown.pdf"}));
    EXPECT_EQ(mark(u"hbtnPages"), Mark::Descending);
    Header(u"hbtnPages");
    EXPECT_EQ(Names(), (std::vector<std::string>{"unknown.pdf", "one.pdf", "thirty.pdf", "many.pdf"}));
    EXPECT_EQ(mark(u"hbtnPages"), Mark::Ascending);
    Header(u"hbtnFilename");
    EXPECT_EQ(mark(u"hbtnPages"), Mark::None) << "one arrow at a time";
    EXPECT_EQ(mark(u"hbtnFilename"), Mark::Descending);
    Drop({Pdf("plain-simple-xetex.pdf", "in", "later.pdf")});
    EXPECT_EQ(mark(u"hbtnFilename"), Mark::None) << "a new file: the list is no longer sorted";
}

TEST_F(FileList, MovesAtTheEdgesChangeNothingAndKeepTheSortFlags)
{
    Open();
    AddFour();
    Header(u"hbtnFilename"); // descending; the next click would sort ascending
    const std::vector<std::string> sorted = Names();
    // With four rows, row 0 cannot go up and row 3 cannot go down; -1 clears the selection, so
    // there is nothing to move. Button and menu are both tried.
    SelectRow(0);
    Click(u"btnUp");
    SelectRow(3);
    Click(u"btnDown");
    SelectRow(-1);
    Click(u"btnUp");
    MenuItem(u"menu_Down");
    EXPECT_EQ(Names(), sorted);
    // The visible proof that the flag survived: had a refused move cleared it, this click would
    // sort descending again.
    Header(u"hbtnFilename");
    EXPECT_EQ(Names(), (std::vector<std::string>{"C.pdf", "Report.pdf", "report.pdf", "x.pdf"}))
        << "the flag stayed";

    // A move clears the flags: the next click sorts descending again.
    SelectRow(1);
    Click(u"btnDown");
    EXPECT_EQ(Names(), (std::vector<std::string>{"C.pdf", "report.pdf", "Report.pdf", "x.pdf"}));
    EXPECT_EQ(static_cast<CListUI*>(Find(u"filelist"))->GetCurSel(), 2) << "the selection follows the file";
    // No row is selected again here. The menu command works on row 2, where the selection followed
    // report's neighbour, and so undoes the move.
    MenuItem(u"menu_Up");
    EXPECT_EQ(Names(), (std::vector<std::string>{"C.pdf", "Report.pdf", "report.pdf", "x.pdf"}));
    Header(u"hbtnFilename");
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.pdf", "report.pdf", "Report.pdf", "C.pdf"}));
}

// A single row has no partner to be compared with; the clicks on two different headers must
// neither lose nor double it.
TEST_F(FileList, OneItemToggleChangesNothingElse)
{
    Open();
    Drop({Pdf("plain-simple-xetex.pdf", "in", "only.pdf")});
    Header(u"hbtnState");
    Header(u"hbtnEncrypted");
    EXPECT_EQ(Names(), std::vector<std::string>{"only.pdf"});
}

TEST_F(FileList, RemovingRowsTakesTheirItemsWithThem)
{
    Open();
    EXPECT_TRUE(Find(u"txtListHint")->IsVisible()) << "the empty list says how files come in";
    AddFour();
    EXPECT_FALSE(Find(u"txtListHint")->IsVisible());
    // Row numbers count in the list as it stands after the previous removal: row 1 is C.pdf, then
    // row 2 is Report.pdf, then row 0 is x.pdf. Button, menu and key are each used once.
    SelectRow(1);
    Click(u"btnRemoveSel");
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.pdf", "report.pdf", "Report.pdf"}));
    SelectRow(2);
    MenuItem(u"menu_DeleteThis");
    EXPECT_EQ(Names(), (std::vector<std::string>{"x.pdf", "report.pdf"}));
    SelectRow(0);
    Key(VK_DELETE);
    EXPECT_EQ(Names(), std::vector<std::string>{"report.pdf"});
    // The form's own list is checked besides the visible rows; the two must shrink together, or a
    // row would stand for another file's item.
    EXPECT_EQ(form->FileList().Count(), 1u);
    SelectRow(-1);
    Click(u"btnRemoveSel"); // nothing selected: nothing happens
    Key(VK_DELETE);
    EXPECT_EQ(Rows(), 1);
    MenuItem(u"menu_DeleteAll");
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(form->FileList().Count(), 0u);
    EXPECT_TRUE(Find(u"txtListHint")->IsVisible());
    // Covers the whole test: no removal, not even of all files, asks or reports anything in a box.
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(FileList, UnlockAndInformationNeedTheRightState)
{
    if (!HaveCorpus())
        TESSARO_SKIP() << "no corpus";
    Open();
    Drop({Pdf("plain-simple-xetex.pdf", "in", "plain.pdf"),
          Pdf("r4-aes-128-user-owner.pdf", "in", "locked.pdf")});
    // Empties the record of boxes, so that the comparisons below see only those of the commands
    // under test.
    TakeBoxes();
    // The answer is queued before the command runs, so that it is waiting when the box appears.
    PlatformTest::PushMessageBoxAnswer(IDOK);
    SelectRow(0);
    MenuItem(u"menu_Decrypt");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::NoPassword)});
    PlatformTest::PushMessageBoxAnswer(IDOK);
    SelectRow(1);
    MenuItem(u"menu_Docinfo");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::DecryptFirst)});
    SelectRow(-1);
    MenuItem(u"menu_Decrypt");
    MenuItem(u"menu_Docinfo");
    MenuItem(u"menu_AssignPage");
    EXPECT_TRUE(TakeBoxes().empty()) << "commands without a selected row do nothing";

    // The password dialog's way in: the form checks the typed password on the selected row.
    SelectRow(1);
    PlatformTest::PushMessageBoxAnswer(IDOK);
    // A refused password shows a box naming the file, for which the answer was queued above. The
    // accepted one below has no answer queued and changes the row's protection and state cells.
    EXPECT_EQ(form->UnlockSelectedFile(u"wrong"), core::UnlockOutcome::Refused);
    EXPECT_EQ(TakeBoxes(),
              std::vector<std::u16string>{LangString(core::ids::InvalidPasswordNamed, {u"locked.pdf"})});
    EXPECT_EQ(form->UnlockSelectedFile(u"5678"), core::UnlockOutcome::Accepted);
    EXPECT_EQ(Cell(1, 2), u"Decrypted");
    EXPECT_EQ(Cell(1, 3), u"Waiting conversion");
    PlatformTest::PushMessageBoxAnswer(IDOK);
    // Once unlocked, the file is treated like one that never had a password: the same command now
    // gives the same message as for plain.pdf.
    MenuItem(u"menu_Decrypt");
    EXPECT_EQ(TakeBoxes(), std::vector<std::u16string>{LangString(core::ids::NoPassword)});
}

TEST_F(FileList, ADoubleClickOpensTheFileWithTheDesktop)
{
    Open();
    const fs::path file = Pdf("plain-simple-xetex.pdf", "in", "open me.pdf");
    Drop({file});
    DoubleClickRow(0);
    // The request holds the plain path, with the space in the name as it is and no URL form.
    EXPECT_EQ(PlatformTest::TakeShellOpenRequests(), std::vector<std::u16string>{U16(file.string())});
}

TEST_F(FileList, ARightClickOpensTheListMenu)
{
    Open(); // with no row to select, and through the hint over the empty list
    // topLevelWidgets also lists hidden windows, so a larger count means that a window was
    // created, not merely shown.
    const int before = QApplication::topLevelWidgets().size();
    RightClickAt(CenterOf(Find(u"filelist")));
    EXPECT_TRUE(PumpUntil([&] { return QApplication::topLevelWidgets().size() > before; }));
}

TEST_F(FileList, TheMenuKeyAndShiftF10OpenTheListMenuAtTheSelectedRow)
{
    Open();
    auto* list = static_cast<CListUI*>(Find(u"filelist"));
    Drop({Pdf("plain-simple-xetex.pdf", "in", "a.pdf"), Pdf("plain-simple-xetex.pdf", "in", "b.pdf")});
    ASSERT_TRUE(PumpUntil([&] { return list->GetCount() == 2; }));
    // Both keys must open the same menu. The rounds differ in how they end: the first chooses an
    // item, the second cancels.
    for (const bool shiftF10 : {false, true}) {
        SCOPED_TRACE(shiftF10 ? "Shift+F10" : "menu key");
        Find(u"filelist")->SetFocus();
        // Row 1 is chosen because "Move up" has a visible effect there; on row 0 it would change
        // nothing.
        list->SelectItem(1, true);
        PumpMessages();
        CControlUI* const focused = form->GetPaintManager().GetFocus(); // the selected row
        const int before = static_cast<int>(QApplication::topLevelWidgets().size());
        QKeyEvent press(QEvent::KeyPress, shiftF10 ? Qt::Key_F10 : Qt::Key_Menu,
                        shiftF10 ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(PlatformWindowWidget(*form), &press);
        QPointer<QWidget> menu; // the menu deletes itself once it closes
        ASSERT_TRUE(PumpUntil([&] {
            // Finds the menu among the visible windows: not the main window, and at least 100 px
            // wide, so that narrower ones are passed over.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != PlatformWindowWidget(*form) && w->width() >= 100)
                    menu = w;
            return static_cast<int>(QApplication::topLevelWidgets().size()) > before && menu;
        }));
        // Beside the selected row, not wherever the mouse last was.
        const RECT row = list->GetItemAt(1)->GetPos();
        // The row's rectangle is relative to the form, the menu's to the screen, so the row's top
        // is converted first. With it at y = 300, a menu top from 260 to 340 is accepted.
        const QPoint rowTop = PlatformWindowWidget(*form)->mapToGlobal(QPoint(row.left, row.top));
        EXPECT_NEAR(menu->geometry().top(), rowTop.y(), 40);
        // Opened from the keyboard, on its first item, with the focus.
        const HWND menuWindow = PlatformWindowFromWidget(menu);
        // Focus arrives through the event loop, and the keys below are meaningful only once the
        // menu has it.
        ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == menuWindow; }));
        CPaintManagerUI* menuPm = CPaintManagerUI::FromWindow(menuWindow);
        ASSERT_NE(menuPm, nullptr);
        auto* first = menuPm->FindControlAs<CListElementUI>(u"menu_Up");
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->IsHot());
        // Taken anew in each round, since the first round leaves the two files swapped.
        const std::vector<std::string> names = Names();
        auto key = [&](Qt::Key k) {
            QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(menu, &press);
            QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
            // The press may already have closed and deleted the menu; the QPointer is then null
            // and the release has no receiver.
            if (menu)
                QApplication::sendEvent(menu, &release);
        };
        key(Qt::Key_Down);
        EXPECT_FALSE(first->IsHot());
        EXPECT_TRUE(menuPm->FindControlAs<CListElementUI>(u"menu_Down")->IsHot());
        key(Qt::Key_Up);
        EXPECT_TRUE(first->IsHot());
        // The menu key chooses "Move up" with Return; Shift+F10's menu is closed with ESC.
        key(shiftF10 ? Qt::Key_Escape : Qt::Key_Return);
        ASSERT_TRUE(PumpUntil([&] { return !menu || !menu->isVisible(); }));
        if (shiftF10) {
            // Gives a command that might still be queued the time to arrive, so that the unchanged
            // names really show that nothing was chosen.
            for (int i = 0; i < 10; ++i)
                PumpMessages();
            EXPECT_EQ(Names(), names) << "ESC chooses nothing";
        } else {
            EXPECT_TRUE(PumpUntil([&] { return Names() == std::vector<std::string>{names[1], names[0]}; }));
        }
        // The focus is back in the window, on the list, which the keys reach again.
        EXPECT_TRUE(PumpUntil([&] { return ::GetFocus() == form->GetHWND(); }));
        // Window focus alone is not enough: inside the window the same control as before the menu
        // must hold it, or the arrow key below would not move the selection.
        EXPECT_EQ(form->GetPaintManager().GetFocus(), focused);
        list->SelectItem(1, true);
        Key(VK_UP);
        EXPECT_EQ(list->GetCurSel(), 0);
    }
    // A menu the mouse opens starts without a highlight.
    const int before = static_cast<int>(QApplication::topLevelWidgets().size());
    RightClickAt(CenterOf(list->GetItemAt(0)));
    QPointer<QWidget> menu;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != PlatformWindowWidget(*form) && w->width() >= 100)
                menu = w;
        return static_cast<int>(QApplication::topLevelWidgets().size()) > before && menu;
    }));
    CPaintManagerUI* menuPm = CPaintManagerUI::FromWindow(PlatformWindowFromWidget(menu));
    ASSERT_NE(menuPm, nullptr);
    // The counterpart of the keyboard case above, where the same item was highlighted as soon as
    // the menu had the focus.
    EXPECT_FALSE(menuPm->FindControlAs<CListElementUI>(u"menu_Up")->IsHot());
    ::DestroyWindow(PlatformWindowFromWidget(menu));
}

} // namespace
} // namespace tessaro::test
