// The language dialog over a real main window, in-process on Qt's offscreen platform, with the
// skin archives of the build: Save rebuilds the main window in the chosen language with an empty
// list and that skin's fonts; Cancel and the close button change nothing.
#include "dialogs/LanguageChoose.h"
#include "core/StringIds.h"
#include "mainwnd/CTessaroForm.h"
#include "platform/Profile.h"
#include "platform/Utf8.h"
#include "platform/qt/Window.h"
#include "settings/LangString.h"
#include "settings/SettingsFile.h"
#include "support/TempDir.h"
#include "support/qt/PumpUntil.h"
#include "ui/CComboUI.h"
#include "ui/CControlUI.h"
#include "ui/CListUI.h"
#include "ui/COptionUI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using tessaro::test::PumpUntil;
using tessaro::test::TempDir;

// Each test starts from a shown English main window with three listed files and linearized output
// switched on, so a rebuild shows as a change in language, list, fonts or settings.
class LanguageChooseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + u"skin").GetData());
        // A settings file of the test's own that asks for linearized output.
        m_settings = Utf8ToUtf16((m_dir / "setting.ini").string());
        // Written before the form exists, so the window comes up with opLineOut selected.
        WritePrivateProfileStringW(u"OutputSetting", u"LineOut", u"1", m_settings.c_str());
        m_form = std::make_unique<CTessaroForm>();
        // The settings path and the language are set before Create, which builds the window from
        // them. Language 1 is English; the dialog's list has Simplified Chinese at 0 and Japanese
        // at 2.
        m_form->SetSettingsFilePath(m_settings);
        m_form->SetLanguage(1);
        ASSERT_NE(m_form->Create(nullptr, u"Tessaro", UI_WNDSTYLE_FRAME, 0, 0, 0, 700, 450), nullptr);
        ::ShowWindow(*m_form, SW_SHOW);
        PumpMessages();
        for (const char16_t* name : {u"a.pdf", u"b.pdf", u"c.pdf"}) {
            FileItem item;
            // The three files need not exist: the items are appended without a probe.
            item.FileName = name;
            item.FolderPath = u"/tmp/";
            ASSERT_TRUE(m_form->AppendFileItem(item));
        }
        ASSERT_EQ(List()->GetCount(), 3);
        // The baseline for the Save test, where fonts added to the old ones instead of replacing
        // them would raise the count.
        m_fontsBefore = m_form->GetPaintManager().GetFontCount();
    }
    void TearDown() override
    {
        // The window is destroyed while its form object still exists; only then is the object
        // released.
        if (::IsWindow(*m_form))
            ::DestroyWindow(*m_form);
        m_form.reset();
        // The skin archive is a static setting shared by the whole process. The Save test leaves
        // the Japanese one behind, which the next test must not inherit.
        CPaintManagerUI::SetResourceZip(u"TessaroEN.zip", true);
        PumpMessages();
    }

    // Looked up at each call, because Save rebuilds the window and a pointer kept from before
    // would point to a control that is gone. It can be null during the rebuild.
    CListUI* List() { return static_cast<CListUI*>(m_form->GetPaintManager().FindControl(u"filelist")); }
    CStdString Text(const char16_t* name)
    {
        CControlUI* c = m_form->GetPaintManager().FindControl(name);
        return c ? c->GetText() : CStdString();
    }

    // Opens the dialog over the form as the main menu's "menu_Lang" does, keeping hold of it.
    LanguageChoose* OpenDialog()
    {
        auto* dialog = new LanguageChoose;
        if (!ModalDialogBase::OpenModal(dialog, *m_form))
            return nullptr;
        // The dialog needs the form to carry out the choice, so this comes before any click on
        // Save.
        dialog->SetOwnerForm(m_form.get());
        ::ShowWindow(*dialog, SW_SHOWNORMAL);
        PumpMessages();
        // Click aims at the middle of a control's rectangle, so the layout has to be settled
        // before the dialog is handed out.
        dialog->GetPaintManager().UpdateLayout();
        return dialog;
    }
    static void Click(LanguageChoose* dialog, const char16_t* name)
    {
        CControlUI* c = dialog->GetPaintManager().FindControl(name);
        ASSERT_NE(c, nullptr) << CStdString(name).ToUtf8();
        const RECT& rc = c->GetPos();
        const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        // The press itself may close the dialog. The handle is copied first, and the release is
        // sent only if the window is still there, without touching the dialog pointer.
        const HWND hwnd = *dialog;
        ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
        ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        if (::IsWindow(hwnd))
            ::SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
    }

    COptionUI* LineOut()
    {
        return static_cast<COptionUI*>(m_form->GetPaintManager().FindControl(u"opLineOut"));
    }

    TempDir m_dir;
    std::u16string m_settings;
    std::unique_ptr<CTessaroForm> m_form;
    int m_fontsBefore = 0;
};

} // namespace

