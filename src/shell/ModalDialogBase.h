// The pseudo-modal dialog pattern: the opener disables its window, creates the dialog as an owned
// popup and centres it; there is no nested loop. The dialog enables its owner again however it
// closes (its own buttons through CloseDialog, SC_CLOSE, Alt+F4, its owner going away) and deletes
// itself after its window is destroyed. Disabling and enabling go through the platform's
// owner-hold count (HoldOwnerWindow), which message boxes and file dialogs share: the owner is
// usable again only when the dialog and every box over the owner are gone. An opener therefore
// never disables or enables its window itself around OpenModal.
#pragma once

#include "shell/WindowImplBase.h"

class ModalDialogBase : public WindowImplBase {
public:
    // Steps of the opener: disable the owner (take a hold on it), create the window (owner,
    // WS_POPUP | WS_VISIBLE | WS_OVERLAPPEDWINDOW, no extended style, position and size 0; the
    // skin gives the size, the dialog its title through SetCaption) and centre it. The caller then hands over
    // its data and shows the dialog. When the window cannot be created the owner is enabled again, the dialog
    // object is deleted and false is returned.
    static bool OpenModal(ModalDialogBase* dialog, HWND owner);

    // Asks the window to close with result 1, then releases the hold on the owner (which enables it
    // unless something else still holds it).
    void CloseDialog();
    HWND GetModalOwner() const { return m_owner; }
    // The dialog's caption, in its title bar (the skin's "title" label) and as the window's title,
    // so that a task switcher names the dialog as the dialog names itself.
    void SetCaption(const std::u16string& caption);

    // Every system command, SC_CLOSE included, gets the default handling (SC_CLOSE closes).
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // ESC answers as the close button ("closebtn", "btnClose"); RETURN presses the primary button
    // ("savebtn", "OKbtn", "btnOK") while the focus is in an edit or nowhere.
    bool OnDefaultKey(UINT vk) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // The base's clean-up, then the object deletes itself.
    void OnFinalMessage(HWND hWnd) override;

private:
    void EnableOwner();
    HWND m_owner = nullptr;
    bool m_holdsOwner = false;
    bool* m_finalRan = nullptr; // set while OpenModal creates the window
};
