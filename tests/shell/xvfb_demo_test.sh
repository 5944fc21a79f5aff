#!/bin/bash
# The program under a real X server: its window is dragged by the caption and resized by the
# border with xdotool, a dialog is opened and closed, and screenshots are written.
#   xvfb_demo_test.sh <tessaro executable> <screenshot folder>
set -euo pipefail
program=$1
shots=$2
mkdir -p "$shots"

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do command -v $tool >/dev/null || fail "$tool is not installed"; done

work=$(mktemp -d /tmp/tessaro-xvfb-XXXXXX)
chmod 700 "$work"
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and tells it through a file descriptor, so that tests
# running at the same time never share a server.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
    number=$(tr -dc '0-9' <"$work/display" 2>/dev/null || true)
    if [ -n "$number" ] && DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
        display=":$number"
        break
    fi
    kill -0 $xvfb_pid 2>/dev/null || break
    sleep 0.1
done
[ -n "$display" ] || fail "no X server could be started: $(cat "$work/xvfb.log")"
export DISPLAY=$display
# A runtime folder of its own, so that a running copy of the program does not count as this one.
export XDG_RUNTIME_DIR=$work
# The program picks the X server by itself when the platform is not chosen for it.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

"$program" >"$work/app.log" 2>&1 &
app_pid=$!

