// Keyboard use as a person sees it, in every window and language: each button and list Tab
// reaches shows a focus ring, and the title-bar buttons are out of the Tab order (Space on an
// unseen close button would end the program).
#include "DialogTestSupport.h"

#include "dialogs/LanguageChoose.h"

using namespace tessaro::dialogtest;

namespace {

bool IsTitleBarButton(const CStdString& name)
{
    for (const char16_t* title : {u"menubtn", u"minbtn", u"maxbtn", u"closebtn", u"btnClose"})
        if (name == title)
            return true;
    return false;
}

class FocusLookTest : public DialogTest {
protected:
    static void ExpectFocusLooks(HWND window, const std::string& where)
    {
        CPaintManagerUI* pm = CPaintManagerUI::FromWindow(window);
        ASSERT_NE(pm, nullptr) << where;
        int buttons = 0;
        for (CControlUI* c : VisibleControls(*pm)) {
            const bool tabStop = (c->GetControlFlags() & UIFLAG_TABSTOP) != 0;
            const std::string name = where + ": " + c->GetName().ToUtf8();
            if (IsTitleBarButton(c->GetName())) {
                EXPECT_FALSE(tabStop) << name << " is a title-bar button in the Tab order";
                continue;
            }
            // Options draw their own ring around the box, edits and combos their own border.
            const bool framed =
                c->GetInterface(u"List") || (c->GetInterface(u"Button") && !c->GetInterface(u"Option"));
            if (!tabStop || !framed)
                continue;
            EXPECT_NE(c->GetFocusBorderColor(), 0u) << name << " shows no focus";
            EXPECT_GT(c->GetBorderSize(), 0) << name << " has no border to show the focus with";
            ++buttons;
        }
        EXPECT_GT(buttons, 0) << where;
    }
};

TEST_F(FocusLookTest, EveryButtonTabReachesShowsItsFocusInEveryWindow)
{
    for (int language : kLanguages) {
        OpenForm(language);
        const std::string lang = "language " + std::to_string(language);
        ExpectFocusLooks(Form(), lang + " main window");

        FormCommand(u"click", u"btnEncrypt");
        HWND encrypt = FindDialog(u"EncryptDialog");
        ASSERT_NE(encrypt, nullptr);
        ExpectFocusLooks(encrypt, lang + " encryption settings");
        CloseDialogWindow(encrypt);

        FormCommand(u"menu_About");
        HWND about = FindDialog(u"MyAboutDialog");
        ASSERT_NE(about, nullptr);
        ExpectFocusLooks(about, lang + " about");
        CloseDialogWindow(about);

        ForEachFileDialog([&](HWND d, const std::string& what) { ExpectFocusLooks(d, lang + " " + what); });
        ASSERT_FALSE(HasFatalFailure());

        auto* choose = new LanguageChoose;
        ASSERT_TRUE(ModalDialogBase::OpenModal(choose, Form()));
        choose->SetOwnerForm(m_form.get());
        const HWND c = *choose;
        ExpectFocusLooks(c, lang + " language");
        CloseDialogWindow(c);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(c); }));
    }
}

} // namespace
