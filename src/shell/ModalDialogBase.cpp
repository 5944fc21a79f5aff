#include "shell/ModalDialogBase.h"

#include "platform/qt/Shell.h"
#include "ui/CControlUI.h"

#include <initializer_list>

bool ModalDialogBase::OpenModal(ModalDialogBase* dialog, HWND owner)
{
    if (!dialog)
        return false;
    // Through the owner-hold count, so that a message box still open over the owner keeps it
    // disabled after the dialog is gone.
    dialog->m_owner = owner;
    dialog->m_holdsOwner = HoldOwnerWindow(owner);
    bool finalRan = false;
    dialog->m_finalRan = &finalRan;
    const HWND hwnd =
        dialog->Create(owner, nullptr, WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0);
    if (!finalRan)
        dialog->m_finalRan = nullptr;
    if (!hwnd) {
        // Nothing will ever close it: give the owner back and drop the object. A window that
        // existed for a moment has already deleted the object through its final message.
        if (!finalRan) {
            dialog->EnableOwner();
            delete dialog;
        }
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

void ModalDialogBase::SetCaption(const std::u16string& caption)
{
    if (CControlUI* title = m_PaintManager.FindControl(u"title")) {
        title->SetText(caption.c_str());
        title->NeedUpdate();
    }
    ::SetWindowTextW(m_hWnd, caption);
}

void ModalDialogBase::EnableOwner()
{
    // Once: CloseDialog and the window's destruction both come here.
    if (!m_holdsOwner)
        return;
    m_holdsOwner = false;
    ReleaseOwnerWindow(m_owner);
}

LRESULT ModalDialogBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& /*bHandled*/)
{
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

bool ModalDialogBase::OnDefaultKey(UINT vk)
{
    // Escape answers as the title bar's close button does; Return presses the primary button,
    // unless the control with the focus takes Return itself (a button, an option, a drop-down).
    const auto first = [this](std::initializer_list<const char16_t*> names) -> CControlUI* {
        for (const char16_t* name : names)
            if (CControlUI* c = m_PaintManager.FindControl(name); c && c->IsVisible() && c->IsEnabled())
                return c;
        return nullptr;
    };
    CControlUI* target = nullptr;
    if (vk == VK_ESCAPE) {
        target = first({u"closebtn", u"btnClose"});
    } else if (vk == VK_RETURN) {
        CControlUI* focus = m_PaintManager.GetFocus();
        if (!focus || focus->GetInterface(u"Edit"))
            target = first({u"savebtn", u"OKbtn", u"btnOK"});
    }
    if (!target)
        return false;
    m_PaintManager.SendNotify(target, u"click");
    return true;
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
