// What the program's two popup menus share: a skinned popup window that opens at a screen point,
// keeps itself inside the work area of its monitor, has rounded corners, closes as soon as it
// loses the focus, an item is chosen or ESC is pressed, and turns a chosen item into a
// notification, named after the item, for the control that opened it. The menu knows nothing of
// what its items do. CListMenuWnd and CSysMenuWnd differ only in their class name, skin and items.
// From the keyboard: Up and Down move the highlight over the items that can be chosen (hidden,
// disabled and other elements are passed over; it wraps), Home and End go to the first and the
// last, Return or Space chooses the highlighted item; a menu opened by a key starts on its first
// item. The highlight is the mouse's hot look, so mouse and keys share one.
#pragma once

#include "ui/CPaintManagerUI.h"
#include "ui/CStdString.h"
#include "ui/CWindowWnd.h"

#include <span>
#include <vector>

class CControlUI;
class CListElementUI;

class PopupMenuWnd : public CWindowWnd, public INotifyUI {
public:
    PopupMenuWnd() = default;
    ~PopupMenuWnd() override = default;

    // Opens the menu at (x, y), screen coordinates, for the owner control, which receives the
    // item notifications. The menu window is an owned tool window of the owner's window; it is
    // built from GetSkinFile(), placed, shown with the focus, and the owner's top-level window is
    // told to keep looking active. The object is created with new and belongs to itself from
    // here on: it is deleted after its window is destroyed, or at once when nothing opens (no
    // owner control, or a window that cannot be created, or a skin that builds nothing). Returns
    // whether the menu opened.
    bool OpenAt(CControlUI* pOwner, int x, int y);

    // The highlighted item, or null.
    CControlUI* GetHighlight() const;

    // Its element names in the skin: only these are sent to the owner.
    virtual std::span<const char16_t* const> GetItemNames() const = 0;
    virtual const char16_t* GetSkinFile() const = 0;

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // The window is gone: the menu object deletes itself.
    void OnFinalMessage(HWND hWnd) override;
    // "itemselect" closes the menu; "itemclick" on one of its items sends the item to the owner.
    void Notify(TNotifyUI& msg) override;

    CPaintManagerUI& GetPaintManager() { return m_pm; }
    CControlUI* GetOwnerControl() const { return m_pOwner; }

private:
    LRESULT OnCreate();
    void Place();
    bool IsItem(const CStdString& name) const;
    void SendItem(const CStdString& name);
    // The items that can be chosen now, top to bottom.
    std::vector<CListElementUI*> ChoosableItems() const;
    // Highlights the item (nothing for null), and no other element.
    void Highlight(CListElementUI* item);
    void MoveHighlight(int step);
    bool OnKeyDown(WPARAM key, LPARAM flags);
    // Closes the menu after a choice or ESC; the window it came from gets the focus back.
    void Dismiss();

    CPaintManagerUI m_pm;
    CControlUI* m_pOwner = nullptr;
    CPaintManagerUI* m_pOwnerManager = nullptr;
    HWND m_ownerWindow = nullptr;
    bool m_toolTipsSuppressed = false;
    POINT m_ptRequested;
    bool* m_finalRan = nullptr; // set while OpenAt creates the window
};
