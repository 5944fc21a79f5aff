# Shell helpers for running the whole program under its own X server and photographing it.
# Source this file from a test script (bash, set -euo pipefail is fine):
#
#   source "$(dirname "$0")/../support/xvfb.sh"
#   program=$(app_copy "$1")            # a private copy of the program's folder (see app_copy)
#   xvfb_start                          # Xvfb on a free display + a window manager; exports DISPLAY
#   app_start "$program"                # the program with XDG folders of its own; sets app_pid
#   win=$(wait_window '^Tessaro$')      # id of the mapped window whose name matches, or fails
#   screenshot "$shots/main.png"        # the whole screen (or: screenshot FILE WINDOW-ID)
#   answer_box '^Notice$' || xvfb_fail ...  # Return to a message box until it has gone
#   dialog=$(wait_role EncryptDialog)   # a window by its role (its class), whatever its title
#   xvfb_click_control Tessaro btnStart # a click on a control where the program has placed it
#
# Controls are found through the program's control map (TESSARO_CONTROL_MAP, which app_env sets):
# the program writes there where every shown window's named controls are, so that no script
# computes a place from the skin. A window's role is its class ("Tessaro", "EncryptDialog",
# "SysMenuWnd", "ListMenuWnd"), "MessageBox" for a box, a combo's name for its drop-down; rows of
# a list are "<list>#<index>" (filelist#0), a box's buttons their answers (IDOK, IDYES, ...).
#
# Everything lives in $xvfb_work (a private temporary folder) and is removed on exit, together
# with the processes started here. Tests running at the same time never share a display.

xvfb_work=$(mktemp -d /tmp/tessaro-xvfb-XXXXXX)
chmod 700 "$xvfb_work"
xvfb_controls=$xvfb_work/controls.tsv
xvfb_pid=""
wm_pid=""
app_pid=""
xvfb_extra_pids=()

xvfb_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

xvfb_cleanup() {
    local pid
    for pid in "$app_pid" "${xvfb_extra_pids[@]}" "$wm_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$xvfb_work"
}
trap xvfb_cleanup EXIT

xvfb_need() {  # tool... : fails unless every tool is installed
    local tool
    for tool in "$@"; do command -v "$tool" >/dev/null || xvfb_fail "$tool is not installed"; done
}

# xvfb_start [WIDTHxHEIGHT]: an X server on a free display number (Xvfb picks it and reports it
# through a file descriptor), a desktop-like backdrop and the openbox window manager.
xvfb_start() {
    local size=${1:-1280x800} number="" _
    xvfb_need Xvfb xdotool import convert openbox
    # -noreset: by default the server starts over whenever its last client leaves, which every
    # xdotool probe below is, and a client connecting meanwhile (the window manager, the
    # program) is turned away.
    : >"$xvfb_work/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$xvfb_work/display" >"$xvfb_work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    DISPLAY=""
    for _ in $(seq 100); do
        # Xvfb writes the number and then a newline: a number read before the newline may be
        # the first digit of a longer one, which names another test's server.
        number=""
        if [ "$(wc -l <"$xvfb_work/display" 2>/dev/null || echo 0)" -ge 1 ]; then
            number=$(tr -dc '0-9' <"$xvfb_work/display")
        fi
        if [ -n "$number" ] && DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
            DISPLAY=":$number"
            break
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$DISPLAY" ] || xvfb_fail "no X server could be started: $(cat "$xvfb_work/xvfb.log")"
    export DISPLAY
    # The program picks the X server by itself when the platform is not chosen for it.
    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
    # A window manager of its own configuration (no user files read), as on a desktop.
    mkdir -p "$xvfb_work/wm"
    cat >"$xvfb_work/wm/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
</openbox_config>
EOF
    HOME="$xvfb_work/wm" openbox --config-file "$xvfb_work/wm/rc.xml" >"$xvfb_work/wm.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 50); do
        xdotool search --maxdepth 1 --class openbox >/dev/null 2>&1 && break
        grep -q . "$xvfb_work/wm.log" 2>/dev/null && break
        sleep 0.1
    done
    sleep 0.3
    kill -0 "$wm_pid" 2>/dev/null || xvfb_fail "the window manager did not start: $(cat "$xvfb_work/wm.log")"
    xvfb_backdrop
}

