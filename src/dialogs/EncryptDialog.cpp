#include "dialogs/EncryptDialog.h"
#include "dialogs/IDialogOwner.h"

#include <algorithm>

#include "core/PasswordRules.h"
#include "core/SecretWipe.h"
#include "core/StringIds.h"
#include "platform/MessageBox.h"
#include "settings/LangString.h"
#include "ui/CComboUI.h"
#include "ui/CEditUI.h"
#include "ui/CListLabelElementUI.h"
#include "ui/COptionUI.h"

namespace {

constexpr DWORD kGrey = 0xFFC0C0C0;  // a password edit that is off
constexpr DWORD kWhite = 0xFFFFFFFF; // a password edit that is on
constexpr UINT kPasswordChars = 32;

bool Is(const CStdString& text, const char16_t* name)
{
    return text.CompareNoCase(name) == 0;
}

void Enable(CControlUI* control, bool on)
{
    if (control)
        control->SetEnabled(on);
}

bool IsSelected(const COptionUI* option)
{
    return option && option->IsSelected();
}

CListLabelElementUI* NewItem(UINT id)
{
    auto* item = new CListLabelElementUI;
    item->SetText(LangString(id).c_str());
    return item;
}

// The cipher and key length that "txtLevel" names for each level; the same in every language.
const char16_t* LevelText(int level)
{
    switch (level) {
    case 0:
        return u"40-bit RC4";
    case 1:
    case 2:
        return u"128-bit RC4";
    case 3:
        return u"128-bit AES";
    default:
        return u"256-bit AES";
    }
}

} // namespace

void EncryptDialog::InitWindow()
{
    SetCaption(LangString(core::ids::EncryptDialogCaption));
    CPaintManagerUI& pm = m_PaintManager;
    m_cmbVersion = pm.FindControlAs<CComboUI>(u"cmbVersion");
    m_txtLevel = pm.FindControl(u"txtLevel");
    m_opAll = pm.FindControlAs<COptionUI>(u"opAll");
    m_opMeta = pm.FindControlAs<COptionUI>(u"opMeta");
    m_opAttach = pm.FindControlAs<COptionUI>(u"opAttach");
    m_txtContent = pm.FindControl(u"txtContent");
    m_opUseUserPass = pm.FindControlAs<COptionUI>(u"opUseUserPass");
    m_edtUserPass = pm.FindControlAs<CEditUI>(u"edtUserPass");
    m_txtPassRequire = pm.FindControl(u"txtPassRequire");
    m_opUseOwnerPass = pm.FindControlAs<COptionUI>(u"opUseOwnerPass");
    m_edtOwnerPass = pm.FindControlAs<CEditUI>(u"edtOwnerPass");
    m_cmbPrint = pm.FindControlAs<CComboUI>(u"cmbPrint");
    m_cmbChange = pm.FindControlAs<CComboUI>(u"cmbChange");
    m_opCopy = pm.FindControlAs<COptionUI>(u"opCopy");
    m_opScreen = pm.FindControlAs<COptionUI>(u"opScreen");
    for (CEditUI* edit : {m_edtUserPass, m_edtOwnerPass}) {
        if (!edit)
            continue;
        edit->SetMaxChar(kPasswordChars);
        edit->SetPasswordMode(true);
        edit->SetPasswordChar(u'*');
        edit->SetBkColor(kGrey);
    }
    m_setting = EncryptSetting{};
    m_setting.Version = 3;
    m_setting.Components = 0;
    m_setting.UseOpenPassword = 0;
    m_setting.UseOwnerPassword = 0;
    m_setting.PrintAllowed = 0;
    m_setting.ChangeAllowed = 0;
    m_setting.Copy = 0;
    m_setting.Access = 1;
}

void EncryptDialog::OnFinalMessage(HWND hWnd)
{
    // The working copy and the edits hold passwords: nothing of them stays in freed memory.
    core::WipePasswords(m_setting);
    for (CEditUI* edit : {m_edtUserPass, m_edtOwnerPass})
        if (edit)
            edit->WipeText();
    ModalDialogBase::OnFinalMessage(hWnd);
}

