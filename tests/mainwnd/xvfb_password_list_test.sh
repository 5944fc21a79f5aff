#!/bin/bash
# A password for each file, as a new user meets it under a real X server: three PDF files given on
# the command line, a spreadsheet's CSV list chosen through "Password list…" of the main menu and
# the open-file dialog, the key marks in the Protection column (a screenshot, and one with the
# tooltip), the run started with the mouse, and each copy read back with pdfinfo: it opens with
# the password of its own row and with no other file's.
#   xvfb_password_list_test.sh <tessaro executable> <screenshot folder> <corpus folder> EN|JP|CN
set -euo pipefail
shots=$2
corpus=$3
language=$4
source "$(dirname "$0")/../support/xvfb.sh"
program=$(app_copy "$1")
xvfb_need pdfinfo

xvfb_language "$language"

settings="$(dirname "$program")/setting.ini"
in="$xvfb_work/in"
out="$xvfb_work/out"
mkdir -p "$in" "$out"
for name in anna ben carl; do
    cp "$corpus/plain-simple-xetex.pdf" "$in/$name.pdf"
done
chmod u+w "$in"/*.pdf
# The settings' own passwords, which the list's rows replace, at 128-bit AES: the run is told so before
# it starts.
printf '[Language]\r\nLang=%s\r\n[OutputSetting]\r\nOutputPath=%s/\r\nAddTimeToEnd=0\r\n[EncryptSetting]\r\nVersion=3\r\nUseOpenPassword=1\r\nOpenPassword=settings open\r\nUseOwnerPassword=1\r\nOwnerPassword=settings owner\r\n' \
    "$lang_index" "$out" >"$settings"
# As a spreadsheet saves it: a byte-order mark, CRLF, a column of its own, paths beside the list.
list="$xvfb_work/slips.csv"
printf '\xef\xbb\xbfName,file,open_password,permissions_password\r\nAnna,in/anna.pdf,Anna-Open-1,Anna-Perm-1\r\nBen,in/ben.pdf,"Ben, Open 2",Ben-Perm-2\r\nCarl,in/carl.pdf,Carl-Open-3,Carl-Perm-3\r\n' >"$list"
chmod 600 "$list"

xvfb_start
APP_ENV="LANG=$locale LC_ALL= LC_MESSAGES=" app_start "$program" "$in/anna.pdf" "$in/ben.pdf" "$in/carl.pdf"
win=$(wait_window '^Tessaro$') || xvfb_fail "the window did not appear: $(cat "$app_log")"
wait_control Tessaro 'filelist#2' 30 >/dev/null || xvfb_fail "the three files did not come in: $(cat "$app_log")"

# The main menu (the title bar's menu button), then its item "Password list…".
menu=""
for _ in 1 2 3; do
    xvfb_click_control Tessaro menubtn
    menu=$(wait_role SysMenuWnd 4) && break
done
[ -n "$menu" ] || xvfb_fail "the main menu did not open"
wait_control SysMenuWnd menu_PasswordList >/dev/null || xvfb_fail "the main menu has no password list"
screenshot "$shots/passwords_${tag}_menu.png"
xvfb_click_control SysMenuWnd menu_PasswordList
dialog=$(wait_other_window "$win" 6) || xvfb_fail "the open-file dialog did not open for the list"
wait_focus "$dialog" || xvfb_fail "the open-file dialog did not get the focus"
xdotool type --delay 15 "$list"
answer "$dialog" Return || xvfb_fail "the open-file dialog did not close"
wait_no_other_window "$win" || xvfb_fail "a window stayed open after the list was loaded: every file has its row"
wait_control Tessaro btnStart >/dev/null || xvfb_fail "the window takes no input after the list"
wait_settled "$win" || true
screenshot "$shots/passwords_${tag}_listed.png" "$win"
# The tooltip of the first row's Protection cell names its row: the cell under the column's
# header, in the first row.
read -r cx _ < <(control_centre Tessaro hbtnEncrypted) || xvfb_fail "no Protection column"
read -r _ cy < <(control_centre Tessaro 'filelist#0') || xvfb_fail "no first row"
xdotool mousemove "$cx" "$cy"
for _ in $(seq 50); do
    [ "$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l)" -ge 2 ] && break
    sleep 0.1
done
screenshot "$shots/passwords_${tag}_tooltip.png" "$win"

# Start: first the warnings (the level), then the run and its notice at the end.
xvfb_click_control Tessaro btnStart
warning=$(wait_role MessageBox 10) || xvfb_fail "no warning before a run at 128-bit AES"
wait_control MessageBox '*' >/dev/null || xvfb_fail "the warnings take no input"
screenshot "$shots/passwords_${tag}_warnings.png"
[ -z "$(find "$out" -name '*.pdf')" ] || xvfb_fail "a copy was written before the warnings were answered"
answer "$warning" Return || xvfb_fail "the warnings did not take their answer"
notice=$(wait_role MessageBox 30 "$warning") || xvfb_fail "the run ended without its notice"
wait_control MessageBox '*' >/dev/null || xvfb_fail "the notice takes no input"
screenshot "$shots/passwords_${tag}_done.png"
answer "$notice" Return || xvfb_fail "the notice did not close"

declare -A open=([anna]="Anna-Open-1" [ben]="Ben, Open 2" [carl]="Carl-Open-3")
declare -A perm=([anna]="Anna-Perm-1" [ben]="Ben-Perm-2" [carl]="Carl-Perm-3")
for name in anna ben carl; do
    file="$out/$name.pdf"
    [ -f "$file" ] || xvfb_fail "$name.pdf was not written: $(ls "$out")"
    pdfinfo "$file" >/dev/null 2>&1 && xvfb_fail "$name.pdf opens without a password"
    pdfinfo -upw "${open[$name]}" "$file" >/dev/null || xvfb_fail "$name.pdf does not open with its own password"
    pdfinfo -opw "${perm[$name]}" "$file" >/dev/null || xvfb_fail "$name.pdf does not take its permissions password"
    pdfinfo -upw "settings open" "$file" >/dev/null 2>&1 && xvfb_fail "$name.pdf opens with the settings' password"
    for other in anna ben carl; do
        [ "$other" = "$name" ] && continue
        pdfinfo -upw "${open[$other]}" "$file" >/dev/null 2>&1 && xvfb_fail "$name.pdf opens with $other's password"
    done
done
grep -q 'Anna-Open-1\|Anna-Perm-1' "$settings" && xvfb_fail "a password of the list reached the settings file"

xvfb_click_control Tessaro closebtn
app_wait_exit 10
[ "$app_exit_code" -eq 0 ] || xvfb_fail "the program ended with $app_exit_code: $(cat "$app_log")"
grep -q 'Anna-Open-1\|Anna-Perm-1' "$settings" && xvfb_fail "a password of the list reached the settings file"
echo "PASS: screenshots in $shots"
