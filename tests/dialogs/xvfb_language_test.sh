#!/bin/bash
# The whole program under a real X server, in the language of the system: the main menu and the
# file list's context menu opened with the mouse and closed again (ESC, a click elsewhere), the
# language dialog opened from the main menu, cancelled, opened again and saved with another
# language, after which the main window is back in that language. Screenshots of each step.
#   xvfb_language_test.sh <tessaro executable> <screenshot folder> EN|JP|CN
set -euo pipefail
shots=$2
language=$3
source "$(dirname "$0")/../support/xvfb.sh"
program=$(app_copy "$1")

# The language must come from the system: neither the private copy of the program nor its own
# home has a settings file until the language is chosen.
xvfb_start
settings_files=("$(dirname "$program")/setting.ini" "$(app_home)/.config/tessaro/setting.ini")

# The language of the system, and the language to switch to (its combo index and code).
case $language in
EN) run="EN en_US.UTF-8 2 JP" ;;
JP) run="JP ja_JP.UTF-8 0 CN" ;;
CN) run="CN zh_CN.UTF-8 1 EN" ;;
*) xvfb_fail "unknown language $language" ;;
esac
read -r code locale next_index next_code <<<"$run"
APP_ENV="LANG=$locale LC_ALL= LC_MESSAGES=" app_start "$program"
win=$(wait_role Tessaro 15) || { screenshot "$shots/failed_$code.png"; (kill -0 "$app_pid" && echo "still running" || { wait "$app_pid"; echo "ended with $?"; }) >&2 || true; xvfb_fail "$code: the window went away: $(cat "$app_log")"; }
read -r x y w h < <(geometry "$win")

# The main menu under the menu button.
xvfb_click_control Tessaro menubtn
menu=$(wait_role SysMenuWnd) || { screenshot "$shots/failed_$code.png"; xvfb_fail "$code: the main menu did not open (window at $x,$y ${w}x$h)"; }
read -r mx my mw mh < <(geometry "$menu")
[ "$mx" -ge 0 ] && [ $((mx + mw)) -le 1280 ] && [ $((my + mh)) -le 800 ] || xvfb_fail "$code: the main menu is off the screen"
read -r hx hy < <(control_centre SysMenuWnd menu_Help) || xvfb_fail "$code: the main menu has no Help"
xdotool mousemove "$hx" "$hy"; sleep 0.3
screenshot "$shots/menu_main_$code.png"
xdotool key Escape
wait_no_other_window "$win" || xvfb_fail "$code: ESC did not close the main menu"

# The context menu of the file list, at the mouse.
read -r lx ly < <(control_centre Tessaro filelist) || xvfb_fail "$code: no file list"
click "$lx" "$ly" 3
menu=$(wait_role ListMenuWnd) || xvfb_fail "$code: the list menu did not open"
read -r mx my mw mh < <(geometry "$menu")
[ "$mx" -eq "$lx" ] && [ "$my" -eq "$ly" ] || xvfb_fail "$code: the list menu is not at the mouse"
read -r hx hy < <(control_centre ListMenuWnd menu_Down) || xvfb_fail "$code: the list menu has no Down"
xdotool mousemove "$hx" "$hy"; sleep 0.3
screenshot "$shots/menu_list_$code.png"
# A click elsewhere (on the empty list, left of the menu) closes it and does nothing else.
read -r fx fy fw fh < <(control_rect Tessaro filelist)
click $((fx + 20)) $((fy + fh / 2))
wait_no_other_window "$win" || xvfb_fail "$code: a click elsewhere did not close the list menu"
# The language dialog from the main menu's last (fourth) item; Cancel changes nothing.
# The language dialog from the main menu; Cancel changes nothing.
open_language_dialog() {
    xvfb_click_control Tessaro menubtn
    wait_role SysMenuWnd >/dev/null || { screenshot "$shots/failed_$code.png"; xvfb_fail "$code: the main menu did not open again (window at $x,$y)"; }
    xvfb_click_control SysMenuWnd menu_Lang
    dialog=$(wait_role LanguageChoose) || xvfb_fail "$code: the language dialog did not open"
    wait_control LanguageChoose savebtn >/dev/null || xvfb_fail "$code: the language dialog takes no input"
}
open_language_dialog
screenshot "$shots/language_dialog_$code.png" "$dialog"
xvfb_click_control LanguageChoose cancelbtn
wait_no_role LanguageChoose || xvfb_fail "$code: Cancel did not close the dialog"
wait_control Tessaro btnStart >/dev/null || xvfb_fail "$code: the main window takes no input after Cancel"
screenshot "$shots/language_cancelled_$code.png" "$win"

# Save with another language: the combo's drop-down, the item, Save.
open_language_dialog
xvfb_click_control LanguageChoose cmbLanguage
wait_role cmbLanguage >/dev/null || xvfb_fail "$code: the combo's drop-down did not open"
xvfb_click_control cmbLanguage "cmbLanguage#$next_index"
wait_no_role cmbLanguage || xvfb_fail "$code: the combo's drop-down did not close"
screenshot "$shots/language_chosen_$code.png" "$dialog"
xvfb_click_control LanguageChoose savebtn
wait_no_role LanguageChoose || xvfb_fail "$code: Save did not close the dialog"
# The main window builds itself again in the new language: once it takes input and its picture
# has stopped changing.
win=$(wait_role Tessaro) || xvfb_fail "$code: the main window did not come back"
wait_control Tessaro btnStart >/dev/null || xvfb_fail "$code: the main window takes no input after Save"
wait_settled "$win" || xvfb_fail "$code: the main window did not settle after Save"
screenshot "$shots/main_after_language_${code}_to_$next_code.png" "$win"

# Alt+F4 ends the program; the chosen language is in the settings file (beside the program or
# in the user's configuration folder, wherever the program keeps it) for the next start.
xdotool key --window "$win" alt+F4 2>/dev/null || true
app_wait_exit 10
code_exit=$app_exit_code
[ "$code_exit" -eq 0 ] || xvfb_fail "$code: the program ended with $code_exit: $(cat "$app_log")"
kept=""
for file in "${settings_files[@]}"; do
    [ -e "$file" ] && kept=$(iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r' | sed -n 's/^Lang=//p')
    [ -n "$kept" ] && break
done
[ "$kept" = "$next_index" ] || xvfb_fail "$code: the chosen language ($next_index) was not kept: '$kept'"
echo "PASS: screenshots in $shots"