find_window() {  # name -> id of its mapped window, waiting up to 5 s
    for _ in $(seq 50); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
geometry() {  # id -> "x y w h"
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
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
drag() {  # from-x from-y to-x to-y, in small steps as a hand would
    xdotool mousemove "$1" "$2"; sleep 0.2
    xdotool mousedown 1; sleep 0.1
    for i in 1 2 3 4 5; do
        xdotool mousemove $(( $1 + ($3 - $1) * i / 5 )) $(( $2 + ($4 - $2) * i / 5 )); sleep 0.05
    done
    sleep 0.1; xdotool mouseup 1; sleep 0.3
}

win=$(find_window Tessaro) || fail "the window did not appear: $(cat "$work/app.log")"
# A desktop-like backdrop, so that the window's rounded corners stand out in the pictures (set
# once the program runs: its connection to the server resets the root's background).
convert -size 1280x800 gradient:'#56667E'-'#2B3442' "$work/backdrop.png" &&
    timeout 5 display -window root "$work/backdrop.png" >/dev/null 2>&1 || true
sleep 0.5
read -r x y w h < <(geometry "$win")
echo "window at $x,$y size ${w}x$h"
[ "$w" -ge 560 ] && [ "$h" -ge 360 ] || fail "the window has the wrong size ${w}x$h"
import -window root "$shots/demo_window.png"
pixel() { convert "$shots/demo_window.png" -format "%[pixel:p{$1,$2}]" info:; }
# Rounded corners: each corner pixel shows the backdrop (as its outside neighbour does), while
# the title bar and the body next to it show the window.
[ "$(pixel "$x" "$y")" = "$(pixel $((x - 1)) "$y")" ] || fail "the top-left corner is not rounded"
[ "$(pixel $((x + w - 1)) "$y")" = "$(pixel $((x + w)) "$y")" ] || fail "the top-right corner is not rounded"
[ "$(pixel "$x" $((y + h - 1)))" = "$(pixel $((x - 1)) $((y + h - 1)))" ] || fail "the bottom-left corner is not rounded"
[ "$(pixel $((x + w - 1)) $((y + h - 1)))" = "$(pixel $((x + w)) $((y + h - 1)))" ] || fail "the bottom-right corner is not rounded"
[ "$(pixel $((x + 120)) $((y + 30)))" = "srgb(29,78,158)" ] || fail "no title bar in the accent colour"

# Drag by the caption (left of the title-bar buttons).
drag $((x + 200)) $((y + 18)) $((x + 300)) $((y + 78))
read -r x2 y2 w2 h2 < <(settled_geometry "$win" "$x $y $w $h")
echo "after the drag: $x2,$y2 size ${w2}x$h2"
[ "$x2" -eq $((x + 100)) ] && [ "$y2" -eq $((y + 60)) ] || fail "the caption drag did not move the window"
[ "$w2" -eq "$w" ] && [ "$h2" -eq "$h" ] || fail "the caption drag changed the size"

# Resize by the bottom-right corner of the border (inside the rounded region).
drag $((x2 + w2 - 4)) $((y2 + h2 - 4)) $((x2 + w2 + 76)) $((y2 + h2 + 46))
read -r x3 y3 w3 h3 < <(settled_geometry "$win" "$x2 $y2 $w2 $h2")
echo "after the resize: $x3,$y3 size ${w3}x$h3"
[ "$x3" -eq "$x2" ] && [ "$y3" -eq "$y2" ] || fail "the border drag moved the window"
[ "$w3" -eq $((w2 + 80)) ] && [ "$h3" -eq $((h2 + 50)) ] || fail "the border drag did not resize the window"
# And smaller than the skin's minimum it does not go.
drag $((x3 + w3 - 4)) $((y3 + h3 - 4)) $((x3 + 200)) $((y3 + 150))
read -r x4 y4 w4 h4 < <(settled_geometry "$win" "$x3 $y3 $w3 $h3")
echo "after shrinking: size ${w4}x$h4"
[ "$w4" -ge 560 ] && [ "$h4" -ge 360 ] || fail "the window went below its minimum size"
drag $((x4 + w4 - 4)) $((y4 + h4 - 4)) $((x4 + w3 - 4)) $((y4 + h3 - 4))
import -window root "$shots/demo_window_moved.png"

# A second start finds the first running: it says so in a box captioned "Tessaro" and ends
# with exit code -1 once the box is answered; the first instance goes on.
LANG=C.UTF-8 LC_ALL= LC_MESSAGES= "$program" >"$work/second.log" 2>&1 &
second_pid=$!
find_box() {  # -> id of a mapped "Tessaro" window other than the first instance's, or nothing
    local id
    for id in $(xdotool search --onlyvisible --name '^Tessaro$' 2>/dev/null || true); do
        [ "$id" != "$win" ] && { echo "$id"; return 0; }
    done
    return 0
}
box=""
for _ in $(seq 50); do
    box=$(find_box)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "the second start showed no message"
sleep 0.3
import -window root "$shots/second_instance.png"
# Return answers the box: sent to it directly, then typed into it once it has the focus. Under
# load the box may go between the search and the key (BadWindow): every attempt searches again,
# and a window that has gone is no failure; only a second start that does not end is.
for attempt in direct focused direct focused; do
    kill -0 $second_pid 2>/dev/null || break
    box=$(find_box)
    if [ -n "$box" ]; then
        if [ $attempt = direct ]; then
            xdotool key --window "$box" Return 2>/dev/null || true
        elif timeout 3 xdotool windowfocus --sync "$box" 2>/dev/null; then
            xdotool key Return 2>/dev/null || true
        fi
    fi
    for _ in $(seq 25); do kill -0 $second_pid 2>/dev/null || break; sleep 0.1; done
done
if kill -0 $second_pid 2>/dev/null; then kill $second_pid; fail "the second start did not end after its message"; fi
set +e
wait $second_pid
code=$?
set -e
[ "$code" -eq 255 ] || fail "the second start ended with $code instead of -1"
kill -0 $app_pid 2>/dev/null || fail "the first instance ended with the second"

# The dialog: opened by "Encryption settings" (bottom right, left of Start), closed by OK.
read -r x y w h < <(geometry "$win")
xdotool mousemove $((x + w - 24 - 176 - 8 - 88)) $((y + h - 21 - 18)) click 1
dialog=$(find_window TessaroDemoDialog) || fail "the dialog did not open"
sleep 0.3
import -window root "$shots/demo_dialog.png"
read -r dx dy dw dh < <(geometry "$dialog")
xdotool mousemove $((dx + dw - 24 - 48)) $((dy + dh - 16 - 16)) click 1
for _ in $(seq 30); do xdotool search --onlyvisible --name '^TessaroDemoDialog$' >/dev/null 2>&1 || break; sleep 0.1; done
xdotool search --onlyvisible --name '^TessaroDemoDialog$' >/dev/null 2>&1 && fail "OK did not close the dialog"

# The close button ends the program with exit code 0.
sleep 0.3
xdotool mousemove $((x + w - 23)) $((y + 18)); sleep 0.2; xdotool click 1
for _ in $(seq 50); do kill -0 $app_pid 2>/dev/null || break; sleep 0.1; done
kill -0 $app_pid 2>/dev/null && fail "the close button did not end the program"
set +e
wait $app_pid
code=$?
set -e
app_pid=""
[ "$code" -eq 0 ] || fail "the program ended with $code: $(cat "$work/app.log")"
echo "PASS: screenshots in $shots"
