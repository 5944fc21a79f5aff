#!/bin/bash
# The whole program's command line under a real X server: `tessaro FILE...` takes its paths in
# through the window's intake (a file that is no PDF gets the intake's own notice), a second start
# with paths hands them to the running window and ends with 0, one without paths brings the
# window to the front and ends with 0, one with a relative path from a folder that is gone is
# refused; --help and --version need no display at all.
#   xvfb_handover_test.sh <tessaro executable> <screenshot folder> <PDF corpus folder>
set -euo pipefail
shots=$2
corpus=$3
source "$(dirname "$0")/../support/xvfb.sh"
program=$(app_copy "$1")

# No display, no window: the texts and exit code 0.
help=$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 "$program" --help) || xvfb_fail "--help failed"
grep -q '^Usage: tessaro' <<<"$help" || xvfb_fail "--help printed: $help"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || xvfb_fail "--version failed"
[[ $version == "tessaro "[0-9]* ]] || xvfb_fail "--version printed: $version"

xvfb_start
docs="$xvfb_work/docs"
mkdir -p "$docs/more"
cp "$corpus/plain-simple-xetex.pdf" "$docs/a.pdf"
cp "$corpus/plain-acrobat5-base-30p.pdf" "$docs/b.pdf"
cp "$corpus/plain-linearized-info-xmp.pdf" "$docs/more/c.pdf"
printf 'not a pdf\n' >"$docs/notes.txt"
chmod u+w "$docs"/*.pdf "$docs/more/c.pdf"

# row_there n: true when the file list shows its row n (from 1).
row_there() {
    control_rect Tessaro "filelist#$(($1 - 1))" >/dev/null
}

answer_notice() {  # the intake's notice box appears in the running window, and is answered
    wait_window '^Notice$' 15 >/dev/null || xvfb_fail "$1: no notice appeared: $(cat "$app_log")"
    screenshot "$shots/$2"
    answer_box '^Notice$' || xvfb_fail "$1: the notice could not be answered"
}

# Relative paths, from the folder they are relative to.
cd "$docs"
APP_ENV="LANG=C.UTF-8 LC_ALL= LC_MESSAGES=" app_start "$program" a.pdf b.pdf notes.txt
first_pid=$app_pid
first_log=$app_log
win=$(wait_window '^Tessaro$') || xvfb_fail "the window did not appear: $(cat "$app_log")"
answer_notice "the command line's file that is no PDF" handover_command_line.png
# The intake takes its time per file, more on a loaded machine: look until both rows are there.
wait_control Tessaro 'filelist#1' 30 >/dev/null || xvfb_fail "the two PDF files of the command line are not in the list"
wait_control Tessaro closebtn 30 >/dev/null || xvfb_fail "the command line's intake did not end"
screenshot "$shots/handover_two_rows.png"
row_there 3 && xvfb_fail "a third row appeared"

# A second start with paths, from another folder: handed over, exit code 0, and the running
# window takes the PDF in as a third row and says of the other file that it is no PDF. Return is
# held down meanwhile: the notice waits for a key pressed while it is up (a held key answered it
# the moment it opened, and nobody ever saw it).
cd "$docs/more"
xdotool keydown Return
APP_ENV="LANG=C.UTF-8 LC_ALL= LC_MESSAGES=" app_start "$program" c.pdf ../notes.txt
app_wait_exit 10
code=$app_exit_code
[ "$code" -eq 0 ] || { xdotool keyup Return; xvfb_fail "the second start with paths ended with $code: $(cat "$app_log")"; }
app_pid=$first_pid
app_log=$first_log
wait_window '^Notice$' 15 >/dev/null || { xdotool keyup Return; xvfb_fail "the handed-over file that is no PDF got no notice"; }
sleep 1
xdotool keyup Return
wait_window '^Notice$' 1 >/dev/null || xvfb_fail "the held Return answered the notice"
answer_notice "the handed-over file that is no PDF" handover_second_start.png
wait_control Tessaro 'filelist#2' 30 >/dev/null || xvfb_fail "the handed-over file did not become the third row"
screenshot "$shots/handover_three_rows.png"

# A second start from a folder that is gone cannot tell which file a relative name means (against
# "/" it could be another one): it is refused with the message and exit status 2, and the running
# window takes nothing.
mkdir "$xvfb_work/gone"
cd "$xvfb_work/gone"
rmdir "$xvfb_work/gone"
APP_ENV="LANG=C.UTF-8 LC_ALL= LC_MESSAGES=" app_start "$program" d.pdf
app_wait_exit 10
code=$app_exit_code
[ "$code" -eq 2 ] || xvfb_fail "a relative path from a removed folder ended with $code instead of 2: $(cat "$app_log")"
grep -q '^tessaro: The current folder cannot be read, so d.pdf cannot be found' "$app_log" ||
    xvfb_fail "a relative path from a removed folder said: $(cat "$app_log")"
cd "$docs"
app_pid=$first_pid
app_log=$first_log
wait_window '^Notice$' 2 >/dev/null && xvfb_fail "the running window was handed something"
row_there 4 && xvfb_fail "a fourth row appeared"

# A second start without paths: no box, the window to the front, exit code 0.
APP_ENV="LANG=C.UTF-8 LC_ALL= LC_MESSAGES=" app_start "$program"
app_wait_exit 10
code=$app_exit_code
[ "$code" -eq 0 ] || xvfb_fail "the second start without paths ended with $code instead of 0: $(cat "$app_log")"
for id in $(xdotool search --onlyvisible --name '^Tessaro$' 2>/dev/null || true); do
    [ "$id" = "$win" ] || xvfb_fail "the second start without paths showed a box"
done
app_pid=$first_pid
kill -0 "$app_pid" 2>/dev/null || xvfb_fail "the first instance ended"
echo "PASS: screenshots in $shots"
