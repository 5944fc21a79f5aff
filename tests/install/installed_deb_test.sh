#!/bin/bash
# The .deb of the build, extracted into a scratch root (dpkg -x), as a user gets it:
#  - every file where the layout says, the links on the PATH pointing into the program folder, the
#    skins and help documents the same as the build's;
#  - the desktop entry, the metainfo and the man pages pass their validators; the completion
#    completes;
#  - tessaro-batch, started through its link, finds the user's settings file, or a portable one of
#    the user's in the program folder, and protects a PDF that an independent reader then opens
#    with the password;
#  - tessaro, started through its link with the desktop entry's command and two PDF files under
#    Xvfb: a linearized run of both, the close, a start again with the settings kept, and a second
#    start meanwhile that says that it is running.
#   installed_deb_test.sh <build folder> <desktop file name> [<PDF corpus folder>]
set -euo pipefail
build=$1
app_id=$2
corpus=${3:-}

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb desktop-file-validate appstreamcli man Xvfb xdotool qpdf pdfinfo iconv; do
    command -v $tool >/dev/null || fail "$tool is not installed"
done

work=$(mktemp -d /tmp/tessaro-deb-XXXXXX)
chmod 700 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# --- The package ------------------------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/tessaro_*.deb)
dpkg-deb --info "$deb" >"$work/info"
grep -q '^ Package: tessaro$' "$work/info" || fail "package name: $(cat "$work/info")"
contact=$(sed -n 's/^TESSARO_PACKAGE_CONTACT:STRING=//p' "$build/CMakeCache.txt")
[ -n "$contact" ] && grep -qxF " Maintainer: $contact" "$work/info" ||
    fail "the maintainer is not TESSARO_PACKAGE_CONTACT ($contact): $(cat "$work/info")"
grep -q '^ Depends: .*libqpdf' "$work/info" || fail "no dependency on qpdf's library: $(cat "$work/info")"
grep -q '^ Depends: .*libqt6widgets6' "$work/info" || fail "no dependency on Qt: $(cat "$work/info")"
root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
program=$usr/lib/tessaro

# --- The layout -------------------------------------------------------------------------------
for f in lib/tessaro/tessaro lib/tessaro/tessaro-batch; do
    [ -x "$usr/$f" ] && [ ! -L "$usr/$f" ] || fail "$f is not an executable file"
done
for f in tessaro tessaro-batch; do
    [ -L "$usr/bin/$f" ] || fail "bin/$f is not a link"
    [ "$(readlink "$usr/bin/$f")" = "../lib/tessaro/$f" ] || fail "bin/$f points to $(readlink "$usr/bin/$f")"
done
for f in lib/tessaro/tessaro.png share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
         share/man/man1/tessaro.1.gz share/bash-completion/completions/tessaro-batch; do
    [ -f "$usr/$f" ] || [ -f "$usr/${f%.gz}" ] || fail "$f is missing"
done
for size in 16 22 24 32 48 64 128; do
    icon=$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done
# skin/ and doc/: exactly what the build lays beside its executables.
for folder in skin doc; do
    want=$( (cd "$build/bin" && find "$folder" -type f \( -name '*.zip' -o -name '*.doc' -o -name '*.html' \) 2>/dev/null | sort) || true)
    have=$( (cd "$program" && find "$folder" -type f 2>/dev/null | sort) || true)
    [ "$want" = "$have" ] || fail "$folder/ differs from the build's: [$have] instead of [$want]"
    for f in $want; do cmp -s "$build/bin/$f" "$program/$f" || fail "$f differs from the build's"; done
done

# --- Validators -------------------------------------------------------------------------------
desktop=$usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || fail "desktop entry: $(cat "$work/desktop.log")"
[ ! -s "$work/desktop.log" ] || fail "desktop entry: $(cat "$work/desktop.log")"
grep -qx 'MimeType=application/pdf;' "$desktop" || fail "the desktop entry does not open PDF files"
grep -qx 'Exec=tessaro %F' "$desktop" || fail "the desktop entry's command is not 'tessaro %F'"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry names another icon"
appstreamcli validate --no-net --explain "$usr/share/metainfo/$app_id.metainfo.xml" >"$work/meta.log" 2>&1 ||
    fail "metainfo: $(cat "$work/meta.log")"
for page in tessaro tessaro-batch; do
    file=$(ls "$usr/share/man/man1/$page.1"* 2>/dev/null | head -1 || true)
    [ -n "$file" ] || fail "no man page for $page"
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" >"$work/$page.txt" 2>"$work/$page.err" ||
        fail "man $page: $(cat "$work/$page.err")"
    [ ! -s "$work/$page.err" ] || fail "man $page: $(cat "$work/$page.err")"
    grep -q "$page" "$work/$page.txt" || fail "man $page does not name the program"
done

# --- tessaro-batch through its link -----------------------------------------------------------
export PATH=$usr/bin:$PATH
version=$(tessaro-batch --version) || fail "tessaro-batch --version failed"
[[ $version == "tessaro-batch "[0-9]* ]] || fail "tessaro-batch --version said '$version'"
# The settings are the user's own (a home of this test's), unless the program folder holds a
# setting.ini of the user's, found through the link: its level reaches the run.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_CONFIG_HOME/tessaro"
printf '[EncryptSetting]\nVersion=1\n' >"$XDG_CONFIG_HOME/tessaro/setting.ini"
settings=$(tessaro-batch --show-settings) || fail "tessaro-batch --show-settings failed"
grep -qx 'Version=1' <<<"$settings" || fail "the user's setting.ini was not read: $settings"
printf '[EncryptSetting]\nVersion=0\n' >"$program/setting.ini"
settings=$(tessaro-batch --show-settings) || fail "tessaro-batch --show-settings failed"
grep -qx 'Version=0' <<<"$settings" || fail "the program folder's setting.ini was not read: $settings"
rm "$program/setting.ini" "$XDG_CONFIG_HOME/tessaro/setting.ini"

