// Every text of the four dialogs fits its control in all three languages: the skins' own texts,
// the string-table texts the dialogs put in (in each state that shows them) and every combo item.
#include "DialogTestSupport.h"

#include "core/StringIds.h"

#include <QFontMetrics>

using namespace tessaro::dialogtest;
namespace ids = core::ids;

namespace {

// Controls that show a file's data; a long title is cut with an ellipsis on purpose.
bool ShowsData(const CStdString& name)
{
    for (const char16_t* data : {u"txtfname", u"view_biaoti", u"view_fubiaoti", u"view_zuozhe",
                                 u"view_guanjianzi", u"Lab5", u"Lab6", u"Lab7", u"Lab8", u"Lab9"})
        if (name == data)
            return true;
    return false;
}

class DialogTextsFitTest : public DialogTest {
protected:
    // Every text-bearing control of the window that is shown: its text within its box.
    static void ExpectEveryTextFits(HWND window, const std::string& where)
    {
        CPaintManagerUI* pm = CPaintManagerUI::FromWindow(window);
        ASSERT_NE(pm, nullptr);
        pm->UpdateLayout();
        int checked = 0;
        for (CControlUI* c : VisibleControls(*pm)) {
            if (!c->IsVisible() || ShowsData(c->GetName()))
                continue;
            if (auto* combo = static_cast<CComboUI*>(c->GetInterface(u"Combo"))) {
                CRect box = combo->GetPos();
                box.Deflate(combo->GetTextPadding());
                const QFontMetrics metrics(pm->GetFont(-1));
                for (int i = 0; i < combo->GetCount(); ++i) {
                    const QString text =
                        QString::fromStdU16String(combo->GetItemAt(i)->GetText().GetStdString());
                    EXPECT_LE(metrics.horizontalAdvance(text), box.GetWidth())
                        << where << ": " << combo->GetName().ToUtf8() << " item " << i << " \""
                        << text.toStdString() << "\"";
                    ++checked;
                }
                continue;
            }
            auto* label = static_cast<CLabelUI*>(c->GetInterface(u"Label"));
            if (!label || label->GetText().IsEmpty() || c->GetInterface(u"Edit"))
                continue;
            CRect box = label->GetPos();
            box.Deflate(label->GetTextPadding());
            if (c->GetInterface(u"Option"))
                box.left = std::max<long>(box.left, label->GetPos().left + 24); // the check box or radio
            const QFontMetrics metrics(pm->GetFont(label->GetFont()));
            const QString text = QString::fromStdU16String(label->GetText().GetStdString());
            if (label->GetTextStyle() & DT_WORDBREAK) {
                const QRect needed =
                    metrics.boundingRect(QRect(0, 0, box.GetWidth(), 100000), Qt::TextWordWrap, text);
                EXPECT_LE(needed.height(), box.GetHeight())
                    << where << ": " << c->GetName().ToUtf8() << " \"" << text.toStdString() << "\" needs "
                    << needed.height() << " px, has " << box.GetHeight();
            } else {
                EXPECT_LE(metrics.horizontalAdvance(text), box.GetWidth())
                    << where << ": " << c->GetName().ToUtf8() << " \"" << text.toStdString() << "\"";
            }
            ++checked;
        }
        EXPECT_GT(checked, 3) << where;
    }

    HWND OpenEncrypt(int version, int components)
    {
        EncryptSetting s;
        s.Version = version;
        s.Components = components;
        s.UseOpenPassword = 1;
        s.UseOwnerPassword = components == 3 ? 0 : 1;
        s.OpenPassword = u"a";
        s.AttachPassword = u"b";
        s.OwnerPassword = u"c";
        m_form->SetEncryptSetting(s);
        FormCommand(u"click", u"btnEncrypt");
        return FindDialog(u"EncryptDialog");
    }
};

TEST_F(DialogTextsFitTest, NoTextIsCutInAnyLanguageOrState)
{
    for (int language : kLanguages) {
        OpenForm(language);
        const std::string lang = "language " + std::to_string(language);
        // 40-bit (copying with access, the 40-bit items), 128-bit with the open password required,
        // all but metadata, and attachments only.
        for (auto [version, components] : {std::pair{0, 1}, {3, 1}, {4, 2}, {3, 3}}) {
            HWND d = OpenEncrypt(version, components);
            ASSERT_NE(d, nullptr);
            ExpectEveryTextFits(d, lang + " encryption level " + std::to_string(version) + " scope " +
                                       std::to_string(components));
            CloseDialogWindow(d);
        }
        FormCommand(u"menu_About");
        HWND about = FindDialog(u"MyAboutDialog");
        ASSERT_NE(about, nullptr);
        ExpectEveryTextFits(about, lang + " about");
        CloseDialogWindow(about);
        // The skins' own texts of the two file dialogs (their data fields are left out).
        ForEachFileDialog(
            [&](HWND d, const std::string& what) { ExpectEveryTextFits(d, lang + " " + what); });
        ASSERT_FALSE(HasFatalFailure());
    }
}

} // namespace