CControlUI* EncryptDialog::Label(const char16_t* name)
{
    return m_PaintManager.FindControl(name);
}

void EncryptDialog::SetText(CControlUI* control, UINT id)
{
    if (control)
        control->SetText(LangString(id).c_str());
}

void EncryptDialog::SetPasswordEdit(CEditUI* edit, bool on)
{
    if (!edit)
        return;
    edit->SetEnabled(on);
    edit->SetBkColor(on ? kWhite : kGrey);
}

// --- Loading ---------------------------------------------------------------------------------

void EncryptDialog::SelectClamped(CComboUI* combo, std::int32_t& field)
{
    if (!combo || combo->GetCount() == 0)
        return;
    // A stored choice past the end of the current layout (level 0 with full-quality printing, say)
    // becomes the layout's nearest item, and the working copy says so too.
    const int index = std::clamp<int>(field, 0, combo->GetCount() - 1);
    combo->SelectItem(index);
    field = combo->GetCurSel() >= 0 ? combo->GetCurSel() : field;
}

void EncryptDialog::LoadSettings()
{
    if (m_form)
        m_form->GetEncryptSetting(m_setting);
    const EncryptSetting stored = m_setting;

    // 1-3: the level, with its reaction also when the combo already showed it, then its row once more.
    int level = m_setting.Version;
    if (m_cmbVersion && m_cmbVersion->GetCount() > 0) {
        level = std::clamp<int>(level, 0, m_cmbVersion->GetCount() - 1);
        const int before = m_cmbVersion->GetCurSel();
        m_cmbVersion->SelectItem(level);
        if (m_cmbVersion->GetCurSel() == before)
            OnLevelChosen(level);
    } else {
        OnLevelChosen(level);
    }
    m_setting.Version = level;
    if (m_txtLevel)
        m_txtLevel->SetText(LevelText(level));
    Enable(m_opMeta, level >= 2);
    Enable(m_opAttach, level >= 3);
    if (m_opScreen)
        m_opScreen->SetVisible(level != 0);

    // 4-7: the two password options and their edits.
    if (m_opUseUserPass)
        m_opUseUserPass->Selected(m_setting.UseOpenPassword != 0);
    ShowOpenPasswordState(IsSelected(m_opUseUserPass));
    if (m_edtUserPass)
        m_edtUserPass->SetText(m_setting.OpenPassword.c_str());
    if (m_opUseOwnerPass)
        m_opUseOwnerPass->Selected(m_setting.UseOwnerPassword != 0);
    EnablePermissions(IsSelected(m_opUseOwnerPass));
    if (m_edtOwnerPass)
        m_edtOwnerPass->SetText(m_setting.OwnerPassword.c_str());

    // 8: the stored choices, not those the level's layout switch reset meanwhile.
    m_setting.PrintAllowed = stored.PrintAllowed;
    m_setting.ChangeAllowed = stored.ChangeAllowed;
    SelectClamped(m_cmbPrint, m_setting.PrintAllowed);
    SelectClamped(m_cmbChange, m_setting.ChangeAllowed);

    // 9: copying (which brings screen-reader access along), then screen-reader access.
    if (m_opCopy)
        m_opCopy->Selected(m_setting.Copy != 0);
    if (m_opScreen)
        m_opScreen->Selected(m_setting.Access != 0);

    // 10: what is encrypted; the level's reaction has already moved a scope it cannot hold.
    switch (m_setting.Components) {
    case 2:
        SetText(m_txtContent, core::ids::EncryptAllButMetadataDescription);
        if (m_opMeta)
            m_opMeta->Selected(true);
        break;
    case 3: {
        SetText(m_txtContent, core::ids::EncryptAttachmentsDescription);
        const bool shown = IsSelected(m_opAttach);
        if (m_opAttach)
            m_opAttach->Selected(true); // its reaction sets the attachment password up
        if (shown)
            OnAttachmentsOnly(); // the option showed it already: no reaction came
        break;
    }
    default:
        SetText(m_txtContent, core::ids::EncryptAllDescription);
        if (m_opAll)
            m_opAll->Selected(true);
        // 0 is shown as "everything", and stored as it is shown.
        m_setting.Components = 1;
        break;
    }
}

