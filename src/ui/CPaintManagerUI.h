// One paint manager per window: it owns the window's control tree, lays it out, paints it with
// the painter of WM_PAINT, routes mouse and keyboard input to the controls, and delivers their
// notifications to the registered notifiers. The static part holds the process-wide resource
// settings (module, resource folder, current skin archive).
#pragma once

#include "ui/CControlUI.h"
#include "ui/CRect.h"
#include "ui/CStdString.h"
#include "ui/IMessageFilterUI.h"
#include "ui/INotifyUI.h"
#include "ui/TFontInfo.h"
#include "ui/TImageInfo.h"
#include "ui/TNotifyUI.h"
#include "ui/TSkinDeclarations.h"
#include "ui/UIDefs.h"

#include <QFont>
#include <QImage>

#include <deque>
#include <map>
#include <memory>
#include <vector>

class QPainter;
class QWidget;
class CControlUI;

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    void Init(HWND hWnd);
    HWND GetPaintWindow() const { return m_hWndPaint; }
    QWidget* GetPaintWidget() const; // the Qt widget of the window (for native editors)
    void NeedUpdate();
    void Invalidate();
    void Invalidate(const RECT& rcItem);
    POINT GetMousePos() const { return m_ptLastMousePos; }
    SIZE GetClientSize() const;

    // Window attributes a skin declares.
    SIZE GetInitSize() const { return m_skin.initSize; }
    void SetInitSize(int cx, int cy);
    RECT& GetSizeBox() { return m_skin.sizeBox; }
    void SetSizeBox(const RECT& rcSizeBox) { m_skin.sizeBox = rcSizeBox; }
    RECT& GetCaptionRect() { return m_skin.caption; }
    void SetCaptionRect(const RECT& rcCaption) { m_skin.caption = rcCaption; }
    SIZE GetRoundCorner() const { return m_skin.roundCorner; }
    void SetRoundCorner(int cx, int cy);
    SIZE GetMinInfo() const { return m_skin.minWindow; }
    void SetMinInfo(int cx, int cy);
    SIZE GetMaxInfo() const { return m_skin.maxWindow; }
    void SetMaxInfo(int cx, int cy);

    // Process-wide.
    // The paint manager bound to a window by Init; null when there is none.
    static CPaintManagerUI* FromWindow(HWND hWnd);
    static HINSTANCE GetInstance();
    static CStdString GetInstancePath(); // the executable's folder, ending with '/'
    static CStdString GetCurrentPath();
    static HINSTANCE GetResourceDll();
    static const CStdString& GetResourcePath();
    static const CStdString& GetResourceZip(); // empty when no archive is current
    static bool IsCachedResourceZip();
    static void SetInstance(HINSTANCE hInst);
    static void SetCurrentPath(const char16_t* pStrPath);
    static void SetResourceDll(HINSTANCE hInst);
    static void SetResourcePath(const char16_t* pStrPath);
    static bool SetResourceZip(const char16_t* pstrZip, bool bCachedResourceZip = false);
    static bool SetResourceZip(const void* pVoid, unsigned int len);
    static void ReloadSkin(); // ReloadAllImages on every paint manager
    static int MessageLoop();
    static bool TranslateMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // Fonts: index 0.. as the skin lists them; -1 is the default font.
    int AddFont(const CStdString& name, int nSize, bool bBold, bool bUnderline, bool bItalic);
    void SetDefaultFont(const CStdString& name, int nSize, bool bBold, bool bUnderline, bool bItalic);
    const TFontInfo& GetDefaultFontInfo() const { return m_skin.defaultFont; }
    QFont GetFont(int index) const;
    // The width the text takes in font `index` (the default font for -1), in pixels.
    int TextWidth(int index, const CStdString& text) const;
    int GetFontCount() const { return static_cast<int>(m_skin.fonts.size()); }
    // A font file (TTF/OTF) from the current archive made available to every window.
    static bool AddFontFile(const CStdString& file);

    DWORD GetDefaultFontColor() const { return m_skin.defaultFontColor; }
    void SetDefaultFontColor(DWORD c) { m_skin.defaultFontColor = c; }
    DWORD GetDefaultDisabledColor() const { return m_skin.defaultDisabledColor; }
    void SetDefaultDisabledColor(DWORD c) { m_skin.defaultDisabledColor = c; }
    DWORD GetDefaultSelectedBkColor() const { return m_skin.defaultSelectedBkColor; }
    void SetDefaultSelectedBkColor(DWORD c) { m_skin.defaultSelectedBkColor = c; }

    // The declarations of the skin built last. A window skin built anew into this manager starts
    // from ResetSkinDeclarations (the toolkit's defaults: no fonts, Noto Sans 13 px, the house
    // colours, no window attributes), so nothing of the skin it replaces stays behind; the builder
    // puts the saved ones back with SetSkinDeclarations when the new skin builds nothing.
    TSkinDeclarations GetSkinDeclarations() const;
    void SetSkinDeclarations(const TSkinDeclarations& declarations);
    void ResetSkinDeclarations();

    // Images are read from the current archive on first use and kept until ReloadAllImages.
    const TImageInfo* GetImage(const CStdString& bitmap);
    const TImageInfo* AddImage(const CStdString& bitmap);
    bool RemoveImage(const CStdString& bitmap);
    void RemoveAllImages();
    void ReloadAllImages();
    // Paints an image description ("file.png" or "file='x.png' source='..' corner='..' dest='..'
    // fade='..'") into rcItem. False when the image cannot be had.
    bool DrawImage(QPainter& painter, const RECT& rcItem, const CStdString& description);

    // Attribute lists that the skin gives every control of a class ("Button", "Option", ...).
    void AddDefaultAttributeList(const CStdString& controlName, const CStdString& attrList);
    const CStdString* GetDefaultAttributeList(const CStdString& controlName) const;
    void RemoveAllDefaultAttributeList() { m_skin.defaultAttrs.clear(); }

    bool AttachDialog(CControlUI* pControl);
    bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
    // Forgets every reference to the controls of the tree (focus, hover, capture, names, timers,
    // groups, queued notifications), so that the tree can be released.
    void ReapObjects(CControlUI* pControl);
    // Deletes a control that was taken out of the tree once the current message is done.
    void AddDelayedCleanup(CControlUI* pControl);

    bool AddOptionGroup(const CStdString& groupName, CControlUI* pControl);
    const std::vector<CControlUI*>* GetOptionGroup(const CStdString& groupName) const;
    void RemoveOptionGroup(const CStdString& groupName, CControlUI* pControl);
    void RemoveAllOptionGroups() { m_optionGroups.clear(); }

    CControlUI* GetFocus() const { return m_pFocus; }
    void SetFocus(CControlUI* pControl);
    // Gives the control the focus at the next layout, once it has its place (a window's first
    // focus, asked for while the window is being built).
    void SetFocusNeeded(CControlUI* pControl);
    // Moves the focus to the next (or previous) control that takes it from the keyboard, in the
    // order of the tree, which the skins keep in reading order; wraps around. Tab and Shift+Tab.
    // A radio group is one stop, at its first member: Tab enters it at the checked button (at
    // its first or last button in the direction of travel when none is checked).
    bool SetNextTabControl(bool bForward = true);
    // The members of a radio group that the keyboard can reach now, in the order of the tree.
    std::vector<CControlUI*> GetOptionGroupStops(const CStdString& groupName) const;

    bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
    bool KillTimer(CControlUI* pControl, UINT nTimerID);
    void KillTimer(CControlUI* pControl);
    void RemoveAllTimers();

    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const { return m_bMouseCapture; }

    bool AddNotifier(INotifyUI* pControl);
    bool RemoveNotifier(INotifyUI* pControl);
    void SendNotify(TNotifyUI& Msg, bool bAsync = false);
    void SendNotify(CControlUI* pControl, const char16_t* pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool bAsync = false);

    bool AddPreMessageFilter(IMessageFilterUI* pFilter);
    bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
    bool AddMessageFilter(IMessageFilterUI* pFilter);
    bool RemoveMessageFilter(IMessageFilterUI* pFilter);

    CControlUI* GetRoot() const { return m_pRoot; }
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindControl(const char16_t* pstrName) const;
    // The named control when it is a T (see ControlAs), else null.
    template <class T> T* FindControlAs(const char16_t* pstrName) const
    {
        return ControlAs<T>(FindControl(pstrName));
    }
    CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* pParent, const char16_t* pstrName) const;
    CControlUI* FindSubControlByClass(CControlUI* pParent, const char16_t* pstrClass, int iIndex = 0);

    // True while the manager delivers a key and what it sets off at once (a click, a context
    // menu), so that what opens can start as keyboard use expects (a menu on its first item).
    bool IsKeyboardInput() const { return m_input == Input::Key; }
    // Whether the focused control shows its focus (ring, border, focused look): not when a mouse
    // press gave it the focus, until the next key in the window (as keyboard cues on Windows).
    bool ShowsFocus() const { return !m_bFocusByMouse; }

    // Handles a message of the window; true when it consumed it (lRes is then the result).
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // Lays the tree out for the current client size (the paint does this on its own).
    void UpdateLayout();
    // Paints the whole window into an image, for tests and previews.
    QImage RenderToImage();
    // Also tells the control map (platform/qt/ControlMap.h) where the named controls are now.
    void Paint(QPainter& painter, const RECT& rcPaint);

    // While a control's menu is open no tooltip of this window shows: it would cover the menu.
    // Calls nest; a shown tooltip goes at once.
    void SuppressToolTips(bool suppress);
    bool IsToolTipShown() const { return m_bToolTipShown; }

