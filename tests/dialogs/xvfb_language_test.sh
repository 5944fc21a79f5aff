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
wait_window '^Tessaro$' >/dev/null || xvfb_fail "$code: the window did not appear: $(cat "$app_log")"
# The first window id seen while the program starts may be replaced once it is shown.
sleep 1
win=$(wait_window "^Tessaro$") || { screenshot "$shots/failed_$code.png"; (kill -0 "$app_pid" && echo "still running" || { wait "$app_pid"; echo "ended with $?"; }) >&2 || true; xvfb_fail "$code: the window went away: $(cat "$app_log")"; }
read -r x y w h < <(geometry "$win")

# The main menu under the menu button (the third button from the right of the title bar).
click $((x + w - 46 * 2 - 23)) $((y + 20))
menu=$(wait_other_window "$win") || { screenshot "$shots/failed_$code.png"; xvfb_fail "$code: the main menu did not open (window at $x,$y ${w}x$h)"; }
read -r mx my mw mh < <(geometry "$menu")
[ "$mx" -ge 0 ] && [ $((mx + mw)) -le 1280 ] && [ $((my + mh)) -le 800 ] || xvfb_fail "$code: the main menu is off the screen"
xdotool mousemove $((mx + 60)) $((my + 5 + 16)); sleep 0.3
screenshot "$shots/menu_main_$code.png"
xdotool key Escape
wait_no_other_window "$win" || xvfb_fail "$code: ESC did not close the main menu"

# The context menu of the file list, at the mouse.
click $((x + w / 2)) $((y + h / 2)) 3
menu=$(wait_other_window "$win") || xvfb_fail "$code: the list menu did not open"
read -r mx my mw mh < <(geometry "$menu")
[ "$mx" -eq $((x + w / 2)) ] && [ "$my" -eq $((y + h / 2)) ] || xvfb_fail "$code: the list menu is not at the mouse"
xdotool mousemove $((mx + 60)) $((my + 5 + 32 + 16)); sleep 0.3
screenshot "$shots/menu_list_$code.png"
# A click elsewhere (on the empty list) closes it and does nothing else.
click $((x + 120)) $((y + 200))
wait_no_other_window "$win" || xvfb_fail "$code: a click elsewhere did not close the list menu"
# The language dialog from the main menu's last (fourth) item; Cancel changes nothing.
open_language_dialog() {
    click $((x + w - 46 * 2 - 23)) $((y + 20))
    menu=$(wait_other_window "$win") || { screenshot "$shots/failed_$code.png"; xvfb_fail "$code: the main menu did not open again (window at $x,$y)"; }
    read -r mx my mw mh < <(geometry "$menu")
    click $((mx + 60)) $((my + 5 + 32 * 3 + 16))
    dialog=$(wait_window '^Language Choose$') || xvfb_fail "$code: the language dialog did not open"
    sleep 0.5
    read -r dx dy dw dh < <(geometry "$dialog")
}
open_language_dialog
screenshot "$shots/language_dialog_$code.png" "$dialog"
click $((dx + dw - 24 - 104 - 8 - 52)) $((dy + dh - 16 - 16)) # Cancel, left of Save
wait_no_window '^Language Choose$' || xvfb_fail "$code: Cancel did not close the dialog"
screenshot "$shots/language_cancelled_$code.png" "$win"

# Save with another language: the combo's drop-down, the item, Save.
open_language_dialog
count_others() { other_windows "$win" | wc -l; }
click $((dx + dw / 2)) $((dy + 100))
for _ in $(seq 100); do [ "$(count_others)" -ge 2 ] && break; sleep 0.1; done
[ "$(count_others)" -ge 2 ] || xvfb_fail "$code: the combo's drop-down did not open"
sleep 0.2
click $((dx + dw / 2)) $((dy + 116 + next_index * 30 + 15))
for _ in $(seq 100); do [ "$(count_others)" -le 1 ] && break; sleep 0.1; done
[ "$(count_others)" -le 1 ] || xvfb_fail "$code: the combo's drop-down did not close"
screenshot "$shots/language_chosen_$code.png" "$dialog"
click $((dx + dw - 24 - 52)) $((dy + dh - 16 - 16)) # Save, bottom right
wait_no_window '^Language Choose$' || xvfb_fail "$code: Save did not close the dialog"
win=$(wait_window '^Tessaro$') || xvfb_fail "$code: the main window did not come back"
sleep 0.8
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