# A gradient behind the windows, so that their edges and rounded corners stand out in pictures.
xvfb_backdrop() {
    local geometry
    geometry=$(xdotool getdisplaygeometry | tr ' ' x)
    convert -size "$geometry" gradient:'#56667E'-'#2B3442' "$xvfb_work/backdrop.png" &&
        timeout 5 display -window root "$xvfb_work/backdrop.png" >/dev/null 2>&1 || true
}

# xvfb_language EN|JP|CN: sets lang_index (the settings' language index), locale (the locale
# that asks for the language) and tag (the lower-case tag of the screenshots' names).
xvfb_language() {
    case $1 in
    EN) lang_index=1 locale=en_US.UTF-8 tag=en ;;
    JP) lang_index=2 locale=ja_JP.UTF-8 tag=jp ;;
    CN) lang_index=0 locale=zh_CN.UTF-8 tag=cn ;;
    *) xvfb_fail "unknown language $1" ;;
    esac
}

# app_copy program: copies the program with what it reads beside itself (skins, help documents,
# icon) into a folder of this test's own, without a setting.ini, and prints the copy's path. The
# program reads a setting.ini beside itself when one is there (a portable copy): tests that all
# ran the build's one executable could read each other's (another language, another folder).
app_copy() {
    local exe from to=$xvfb_work/app name
    exe=$(readlink -f "$1")
    from=$(dirname "$exe")
    [ -x "$exe" ] || xvfb_fail "no program at $1"
    mkdir -p "$to"
    cp "$exe" "$to/"
    for name in skin doc tessaro.png; do
        [ -e "$from/$name" ] && cp -R "$from/$name" "$to/"
    done
    echo "$to/$(basename "$exe")"
}

# app_home: a home folder of the program's own, with the XDG folders a desktop has.
app_home() {
    local home="$xvfb_work/home"
    if [ ! -d "$home" ]; then
        mkdir -p "$home/Desktop" "$home/Documents" "$home/.config" "$home/.cache" "$home/.local/share" "$home/run"
        chmod 700 "$home/run"
        printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOCUMENTS_DIR="$HOME/Documents"\n' >"$home/.config/user-dirs.dirs"
    fi
    echo "$home"
}

# app_env: the environment every start of the program gets (own home, config and runtime folders).
app_env() {
    local home
    home=$(app_home)
    echo HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
        XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" TESSARO_CONTROL_MAP="$xvfb_controls"
}

# app_start program [args...]: starts it in the background with app_env; sets app_pid and
# app_log. Extra environment goes in front: APP_ENV="LANG=ja_JP.UTF-8" app_start ...
app_start() {
    app_log="$xvfb_work/app.$(date +%s%N).log"
    # shellcheck disable=SC2046
    env $(app_env) ${APP_ENV:-} "$@" >"$app_log" 2>&1 &
    app_pid=$!
}

# app_wait_exit [seconds]: waits for the program to end and sets app_exit_code (or fails).
# Call it directly, not inside $(...): a subshell is not the program's parent, and its `wait`
# loses the exit code of a program that was still running when the subshell started.
app_wait_exit() {
    local _
    for _ in $(seq $((${1:-10} * 10))); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && xvfb_fail "the program did not end: $(cat "$app_log")"
    app_exit_code=0
    wait "$app_pid" || app_exit_code=$?
    app_pid=""
}

