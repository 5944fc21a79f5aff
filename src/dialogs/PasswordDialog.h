// The password dialog: asks for the password of the protected file selected in the list and hands
// it to the main window, which tests and records it (and reports a refused password itself).
#pragma once

#include <string>

#include "shell/ModalDialogBase.h"

class CEditUI;
class IDialogOwner;

class PasswordDialog : public ModalDialogBase {
public:
    const char16_t* GetWindowClassName() const override { return u"PasswordDialog"; }
    CStdString GetSkinFile() override { return u"Password.xml"; }
    // Looks up "inputpw", limits it to 32 characters and gives it the first focus.
    void InitWindow() override;
    // "savebtn": message 130 on an empty field (the dialog stays open); otherwise the owner's
    // UnlockSelectedFile with the text exactly as typed. A refused password is told over this
    // dialog, which stays open with the text selected; message 104 when no row is selected; on
    // acceptance the dialog closes. The text is wiped from the edit once it is done with.
    // "closebtn", "cancelbtn": close without testing.
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage(HWND hWnd) override;

    void SetOwnerForm(IDialogOwner* form) { m_form = form; }
    // The text above the field names the file whose password is asked for.
    void SetFileName(const std::u16string& name);

private:
    void Submit();

    IDialogOwner* m_form = nullptr;
    CEditUI* m_inputpw = nullptr;
};
