#!/bin/bash
# The whole program under a real X server, in the language of the system, with three files given
# on its command line (two plain, one protected): the four dialogs opened as a person opens them
# (the encryption settings button, the list's context menu, the main menu) and photographed.
# With "run", the encryption dialog is driven from the keyboard to 256-bit AES with both
# passwords and low-resolution printing, the protected file is unlocked through the password
# dialog, the run protects all three files, and pdfinfo and qpdf read the outputs back.
#   xvfb_dialogs_test.sh <tessaro executable> <screenshot folder> EN|JP|CN [run]
set -euo pipefail
shots=$2
language=$3
mode=${4:-}
source "$(dirname "$0")/../support/xvfb.sh"
program=$(app_copy "$1")
xvfb_need pdfinfo qpdf xprop

corpus=${TESSARO_CORPUS_DIR:-}
[ -d "$corpus" ] || { echo "SKIP: no PDF corpus"; exit 0; }

# Settings from the program's defaults: its private copy has no settings file.

case $language in
EN) locale=en_US.UTF-8 ;;
JP) locale=ja_JP.UTF-8 ;;
CN) locale=zh_CN.UTF-8 ;;
*) xvfb_fail "unknown language $language" ;;
esac

files="$xvfb_work/files"
mkdir -p "$files"
cp "$corpus/plain-simple-xetex.pdf" "$files/letter.pdf"
cp "$corpus/plain-linearized-info-xmp.pdf" "$files/report.pdf"
cp "$corpus/r3-rc4-128-user-view-owner-master.pdf" "$files/protected.pdf"
chmod 644 "$files"/*.pdf

xvfb_start
APP_ENV="LANG=$locale LC_ALL= LC_MESSAGES=" app_start "$program" "$files/letter.pdf" "$files/report.pdf" "$files/protected.pdf"
wait_window '^Tessaro$' >/dev/null || xvfb_fail "$language: the window did not appear: $(cat "$app_log")"
sleep 1
win=$(wait_window '^Tessaro$') || xvfb_fail "$language: the window went away: $(cat "$app_log")"
read -r x y w h < <(geometry "$win")
row_y() { echo $((y + 40 + 16 + 32 + 12 + 28 + 26 * $1 + 13)); }
# The three files come in one after the other, each probed first (slowly on a loaded machine):
# the menus below need all three rows, so wait until the third row's name shows.
rows_in=""
for _ in $(seq 60); do
    screenshot "$shots/dialogs_main_$language.png"
    deviation=$(convert "$shots/dialogs_main_$language.png" -crop "200x14+$((x + 20))+$(($(row_y 2) - 7))" +repage \
        -colorspace Gray -format '%[fx:standard_deviation]' info:)
    awk -v d="$deviation" 'BEGIN { exit !(d > 0.02) }' && { rows_in=yes; break; }
done
[ -n "$rows_in" ] || xvfb_fail "$language: the three files of the command line did not all come in"
screenshot "$shots/dialogs_main_$language.png" "$win"

# open_dialog NAME: the id of the dialog window once it is there, settled.
open_dialog() {
    local id
    id=$(wait_window "^$1\$") || { screenshot "$shots/failed_$1_$language.png"; xvfb_fail "$language: $1 did not open"; }
    sleep 0.6
    # The keys that follow go to the dialog: it has the focus before the first one.
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id" 2>/dev/null || true
    sleep 0.2
    echo "$id"
}
# notice: answers the "Notice" box that is up (or fails).
notice() {
    local box
    box=$(wait_window '^Notice$' "${1:-5}") || { screenshot "$shots/failed_notice_$language.png"; xvfb_fail "$language: no notice"; }
    sleep 0.3
    [ -n "${2:-}" ] && screenshot "$2"
    answer "$box" Return || xvfb_fail "$language: the notice did not close"
}
closed() {
    wait_no_window "^$1\$" || { screenshot "$shots/failed_$1_$language.png"; xvfb_fail "$language: $1 did not close"; }
    sleep 0.3
}
# list_menu ROW ITEM: the context menu of a row, and its visible item (Up, Down, Decrypt, Remove,
# Remove all, Document information).
list_menu() {
    local ry menu mx my mw mh
    ry=$(row_y "$1")
    click $((x + 160)) "$ry"
    click $((x + 160)) "$ry" 3
    sleep 0.4
    menu=""
    for _ in $(seq 30); do
        for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
            [ "$id" = "$win" ] && continue
            read -r mx my mw mh < <(geometry "$id")
            [ "$mw" -ge 100 ] && [ "$mh" -ge 100 ] && { menu=$id; break; }
        done
        [ -n "$menu" ] && break
        sleep 0.1
    done
    [ -n "$menu" ] || xvfb_fail "$language: the list menu did not open"
    click $((mx + 60)) $((my + 5 + 32 * $2 + 16))
}

# --- The encryption settings dialog, from its button ----------------------------------------
click $((x + w - 16 - 196 - 8 - 98)) $((y + h - 16 - 20))
dialog=$(open_dialog EncryptDialog)
screenshot "$shots/dialog_encrypt_$language.png" "$dialog"
# Everything from the keyboard: the level, both passwords, printing at low resolution.
key() { xdotool key --delay 60 "$@"; sleep 0.15; }
key Tab Down                     # the level: 256-bit AES
key Tab Tab space                # past the scope buttons (one stop) to the open password option
key Tab
xdotool type --delay 40 "open-secret"
key Tab space                    # the permissions password option
key Tab
xdotool type --delay 40 "owner-secret"
key Tab Return                   # printing: the drop-down opens on the current item
sleep 0.4
screenshot "$shots/dialog_encrypt_print_$language.png" "$dialog"
key Up Return                    # low resolution
key Tab Tab space                # changes stay; copying off (screen readers stay allowed)
sleep 0.3
screenshot "$shots/dialog_encrypt_set_$language.png" "$dialog"
if [ "$mode" = run ]; then
    key Tab Tab Tab Return       # past screen readers and Cancel to Save
    notice 5 "$shots/dialog_encrypt_saved_$language.png"
else
    key Tab Tab Return           # past screen readers to Cancel
fi
closed EncryptDialog

# --- The password dialog, from the protected file's context menu -----------------------------
list_menu 2 2
dialog=$(open_dialog PasswordDialog)
xdotool type --delay 40 "master"
sleep 0.3
screenshot "$shots/dialog_password_$language.png" "$dialog"
key Tab Tab Return               # OK
closed PasswordDialog
sleep 0.5
screenshot "$shots/dialogs_main_unlocked_$language.png" "$win"

# --- The document information of the report ---------------------------------------------------
list_menu 1 5
dialog=$(open_dialog DocInfoDialog)
screenshot "$shots/dialog_docinfo_$language.png" "$dialog"
# A click on the main window, which the dialog keeps disabled, leaves the dialog on top of it.
click $((x + w - 40)) $((y + h / 2))
sleep 0.5
top=$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | tail -1)
[ "$((top))" = "$dialog" ] || { screenshot "$shots/failed_dialog_buried_$language.png"; xvfb_fail "$language: a click on the main window buried the document information under it"; }
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.2
key Tab Return                   # OK
closed DocInfoDialog

# --- About, from the main menu ------------------------------------------------------------------
click $((x + w - 46 * 2 - 23)) $((y + 20))
sleep 0.5
menu=""
for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
    [ "$id" = "$win" ] && continue
    menu=$id
done
[ -n "$menu" ] || xvfb_fail "$language: the main menu did not open"
read -r mx my mw mh < <(geometry "$menu")
click $((mx + 60)) $((my + 5 + 32 + 16))
dialog=$(open_dialog MyAboutDialog)
screenshot "$shots/dialog_about_$language.png" "$dialog"
read -r dx dy dw dh < <(geometry "$dialog")
click $((dx + dw - 16 - 52)) $((dy + dh - 16 - 16)) # OK
closed MyAboutDialog

if [ "$mode" = run ]; then
    # --- The run: Start, the notice, and the outputs read back ----------------------------------
    click $((x + w - 16 - 98)) $((y + h - 16 - 20))
    notice 60 "$shots/dialogs_run_done_$language.png"
    outputs=("$files"/*_[0-9]*.pdf)
    [ "${#outputs[@]}" -eq 3 ] || xvfb_fail "$language: ${#outputs[@]} outputs instead of 3: $(ls "$files")"
    for out in "${outputs[@]}"; do
        name=$(basename "$out")
        pdfinfo "$out" >/dev/null 2>&1 && xvfb_fail "$name opens without a password"
        info=$(pdfinfo -upw open-secret "$out") || xvfb_fail "$name does not open with the open password"
        grep -q 'Encrypted: *yes (print:yes copy:no change:yes addNotes:yes algorithm:AES-256)' <<<"$info" ||
            xvfb_fail "$name: wrong protection: $(grep Encrypted <<<"$info")"
        pdfinfo -opw owner-secret "$out" >/dev/null || xvfb_fail "$name does not open with the permissions password"
        enc=$(qpdf --show-encryption --password=open-secret "$out")
        for line in 'R = 6' 'print low resolution: allowed' 'print high resolution: not allowed' \
            'extract for accessibility: allowed' 'extract for any purpose: not allowed'; do
            grep -q "$line" <<<"$enc" || xvfb_fail "$name: qpdf does not say '$line': $enc"
        done
        echo "$name: $(grep Encrypted <<<"$info")"
    done
    # The sources are untouched: the protected one still needs its password.
    pdfinfo "$files/protected.pdf" >/dev/null 2>&1 && xvfb_fail "the protected source was changed"
    cmp -s "$files/letter.pdf" "$corpus/plain-simple-xetex.pdf" || xvfb_fail "a source was changed"
fi

# Alt+F4 ends the program.
xdotool key --window "$win" alt+F4 2>/dev/null || true
app_wait_exit 10
[ "$app_exit_code" -eq 0 ] || xvfb_fail "$language: the program ended with $app_exit_code: $(cat "$app_log")"
echo "PASS: screenshots in $shots"
