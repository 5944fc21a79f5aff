#include "dialogs/LanguageChoose.h"
#include "dialogs/IDialogOwner.h"

#include "core/CoreMessages.h"
#include "core/StringIds.h"
#include "settings/LangString.h"
#include "ui/CComboUI.h"
#include "ui/CControlUI.h"

#include <chrono>
#include <thread>

void LanguageChoose::InitWindow()
{
    SetCaption(LangString(core::ids::LanguageDialogCaption));
    m_cmbLanguage = m_PaintManager.FindControlAs<CComboUI>(u"cmbLanguage");
}

void LanguageChoose::Notify(TNotifyUI& msg)
{
    if (msg.sType != u"click" || !msg.pSender)
        return;
    const CStdString name = msg.pSender->GetName();
    if (name.CompareNoCase(u"closebtn") == 0 || name.CompareNoCase(u"cancelbtn") == 0)
        CloseDialog();
    else if (name.CompareNoCase(u"savebtn") == 0)
        SaveChoice();
}

void LanguageChoose::SaveChoice()
{
    if (!m_pOwnerForm || !m_cmbLanguage) {
        CloseDialog();
        return;
    }
    // The selection index is the language index; none selected (-1) means English, as any
    // index that is not a language does.
    // Kept at once: the window builds itself again from the file, and a close by the window
    // manager would otherwise lose the choice. A file that cannot be written says so in its box.
    m_pOwnerForm->ChooseLanguage(m_cmbLanguage->GetCurSel());
    const HWND form = m_pOwnerForm->GetOwnerWindow();
    ::ShowWindow(m_hWnd, SW_HIDE);
    ::ShowWindow(form, SW_HIDE);
    // The main window builds itself again from the new archive when its loop takes the message,
    // after this dialog has gone.
    ::PostMessageW(form, WM_RELOAD_SKIN, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::ShowWindow(form, SW_SHOW);
    CloseDialog();
}
