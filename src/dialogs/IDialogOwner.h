// What a dialog asks of the window that opened it (the main window), and nothing more: the
// dialogs stay below the main window and never see its class. Called on the UI thread only.
#pragma once

#include <string>

#include "core/JobModel.h"
#include "core/PasswordUnlock.h"
#include "platform/WinDefs.h"

class IDialogOwner {
public:
    virtual ~IDialogOwner() = default;

    // The encryption record: fetched by the encryption dialog when it opens, given back by its
    // Save and then written to the settings file (false, told in the owner's box, when the file
    // could not be written).
    virtual void GetEncryptSetting(EncryptSetting& out) = 0;
    virtual void SetEncryptSetting(const EncryptSetting& setting) = 0;
    virtual bool SaveSettingsFile() = 0;
    // The unlock of the owner's selected row with the typed password; a refusal is told over
    // `boxOwner`, the dialog that stays open for another try.
    virtual core::UnlockOutcome UnlockSelectedFile(const std::u16string& password, HWND boxOwner) = 0;
    // The user's choice of a language, made current and kept in the settings file (false when
    // the file could not be written).
    virtual bool ChooseLanguage(int index) = 0;
    // The owner's own window, which builds itself again from the new skin on WM_RELOAD_SKIN.
    virtual HWND GetOwnerWindow() = 0;
};
