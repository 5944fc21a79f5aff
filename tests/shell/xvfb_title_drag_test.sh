#!/bin/bash
# The main window's title bar under a real window manager, driven as a hand drives it: a plain
# click on the title moves nothing and loses no click after it; a press dragged 200 px moves the
# window by 200 px, and the next click reaches the button it is aimed at.
#   xvfb_title_drag_test.sh <tessaro executable> <screenshot folder>
set -euo pipefail
shots=$2
source "$(dirname "$0")/../support/xvfb.sh"
program=$(app_copy "$1")

xvfb_start
APP_ENV="LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES=" app_start "$program"
win=$(wait_window '^Tessaro$') || xvfb_fail "the window did not appear: $(cat "$app_log")"
wait_control Tessaro btnAddFile >/dev/null || xvfb_fail "the window takes no input: $(cat "$app_log")"
read -r x y w h < <(geometry "$win")

# "Add file", the tool row's first button, opens the open-file dialog: proof that a click arrived.
add_file_opens_dialog() {
    local dialog
    xvfb_click_control Tessaro btnAddFile
    dialog=$(wait_other_window "$win" 5) || return 1
    sleep 0.4
    answer "$dialog" Escape || xvfb_fail "the open-file dialog did not close"
    wait_no_other_window "$win" || xvfb_fail "the open-file dialog left a window open"
}

# A plain click on the title bar's free middle, then the pointer goes away without the button:
# nothing follows it.
read -r cx cy < <(control_centre Tessaro titlebar) || xvfb_fail "no title bar"
click "$cx" "$cy"
xdotool mousemove $((cx + 150)) $((cy + 100))
sleep 0.6
read -r x1 y1 _ _ < <(geometry "$win")
[ "$x1" -eq "$x" ] && [ "$y1" -eq "$y" ] || xvfb_fail "a click on the title moved the window to $x1,$y1 from $x,$y"
add_file_opens_dialog || xvfb_fail "the click after a click on the title was lost"

# A press on the title dragged 200 px to the right in steps, as a hand moves.
px=$((cx - 100)) py=$cy
xdotool mousemove "$px" "$py"
sleep 0.2
xdotool mousedown 1
for step in $(seq 10 10 200); do
    xdotool mousemove $((px + step)) "$py"
    sleep 0.03
done
sleep 0.3
xdotool mouseup 1
# The window manager may still be placing it: until it stands 200 px on, or 5 s have gone.
for _ in $(seq 50); do
    read -r x2 y2 _ _ < <(geometry "$win")
    [ $((x2 - x)) -ge 198 ] && break
    sleep 0.1
done
screenshot "$shots/title_drag_moved.png"
[ $((x2 - x)) -ge 198 ] && [ $((x2 - x)) -le 202 ] && [ "$y2" -eq "$y" ] ||
    xvfb_fail "dragged 200 px, the window moved from $x,$y to $x2,$y2"
add_file_opens_dialog || xvfb_fail "the click after the drag did not reach its button"

xvfb_click_control Tessaro closebtn
app_wait_exit 10
[ "$app_exit_code" -eq 0 ] || xvfb_fail "the program ended with $app_exit_code"
echo "PASS: screenshots in $shots"
