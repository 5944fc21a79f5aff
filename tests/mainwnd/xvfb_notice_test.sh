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
sleep 0.5
read -r x y w h < <(geometry "$win")
screenshot "$shots/notice_${tag}_before.png" "$win"
# The path beside the folder choice, in a window picture (24 px of backdrop around the window).
path_text() { convert "$1" -crop "400x28+$((24 + 388))+$((24 + h - 16 - 40 - 12 - 96 + 14))" +repage -format '%#' info:; }
before=$(path_text "$shots/notice_${tag}_before.png")

# The output panel's folder choice (its drop-down, below it, holds the four items of 32 px).
combo_x=$((x + 264)) combo_y=$((y + h - 16 - 40 - 12 - 96 + 12 + 16))
box=""
for _ in 1 2 3; do
    click "$combo_x" "$combo_y"
    sleep 0.4
    click "$combo_x" $((combo_y + 18 + 3 + 26 + 13))
    box=$(wait_other_window "$win" 4) && break
done
[ -n "$box" ] || xvfb_fail "choosing Desktop showed no notice"
sleep 0.5
screenshot "$shots/notice_${tag}_missing.png"
read -r bx by bw bh < <(geometry "$box")

# OK at the bottom right of the box, clicked as a hand would: the box goes.
click $((bx + bw - 16 - 50)) $((by + bh - 16 - 16))
wait_no_other_window "$win" 5 || {
    screenshot "$shots/notice_${tag}_still_up.png"
    xvfb_fail "the notice ignored the click on OK"
}
sleep 0.3
screenshot "$shots/notice_${tag}_after.png" "$win"
[ "$before" = "$(path_text "$shots/notice_${tag}_after.png")" ] ||
    xvfb_fail "the panel does not show the folder it had before the notice"

# The next click reaches its target: the close button ends the program.
click $((x + w - 23)) $((y + 20))
app_wait_exit 10
[ "$app_exit_code" -eq 0 ] || xvfb_fail "the program ended with $app_exit_code: $(cat "$app_log")"
echo "PASS: screenshots in $shots"
