// The openings of the dialogs and of the two popup menus, one small function each. A dialog is
// opened the pseudo-modal way (ModalDialogBase::OpenModal): the form is disabled until the
// dialog closes, and the dialog works on the form through its owner reference.
#include "mainwnd/CTessaroForm.h"

#include "dialogs/LanguageChoose.h"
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

void CTessaroForm::OpenEncryptDialog() {}

void CTessaroForm::OpenPasswordDialog() {}

void CTessaroForm::OpenDocInfoDialog(const FileItem& request) {}

void CTessaroForm::OpenAboutDialog() {}

void CTessaroForm::OpenLanguageChoose()
{
    auto* dialog = new LanguageChoose;
    if (!ModalDialogBase::OpenModal(dialog, m_hWnd, u"Language Choose"))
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
