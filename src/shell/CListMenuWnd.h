// The file list's context menu, opened by a right click on "filelist" (the owner control): move,
// unlock, remove, remove all and document information of the selected file, and the password list.
// The items go to the owner as notifications named after them (PopupMenuWnd).
#pragma once

#include "shell/PopupMenuWnd.h"

#include <array>

class CListMenuWnd : public PopupMenuWnd {
public:
    static constexpr std::array<const char16_t*, 10> kItems = {u"menu_Up",
                                                               u"menu_Down",
                                                               u"menu_Decrypt",
                                                               u"menu_AssignPage",
                                                               u"menu_DeleteThis",
                                                               u"menu_DeleteAll",
                                                               u"menu_Docinfo",
                                                               u"menu_PasswordList",
                                                               u"menu_GeneratePasswords",
                                                               u"menu_ClearPasswordList"};

    const char16_t* GetWindowClassName() const override { return u"ListMenuWnd"; }
    const char16_t* GetSkinFile() const override { return u"list_menu.xml"; }
    std::span<const char16_t* const> GetItemNames() const override { return kItems; }
};
