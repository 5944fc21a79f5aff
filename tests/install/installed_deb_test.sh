#!/bin/bash
# The .deb of the build, extracted into a scratch root (dpkg -x), as a user gets it:
#  - every file where the layout says, the links on the PATH pointing into the program folder, the
#    skins and help documents the same as the build's;
#  - the desktop entry, the metainfo and the man pages pass their validators; the completion
#    completes;
#  - tessaro-batch, started through its link, finds the settings file in the program folder and
#    protects a PDF that an independent reader then opens with the password;
#  - tessaro, started through its link with the desktop entry's command, opens its window under
#    Xvfb, and a second start says that it is running.
#   installed_deb_test.sh <build folder> <desktop file name> [<PDF corpus folder>]
set -euo pipefail
build=$1
app_id=$2
corpus=${3:-}

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb desktop-file-validate appstreamcli man Xvfb xdotool qpdf pdfinfo; do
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
    want=$( (cd "$build/bin" && find "$folder" -type f \( -name '*.zip' -o -name '*.doc' \) 2>/dev/null | sort) || true)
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
    if [ -z "$file" ]; then
        [ "$page" = tessaro-batch ] && continue # made by the command line's build once it has one
        fail "no man page for $page"
    fi
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" >"$work/$page.txt" 2>"$work/$page.err" ||
        fail "man $page: $(cat "$work/$page.err")"
    [ ! -s "$work/$page.err" ] || fail "man $page: $(cat "$work/$page.err")"
    grep -q "$page" "$work/$page.txt" || fail "man $page does not name the program"
done

# --- tessaro-batch through its link -----------------------------------------------------------
export PATH=$usr/bin:$PATH
version=$(tessaro-batch --version) || fail "tessaro-batch --version failed"
[[ $version == "tessaro-batch "[0-9]* ]] || fail "tessaro-batch --version said '$version'"
# The settings file in the program folder is found through the link: its level reaches the run.
printf '[EncryptSetting]\nVersion=0\n' >"$program/setting.ini"
settings=$(tessaro-batch --show-settings) || fail "tessaro-batch --show-settings failed"
grep -qx 'Version=0' <<<"$settings" || fail "the program folder's setting.ini was not read: $settings"
rm "$program/setting.ini"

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
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 100); do
    number=$(tr -dc '0-9' <"$work/display" 2>/dev/null || true)
    if [ -n "$number" ] && DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
        display=":$number"; break
    fi
    sleep 0.1
done
[ -n "$display" ] || fail "no X server could be started: $(cat "$work/xvfb.log")"
export DISPLAY=$display XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config HOME=$work
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
command=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ %F//')
$command >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Tessaro$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    kill -0 $app 2>/dev/null || fail "tessaro ended at start-up: $(cat "$work/app.log")"
    sleep 0.1
done
[ -n "$window" ] || fail "the window did not appear: $(cat "$work/app.log")"
[ "$(readlink /proc/$app/exe)" = "$program/tessaro" ] || fail "the running program is $(readlink /proc/$app/exe)"

# A second start without paths: the box "Tessaro" appears, is answered, and the start ends with -1.
$command >"$work/second.log" 2>&1 &
second=$!
pids+=($second)
find_box() {
    local id
    for id in $(xdotool search --onlyvisible --name '^Tessaro$' 2>/dev/null || true); do
        [ "$id" != "$window" ] && { echo "$id"; return 0; }
    done
    return 0
}
box=""
for _ in $(seq 100); do
    box=$(find_box)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "the second start showed no box"
# Under load the box may be replaced between the search and the key: every attempt searches again.
for attempt in direct focused direct focused; do
    kill -0 $second 2>/dev/null || break
    box=$(find_box)
    if [ -n "$box" ]; then
        if [ $attempt = direct ]; then
            xdotool key --window "$box" Return 2>/dev/null || true
        elif timeout 3 xdotool windowfocus --sync "$box" 2>/dev/null; then
            xdotool key Return 2>/dev/null || true
        fi
    fi
    for _ in $(seq 25); do kill -0 $second 2>/dev/null || break; sleep 0.1; done
done
kill -0 $second 2>/dev/null && fail "the second start did not end after its box"
status=0
wait $second || status=$?
[ "$status" = 255 ] || fail "the second start ended with $status, not -1"
kill -0 $app 2>/dev/null || fail "the first instance ended"
echo "installed layout and both programs: ok"
