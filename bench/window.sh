#!/bin/bash
# The window with a big batch, under its own X server: 1,000 files of the benchmark corpus handed to
# `tessaro FOLDER` (they come in as a drop), Start pressed with the mouse once the list is full,
# the run protecting them at 256-bit AES on every processor, its notice answered. Throughout, the
# window is asked every 50 ms whether it answers (_NET_WM_PING, as a window manager asks: the
# program answers from the event loop that also takes a person's clicks and keys), and the table
# gives how long the answers took while the files came in and while they were converted.
#
# Usage:  bench/window.sh [CORPUS_DIR]     (default ../bench-corpus beside the repository)
# Env:    FILES=1000   how many files go into the list (the corpus's regular files, repeated)
#         BUILD=...    the build folder with bin/tessaro and bin/wm-ping (default: build-bench,
#                      configured and built as Release when missing)
#         SHOTS=...    where the screenshots go: the full list, the warning before the run, the
#                      run at a tenth (running_10) and at half (running_2) of the files, the
#                      notice, the list after it at its end and at its top
#                      (default: window-shots in the build folder)
set -euo pipefail
export LC_ALL=C
top=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
corpus=$(readlink -m "${1:-$top/../bench-corpus}")
count=${FILES:-1000}
build=${BUILD:-$top/build-bench}
[ -d "$corpus" ] || { echo "bench: no corpus in $corpus (bench/run.sh builds it)" >&2; exit 2; }
if [ -z "${BUILD:-}" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target tessaro wm-ping >/dev/null
fi
program=$build/bin/tessaro
ping=$build/bin/wm-ping
[ -x "$program" ] && [ -x "$ping" ] || { echo "bench: $program or $ping is missing" >&2; exit 2; }

source "$top/tests/support/xvfb.sh"
# The pictures go straight there, so that a run that fails leaves them too.
shots=${SHOTS:-$build/window-shots}
mkdir -p "$shots"
xvfb_need pdfinfo jq

# The list: the corpus's regular files (not the three large ones), repeated under new names.
in=$xvfb_work/in
out=$xvfb_work/out
mkdir -p "$in" "$out"
mapfile -t regular < <(find "$corpus" -maxdepth 1 -type f -name 'r*.pdf' | sort)
[ "${#regular[@]}" -gt 0 ] || { echo "bench: no regular files (r*.pdf) in $corpus" >&2; exit 2; }
for ((i = 0; i < count; i++)); do
  src=${regular[i % ${#regular[@]}]}
  dst=$in/$(printf '%04d' "$i")-${src##*/}
  # Copies, not hard links: the window takes a file once, whatever names reach it.
  cp --reflink=auto "$src" "$dst"
done

# A private copy of the program, with this run's settings beside it: English, 256-bit AES with
# both passwords, into the output folder without the time suffix.
program=$(app_copy "$program")
settings=$(dirname "$program")/setting.ini
printf '[Language]\r\nLang=1\r\n[OutputSetting]\r\nOutputPath=%s/\r\nAddTimeToEnd=0\r\nCoverSourceFile=0\r\n[EncryptSetting]\r\nVersion=4\r\nUseOpenPassword=1\r\nOpenPassword=bench-open\r\nUseOwnerPassword=1\r\nOwnerPassword=bench-owner\r\n' \
  "$out" >"$settings"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat" 2>/dev/null || echo 0; }
mark() { echo "$(awk -v s="$t0" -v n="$(date +%s.%N)" 'BEGIN{printf "%.3f", n - s}') $1" >>"$xvfb_work/marks"; }

xvfb_start
t0=$(date +%s.%N)
APP_ENV="LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES=" app_start "$program" "$in"
win=$(wait_window '^Tessaro$' 20) || xvfb_fail "the window did not appear: $(cat "$app_log")"
# The pings start as soon as there is a window; their clock starts with the program.
offset=$(awk -v s="$t0" -v n="$(date +%s.%N)" 'BEGIN{printf "%.3f", n - s}')
mkfifo "$xvfb_work/ping-stop"
"$ping" "$win" 50 <"$xvfb_work/ping-stop" >"$xvfb_work/pings" &
ping_pid=$!
xvfb_extra_pids+=("$ping_pid")
exec 7>"$xvfb_work/ping-stop"
mark window

# The intake is over when the program has used no processor time for a second and a half.
last=-1 still=0
for _ in $(seq 1200); do
  now=$(cpu_ticks)
  if [ "$now" -le $((last + 2)) ]; then still=$((still + 1)); else still=0; fi
  last=$now
  [ "$still" -ge 3 ] && break
  sleep 0.5
done
mark listed

# Start, once the window takes it. A warning before the run (the corpus holds PDF/A and signed
# files) is answered OK, and the run's clock starts then.
wait_control Tessaro btnStart 600 >/dev/null || xvfb_fail "Start never took a click after the intake"
screenshot "$shots/listed.png" "$win"
xvfb_click_control Tessaro btnStart
written() { find "$out" -name '*.pdf' | wc -l; }
warning=""
for _ in $(seq 600); do
  warning=$(role_window MessageBox) && break
  control_rect Tessaro progressTrack >/dev/null && break
  sleep 0.1
done
if [ -n "$warning" ] && [ "$(written)" -eq 0 ]; then
  wait_control MessageBox '*' >/dev/null || true
  screenshot "$shots/warning.png"
  answer "$warning" Return || xvfb_fail "the warning before the run did not take its answer"
fi
mark start
# During the run: its progress row once a tenth and once half of the files are written.
wait_control Tessaro progressTrack 60 >/dev/null || xvfb_fail "the run shows no progress"
for part in 10 2; do
  for _ in $(seq 3000); do
    [ "$(written)" -ge $((count / part)) ] && break
    role_window MessageBox >/dev/null && [ "$(role_window MessageBox)" != "$warning" ] && break
    sleep 0.1
  done
  screenshot "$shots/running_$part.png" "$win"
done
box=$(wait_role MessageBox 3600 "$warning") || xvfb_fail "the run ended without its notice"
wait_control MessageBox '*' >/dev/null || true
mark notice
screenshot "$shots/notice.png"
answer "$box" Return || xvfb_fail "the notice did not close"
exec 7>&-
wait "$ping_pid" 2>/dev/null || true

written=$(find "$out" -name '*.pdf' | wc -l)
[ "$written" -eq "$count" ] || xvfb_fail "$written of $count files were written"

# After the run every row keeps its result: the window as the run left it (its last rows in
# view), then back at the first rows (a click on a row, Home).
wait_control Tessaro btnStart 60 >/dev/null || xvfb_fail "the window takes no input after the run"
wait_settled "$win" || true
screenshot "$shots/after_end.png" "$win"
xvfb_click_control Tessaro filelist
xdotool key Home
wait_control Tessaro 'filelist#0' 10 >/dev/null || xvfb_fail "Home did not bring the first row into view"
wait_settled "$win" || true
screenshot "$shots/after_top.png" "$win"
# And the run's report (the main menu's "Save report…") names every file with its result.
report=$xvfb_work/report.json
xvfb_click_control Tessaro menubtn
wait_role SysMenuWnd >/dev/null || xvfb_fail "the main menu did not open"
xvfb_click_control SysMenuWnd menu_Report
dialog=$(wait_other_window "$win" 10) || xvfb_fail "Save report opened no dialog"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool key ctrl+a
xdotool type --delay 10 "$report"
answer "$dialog" Return || xvfb_fail "the report's dialog did not close"
for _ in $(seq 100); do [ -s "$report" ] && break; sleep 0.1; done
[ -s "$report" ] || xvfb_fail "no report was written"
rows=$(jq '.files | length' "$report")
done_rows=$(jq '[.files[] | select(.state == "completed")] | length' "$report")
[ "$rows" -eq "$count" ] || xvfb_fail "the report has $rows rows of $count"
[ "$done_rows" -eq "$count" ] || xvfb_fail "the report says $done_rows of $count completed: $(jq -c '[.files[] | select(.state != "completed")][0]' "$report")"
missing=$(jq -r '.files[].output' "$report" | while read -r f; do [ -f "$f" ] || echo "$f"; done | wc -l)
[ "$missing" -eq 0 ] || xvfb_fail "$missing outputs of the report are missing"

for f in "$out/0000-"*.pdf "$out/$(printf '%04d' $((count - 1)))-"*.pdf; do
  pdfinfo -upw bench-open "$f" 2>/dev/null | grep -q 'AES-256' || xvfb_fail "$f does not read back as AES-256"
done

# The table: the answers' times by phase.
awk -v off="$offset" -v marks="$xvfb_work/marks" -v n="$count" '
  BEGIN { while ((getline line < marks) > 0) { split(line, m, " "); at[m[2]] = m[1] } }
  $2 == "timeout" { t = $1 + off; ph = (t < at["start"]) ? "intake" : (t < at["notice"]) ? "run" : ""; if (ph != "") { lost[ph]++ } next }
  { t = $1 + off; ph = (t < at["start"]) ? "intake" : (t < at["notice"]) ? "run" : ""; if (ph == "") next
    v[ph, ++c[ph]] = $2 }
  function show(ph, label,   i, j, k, tmp, p50, p99, mx) {
    k = c[ph]; if (k == 0) { printf "%-28s %6s\n", label, "none"; return }
    for (i = 1; i <= k; i++) tmp[i] = v[ph, i]
    for (i = 2; i <= k; i++) { x = tmp[i]; for (j = i - 1; j >= 1 && tmp[j] > x; j--) tmp[j + 1] = tmp[j]; tmp[j + 1] = x }
    p50 = tmp[int((k + 1) / 2)]; p99 = tmp[int(k * 0.99) > 0 ? int(k * 0.99) : 1]; mx = tmp[k]
    printf "%-28s %6d %9.1f %9.1f %9.1f %8d\n", label, k, p50, p99, mx, lost[ph] + 0
  }
  END {
    printf "Window: %d files; intake %.1f s, run %.1f s (%.1f files/s)\n", n, at["listed"] - at["window"],
           at["notice"] - at["start"], n / (at["notice"] - at["start"])
    printf "%-28s %6s %9s %9s %9s %8s\n", "answer time (ms)", "pings", "median", "p99", "max", "no answer"
    show("intake", "while the files come in")
    show("run", "while they are converted")
  }' "$xvfb_work/pings"
echo "Report: $rows rows, $done_rows completed, every output there"
echo "Command: bench/window.sh $corpus (screenshots in $shots)"
