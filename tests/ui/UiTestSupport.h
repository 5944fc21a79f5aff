// Shared helpers of the toolkit tests: the test skins, a skinned window that records its
// notifications, and input sent as window messages.
#pragma once

#include "ui/UIlib.h"

#include "support/qt/PumpUntil.h"

#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace tessaro::uitest {

inline CStdString SkinDir()
{
    return CStdString::FromUtf8(TESSARO_UI_SKIN_DIR);
}

// Call this before opening a SkinWindow: the path and archive are set through static calls, not on
// one window, and the skin is looked up when the window is created.
inline void UseArchive(const char16_t* zip)
{
    EnsureApplication();
    CPaintManagerUI::SetResourcePath(SkinDir());
    CPaintManagerUI::SetResourceZip(zip, false);
}

// A window built from a skin of the current archive; it records every notification.
class SkinWindow : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
public:
    explicit SkinWindow(CStdString skin) : m_skin(std::move(skin)) {}
    ~SkinWindow() override
    {
        // A test may have closed the window already or never opened it. Destroying it here, while
        // the members still exist, lets closing messages reach a live m_pm.
        if (::IsWindow(m_hWnd))
            DestroyWindow(m_hWnd);
    }

    const char16_t* GetWindowClassName() const override { return u"UiTestWindow"; }

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        // This runs inside Create, so the control tree is already built when Open returns.
        // Notifications sent before AddNotifier are not recorded.
        if (uMsg == WM_CREATE) {
            m_pm.Init(m_hWnd);
            CDialogBuilder builder;
            CControlUI* root = builder.Create(m_skin, CStdString(), this, &m_pm);
            m_pm.AttachDialog(root);
            m_pm.AddNotifier(this);
            return 0;
        }
        LRESULT result = 0;
        // The manager sees each later message first; the base class gets only those it leaves
        // unhandled.
        if (m_pm.MessageHandler(uMsg, wParam, lParam, result))
            return result;
        return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    }

    void Notify(TNotifyUI& msg) override
    {
        // The hook runs before the filter, so it also sees the focus and windowinit types that
        // notes drops, and any change it makes to msg ends up in the stored copy.
        if (onNotify)
            onNotify(msg);
        if (recordAll ||
            (msg.sType != u"setfocus" && msg.sType != u"killfocus" && msg.sType != u"windowinit"))
            notes.push_back(msg);
    }

    CControlUI* CreateControl(const char16_t* pstrClass) override
    {
        // Recorded before the match, so class names answered with null are listed too.
        asked.push_back(pstrClass);
        if (CStdString(pstrClass) == u"MyCustom")
            return new CLabelUI;
        return nullptr;
    }

    // True means only that the window handle exists; check m_pm.GetRoot() to learn whether the
    // skin gave a root.
    bool Open(int width = 0, int height = 0)
    {
        return Create(nullptr, u"UiTestWindow", WS_POPUP | WS_VISIBLE, 0, 0, 0, width, height) != nullptr;
    }

    CControlUI* Find(const char16_t* name) { return m_pm.FindControl(name); }

    POINT CenterOf(CControlUI* c) const
    {
        const RECT& rc = c->GetPos();
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }

    // SendMessageW returns after the message is handled, so a test can check notes right away.
    void Send(UINT msg, POINT pt, WPARAM keys = 0)
    {
        SendMessageW(m_hWnd, msg, keys, MAKELPARAM(pt.x, pt.y));
    }

    void Click(POINT pt)
    {
        Send(WM_MOUSEMOVE, pt);
        Send(WM_LBUTTONDOWN, pt, MK_LBUTTON);
        Send(WM_LBUTTONUP, pt);
    }
    // The second press arrives as WM_LBUTTONDBLCLK instead of another WM_LBUTTONDOWN, as Windows
    // sends it.
    void DoubleClick(POINT pt)
    {
        Click(pt);
        Send(WM_LBUTTONDBLCLK, pt, MK_LBUTTON);
        Send(WM_LBUTTONUP, pt);
    }
    void RightClick(POINT pt)
    {
        Send(WM_MOUSEMOVE, pt);
        Send(WM_RBUTTONDOWN, pt, MK_RBUTTON);
        Send(WM_RBUTTONUP, pt);
    }

    std::vector<CStdString> Types() const
    {
        std::vector<CStdString> t;
        for (auto& n : notes)
            t.push_back(n.sType);
        return t;
    }
    // The pointer goes into notes, so a later notification may invalidate it; null if the type was
    // never recorded.
    const TNotifyUI* First(const char16_t* type) const
    {
        for (auto& n : notes)
            if (n.sType == type)
                return &n;
        return nullptr;
    }
    int Count(const char16_t* type) const
    {
        int c = 0;
        for (auto& n : notes)
            c += n.sType == type;
        return c;
    }

    CPaintManagerUI m_pm;
    CStdString m_skin;
    std::vector<TNotifyUI> notes;
    std::vector<CStdString> asked;
    bool recordAll = false;
    std::function<void(TNotifyUI&)> onNotify;
};

} // namespace tessaro::uitest