private:
    void DeliverNotify(TNotifyUI& msg);
    void DeliverAsyncNotifications();
    void FlushDelayedCleanup();
    void RegisterName(CControlUI* pControl);
    void HandleMouseMove(POINT pt, WPARAM wParam);
    void SetHot(CControlUI* pNew, POINT pt, WPARAM wParam);
    void Dispatch(CControlUI* pControl, TEventUI& event);
    void ContextMenuFromKeyboard();
    std::vector<CControlUI*> TabStops() const;
    void Unreference(CControlUI* pControl);
    void UpdateToolTip();
    void PublishControlMap();
    void ShowToolTip();
    static constexpr std::uintptr_t kToolTipTimer = 0x6FFF;

    HWND m_hWndPaint = nullptr;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    CControlUI* m_pEventKey = nullptr;
    POINT m_ptLastMousePos{-1, -1};
    bool m_bMouseCapture = false;
    bool m_bMouseTracking = false;
    bool m_bUpdateNeeded = false;
    bool m_bFocusNeeded = false;
    bool m_bFirstLayout = true;
    bool m_bToolTipShown = false;
    enum class Input { None, Key, Mouse };
    Input m_input = Input::None;
    bool m_bFocusByMouse = false;
    int m_toolTipsSuppressed = 0;
    CStdString m_toolTipText; // the hovered control's tip when the timer was set
    int m_depth = 0;          // nesting of MessageHandler, so cleanup waits for the outermost one
    CControlUI* m_pFocusNeeded = nullptr;

    // What the current skin declared for the window, kept whole so that a failed rebuild can put
    // it back.
    TSkinDeclarations m_skin;

    std::vector<INotifyUI*> m_aNotifiers;
    std::vector<IMessageFilterUI*> m_aPreMessageFilters;
    std::vector<IMessageFilterUI*> m_aMessageFilters;
    std::deque<TNotifyUI> m_asyncNotify;
    std::vector<CControlUI*> m_delayedCleanup;
    std::map<std::u16string, CControlUI*> m_names;
    std::map<std::u16string, std::vector<CControlUI*>> m_optionGroups;
    std::map<std::u16string, std::unique_ptr<TImageInfo>> m_images;
    struct Timer {
        CControlUI* control;
        UINT localId;
        std::uintptr_t winId;
    };
    std::vector<Timer> m_timers;
    std::uintptr_t m_nextTimerId = 0x7000;
};
