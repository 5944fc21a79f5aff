#!/bin/bash
# A run of 200 files as a user watches it, under a real X server with a window manager, in one
# language: the files given on the command line, the run started with the mouse, pictures while
# it runs and after it (progress_<lang>_*.png); the progress row under the list shows the bar in
# the accent, every row ends with its result and every output is written.
#   xvfb_progress_test.sh <tessaro executable> <screenshot folder> <corpus folder> EN|JP|CN
set -euo pipefail
shots=$2
corpus=$3
language=$4
source "$(dirname "$0")/../support/xvfb.sh"
program=$(app_copy "$1")
xvfb_need pdfinfo

xvfb_language "$language"

in="$xvfb_work/in"
out="$xvfb_work/out"
mkdir -p "$in" "$out"
for i in $(seq -w 1 200); do
    cp "$corpus/plain-acrobat5-base-30p.pdf" "$in/file $i.pdf"
done
chmod u+w "$in"/*.pdf
# An output that exists already holds the run at file 120 with its question: a picture mid-run.
printf 'an older copy\n' >"$out/file 120.pdf"
home=$(app_home)
mkdir -p "$home/.config/tessaro"
# Every right allowed: without a permissions password no restriction would hold, and the run
# starts without the notice of warnings.
for settings in "$(dirname "$program")/setting.ini" "$home/.config/tessaro/setting.ini"; do
    printf '[Language]\r\nLang=%s\r\n[OutputSetting]\r\nOutputPath=%s/\r\nAddTimeToEnd=0\r\n[EncryptSetting]\r\nVersion=4\r\nUseOpenPassword=1\r\nOpenPassword=open sesame\r\nPrintAllowed=2\r\nChangeAllowed=5\r\nCopy=1\r\nAccess=1\r\n' \
        "$lang_index" "$out" >"$settings"
done

xvfb_start
APP_ENV="LANG=$locale LC_ALL= LC_MESSAGES=" app_start "$program" "$in"
win=$(wait_window '^Tessaro$') || xvfb_fail "the window did not appear: $(cat "$app_log")"
wait_control Tessaro filelist >/dev/null || xvfb_fail "the window shows no list: $(cat "$app_log")"
read -r x y w h < <(geometry "$win")
read -r lx ly lw lh < <(control_rect Tessaro filelist)
# The folder comes in as a drop, and Start answers only once its intake has ended: wait until the
# list (its rows and its scroll bar) has stopped changing, however slow the machine.
list_still() {
    local previous="" current tries same=0
    for tries in $(seq 1 120); do
        current=$(import -window root -crop "${lw}x${lh}+${lx}+${ly}" +repage png:- | md5sum)
        if [ "$current" = "$previous" ]; then
            same=$((same + 1))
            [ "$same" -ge 2 ] && return 0
        else
            same=0
        fi
        previous=$current
        sleep 1
    done
    return 1
}
list_still || xvfb_fail "the list did not stop changing"

xvfb_click_control Tessaro btnStart 1 60
question=$(wait_role MessageBox 120) || xvfb_fail "the run did not ask about the existing output"
wait_control MessageBox '*' >/dev/null || xvfb_fail "the question takes no input"
# The progress row, between the list and the output panel, shows during the run.
read -r bx by bw bh < <(control_rect Tessaro progressTrack) || xvfb_fail "no progress bar during the run"
screenshot "$shots/progress_${tag}_running.png"
answer "$question" Return || xvfb_fail "the question did not take its answer"
notice=$(wait_role MessageBox 120 "$question") || xvfb_fail "the run ended without its notice"
wait_control MessageBox '*' >/dev/null || xvfb_fail "the notice takes no input"
screenshot "$shots/progress_${tag}_done.png"
answer "$notice" Return || xvfb_fail "the notice did not close"
wait_control Tessaro btnStart >/dev/null || xvfb_fail "the window takes no input after the run"
screenshot "$shots/progress_${tag}_after.png" "$win"

# The bar's middle row of pixels: its start, and its end (3 px in from the rounded ends).
mid_y=$((by + bh / 2))
fill=$(pixel "$shots/progress_${tag}_after.png" $((24 + bx - x + 3)) $((24 + mid_y - y)))
[ "$fill" = "srgb(29,78,158)" ] || xvfb_fail "the progress bar is not full in the accent after the run: $fill"
fill=$(pixel "$shots/progress_${tag}_after.png" $((24 + bx - x + bw - 4)) $((24 + mid_y - y)))
[ "$fill" = "srgb(29,78,158)" ] || xvfb_fail "the progress bar's end is not filled after the run: $fill"
# Mid-run (a full-screen picture): the bar's start is filled, its end not yet.
[ "$(pixel "$shots/progress_${tag}_running.png" $((bx + 3)) "$mid_y")" = "srgb(29,78,158)" ] ||
    xvfb_fail "no progress in the bar during the run"
[ "$(pixel "$shots/progress_${tag}_running.png" $((bx + bw - 4)) "$mid_y")" = "srgb(221,226,234)" ] ||
    xvfb_fail "the bar is full before the run has ended"

count=$(find "$out" -name '*.pdf' | wc -l)
[ "$count" -eq 200 ] || xvfb_fail "$count outputs of 200"
pdfinfo "$out/file 137.pdf" >/dev/null 2>&1 && xvfb_fail "an output opens without its password"
pdfinfo -upw 'open sesame' "$out/file 137.pdf" >/dev/null || xvfb_fail "an output does not open with its password"

xvfb_click_control Tessaro closebtn
app_wait_exit 10
[ "$app_exit_code" -eq 0 ] || xvfb_fail "the program ended with $app_exit_code: $(cat "$app_log")"
echo "PASS: screenshots in $shots"
