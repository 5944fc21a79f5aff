// The window the program shows until its main window exists: built from the skin embedded as
// resource 101, with the frame behaviour of every Tessaro window and one dialog opened the
// pseudo-modal way.
#pragma once

#include "shell/ModalDialogBase.h"
#include "shell/WindowImplBase.h"

class DemoWindow : public WindowImplBase {
public:
    const char16_t* GetWindowClassName() const override { return u"TessaroDemo"; }
    CStdString GetSkinFile() override { return u"demo.xml"; }
    void Notify(TNotifyUI& msg) override;
    // The system close ends the program, as it does for the main window.
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    bool OnDefaultKey(UINT vk) override { return false; }
};

class DemoDialog : public ModalDialogBase {
public:
    const char16_t* GetWindowClassName() const override { return u"TessaroDemoDialog"; }
    CStdString GetSkinFile() override { return u"demo_dialog.xml"; }
    void Notify(TNotifyUI& msg) override;
};