TEST_F(LanguageChooseTest, TheDialogOffersTheThreeLanguagesWithTheCurrentOneSelected)
{
    LanguageChoose* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    const HWND hwnd = *dialog;
    EXPECT_EQ(GetWindowTextW(hwnd), LangString(core::ids::LanguageDialogCaption))
        << "its caption, as it paints it";
    EXPECT_FALSE(::IsWindowEnabled(*m_form)) << "the form waits while the dialog is open";
    auto* combo = static_cast<CComboUI*>(dialog->GetPaintManager().FindControl(u"cmbLanguage"));
    ASSERT_NE(combo, nullptr);
    // The positions in the list are the language numbers, which is why the entry selected for the
    // English form is 1.
    ASSERT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetCurSel(), 1) << "the English skin has English selected";
    EXPECT_EQ(combo->GetItemAt(0)->GetText(), CStdString::FromUtf8("简体中文"));
    EXPECT_EQ(combo->GetItemAt(2)->GetText(), CStdString::FromUtf8("日本語"));
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); }));
    EXPECT_TRUE(::IsWindowEnabled(*m_form));
}

TEST_F(LanguageChooseTest, SaveRebuildsTheMainWindowInTheChosenLanguageWithAnEmptyList)
{
    // A choice made since the settings were read: the choice of a language saves it with the
    // language, so the rebuild, which reads the file again, keeps it.
    ASSERT_TRUE(LineOut()->IsSelected());
    // The file still says 1 while the form now says 0, so the checks at the end can tell a saved
    // choice from the old file.
    LineOut()->Selected(false);
    LanguageChoose* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    const HWND hwnd = *dialog;
    auto* combo = static_cast<CComboUI*>(dialog->GetPaintManager().FindControl(u"cmbLanguage"));
    ASSERT_NE(combo, nullptr);
    combo->SelectItem(2);
    Click(dialog, u"savebtn");
    // The rebuild may still be under way after the dialog has gone, and there may be no list then.
    // The null check covers that moment, and a count of 0 tells the new list from the old one with
    // 3 files.
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd) && List() && List()->GetCount() == 0; }));

    EXPECT_EQ(m_form->GetLanguageIndex(), 2);
    EXPECT_EQ(CPaintManagerUI::GetResourceZip(), u"TessaroJP.zip");
    EXPECT_EQ(m_form->FileList().Count(), 0u);
    EXPECT_EQ(Text(u"btnStart"), CStdString::FromUtf8("開始")) << "the Japanese skin's texts";
    EXPECT_EQ(LangString(core::ids::Notice), CStdString::FromUtf8("提示").GetStdString())
        << "and the Japanese string table";
    // The Japanese skin's fonts only, none of the English skin's left over.
    const TFontInfo& font = m_form->GetPaintManager().GetDefaultFontInfo();
    EXPECT_EQ(font.name, u"Noto Sans CJK JP");
    EXPECT_EQ(m_form->GetPaintManager().GetFontCount(), m_fontsBefore);
    for (int i = 0; i < m_form->GetPaintManager().GetFontCount(); ++i)
        EXPECT_EQ(m_form->GetPaintManager().GetFont(i).families().value(0),
                  QStringLiteral("Noto Sans CJK JP"))
            << "font " << i;
    EXPECT_FALSE(LineOut()->IsSelected()) << "the settings as they were when the language was chosen";
    EXPECT_EQ(ReadStartupLang(m_settings), 2) << "the language is kept for the next start";
    EncryptSetting encrypt;
    OutputSetting output;
    ASSERT_TRUE(LoadSettingsFile(m_settings, encrypt, output));
    // The file began with LineOut at 1, so 0 shows that Save wrote the form's current choice and
    // not just the language.
    EXPECT_EQ(output.LineOut, 0);
    EXPECT_TRUE(::IsWindowVisible(*m_form));
    EXPECT_TRUE(::IsWindowEnabled(*m_form));
}

TEST_F(LanguageChooseTest, CancelAndTheCloseButtonChangeNothing)
{
    for (const char16_t* button : {u"cancelbtn", u"closebtn"}) {
        LanguageChoose* dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr);
        const HWND hwnd = *dialog;
        // Another language is picked first, so that Cancel and the close button have a choice to
        // throw away.
        static_cast<CComboUI*>(dialog->GetPaintManager().FindControl(u"cmbLanguage"))->SelectItem(0);
        Click(dialog, button);
        ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); })) << CStdString(button).ToUtf8();
        // A rebuild started by mistake could still be waiting in the message queue. These rounds
        // let it run, so the checks below would see it.
        for (int i = 0; i < 10; ++i)
            PumpMessages();
        EXPECT_EQ(m_form->GetLanguageIndex(), 1);
        EXPECT_EQ(CPaintManagerUI::GetResourceZip(), u"TessaroEN.zip");
        EXPECT_EQ(List()->GetCount(), 3) << "the list keeps its files";
        EXPECT_EQ(Text(u"btnStart"), u"Start");
        EXPECT_EQ(m_form->GetPaintManager().GetDefaultFontInfo().name, u"Noto Sans");
        EXPECT_TRUE(::IsWindowEnabled(*m_form));
    }
}
