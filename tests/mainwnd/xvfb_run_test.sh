#!/bin/bash
# The whole program as a new user meets it, under a real X server with a window manager, in one
# language: started from the build folder with a settings file that turns on an open and a
# permissions password and names an output folder, three PDF files added through the open-file
# dialog, the run started with the mouse, its question and its notice answered, the outputs read
# back with pdfinfo. Screenshots of the window with the files listed, during and after the run.
#   xvfb_run_test.sh <tessaro executable> <screenshot folder> <corpus folder> EN|JP|CN
set -euo pipefail
shots=$2
corpus=$3
language=$4
source "$(dirname "$0")/../support/xvfb.sh"
program=$(app_copy "$1")
xvfb_need pdfinfo

xvfb_language "$language"

# The settings file beside the program's private copy is this run's: a portable copy (there
# already, and the user's own), which the program reads instead of the user's settings.
settings="$(dirname "$program")/setting.ini"
in="$xvfb_work/in"
out="$xvfb_work/out"
mkdir -p "$in" "$out"
cp "$corpus/plain-simple-xetex.pdf" "$in/report.pdf"
cp "$corpus/plain-acrobat5-base-30p.pdf" "$in/handbook.pdf"
cp "$corpus/plain-linearized-info-xmp.pdf" "$in/two pages.pdf"
chmod u+w "$in"/*.pdf
# An output that exists already: the run stops at its file and asks before replacing it.
printf 'an older copy\n' >"$out/two pages.pdf"
printf '[Language]\r\nLang=%s\r\n[OutputSetting]\r\nOutputPath=%s/\r\nAddTimeToEnd=0\r\n[EncryptSetting]\r\nVersion=4\r\nUseOpenPassword=1\r\nOpenPassword=open sesame\r\nUseOwnerPassword=1\r\nOwnerPassword=owner only\r\nPrintAllowed=1\r\nChangeAllowed=0\r\nCopy=0\r\nAccess=1\r\n' \
    "$lang_index" "$out" >"$settings"

xvfb_start
APP_ENV="LANG=$locale LC_ALL= LC_MESSAGES=" app_start "$program"
win=$(wait_window '^Tessaro$') || xvfb_fail "the window did not appear: $(cat "$app_log")"
wait_control Tessaro btnAddFile >/dev/null || xvfb_fail "the window takes no input: $(cat "$app_log")"
read -r x y w h < <(geometry "$win")
screenshot "$shots/main_${tag}_empty.png" "$win"

# The files come in one by one through the open-file dialog: the tool row's first button, the
# path typed into the dialog's name field, Return.
for file in report.pdf handbook.pdf "two pages.pdf"; do
    # A click can be lost while the window gets the focus back from the last dialog: again after
    # a while (a click on the window disabled by an open dialog does nothing).
    dialog=""
    for _ in 1 2 3; do
        xvfb_click_control Tessaro btnAddFile
        dialog=$(wait_other_window "$win" 4) && break
    done
    [ -n "$dialog" ] || xvfb_fail "the open-file dialog did not open"
    wait_focus "$dialog" || xvfb_fail "the open-file dialog did not get the focus"
    xdotool type --delay 15 "$in/$file"
    answer "$dialog" Return || xvfb_fail "the open-file dialog did not close for $file"
    wait_no_other_window "$win" || xvfb_fail "the open-file dialog left a window open for $file"
done
wait_control Tessaro 'filelist#2' 15 >/dev/null || xvfb_fail "the three files did not come in"
screenshot "$shots/main_${tag}_files.png" "$win"

# A box opens centred over the window and stays there once the window manager has framed it.
centred_over_window() { # box what
    local bx by bw bh dx dy
    read -r bx by bw bh < <(geometry "$1")
    dx=$((2 * bx + bw - 2 * x - w)) dy=$((2 * by + bh - 2 * y - h))
    [ "${dx#-}" -le 4 ] && [ "${dy#-}" -le 4 ] ||
        xvfb_fail "$2 is not centred over the window: box at $bx,$by ${bw}x$bh, window at $x,$y ${w}x$h"
}

# Start. The run writes the first two files and asks about the third.
xvfb_click_control Tessaro btnStart
box=$(wait_role MessageBox 20) || xvfb_fail "the run did not ask about the existing output"
wait_control MessageBox '*' >/dev/null || xvfb_fail "the question takes no input"
screenshot "$shots/main_${tag}_running.png"
centred_over_window "$box" "the question"
[ "$(cat "$out/two pages.pdf")" = "an older copy" ] || xvfb_fail "the existing output was replaced before the answer"
answer "$box" Return || xvfb_fail "the question did not take its answer" # OK: replace it

notice=$(wait_role MessageBox 20 "$box") || xvfb_fail "the run ended without its notice"
wait_control MessageBox '*' >/dev/null || xvfb_fail "the notice takes no input"
screenshot "$shots/main_${tag}_done.png"
centred_over_window "$notice" "the notice"
answer "$notice" Return || xvfb_fail "the notice did not close"
wait_control Tessaro btnStart >/dev/null || xvfb_fail "the window takes no input after the run"
screenshot "$shots/main_${tag}_after.png" "$win"

# Three protected files, each read back by poppler: closed without the open password, open
# with it, printing allowed at low resolution only, no copying.
for file in report.pdf handbook.pdf "two pages.pdf"; do
    pdfinfo "$out/$file" >/dev/null 2>&1 && xvfb_fail "$file opens without its password"
    info=$(pdfinfo -upw 'open sesame' "$out/$file") || xvfb_fail "$file does not open with its password"
    grep -q '^Encrypted: *yes (print:yes copy:no change:no' <<<"$info" ||
        xvfb_fail "$file is not protected as set: $(grep Encrypted <<<"$info")"
    grep -q 'algorithm:AES-256' <<<"$info" || xvfb_fail "$file is not AES-256: $(grep Encrypted <<<"$info")"
done
cmp -s "$corpus/plain-simple-xetex.pdf" "$in/report.pdf" || xvfb_fail "a source file was changed"
[ "$(find "$out" -type f | wc -l)" -eq 3 ] || xvfb_fail "the output folder holds more than the three files: $(ls -a "$out")"

# The close button ends the program with exit code 0.
xvfb_click_control Tessaro closebtn
app_wait_exit 10
code=$app_exit_code
[ "$code" -eq 0 ] || xvfb_fail "the program ended with $code: $(cat "$app_log")"
echo "PASS: screenshots in $shots"
