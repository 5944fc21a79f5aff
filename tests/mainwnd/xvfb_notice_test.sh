#!/bin/bash
# The notice of a missing output folder, as a user meets it under a real X server with a window
# manager, in one language: "Desktop" chosen with the mouse in a home without a Desktop folder,
# the notice closed with a click on its OK button, and the panel back on the folder it uses.
# Screenshots of the notice and of the window after it (notice_<lang>_*.png).
#   xvfb_notice_test.sh <tessaro executable> <screenshot folder> EN|JP|CN
set -euo pipefail
shots=$2
language=$3
source "$(dirname "$0")/../support/xvfb.sh"
program=$(app_copy "$1")

xvfb_language "$language"

home=$(app_home)
rmdir "$home/Desktop"
# The language, in the settings file beside the program and in the user's configuration folder.
mkdir -p "$home/.config/tessaro"
for settings in "$(dirname "$program")/setting.ini" "$home/.config/tessaro/setting.ini"; do
    printf '[Language]\r\nLang=%s\r\n' "$lang_index" >"$settings"
done

xvfb_start
APP_ENV="LANG=$locale LC_ALL= LC_MESSAGES=" app_start "$program"
win=$(wait_window '^Tessaro$') || xvfb_fail "the window did not appear: $(cat "$app_log")"
wait_control Tessaro txtPath >/dev/null || xvfb_fail "the output panel did not show: $(cat "$app_log")"
read -r x y w h < <(geometry "$win")
screenshot "$shots/notice_${tag}_before.png" "$win"
# The path beside the folder choice, in a window picture (24 px of backdrop around the window).
read -r px py pw ph < <(control_rect Tessaro txtPath)
path_text() { convert "$1" -crop "${pw}x${ph}+$((24 + px - x))+$((24 + py - y))" +repage -format '%#' info:; }
before=$(path_text "$shots/notice_${tag}_before.png")

# The output panel's folder choice: its drop-down, and "Desktop" (its second item) in it.
box=""
for _ in 1 2 3; do
    xvfb_click_control Tessaro cmbFolderSet
    wait_role cmbFolderSet 4 >/dev/null || continue
    xvfb_click_control cmbFolderSet 'cmbFolderSet#1'
    box=$(wait_role MessageBox 4) && break
done
[ -n "$box" ] || xvfb_fail "choosing Desktop showed no notice"
wait_control MessageBox IDOK >/dev/null || xvfb_fail "the notice shows no OK button"
screenshot "$shots/notice_${tag}_missing.png"

# OK, clicked as a hand would: the box goes.
xvfb_click_control MessageBox IDOK
wait_no_role MessageBox 5 || {
    screenshot "$shots/notice_${tag}_still_up.png"
    xvfb_fail "the notice ignored the click on OK"
}
wait_control Tessaro btnStart >/dev/null || xvfb_fail "the window takes no input after the notice"
screenshot "$shots/notice_${tag}_after.png" "$win"
[ "$before" = "$(path_text "$shots/notice_${tag}_after.png")" ] ||
    xvfb_fail "the panel does not show the folder it had before the notice"

# The next click reaches its target: the close button ends the program.
xvfb_click_control Tessaro closebtn
app_wait_exit 10
[ "$app_exit_code" -eq 0 ] || xvfb_fail "the program ended with $app_exit_code: $(cat "$app_log")"
echo "PASS: screenshots in $shots"
