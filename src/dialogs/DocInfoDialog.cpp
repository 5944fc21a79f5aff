#include "dialogs/DocInfoDialog.h"

#include "core/ErrorMessages.h"
#include "core/StringIds.h"
#include "settings/LangString.h"
#include "ui/CControlUI.h"

namespace {

bool Is(const CStdString& text, const char16_t* name)
{
    return text.CompareNoCase(name) == 0;
}

// The controls of the fields, in core::DocInfoField order.
constexpr const char16_t* kFieldControls[core::DocFieldCount] = {
    u"txtfname", u"view_biaoti", u"view_fubiaoti", u"view_zuozhe", u"view_guanjianzi",
    u"Lab5",     u"Lab6",        u"Lab7",          u"Lab8",        u"Lab9",
};

} // namespace

void DocInfoDialog::InitWindow()
{
    SetCaption(LangString(core::ids::DocInfoDialogCaption));
}

void DocInfoDialog::Notify(TNotifyUI& msg)
{
    if (!Is(msg.sType, u"click") || !msg.pSender)
        return;
    const CStdString name = msg.pSender->GetName();
    if (Is(name, u"btnOK") || Is(name, u"btnClose"))
        CloseDialog();
}

bool DocInfoDialog::LoadDocInfo(FileItem& item)
{
    return ShowDocInfo(core::ReadDocInfo(item));
}

bool DocInfoDialog::ShowDocInfo(const core::DocInfoRead& read)
{
    for (std::size_t i = 0; i < read.fields.size() && i < core::DocFieldCount; ++i)
        if (CControlUI* control = m_PaintManager.FindControl(kFieldControls[i])) {
            control->SetText(read.fields[i].c_str());
            // A long value is cut with an ellipsis; the whole of it shows under the mouse.
            control->SetToolTip(read.fields[i].c_str());
        }
    if (read.errorCode) {
        ::ShowLangMessage(m_hWnd, core::ErrorMessageId(*read.errorCode), core::ids::Notice, MB_OK);
        return true;
    }
    if (!read.loaded) {
        // Nothing to show and nothing to say why: tell the user, and the program goes on.
        ::ShowLangMessage(GetModalOwner(), core::ids::FileCannotBeOpened, core::ids::Notice, MB_OK);
        CloseDialog();
        return false;
    }
    return true;
}
