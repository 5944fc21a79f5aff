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
win=$(wait_role Tessaro 15) || xvfb_fail "$language: the window did not appear: $(cat "$app_log")"
read -r x y w h < <(geometry "$win")
# The three files come in one after the other, each probed first (slowly on a loaded machine):
# the menus below need all three rows, so wait until the third row is there.
wait_control Tessaro 'filelist#2' 60 >/dev/null ||
    { screenshot "$shots/failed_rows_$language.png"; xvfb_fail "$language: the three files of the command line did not all come in"; }
screenshot "$shots/dialogs_main_$language.png" "$win"

# open_dialog ROLE: the id of the dialog window once it is there and takes input.
open_dialog() {
    local id
    id=$(wait_role "$1") || { screenshot "$shots/failed_$1_$language.png"; xvfb_fail "$language: $1 did not open"; }
    wait_control "$1" '*' >/dev/null || xvfb_fail "$language: $1 takes no input"
    # What a task switcher shows: the dialog's caption in the language, not its class; the class
    # is its role.
    xprop -id "$id" WM_WINDOW_ROLE | grep -qF "= \"$1\"" || xvfb_fail "$language: $1 has the role $(xprop -id "$id" WM_WINDOW_ROLE)"
    title=$(xprop -id "$id" _NET_WM_NAME | sed -n 's/^[^"]*"\(.*\)"$/\1/p')
    [ -n "$title" ] && [ "$title" != "$1" ] || xvfb_fail "$language: $1 is titled '$title'"
    echo "$language: $1 is titled '$title'" >&2
    # The keys that follow go to the dialog: it has the focus before the first one.
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id" 2>/dev/null || true
    sleep 0.2
    echo "$id"
}
# notice [seconds] [screenshot]: answers the box that is up (or fails).
notice() {
    local box
    box=$(wait_role MessageBox "${1:-5}") || { screenshot "$shots/failed_notice_$language.png"; xvfb_fail "$language: no notice"; }
    wait_control MessageBox '*' >/dev/null || xvfb_fail "$language: the notice takes no input"
    [ -n "${2:-}" ] && screenshot "$2"
    answer "$box" Return || xvfb_fail "$language: the notice did not close"
}
# closed ROLE: the dialog has gone and the main window takes input again.
closed() {
    wait_no_role "$1" || { screenshot "$shots/failed_$1_$language.png"; xvfb_fail "$language: $1 did not close"; }
    wait_control Tessaro '*' >/dev/null || xvfb_fail "$language: the main window takes no input after $1"
}
# list_menu ROW ITEM: the context menu of a row, and its item (menu_Decrypt, menu_Docinfo, ...).
list_menu() {
    xvfb_click_control Tessaro "filelist#$1"
    xvfb_click_control Tessaro "filelist#$1" 3
    wait_role ListMenuWnd >/dev/null || xvfb_fail "$language: the list menu did not open"
    xvfb_click_control ListMenuWnd "$2"
}

# --- The encryption settings dialog, from its button ----------------------------------------
xvfb_click_control Tessaro btnEncrypt
dialog=$(open_dialog EncryptDialog)
screenshot "$shots/dialog_encrypt_$language.png" "$dialog"
# Everything from the keyboard: the level, both passwords, printing at low resolution.
key() { xdotool key --delay 60 "$@"; sleep 0.15; }
key Tab Down                     # the level: 256-bit AES
key Tab Down                     # into the scope buttons (one stop, at the checked one); Down checks the next
sleep 0.3
screenshot "$shots/dialog_encrypt_scope_$language.png" "$dialog"
key Up                           # back to all contents
key Tab space                    # the open password option
key Tab
xdotool type --delay 40 "open-secret"
key Tab space                    # the permissions password option
key Tab
xdotool type --delay 40 "owner-secret"
key Tab Return                   # printing: the drop-down opens on the current item
wait_control cmbPrint 'cmbPrint#0' >/dev/null || xvfb_fail "$language: the printing drop-down did not open"
screenshot "$shots/dialog_encrypt_print_$language.png" "$dialog"
key Up Return                    # low resolution
wait_no_role cmbPrint || xvfb_fail "$language: the printing drop-down did not close"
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
list_menu 2 menu_Decrypt
dialog=$(open_dialog PasswordDialog)
xdotool type --delay 40 "master"
sleep 0.3
screenshot "$shots/dialog_password_$language.png" "$dialog"
key Tab Tab Return               # OK
closed PasswordDialog
wait_settled "$win" || true
screenshot "$shots/dialogs_main_unlocked_$language.png" "$win"

# --- The document information of the report, from the list menu opened with the menu key ------
xvfb_click_control Tessaro "filelist#1"
sleep 0.3
xdotool key Menu
menu=$(wait_role ListMenuWnd) || xvfb_fail "$language: the menu key opened no list menu"
wait_control ListMenuWnd '*' >/dev/null || xvfb_fail "$language: the list menu takes no input"
sleep 0.3
screenshot "$shots/menu_list_keys_first_$language.png" "$menu"
key Down Down Down Down Down     # from Move up past Move down, Decrypt, Remove and Remove all
screenshot "$shots/menu_list_keys_$language.png" "$menu"
key Return                       # Document information
dialog=$(open_dialog DocInfoDialog)
screenshot "$shots/dialog_docinfo_$language.png" "$dialog"
# A click on the main window, which the dialog keeps disabled, leaves the dialog on top of it.
read -r lx ly < <(control_centre Tessaro filelist)
click "$lx" "$ly"
sleep 0.5
top=$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | tail -1)
[ "$((top))" = "$dialog" ] || { screenshot "$shots/failed_dialog_buried_$language.png"; xvfb_fail "$language: a click on the main window buried the document information under it"; }
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.2
key Tab Return                   # OK
closed DocInfoDialog

# --- About, from the main menu ------------------------------------------------------------------
xvfb_click_control Tessaro menubtn
wait_role SysMenuWnd >/dev/null || xvfb_fail "$language: the main menu did not open"
xvfb_click_control SysMenuWnd menu_About
dialog=$(open_dialog MyAboutDialog)
screenshot "$shots/dialog_about_$language.png" "$dialog"
xvfb_click_control MyAboutDialog OKbtn
closed MyAboutDialog

if [ "$mode" = run ]; then
    # --- The run: Start, the notice, and the outputs read back ----------------------------------
    xvfb_click_control Tessaro btnStart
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