// --- Reactions -------------------------------------------------------------------------------

void EncryptDialog::Notify(TNotifyUI& msg)
{
    CControlUI* sender = msg.pSender;
    if (Is(msg.sType, u"click")) {
        if (!sender)
            return;
        const CStdString name = sender->GetName();
        if (Is(name, u"closebtn") || Is(name, u"cancelbtn"))
            CloseDialog(); // the working copy is dropped
        else if (Is(name, u"savebtn"))
            Save();
        // "initbtn" and every other name: nothing.
        return;
    }
    if (Is(msg.sType, u"selectchanged")) {
        if (!sender)
            return;
        if (sender == m_opUseUserPass)
            OnOpenPasswordOption();
        else if (sender == m_opUseOwnerPass)
            OnOwnerPasswordOption();
        // A radio button reports both its selection and the loss of it; only the chosen one acts.
        else if (sender == m_opAll && IsSelected(m_opAll))
            OnScope(1);
        else if (sender == m_opMeta && IsSelected(m_opMeta))
            OnScope(2);
        else if (sender == m_opAttach && IsSelected(m_opAttach))
            OnAttachmentsOnly();
        else if (sender == m_opCopy)
            OnCopy();
        else if (sender == m_opScreen)
            m_setting.Access = IsSelected(m_opScreen) ? 1 : 0;
        return;
    }
    if (Is(msg.sType, u"itemselect")) {
        if (sender && sender == m_cmbVersion)
            OnLevelChosen(m_cmbVersion->GetCurSel());
        else if (sender && sender == m_cmbPrint)
            m_setting.PrintAllowed = m_cmbPrint->GetCurSel();
        else if (sender && sender == m_cmbChange)
            m_setting.ChangeAllowed = m_cmbChange->GetCurSel();
    }
}

void EncryptDialog::OnLevelChosen(int level)
{
    m_setting.Version = level;
    auto chooseAll = [this] {
        if (m_opAll)
            m_opAll->Selected(true);
        if (m_setting.Components != core::kEncryptEverything)
            OnScope(1); // the option showed it already: the working copy follows all the same
    };
    switch (level) {
    case 0:
        if (m_txtLevel)
            m_txtLevel->SetText(LevelText(0));
        Enable(m_opMeta, false);
        Enable(m_opAttach, false);
        if (m_opScreen)
            m_opScreen->SetVisible(false);
        chooseAll();
        SetText(m_opCopy, core::ids::CopyAndAccessLabel);
        ApplyPermissionLayout(true);
        break;
    case 1:
        Enable(m_opMeta, false);
        Enable(m_opAttach, false);
        if (m_opScreen)
            m_opScreen->SetVisible(true);
        if (m_txtLevel)
            m_txtLevel->SetText(LevelText(1));
        chooseAll();
        SetText(m_opCopy, core::ids::CopyLabel);
        ApplyPermissionLayout(false);
        break;
    case 2:
        Enable(m_opMeta, true);
        Enable(m_opAttach, false);
        if (m_opScreen)
            m_opScreen->SetVisible(true);
        if (m_txtLevel)
            m_txtLevel->SetText(LevelText(2));
        if (IsSelected(m_opAttach) || m_setting.Components == core::kEncryptAttachmentsOnly) {
            if (m_opMeta)
                m_opMeta->Selected(true);
            if (m_setting.Components != core::kEncryptAllButMetadata)
                OnScope(2);
        }
        SetText(m_opCopy, core::ids::CopyLabel);
        ApplyPermissionLayout(false);
        break;
    case 3:
    case 4:
        Enable(m_opMeta, true);
        Enable(m_opAttach, true);
        if (m_opScreen)
            m_opScreen->SetVisible(true);
        if (m_txtLevel)
            m_txtLevel->SetText(LevelText(level));
        SetText(m_opCopy, core::ids::CopyLabel);
        ApplyPermissionLayout(false);
        break;
    default:
        break;
    }
}

