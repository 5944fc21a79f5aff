// The main menu, opened by the main window's "menubtn" (the owner control): help, About, the
// report of the last run and the language dialog.
// The items go to the owner as notifications named after them (PopupMenuWnd).
#pragma once

#include "shell/PopupMenuWnd.h"

#include <array>

class CSysMenuWnd : public PopupMenuWnd {
public:
    static constexpr std::array<const char16_t*, 4> kItems = {u"menu_Help", u"menu_About", u"menu_Report",
                                                              u"menu_Lang"};

    const char16_t* GetWindowClassName() const override { return u"SysMenuWnd"; }
    const char16_t* GetSkinFile() const override { return u"sys_menu.xml"; }
    std::span<const char16_t* const> GetItemNames() const override { return kItems; }
};
