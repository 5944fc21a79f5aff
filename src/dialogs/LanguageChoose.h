// The language dialog, opened from the main menu's "menu_Lang": one combo, "cmbLanguage", whose
// items and first selection come from the skin, in the order of the language indexes (0 Simplified
// Chinese, 1 English, 2 Japanese). "savebtn" makes the chosen language current through the main
// window and has the main window build itself again from the new skin (posted WM_RELOAD_SKIN);
// "closebtn" and "cancelbtn" close the dialog and change nothing. The choice is not written to
// the settings file.
#pragma once

#include "shell/ModalDialogBase.h"

class CComboUI;
class IDialogOwner;

class LanguageChoose : public ModalDialogBase {
public:
    const char16_t* GetWindowClassName() const override { return u"LanguageChoose"; }
    CStdString GetSkinFile() override { return u"LanguageChoose.xml"; }
    // Looks up the combo.
    void InitWindow() override;
    // "click" on savebtn, closebtn or cancelbtn (names compared without regard to case); every
    // other notification is ignored.
    void Notify(TNotifyUI& msg) override;

    // The main window whose language the dialog changes.
    void SetOwnerForm(IDialogOwner* form) { m_pOwnerForm = form; }

private:
    void SaveChoice();

    IDialogOwner* m_pOwnerForm = nullptr;
    CComboUI* m_cmbLanguage = nullptr;
};
