#!/bin/bash
# The open-file dialog as a user meets it, under a real X server with a window manager, in one
# language: it speaks the program's language, five files are picked in one go (typed as quoted
# names, as the dialog takes a selection), and all five are converted. The next open starts in
# the folder of the last one. Add folder's dialog, answered with the pointer over it, leaves the
# button looking as before. Screenshots of the dialog, of the five rows and after Add folder.
#   xvfb_open_dialog_test.sh <tessaro executable> <screenshot folder> <corpus folder> EN|JP|CN
set -euo pipefail
shots=$2
corpus=$3
language=$4
source "$(dirname "$0")/../support/xvfb.sh"
program=$(app_copy "$1")

xvfb_language "$language"
# The program's language is not the system's: the dialog follows the program.
settings="$(dirname "$program")/setting.ini"
in="$xvfb_work/picked"
out="$xvfb_work/out"
mkdir -p "$in" "$out"
for n in 1 2 3 4 5; do cp "$corpus/plain-simple-xetex.pdf" "$in/file$n.pdf"; done
chmod u+w "$in"/*.pdf
printf '[Language]\r\nLang=%s\r\n[OutputSetting]\r\nOutputPath=%s/\r\nAddTimeToEnd=0\r\n' "$lang_index" "$out" >"$settings"

xvfb_start
APP_ENV="LANG=de_DE.UTF-8 LC_ALL= LC_MESSAGES=" app_start "$program"
win=$(wait_window '^Tessaro$') || xvfb_fail "the window did not appear: $(cat "$app_log")"

open_dialog() {
    local dialog=""
    for _ in 1 2 3; do
        xvfb_click_control Tessaro btnAddFile
        dialog=$(wait_other_window "$win" 4) && break
    done
    [ -n "$dialog" ] || xvfb_fail "the open-file dialog did not open"
    wait_focus "$dialog" || xvfb_fail "the open-file dialog did not get the focus"
    echo "$dialog"
}

dialog=$(open_dialog)
# Into the folder first (a path and Return), then the five names at once.
xdotool type --delay 10 "$in/"
xdotool key Return
sleep 0.6
xdotool type --delay 10 '"file1.pdf" "file2.pdf" "file3.pdf" "file4.pdf" "file5.pdf"'
sleep 0.3
screenshot "$shots/open_dialog_${tag}.png" "$dialog"
answer "$dialog" Return || xvfb_fail "the open-file dialog did not take the five files"
wait_no_other_window "$win" || xvfb_fail "the open-file dialog left a window open"
wait_control Tessaro 'filelist#4' 15 >/dev/null || xvfb_fail "the five files did not come in"
screenshot "$shots/open_dialog_${tag}_five_rows.png" "$win"

# The next dialog opens in the folder of the last one: Return on a typed name alone finds it.
cp "$corpus/plain-simple-xetex.pdf" "$in/sixth.pdf"
dialog=$(open_dialog)
xdotool type --delay 10 "sixth.pdf"
answer "$dialog" Return || xvfb_fail "the second dialog did not start in the last folder"
wait_no_other_window "$win" || xvfb_fail "the second dialog left a window open"

# Add folder as a person uses it: the click, the pointer over the dialog, a path and Return. Once
# the dialog has gone the button looks as it did before the pointer came (no hot, pressed or
# focus look), and its folder came in.
wait_control Tessaro 'filelist#5' 15 >/dev/null || xvfb_fail "the sixth file did not come in"
mkdir -p "$xvfb_work/more"
cp "$corpus/plain-simple-xetex.pdf" "$xvfb_work/more/seventh.pdf"
read -r bx by bw bh < <(control_rect Tessaro btnAddFolder) || xvfb_fail "no Add folder button"
button_look() { import -window root -crop "${bw}x${bh}+${bx}+${by}" +repage "$1"; }
button_look "$xvfb_work/folder_before.png"
xvfb_click_control Tessaro btnAddFolder
dialog=$(wait_other_window "$win" 6) || xvfb_fail "the folder dialog did not open"
sleep 0.3
read -r dx dy dw dh < <(geometry "$dialog")
xdotool mousemove $((dx + dw / 2)) $((dy + dh / 2))
wait_focus "$dialog" || xvfb_fail "the folder dialog did not get the focus"
xdotool type --delay 10 "$xvfb_work/more"
answer "$dialog" Return || xvfb_fail "the folder dialog did not close"
wait_no_other_window "$win" || xvfb_fail "the folder dialog left a window open"
wait_control Tessaro 'filelist#6' 15 >/dev/null || xvfb_fail "the folder's file did not come in"
wait_control Tessaro btnAddFolder >/dev/null || xvfb_fail "Add folder takes no input after its dialog"
# Painted anew, as any later repaint would: a look left behind shows then.
read -r _ _ ww wh < <(geometry "$win")
xdotool windowsize "$win" $((ww + 12)) "$wh"
sleep 0.4
xdotool windowsize "$win" "$ww" "$wh"
sleep 0.5
button_look "$xvfb_work/folder_after.png"
screenshot "$shots/add_folder_after_${tag}.png" "$win"
differ=$(compare -metric AE "$xvfb_work/folder_before.png" "$xvfb_work/folder_after.png" null: 2>&1 || true)
[ "$differ" = 0 ] || xvfb_fail "Add folder looks different after its dialog ($differ pixels): add_folder_after_${tag}.png"

# Start: seven files written, nothing asked; the notice is answered.
xvfb_click_control Tessaro btnStart
notice=$(wait_role MessageBox 30) || xvfb_fail "the run ended without its notice"
wait_control MessageBox '*' >/dev/null || xvfb_fail "the notice takes no input"
answer "$notice" Return || xvfb_fail "the notice did not close"
count=$(find "$out" -name '*.pdf' | wc -l)
[ "$count" -eq 7 ] || xvfb_fail "$count outputs instead of 7: $(ls "$out")"
xvfb_click_control Tessaro closebtn
app_wait_exit 10
echo "PASS: screenshots in $shots"
