// The main menu, opened by the main window's "menubtn" (the owner control): help, About, the
// report of the last run, the language dialog and the password list (load, generate, clear).
// The items go to the owner as notifications named after them (PopupMenuWnd).
#pragma once

#include "shell/PopupMenuWnd.h"

#include <array>

class CSysMenuWnd : public PopupMenuWnd {
public:
    static constexpr std::array<const char16_t*, 7> kItems = {u"menu_Help",
                                                              u"menu_About",
                                                              u"menu_Report",
                                                              u"menu_Lang",
                                                              u"menu_PasswordList",
                                                              u"menu_GeneratePasswords",
                                                              u"menu_ClearPasswordList"};

    const char16_t* GetWindowClassName() const override { return u"SysMenuWnd"; }
    const char16_t* GetSkinFile() const override { return u"sys_menu.xml"; }
    std::span<const char16_t* const> GetItemNames() const override { return kItems; }
};
