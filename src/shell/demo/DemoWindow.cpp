/*
 * Turns clicks in the demo window and its dialog into actions, chosen by the name of the control
 * that sent them. Closing the window by system command or destroying it posts the quit message
 * that ends the message loop.
 */
#include "shell/demo/DemoWindow.h"

#include "ui/CControlUI.h"

void DemoWindow::Notify(TNotifyUI& msg)
{
    if (msg.sType != u"click" || !msg.pSender)
        return;
    const CStdString name = msg.pSender->GetName();
    if (name == u"closebtn") {
        Close(IDOK);
    } else if (name == u"minbtn") {
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == u"btnEncrypt" || name == u"menubtn") {
        auto* dialog = new DemoDialog;
        if (ModalDialogBase::OpenModal(dialog, m_hWnd, dialog->GetWindowClassName()))
            dialog->ShowWindow(true);
    }
}

LRESULT DemoWindow::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // The low four bits of wParam belong to the system, so 0xF062 must still count as SC_CLOSE
    // (0xF060).
    if ((static_cast<UINT>(wParam) & 0xFFF0) == SC_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT DemoWindow::OnDestroy(UINT, WPARAM, LPARAM, bool& bHandled)
{
    PostQuitMessage(0);
    // Unhandled, so the dispatcher carries on with its later handlers.
    bHandled = false;
    return 0;
}

void DemoDialog::Notify(TNotifyUI& msg)
{
    if (msg.sType != u"click" || !msg.pSender)
        return;
    const CStdString name = msg.pSender->GetName();
    if (name == u"closebtn" || name == u"btnOK" || name == u"btnCancel")
        CloseDialog();
}
