// The openings of the dialogs and of the two popup menus, one small function each. A dialog is
// opened the pseudo-modal way (ModalDialogBase::OpenModal): the form is disabled until the
// dialog closes, and the dialog works on the form through its owner reference.
#include "mainwnd/CTessaroForm.h"

#include "core/SecretWipe.h"
#include "dialogs/DocInfoDialog.h"
#include "dialogs/EncryptDialog.h"
#include "dialogs/LanguageChoose.h"
#include "dialogs/MyAboutDialog.h"
#include "dialogs/PasswordDialog.h"
#include "shell/CListMenuWnd.h"
#include "shell/CSysMenuWnd.h"
#include "ui/CButtonUI.h"

namespace {

POINT ToScreen(HWND window, POINT clientPoint)
{
    ::ClientToScreen(window, &clientPoint);
    return clientPoint;
}

} // namespace

void CTessaroForm::OpenEncryptDialog()
{
    auto* dialog = new EncryptDialog;
    if (!ModalDialogBase::OpenModal(dialog, m_hWnd))
        return;
    dialog->SetOwnerForm(this);
    dialog->LoadSettings();
    ::ShowWindow(*dialog, SW_SHOW);
}

void CTessaroForm::OpenPasswordDialog()
{
    auto* dialog = new PasswordDialog;
    if (!ModalDialogBase::OpenModal(dialog, m_hWnd))
        return;
    dialog->SetOwnerForm(this);
    const std::ptrdiff_t row = GetSelectedRow();
    if (m_items.ValidIndex(row))
        dialog->SetFileName(m_items.At(static_cast<std::size_t>(row)).FileName);
    ::ShowWindow(*dialog, SW_SHOW);
}

void CTessaroForm::OpenDocInfoDialog(const FileItem& request)
{
    auto* dialog = new DocInfoDialog;
    if (!ModalDialogBase::OpenModal(dialog, m_hWnd))
        return;
    FileItem item = request;
    struct Wipe {
        FileItem& item;
        ~Wipe() { core::WipeItemSecrets(item); }
    } wipe{item};
    // A read that failed without a reason has closed the dialog already; it is never shown.
    if (!dialog->LoadDocInfo(item))
        return;
    dialog->SetOwnerForm(this);
    ::ShowWindow(*dialog, SW_SHOW);
}

void CTessaroForm::OpenAboutDialog()
{
    auto* dialog = new MyAboutDialog;
    if (!ModalDialogBase::OpenModal(dialog, m_hWnd))
        return;
    dialog->SetOwnerForm(this);
    ::ShowWindow(*dialog, SW_SHOWNORMAL);
}

void CTessaroForm::OpenLanguageChoose()
{
    auto* dialog = new LanguageChoose;
    if (!ModalDialogBase::OpenModal(dialog, m_hWnd))
        return; // the dialog object is gone and the form usable again
    dialog->SetOwnerForm(this);
    ::ShowWindow(*dialog, SW_SHOWNORMAL);
}

void CTessaroForm::OpenListMenu(POINT clientPoint)
{
    const POINT at = ToScreen(m_hWnd, clientPoint);
    (new CListMenuWnd)->OpenAt(m_filelist, static_cast<int>(at.x), static_cast<int>(at.y));
}

void CTessaroForm::OpenSysMenu(POINT clientPoint)
{
    const POINT at = ToScreen(m_hWnd, clientPoint);
    (new CSysMenuWnd)->OpenAt(m_menubtn, static_cast<int>(at.x), static_cast<int>(at.y));
}
