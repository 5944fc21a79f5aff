#!/bin/bash
# The whole program under a real X server with a window manager: the main window's frame (drag
# by the caption, resize by the border, rounded top corners), a second start, the close button.
#   xvfb_main_window_test.sh <tessaro executable> <screenshot folder>
set -euo pipefail
shots=$2
source "$(dirname "$0")/../support/xvfb.sh"
program=$(app_copy "$1")

xvfb_start
app_start "$program"
win=$(wait_window '^Tessaro$') || xvfb_fail "the window did not appear: $(cat "$app_log")"
# Mapped is not yet painted (nor placed, on a loaded machine): the pixels are read once the title
# bar shows its colour where the window manager has put it.
shot="$shots/main_window_frame.png"
painted=""
for _ in $(seq 40); do
    read -r x y w h < <(geometry "$win")
    screenshot "$shot"
    [ "$(pixel "$shot" $((x + 300)) $((y + 30)))" = "srgb(29,78,158)" ] && { painted=yes; break; }
done
[ -n "$painted" ] || xvfb_fail "no title bar in the accent colour"
echo "window at $x,$y size ${w}x$h"
[ "$w" -ge 800 ] && [ "$h" -ge 520 ] || xvfb_fail "the window has the wrong size ${w}x$h"
# The top corners are rounded (the corner pixel shows the backdrop, as its outside neighbour
# does), the bottom ones square (the corner pixel is the window's border).
[ "$(pixel "$shot" "$x" "$y")" = "$(pixel "$shot" $((x - 1)) "$y")" ] || xvfb_fail "the top-left corner is not rounded"
[ "$(pixel "$shot" $((x + w - 1)) "$y")" = "$(pixel "$shot" $((x + w)) "$y")" ] || xvfb_fail "the top-right corner is not rounded"
[ "$(pixel "$shot" "$x" $((y + h - 1)))" = "srgb(185,192,203)" ] || xvfb_fail "the bottom-left corner is not square"
[ "$(pixel "$shot" $((x + w - 1)) $((y + h - 1)))" = "srgb(185,192,203)" ] || xvfb_fail "the bottom-right corner is not square"
[ "$(pixel "$shot" $((x + 300)) $((y + 30)))" = "srgb(29,78,158)" ] || xvfb_fail "no title bar in the accent colour"

drag() {  # from-x from-y to-x to-y, in small steps as a hand would
    xdotool mousemove "$1" "$2"; sleep 0.2
    xdotool mousedown 1; sleep 0.3
    # The window manager takes over the move or resize after the press: small slow steps, and a
    # pause at the end so that it has followed the pointer before the release.
    for i in $(seq 10); do
        xdotool mousemove $(( $1 + ($3 - $1) * i / 10 )) $(( $2 + ($4 - $2) * i / 10 )); sleep 0.08
    done
    sleep 0.4; xdotool mouseup 1; sleep 0.4
}
settled_geometry() {  # id "x y w h"-before -> the geometry once it differs (or after 3 s)
    local now
    for _ in $(seq 30); do
        now=$(geometry "$1")
        [ "$now" != "$2" ] && break
        sleep 0.1
    done
    sleep 0.1
    geometry "$1"
}

# Drag by the caption: the program's name in the title bar is a label, which drags.
# (Up and to the left, so that the resize below stays on the screen.)
read -r tx ty < <(control_centre Tessaro title) || xvfb_fail "the title bar shows no title"
drag "$tx" "$ty" $((tx - 100)) $((ty - 60))
read -r x2 y2 w2 h2 < <(settled_geometry "$win" "$x $y $w $h")
echo "after the drag: $x2,$y2 size ${w2}x$h2"
[ "$x2" -eq $((x - 100)) ] && [ "$y2" -eq $((y - 60)) ] || xvfb_fail "the caption drag did not move the window"
[ "$w2" -eq "$w" ] && [ "$h2" -eq "$h" ] || xvfb_fail "the caption drag changed the size"

# Resize by the bottom-right corner of the border.
drag $((x2 + w2 - 2)) $((y2 + h2 - 2)) $((x2 + w2 + 78)) $((y2 + h2 + 48))
read -r x3 y3 w3 h3 < <(settled_geometry "$win" "$x2 $y2 $w2 $h2")
echo "after the resize: $x3,$y3 size ${w3}x$h3"
[ "$x3" -eq "$x2" ] && [ "$y3" -eq "$y2" ] || xvfb_fail "the border drag moved the window"
[ "$w3" -eq $((w2 + 80)) ] && [ "$h3" -eq $((h2 + 50)) ] || xvfb_fail "the border drag did not resize the window"
# And smaller than the skin's minimum it does not go.
drag $((x3 + w3 - 2)) $((y3 + h3 - 2)) $((x3 + 300)) $((y3 + 200))
read -r x4 y4 w4 h4 < <(settled_geometry "$win" "$x3 $y3 $w3 $h3")
echo "after shrinking: size ${w4}x$h4"
[ "$w4" -ge 800 ] && [ "$h4" -ge 520 ] || xvfb_fail "the window went below its minimum size"

# A second start finds the first running: it brings that window back to the front (from
# minimised here) and ends with exit code 0, without a box; the first instance goes on.
first_pid=$app_pid
first_log=$app_log
find_box() {  # -> id of a mapped "Tessaro" window other than the first instance's, or nothing
    local id
    for id in $(xdotool search --onlyvisible --name '^Tessaro$' 2>/dev/null || true); do
        [ "$id" != "$win" ] && { echo "$id"; return 0; }
    done
    return 0
}
shown() {  # whether the first instance's window is mapped
    xdotool search --onlyvisible --name '^Tessaro$' 2>/dev/null | grep -qx "$win"
}
xdotool windowminimize "$win"
for _ in $(seq 50); do
    shown || break
    sleep 0.1
done
shown && xvfb_fail "the window could not be minimised"
APP_ENV="LANG=C.UTF-8 LC_ALL= LC_MESSAGES=" app_start "$program"
app_wait_exit 10
code=$app_exit_code
[ "$code" -eq 0 ] || xvfb_fail "the second start ended with $code instead of 0: $(cat "$app_log")"
front=""
for _ in $(seq 50); do
    if shown && [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]; then
        front=yes
        break
    fi
    sleep 0.1
done
[ -n "$front" ] || xvfb_fail "the second start did not bring the window to the front"
[ -z "$(find_box)" ] || xvfb_fail "the second start showed a box"
screenshot "$shots/second_instance.png"
app_pid=$first_pid
app_log=$first_log
kill -0 "$app_pid" 2>/dev/null || xvfb_fail "the first instance ended with the second"

# The close button saves the settings, the user's own, and ends the program with exit code 0.
settings="$(app_home)/.config/tessaro/setting.ini"
rm -f "$settings"
xvfb_click_control Tessaro closebtn
app_wait_exit 5
code=$app_exit_code
[ "$code" -eq 0 ] || xvfb_fail "the program ended with $code: $(cat "$app_log")"
[ -f "$settings" ] || xvfb_fail "the close button did not save the settings"
[ -e "$(dirname "$program")/setting.ini" ] && xvfb_fail "the close button wrote a settings file beside the program"
rm -f "$settings"
echo "PASS: screenshots in $shots"