# wait_window pattern [seconds]: id of a mapped window whose name matches the pattern.
wait_window() {
    local _ id
    for _ in $(seq $((${2:-10} * 10))); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# wait_no_window pattern [seconds]: succeeds once no mapped window's name matches.
wait_no_window() {
    local _
    for _ in $(seq $((${2:-10} * 10))); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# answer_box pattern [pid] [except-id]: answers a message box with Return. Waits up to 30 s for a
# mapped window whose name matches (other than except-id), then sends Return to it, and types
# Return once it has the focus when that was not enough. Under load the box may go between the
# search and the key (BadWindow): every attempt searches again, a box that has gone is no failure,
# and a key only goes to a box that is there (a stray Return would press the default button of
# the window below). With pid, the waiting also ends when that process ends. Status 0 once no such
# box is mapped, 1 when one still is, 2 when none appeared.
answer_box() {
    local pattern=$1 pid=${2:-} except=${3:-} attempt box _
    _answer_box_there() {
        xdotool search --onlyvisible --name "$pattern" 2>/dev/null | grep -vx -- "$except" | head -1 || true
    }
    _answer_box_gone() { [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; }
    for _ in $(seq 300); do
        [ -n "$(_answer_box_there)" ] && break
        _answer_box_gone && break
        sleep 0.1
    done
    [ -n "$(_answer_box_there)" ] || { _answer_box_gone && return 0; return 2; }
    for attempt in direct focused direct focused; do
        box=$(_answer_box_there)
        [ -z "$box" ] && break
        if [ "$attempt" = direct ]; then
            xdotool key --window "$box" Return 2>/dev/null || true
        elif timeout 3 xdotool windowfocus --sync "$box" 2>/dev/null; then
            xdotool key Return 2>/dev/null || true
        fi
        for _ in $(seq 25); do
            [ -z "$(_answer_box_there)" ] && break
            _answer_box_gone && break
            sleep 0.1
        done
    done
    # A box that went while its Return was being typed can leave the key held down in the server,
    # repeating into the window below: let it go.
    xdotool keyup Return 2>/dev/null || true
    [ -z "$(_answer_box_there)" ]
}

# geometry id -> "x y w h" (the window's own position and size on the screen).
geometry() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}

# click x y [button]: moves there as a hand would and clicks.
click() {
    xdotool mousemove "$1" "$2"
    sleep 0.15
    xdotool click "${3:-1}"
    sleep 0.2
}

# screenshot file [window-id]: the whole screen, or one window (with a margin of the backdrop).
screenshot() {
    local file=$1 x y w h
    mkdir -p "$(dirname "$file")"
    sleep 0.3
    if [ -n "${2:-}" ]; then
        read -r x y w h < <(geometry "$2")
        import -window root -crop "$((w + 48))x$((h + 48))+$((x - 24))+$((y - 24))" +repage "$file"
    else
        import -window root "$file"
    fi
}

# pixel file x y -> "srgb(r,g,b)" of one pixel of a picture.
pixel() {
    convert "$1" -format "%[pixel:p{$2,$3}]" info:
}

# other_windows main-id: the program's mapped windows other than its main window (a dialog, a
# message box, a menu), leaving out tooltips and windows that went away meanwhile.
other_windows() {
    local id size ow oh
    for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
        [ "$id" = "$1" ] && continue
        size=$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
        [ -n "$size" ] || continue
        read -r ow oh <<<"$size"
        [ "$ow" -ge 100 ] && [ "$oh" -ge 80 ] && echo "$id"
    done
    return 0
}

# wait_other_window main-id [seconds]: the id of the first other window, once there is one.
wait_other_window() {
    local _ id
    for _ in $(seq $((${2:-10} * 10))); do
        id=$(other_windows "$1" | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# wait_no_other_window main-id [seconds]: succeeds once only the main window is left.
wait_no_other_window() {
    local _
    for _ in $(seq $((${2:-10} * 10))); do
        [ -z "$(other_windows "$1")" ] && return 0
        sleep 0.1
    done
    return 1
}

# press_in window-id key: gives the window the focus and presses the key there (Return answers a
# message box or accepts a file dialog).
press_in() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null || true
    sleep 0.2
    # A window that went meanwhile (its earlier key was only slow) gets none: it would land in
    # the window below.
    window_gone "$1" && return 0
    xdotool key --clearmodifiers "$2"
    sleep 0.3
}

# window_gone window-id: true when the window is no longer mapped.
window_gone() {
    ! xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -qx "$1"
}

# answer window-id key: presses the key in the window until the window has gone (a key can be
# lost while the window manager is still giving the window the focus); fails after four tries.
answer() {
    local attempt _
    for attempt in 1 2 3 4; do
        window_gone "$1" && return 0
        press_in "$1" "$2"
        for _ in $(seq 30); do
            window_gone "$1" && return 0
            sleep 0.1
        done
    done
    return 1
}

# --- The control map -------------------------------------------------------------------------
# Lines of $xvfb_controls: role, window id, control ("*": the window), x, y, width, height (from
# the window's top-left corner, in pixels), enabled (1/0).

# _mapped_windows: the ids of the mapped windows on the screen (any program's), one a line.
_mapped_windows() {
    xdotool search --onlyvisible --name '' 2>/dev/null || true
}

# _control_entry role control: "id x y w h enabled" of the control in a mapped window of that role
# (the last such window the program mapped); status 1 when there is none.
_control_entry() {
    local mapped
    [ -s "$xvfb_controls" ] || return 1
    mapped=$(_mapped_windows | tr '\n' ' ')
    awk -F'\t' -v role="$1" -v control="$2" -v mapped=" $mapped" '
        BEGIN { n = split(mapped, ids, " "); for (i = 1; i <= n; i++) up[ids[i]] = 1 }
        $1 == role && $3 == control && ($2 in up) { found = $2 " " $4 " " $5 " " $6 " " $7 " " $8 }
        END { if (found == "") exit 1; print found }' "$xvfb_controls"
}

# role_window role: the id of a mapped window with that role, or status 1.
role_window() {
    local id _rest
    read -r id _rest < <(_control_entry "$1" '*') || return 1
    [ -n "$id" ] && echo "$id"
}

# wait_role role [seconds] [except-id]: the id of a mapped window with that role (other than
# except-id: the box before it, which may still be going), once there is one.
wait_role() {
    local _ id
    for _ in $(seq $((${2:-10} * 10))); do
        id=$(role_window "$1") && [ "$id" != "${3:-}" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# wait_no_role role [seconds]: succeeds once no mapped window has that role.
wait_no_role() {
    local _
    for _ in $(seq $((${2:-10} * 10))); do
        role_window "$1" >/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# control_rect role control: "x y w h" of the control on the screen, or status 1 when no mapped
# window of that role shows it.
control_rect() {
    local entry id cx cy cw ch _enabled wx wy _ww _wh
    entry=$(_control_entry "$1" "$2") || return 1
    read -r id cx cy cw ch _enabled <<<"$entry"
    read -r wx wy _ww _wh < <(geometry "$id" 2>/dev/null) || return 1
    echo "$((wx + cx)) $((wy + cy)) $cw $ch"
}

# wait_control role control [seconds]: "x y w h" once the control shows and takes input.
wait_control() {
    local _ entry enabled
    for _ in $(seq $((${3:-10} * 10))); do
        if entry=$(_control_entry "$1" "$2"); then
            enabled=${entry##* }
            [ "$enabled" = 1 ] && control_rect "$1" "$2" && return 0
        fi
        sleep 0.1
    done
    return 1
}

# xvfb_click_control role control [button] [seconds]: waits until the control shows and takes
# input, then clicks its centre (button 1, or 3 for the context menu).
xvfb_click_control() {
    local x y w h
    read -r x y w h < <(wait_control "$1" "$2" "${4:-10}") ||
        xvfb_fail "no control $2 in a window $1 takes input: $(cut -f1,3,8 "$xvfb_controls" 2>/dev/null | tr '\t\n' ' ,')"
    click $((x + w / 2)) $((y + h / 2)) "${3:-1}"
}

# control_centre role control: "x y" of the control's centre on the screen (it must show).
control_centre() {
    local x y w h
    read -r x y w h < <(control_rect "$1" "$2") || return 1
    echo "$((x + w / 2)) $((y + h / 2))"
}

# wait_settled window-id [seconds]: waits until two pictures of the window taken a moment apart
# are the same (a window that builds itself again, a list that fills); status 1 if it never is.
wait_settled() {
    local _ last="" now
    for _ in $(seq $((${2:-10} * 4))); do
        now=$(import -window "$1" png:- 2>/dev/null | md5sum) || now=""
        [ -n "$now" ] && [ "$now" = "$last" ] && return 0
        last=$now
        sleep 0.25
    done
    return 1
}

# wait_focus window-id [seconds]: activates the window until it has the keyboard focus, so that
# keys typed next go to it (a window just mapped may still be getting it from the window manager).
wait_focus() {
    local _
    for _ in $(seq $((${2:-10} * 10))); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
        xdotool windowactivate "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null || true
        sleep 0.1
    done
    return 1
}
