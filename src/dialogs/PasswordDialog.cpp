#include "dialogs/PasswordDialog.h"
#include "dialogs/IDialogOwner.h"

#include <string>

#include "core/PasswordUnlock.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "settings/LangString.h"
#include "ui/CEditUI.h"

namespace {

constexpr UINT kPasswordChars = 32;

bool Is(const CStdString& text, const char16_t* name)
{
    return text.CompareNoCase(name) == 0;
}

} // namespace

void PasswordDialog::InitWindow()
{
    SetCaption(LangString(core::ids::PasswordDialogCaption));
    m_inputpw = m_PaintManager.FindControlAs<CEditUI>(u"inputpw");
    if (m_inputpw) {
        m_inputpw->SetMaxChar(kPasswordChars);
        m_PaintManager.SetFocusNeeded(m_inputpw);
    }
}

void PasswordDialog::SetFileName(const std::u16string& name)
{
    if (CControlUI* prompt = m_PaintManager.FindControl(u"prompt")) {
        prompt->SetText(LangString(core::ids::PasswordPromptNamed, {name}).c_str());
        prompt->NeedUpdate();
    }
}

void PasswordDialog::Notify(TNotifyUI& msg)
{
    if (!Is(msg.sType, u"click") || !msg.pSender)
        return;
    const CStdString name = msg.pSender->GetName();
    if (Is(name, u"closebtn") || Is(name, u"cancelbtn"))
        CloseDialog();
    else if (Is(name, u"savebtn"))
        Submit();
}

void PasswordDialog::Submit()
{
    std::u16string password;
    core::ScopedSecret wipe(password);
    if (m_inputpw)
        m_inputpw->CopyTextTo(password);
    if (password.empty()) {
        ::ShowLangMessage(m_hWnd, core::ids::InputPassword, core::ids::Notice, MB_OK);
        return;
    }
    const core::UnlockOutcome outcome =
        m_form ? m_form->UnlockSelectedFile(password, m_hWnd) : core::UnlockOutcome::NoItem;
    if (outcome == core::UnlockOutcome::Refused) {
        // The refusal was told over this dialog, which stays for another try: the text selected,
        // so that typing replaces it.
        if (m_inputpw) {
            m_PaintManager.SetFocusNeeded(m_inputpw);
            m_inputpw->SetFocus();
            m_inputpw->SetSelAll();
        }
        return;
    }
    m_inputpw->WipeText();
    if (outcome == core::UnlockOutcome::NoItem) {
        // Over the main window rather than this dialog, which closes at once: the main window
        // stays disabled until the box is answered.
        ::ShowLangMessage(GetModalOwner(), core::ids::InvalidPassword, core::ids::Notice, MB_OK);
    }
    CloseDialog();
}

void PasswordDialog::OnFinalMessage(HWND hWnd)
{
    // Cancelling never reaches Submit, so text still typed in is wiped here.
    if (m_inputpw)
        m_inputpw->WipeText();
    ModalDialogBase::OnFinalMessage(hWnd);
}
