#include "dialogs/MyAboutDialog.h"

#include "core/StringIds.h"
#include "platform/Utf8.h"
#include "settings/LangString.h"
#include "ui/CRichEditUI.h"

namespace {

bool Is(const CStdString& text, const char16_t* name)
{
    return text.CompareNoCase(name) == 0;
}

} // namespace

void MyAboutDialog::InitWindow()
{
    SetCaption(LangString(core::ids::AboutDialogCaption));
    if (CControlUI* product = m_PaintManager.FindControl(u"product"))
        product->SetText(LangString(core::ids::AboutProductVersion, {Utf8ToUtf16(TESSARO_VERSION)}).c_str());
    m_richedit = m_PaintManager.FindControlAs<CRichEditUI>(u"view_richedit");
    if (!m_richedit)
        return;
    m_richedit->SetText(u"");
    std::vector<UINT> ids;
    for (UINT id = core::ids::AboutFirst; id <= core::ids::AboutLast; ++id)
        ids.push_back(id);
    AppendParagraphs(ids);
}

void MyAboutDialog::AppendParagraphs(const std::vector<UINT>& ids)
{
    if (!m_richedit)
        return;
    for (UINT id : ids) {
        // Declared inside the loop so that it starts zeroed for each id and no text carries over
        // from the one before.
        char16_t buffer[ABOUT_TEXT_CAPACITY] = {};
        if (LoadLangString(buffer, ABOUT_TEXT_CAPACITY, id) && buffer[0])
            m_richedit->AppendText(buffer); // without undo; each paragraph brings its own breaks
    }
}

void MyAboutDialog::Notify(TNotifyUI& msg)
{
    if (!Is(msg.sType, u"click") || !msg.pSender)
        return;
    const CStdString name = msg.pSender->GetName();
    if (Is(name, u"OKbtn") || Is(name, u"closebtn"))
        CloseDialog();
}