void EncryptDialog::ApplyPermissionLayout(bool is40Bit)
{
    if (is40Bit) {
        if (m_cmbPrint && m_cmbPrint->GetCount() == 3) {
            m_cmbPrint->RemoveAt(1);
            m_cmbPrint->SelectItem(0);
        }
        if (m_cmbChange && m_cmbChange->GetCount() == 6) {
            m_cmbChange->RemoveAt(1);
            m_cmbChange->RemoveAt(3);
            m_cmbChange->AddAt(NewItem(core::ids::ChangeLayoutFormsSigning40), 3);
            m_cmbChange->SelectItem(0);
        }
    } else {
        if (m_cmbPrint && m_cmbPrint->GetCount() == 2) {
            m_cmbPrint->AddAt(NewItem(core::ids::PrintLowResolution40), 1);
            m_cmbPrint->SelectItem(0);
        }
        if (m_cmbChange && m_cmbChange->GetCount() == 5) {
            m_cmbChange->AddAt(NewItem(core::ids::ChangeFormsSigning40), 1);
            m_cmbChange->RemoveAt(4);
            m_cmbChange->AddAt(NewItem(core::ids::ChangeAssembly40), 4);
            m_cmbChange->SelectItem(0);
        }
    }
}

void EncryptDialog::ShowOpenPasswordState(bool on)
{
    SetPasswordEdit(m_edtUserPass, on);
    SetText(m_txtPassRequire, on ? core::ids::OpenPasswordRequired : core::ids::OpenPasswordNotRequired);
}

void EncryptDialog::OnOpenPasswordOption()
{
    const bool on = IsSelected(m_opUseUserPass);
    ShowOpenPasswordState(on);
    m_setting.UseOpenPassword = on ? 1 : 0;
}

void EncryptDialog::EnablePermissions(bool on)
{
    SetPasswordEdit(m_edtOwnerPass, on);
    Enable(Label(u"TextUI9"), on);
    Enable(m_cmbPrint, on);
    Enable(Label(u"TextUI10"), on);
    Enable(m_cmbChange, on);
    Enable(m_opCopy, on);
    // Copying includes screen-reader access: with copying chosen, access stays locked on.
    Enable(m_opScreen, on && !IsSelected(m_opCopy));
    for (CComboUI* combo : {m_cmbPrint, m_cmbChange})
        if (combo)
            combo->SetMouseEnabled(on);
}

void EncryptDialog::OnOwnerPasswordOption()
{
    const bool on = IsSelected(m_opUseOwnerPass);
    m_setting.UseOwnerPassword = on ? 1 : 0;
    EnablePermissions(on);
}

void EncryptDialog::OnScope(int components)
{
    m_setting.Components = components;
    SetText(m_txtContent, components == core::kEncryptAllButMetadata
                              ? core::ids::EncryptAllButMetadataDescription
                              : core::ids::EncryptAllDescription);
    // The open password comes back as the user left it before choosing attachments only.
    Enable(m_opUseUserPass, true);
    Enable(m_opUseOwnerPass, true);
    SetText(m_opUseUserPass, core::ids::RequireOpenPasswordLabel);
    const bool open = m_setting.UseOpenPassword == 1;
    SetPasswordEdit(m_edtUserPass, open);
    if (m_edtUserPass) {
        m_edtUserPass->SetText(m_setting.OpenPassword.c_str());
        m_edtUserPass->SetPromptText(LangString(core::ids::OpenPasswordPrompt).c_str());
    }
    SetText(m_txtPassRequire, open ? core::ids::OpenPasswordRequired : core::ids::OpenPasswordNotRequired);
}

