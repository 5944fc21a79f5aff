// The encryption settings dialog: the level, what is encrypted, the open (or attachment) password,
// the permissions password and the printing, changing, copying and screen-reader permissions.
// It edits a working copy of the main window's EncryptSetting and stores it back only when the
// user saves and every check passes; every change of a choice updates the working copy and the
// controls that depend on it at once. The permission combos follow the level: the skin holds
// their 128-bit items, and the dialog derives the 40-bit ones by removing and inserting items.
#pragma once

#include "core/JobModel.h"
#include "shell/ModalDialogBase.h"

class CComboUI;
class CControlUI;
class CEditUI;
class COptionUI;
class IDialogOwner;

class EncryptDialog : public ModalDialogBase {
public:
    const char16_t* GetWindowClassName() const override { return u"EncryptDialog"; }
    CStdString GetSkinFile() override { return u"encrypt_wnd.xml"; }
    // Looks up the controls, makes both password edits masked, 32 characters and grey, and sets
    // the working copy to the dialog's defaults.
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    // Wipes the passwords of the working copy and of the edits, then the base's clean-up.
    void OnFinalMessage(HWND hWnd) override;

    // Fetches the owner's record into the working copy and shows it. A stored print, change or
    // level choice that the combo cannot hold is moved to the nearest item the combo has, and the
    // working copy follows, so that what the dialog shows is what a save stores.
    virtual void LoadSettings();
    // Switches both permission combos between the 40-bit and the 128-bit layout. Idempotent:
    // moving between two 128-bit levels keeps the choices; moving between 40-bit and any other
    // level resets both to item 0.
    virtual void ApplyPermissionLayout(bool is40Bit);

    // The main window, whose record the dialog fetches and stores. Set right after creation.
    void SetOwnerForm(IDialogOwner* form) { m_form = form; }
    const EncryptSetting& WorkingCopy() const { return m_setting; }

private:
    void OnLevelChosen(int level);
    void OnOpenPasswordOption();
    void OnOwnerPasswordOption();
    void OnScope(int components);
    void OnAttachmentsOnly();
    void OnCopy();
    void Save();
    void ShowOpenPasswordState(bool on);
    void EnablePermissions(bool on);
    void SetPasswordEdit(CEditUI* edit, bool on);
    void SelectClamped(CComboUI* combo, std::int32_t& field);
    void SetText(CControlUI* control, UINT id);
    CControlUI* Label(const char16_t* name);

    IDialogOwner* m_form = nullptr;
    EncryptSetting m_setting;

    CComboUI* m_cmbVersion = nullptr;
    CControlUI* m_txtLevel = nullptr;
    COptionUI* m_opAll = nullptr;
    COptionUI* m_opMeta = nullptr;
    COptionUI* m_opAttach = nullptr;
    CControlUI* m_txtContent = nullptr;
    COptionUI* m_opUseUserPass = nullptr;
    CEditUI* m_edtUserPass = nullptr;
    CControlUI* m_txtPassRequire = nullptr;
    COptionUI* m_opUseOwnerPass = nullptr;
    CEditUI* m_edtOwnerPass = nullptr;
    CComboUI* m_cmbPrint = nullptr;
    CComboUI* m_cmbChange = nullptr;
    COptionUI* m_opCopy = nullptr;
    COptionUI* m_opScreen = nullptr;
};
