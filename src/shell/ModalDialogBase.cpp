#include "shell/ModalDialogBase.h"

bool ModalDialogBase::OpenModal(ModalDialogBase* dialog, HWND owner, const char16_t* windowName)
{
    if (!dialog)
        return false;
    ::EnableWindow(owner, FALSE);
    dialog->m_owner = owner;
    bool finalRan = false;
    dialog->m_finalRan = &finalRan;
    const HWND hwnd =
        dialog->Create(owner, windowName, WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0);
    if (!finalRan)
        dialog->m_finalRan = nullptr;
    if (!hwnd) {
        // Nothing will ever close it: give the owner back and drop the object. A window that
        // existed for a moment has already deleted the object through its final message.
        ::EnableWindow(owner, TRUE);
        if (!finalRan)
            delete dialog;
        return false;
    }
    dialog->CenterWindow();
    return true;
}

void ModalDialogBase::CloseDialog()
{
    Close(1);
    EnableOwner();
}

void ModalDialogBase::EnableOwner()
{
    if (m_owner && ::IsWindow(m_owner))
        ::EnableWindow(m_owner, TRUE);
}

LRESULT ModalDialogBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

bool ModalDialogBase::OnDefaultKey(UINT)
{
    return false;
}

LRESULT ModalDialogBase::OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled)
{
    // Whatever closed the window, the owner is usable again before the dialog is gone.
    EnableOwner();
    bHandled = false;
    return 0;
}

void ModalDialogBase::OnFinalMessage(HWND hWnd)
{
    WindowImplBase::OnFinalMessage(hWnd);
    if (m_finalRan)
        *m_finalRan = true;
    delete this;
}
