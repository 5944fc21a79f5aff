// The document information dialog: the file name, title, subject, author, keywords, creator,
// producer, dates and PDF version of one listed file. It only shows; it is filled once, before
// it is shown.
#pragma once

#include "core/DocInfoReader.h"
#include "core/JobModel.h"
#include "shell/ModalDialogBase.h"

class IDialogOwner;

class DocInfoDialog : public ModalDialogBase {
public:
    const char16_t* GetWindowClassName() const override { return u"DocInfoDialog"; }
    CStdString GetSkinFile() override { return u"FileInfo.xml"; }
    void InitWindow() override;
    // "btnOK", "btnClose": close.
    void Notify(TNotifyUI& msg) override;

    // Reads the item's file (with the password the unlock recorded, for a Decrypted item) and
    // fills the controls; keeps nothing of the item. True when the dialog is to be shown. An
    // engine error shows its message over the dialog (core::ErrorMessageId, caption 121): the
    // fields read before it keep their texts and the dialog stays open. A read that fails
    // without an error shows 129 "File can't be open!" over the main window and closes the
    // dialog: false, and the program goes on.
    bool LoadDocInfo(FileItem& item);
    // The filling step of LoadDocInfo, for a read already made.
    bool ShowDocInfo(const core::DocInfoRead& read);

    void SetOwnerForm(IDialogOwner* form) { m_form = form; }

private:
    IDialogOwner* m_form = nullptr;
};
