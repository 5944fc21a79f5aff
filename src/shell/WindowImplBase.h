// The base of the program's skinned dialogs: a borderless window that builds itself from a skin
// file, answers the frame messages itself (hit testing, rounded region, maximised size, frame
// activation) and is torn down with its control tree.
#pragma once

#include "ui/CDialogBuilder.h"
#include "ui/CPaintManagerUI.h"
#include "ui/CStdString.h"
#include "ui/CWindowWnd.h"

#include <span>

class CControlUI;

// The frame of a borderless skinned window at a WM_NCHITTEST point (lParam, in screen
// coordinates): the edges and corners of the skin's size box while the window is not maximised,
// then HTCAPTION in the skin's caption rectangle over any control but one of the `clickable`
// classes (compared without case), which keeps its clicks; HTCLIENT everywhere else.
// Gives the window the rounded outline of the skin's "roundcorner" (all four corners) for its
// current size; nothing while it is minimised or when the skin rounds nothing.
void SetRoundCornerRegion(HWND hwnd, const CPaintManagerUI& pm);

LRESULT FrameHitTest(HWND hwnd, CPaintManagerUI& pm, LPARAM lParam,
                     std::span<const char16_t* const> clickable);

class WindowImplBase : public CWindowWnd,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override = default;

    const char16_t* GetSuperClassName() const override;
    UINT GetClassStyle() const override;
    // The dispatcher: per-message handlers with a handled flag preset to true, then the catch-all
    // handler, then the paint manager, then the default handling.
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // Removes the window as filter and notifier and releases its control tree.
    void OnFinalMessage(HWND hWnd) override;

    // Runs once the skin's control tree is attached; windows look up their controls here.
    virtual void InitWindow() {}

    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnNcCalcSize(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnNcPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    // FrameHitTest, with buttons and options as the caption's clickable controls.
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);

    // The folder used as the toolkit's resource path: the executable's folder followed by "skin/".
    virtual CStdString GetSkinFolder();
    virtual CStdString GetSkinFile() = 0;
    // ESC closes the window with result 1 (true); RETURN and every other key are left (false).
    virtual bool OnDefaultKey(UINT vk);

    // IMessageFilterUI: RETURN and ESC go to OnDefaultKey; no message is ever marked handled.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
    // IDialogBuilderCallback: no custom controls.
    CControlUI* CreateControl(const char16_t* pstrClass) override;

    CPaintManagerUI& GetPaintManager() { return m_PaintManager; }
    // Whether WM_CREATE built the skin (false: the window stays without controls).
    bool IsSkinBuilt() const { return m_skinBuilt; }

protected:
    CPaintManagerUI m_PaintManager;

private:
    bool m_skinBuilt = false;
};