completion=$(bash -c 'source "$1"; COMP_WORDS=(tessaro-batch --level ""); COMP_CWORD=2; _tessaro_batch; echo "${COMPREPLY[*]}"' \
    _ "$usr/share/bash-completion/completions/tessaro-batch")
[ "$completion" = "0 1 2 3 4" ] || fail "completion of --level gave '$completion'"

if [ -n "$corpus" ] && [ -f "$corpus/plain-simple-xetex.pdf" ]; then
    mkdir "$work/in" "$work/out"
    cp "$corpus/plain-simple-xetex.pdf" "$work/in/a.pdf"
    printf 'open secret\n' >"$work/open.pw"
    chmod 600 "$work/open.pw"
    (cd "$work" && tessaro-batch --level 4 --open-password-file open.pw --output out/ --time-suffix 0 in/a.pdf) \
        >"$work/run.out" 2>"$work/run.err" || fail "tessaro-batch run: $(cat "$work/run.err")"
    [ -f "$work/out/a.pdf" ] || fail "no output: $(cat "$work/run.out" "$work/run.err")"
    pdfinfo -upw 'open secret' "$work/out/a.pdf" >"$work/pdfinfo" || fail "pdfinfo cannot open the output"
    grep -q '^Encrypted: *yes' "$work/pdfinfo" || fail "the output is not encrypted"
    ! pdfinfo "$work/out/a.pdf" >/dev/null 2>&1 || fail "the output opens without its password"
fi

# --- tessaro through its link, by the desktop entry's command ---------------------------------
# As a user would: the file manager's "Open with" gives two PDF files (%F); the user switches on
# linearized output, starts the run, answers its end, closes, starts again: the settings stay.
if [ -z "$corpus" ] || [ ! -f "$corpus/plain-simple-xetex.pdf" ]; then
    echo "installed layout: ok; the window's run needs the PDF corpus, which is missing"
    exit 0
fi
source "$(dirname "$(readlink -f "$0")")/../support/xvfb.sh"
trap 'xvfb_cleanup; cleanup' EXIT
xvfb_start
docs=$work/docs
mkdir -p "$docs"
cp "$corpus/plain-simple-xetex.pdf" "$docs/one.pdf"
cp "$corpus/plain-acrobat5-base-30p.pdf" "$docs/two.pdf"
chmod u+w "$docs"/*.pdf
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
read -r -a command <<<"${exec_line% %F}"
APP_ENV="LANG=C.UTF-8 LC_ALL= LC_MESSAGES=" app_start "${command[@]}" "$docs/one.pdf" "$docs/two.pdf"
window=$(wait_window '^Tessaro$') || fail "the window did not appear: $(cat "$app_log")"
[ "$(readlink /proc/$app_pid/exe)" = "$program/tessaro" ] || fail "the running program is $(readlink /proc/$app_pid/exe)"
# "Linearize" and Start, where the window has placed them, once both files are in.
wait_control Tessaro 'filelist#1' 30 >/dev/null || fail "the two files did not come in: $(cat "$app_log")"
xvfb_click_control Tessaro opLineOut 1 30
xvfb_click_control Tessaro btnStart
answer_box '^Notice$' || fail "the end of the run's box did not appear or could not be answered"
outputs=("$docs"/one_*.pdf "$docs"/two_*.pdf)
[ ${#outputs[@]} -eq 2 ] && [ -f "${outputs[0]}" ] && [ -f "${outputs[1]}" ] || fail "the run wrote: $(ls "$docs")"
for f in "${outputs[@]}"; do
    [ "$(pdfinfo "$f" | sed -n 's/^Optimized: *//p')" = yes ] || fail "$f is not linearized"
done
xvfb_click_control Tessaro closebtn
app_wait_exit 10
[ "$app_exit_code" -eq 0 ] || fail "closing ended with $app_exit_code"
settings=$(app_home)/.config/tessaro/setting.ini
[ -f "$settings" ] || fail "the settings were not written"
[ -e "$program/setting.ini" ] && fail "the close wrote a settings file into the program folder"
iconv -f UTF-16 -t UTF-8 "$settings" | tr -d '\r' | grep -qx 'LineOut=1' || fail "the settings did not keep the choice"

# Started again (no paths): the choice is still there, and the close writes it back unchanged.
cp "$settings" "$work/settings.before"
APP_ENV="LANG=C.UTF-8 LC_ALL= LC_MESSAGES=" app_start "${command[@]}"
window=$(wait_window '^Tessaro$') || fail "the second start showed no window: $(cat "$app_log")"
first_pid=$app_pid
wait_control Tessaro closebtn >/dev/null || fail "the second start's window takes no input"

# A second start without paths while it runs: no box, the window to the front, exit code 0;
# the first goes on.
APP_ENV="LANG=C.UTF-8 LC_ALL= LC_MESSAGES=" app_start "${command[@]}"
app_wait_exit 10
[ "$app_exit_code" -eq 0 ] || fail "the second start ended with $app_exit_code, not 0: $(cat "$app_log")"
for id in $(xdotool search --onlyvisible --name '^Tessaro$' 2>/dev/null || true); do
    [ "$id" = "$window" ] || fail "the second start showed a box"
done
app_pid=$first_pid
kill -0 "$app_pid" 2>/dev/null || fail "the first instance ended"
xvfb_click_control Tessaro closebtn
app_wait_exit 10
[ "$app_exit_code" -eq 0 ] || fail "closing again ended with $app_exit_code"
cmp -s "$settings" "$work/settings.before" || fail "the settings changed between two starts"
echo "installed layout and both programs: ok"
