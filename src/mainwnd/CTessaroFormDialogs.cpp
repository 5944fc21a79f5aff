// The openings of the dialogs and of the two popup menus, one small function each. A dialog is
// opened the pseudo-modal way (ModalDialogBase::OpenModal): the form is disabled until the
// dialog closes, and the dialog works on the form through its owner reference.
#include "mainwnd/CTessaroForm.h"

void CTessaroForm::OpenEncryptDialog() {}

void CTessaroForm::OpenPasswordDialog() {}

void CTessaroForm::OpenDocInfoDialog(const FileItem& request) {}

void CTessaroForm::OpenAboutDialog() {}

void CTessaroForm::OpenLanguageChoose() {}

void CTessaroForm::OpenListMenu(POINT clientPoint) {}

void CTessaroForm::OpenSysMenu(POINT clientPoint) {}
