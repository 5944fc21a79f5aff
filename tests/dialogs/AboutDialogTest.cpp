// The About dialog: the seven paragraphs of the current language, in order, in a read-only view.
#include "DialogTestSupport.h"

#include "core/StringIds.h"
#include "dialogs/MyAboutDialog.h"
#include "platform/Utf8.h"
#include "shell/ModalDialogBase.h"

#include <QTextEdit>

using namespace tessaro::dialogtest;
namespace ids = core::ids;

namespace {

class AboutDialogTest : public DialogTest {
protected:
    // Goes through the menu command as a user would. FindDialog gives null unless exactly one such
    // window is visible, so a dialog left over from an earlier opening fails the test too.
    HWND Open()
    {
        FormCommand(u"menu_About");
        return FindDialog(u"MyAboutDialog");
    }
    // Joined without separators, in the order given, from the language current at the time of the
    // call; the form must therefore be opened in its language first.
    static std::u16string Paragraphs(std::initializer_list<UINT> which)
    {
        std::u16string text;
        for (UINT id : which)
            text += LangString(id);
        return text;
    }
    static std::u16string AllParagraphs()
    {
        std::u16string text;
        for (UINT id = ids::AboutFirst; id <= ids::AboutLast; ++id)
            text += LangString(id);
        return text;
    }
};

TEST_F(AboutDialogTest, TheSevenParagraphsOfTheLanguageInOrder)
{
    std::vector<std::u16string> seen;
    for (int language : kLanguages) {
        OpenForm(language);
        // The second opening shows that the text is neither lost nor doubled, and each opening
        // leaves by another button.
        for (int time = 0; time < 2; ++time) {
            HWND d = Open();
            ASSERT_NE(d, nullptr);
            auto* view = FindAs<CRichEditUI>(d, u"view_richedit");
            ASSERT_NE(view, nullptr);
            ASSERT_NE(view->GetNativeEditor(), nullptr);
            EXPECT_TRUE(view->GetNativeEditor()->isReadOnly());
            EXPECT_EQ(view->GetText(), AllParagraphs()) << "language " << language << " opening " << time;
            EXPECT_NE(view->GetText().GetStdString().find(LangString(ids::AboutFirst).substr(0, 10)),
                      std::u16string::npos);
            seen.push_back(view->GetText().GetStdString());
            // The product line names the version the program was built as.
            const std::u16string product = Find(d, u"product")->GetText().GetStdString();
            EXPECT_EQ(product, LangString(ids::AboutProductVersion, {Utf8ToUtf16(TESSARO_TEST_VERSION)}));
            // The line above compares two texts built from the same string table; this one shows
            // that the version itself reached the label.
            EXPECT_NE(product.find(Utf8ToUtf16(TESSARO_TEST_VERSION)), std::u16string::npos);
            Click(d, time == 0 ? u"OKbtn" : u"closebtn");
            // The modal dialog must be gone before the form is checked for being enabled again.
            ASSERT_TRUE(PumpUntil([&] { return !IsWindow(d); }));
            EXPECT_TRUE(IsWindowEnabled(Form()));
        }
    }
    // Three languages with two openings each: 0 and 1 are the first language, 2 and 3 the second,
    // 4 and 5 the third.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], seen[1]) << "the same each time";
    EXPECT_NE(seen[0], seen[2]) << "another language, another text";
    EXPECT_NE(seen[2], seen[4]);
}

TEST_F(AboutDialogTest, AnIdWithoutTextAddsNothingAndTheOthersStayInOrder)
{
    // Opened directly instead of by the menu, because the test needs the object itself to call
    // AppendParagraphs.
    auto* dialog = new MyAboutDialog;
    ASSERT_TRUE(ModalDialogBase::OpenModal(dialog, Form()));
    const HWND d = *dialog;
    auto* view = FindAs<CRichEditUI>(d, u"view_richedit");
    const std::u16string before = view->GetText().GetStdString();
    ASSERT_EQ(before, AllParagraphs());
    // Two of the four ids have no text. The other two are given last before first, so the expected
    // text also shows that the caller's order is kept, not the order of the ids.
    dialog->AppendParagraphs({ids::AboutLast, 0xFFFF, ids::AboutFirst, 180});
    EXPECT_EQ(view->GetText(), before + Paragraphs({ids::AboutLast, ids::AboutFirst}));

    // A language without a string table: every paragraph is missing, and the view stays empty.
    ::SendMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Changed with the form already up, so only the dialog opened next is affected by the missing
    // table; TearDown puts English back for the tests that follow.
    SetCurrentLangId(1031);
    FormCommand(u"menu_About");
    HWND empty = FindDialog(u"MyAboutDialog");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(FindAs<CRichEditUI>(empty, u"view_richedit")->GetText().IsEmpty());
}

} // namespace