void EncryptDialog::OnAttachmentsOnly()
{
    m_setting.Components = 3;
    SetText(m_txtContent, core::ids::EncryptAttachmentsDescription);
    m_setting.UseOpenPassword = 1;
    SetText(m_opUseUserPass, core::ids::AttachPasswordLabel);
    if (m_opUseUserPass)
        m_opUseUserPass->Selected(true);
    Enable(m_opUseUserPass, false);
    SetText(m_txtPassRequire, core::ids::AttachPasswordRequired);
    SetPasswordEdit(m_edtUserPass, true);
    if (m_edtUserPass) {
        m_edtUserPass->SetText(m_setting.AttachPassword.c_str());
        m_edtUserPass->SetPromptText(LangString(core::ids::AttachPasswordPrompt).c_str());
    }
    // Attachments only take no permissions password: its option goes off (its reaction clears
    // UseOwnerPassword) and every permission control with it.
    if (m_opUseOwnerPass)
        m_opUseOwnerPass->Selected(false);
    Enable(m_opUseOwnerPass, false);
    SetPasswordEdit(m_edtOwnerPass, false);
    Enable(Label(u"TextUI9"), false);
    Enable(Label(u"TextUI10"), false);
    Enable(m_cmbChange, false);
    Enable(m_cmbPrint, false);
    Enable(m_opCopy, false);
    Enable(m_opScreen, false);
}

void EncryptDialog::OnCopy()
{
    if (IsSelected(m_opCopy)) {
        m_setting.Copy = 1;
        if (m_opScreen) {
            m_opScreen->Selected(true);
            m_opScreen->SetEnabled(false);
        }
        m_setting.Access = 1; // also when the option showed it already
    } else {
        m_setting.Copy = 0;
        // Unlocked, and left as it was; only while the permissions are on can it be changed.
        Enable(m_opScreen, IsSelected(m_opUseOwnerPass) && m_opUseOwnerPass->IsEnabled());
    }
}

// --- Save ------------------------------------------------------------------------------------

void EncryptDialog::Save()
{
    auto refuse = [this](UINT id) { ::ShowLangMessage(m_hWnd, id, core::ids::Notice, MB_OK); };
    if (IsSelected(m_opUseUserPass) && m_edtUserPass) {
        std::u16string text;
        core::ScopedSecret wipe(text);
        m_edtUserPass->CopyTextTo(text);
        if (IsSelected(m_opAttach)) {
            if (text.empty())
                return refuse(core::ids::NeedAttachPassword);
            core::AssignSecret(m_setting.AttachPassword, text);
        } else {
            if (text.empty())
                return refuse(core::ids::NeedOpenPassword);
            core::AssignSecret(m_setting.OpenPassword, text);
        }
    }
    const bool owner = IsSelected(m_opUseOwnerPass);
    for (CComboUI* combo : {m_cmbPrint, m_cmbChange})
        if (combo)
            combo->SetMouseEnabled(owner);
    if (owner && m_edtOwnerPass) {
        std::u16string text;
        core::ScopedSecret wipe(text);
        m_edtOwnerPass->CopyTextTo(text);
        if (text.empty())
            return refuse(core::ids::NeedOwnerPassword);
        core::AssignSecret(m_setting.OwnerPassword, text);
        // Whatever the open-password option says: the open password kept from an earlier save counts.
        if (m_setting.OpenPassword == m_setting.OwnerPassword)
            return refuse(core::ids::SamePasswords);
    }
    // A password the chosen level cannot carry would fail every file of the run: say so now.
    if (const auto refusal = core::CheckSettingPasswords(m_setting)) {
        ShowMessageBox(m_hWnd, core::RefusalMessage(*refusal, [](UINT id) { return LangString(id); }),
                       LangString(core::ids::Notice), MB_OK);
        return;
    }
    if (m_form) {
        m_form->SetEncryptSetting(m_setting);
        // On disk at once, not only when the window closes. A file that cannot be written says
        // so (the form's box) instead of the notice that all is saved.
        if (!m_form->SaveSettingsFile()) {
            CloseDialog();
            return;
        }
    }
    // Over the main window, which stays disabled until the box is answered although the dialog
    // closes at once.
    ::ShowLangMessage(GetModalOwner(), core::ids::SaveSuccessfully, core::ids::Notice, MB_OK);
    CloseDialog();
}
