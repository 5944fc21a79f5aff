#!/bin/bash
# Protects the benchmark corpus at AES-256 with an open and a permissions password, side by side in
# the same run and interleaved round by round:
#   - tessaro-batch in one process for the whole corpus with --jobs 1, 2, 4 and all processors,
#     and with --jobs 1 --no-copy-check (the copies named without their check);
#     (also linearized, and with the list given largest file first through --files-from);
#   - qpdf once per file, one after the other, and as `xargs -P <processors>` runs it;
#   - mutool's per-file loop (mutool clean -E aes-256 -U U -O O -P -4 in out), and in parallel;
#   - on two processors (taskset -c 0,1): tessaro-batch --jobs 2 against xargs -P 2 qpdf;
#   - removing the protection of the corpus protected by qpdf: tessaro-batch --decrypt against
#     xargs -P <processors> qpdf --decrypt;
#   - the heaviest corpus file alone (most objects), and a file of 100,000 pages, against mutool;
#   - qpdf's plain rewrite per file (the floor for anything built on qpdf);
#   - the intake probe alone (engine-bench probe, one thread) against `qpdf --show-npages` per file.
#   - the engine's protection on one thread with and without the check of each copy before it is
#     named (engine-bench --no-copy-check), its cost against the --jobs 1 run; and the same cost
#     in one process (engine-bench check-cost: each file with and without the check, alternating),
#     where both sides share the machine's load.
# Every output of tessaro-batch is read back (pdfinfo: AES-256, both passwords, pages; for all
# processors also qpdf --check and mutool; the decrypted copies open without a password). Prints a
# table of medians with peak memory per row, the scaling (files/s against --jobs), every goal as
# met, NOT MET or not measured, the share of copies the streaming writer wrote (--json's
# "writer"), the peak memory on the largest files, and seven object-heavy files at --jobs 7.
#
# Usage:  bench/run.sh [CORPUS_DIR]
#         CORPUS_DIR defaults to ../bench-corpus beside the repository and is built with
#         ../shared/bench/make_corpus.sh when it holds no MANIFEST.tsv (about 3 minutes).
# Env:    ROUNDS=3          timed rounds; the table shows the median of each row
#         TESSARO_BATCH=... the program to measure (default: a Release build in build-bench/)
#         ENGINE_BENCH=...  the engine's benchmark program (default: beside TESSARO_BATCH)
#         SCRATCH=...       folder for the outputs (default: a fresh folder under /tmp)
#         MAKE_CORPUS=...   the corpus script (default: ../shared/bench/make_corpus.sh)
#         BIG=1             also a 1 GB file against cp with fsync (writes about 3 GB into SCRATCH)
#         BASELINE_BATCH=.. an earlier tessaro-batch: 10,000 small files with it and with this one
# Run it on a quiet machine (`uptime`): the rows share the processors with whatever else runs;
# compare the ratios of one run rather than seconds of different runs.
set -euo pipefail
export LC_ALL=C
top=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
corpus=$(readlink -m "${1:-$top/../bench-corpus}")
rounds=${ROUNDS:-3}
make_corpus=${MAKE_CORPUS:-$top/../shared/bench/make_corpus.sh}

case "$corpus/" in
"$top"/*) echo "bench: keep the corpus outside the repository ($corpus)" >&2; exit 2 ;;
esac

# Tools: qpdf, poppler's pdfinfo, mupdf's mutool and GNU time come from scripts/debian-packages.txt.
if ! command -v qpdf >/dev/null || ! command -v pdfinfo >/dev/null || ! command -v mutool >/dev/null ||
  ! command -v taskset >/dev/null || [ ! -x /usr/bin/time ]; then
  "$top/scripts/setup.sh"
fi

if [ ! -s "$corpus/MANIFEST.tsv" ]; then
  echo "bench: building the corpus in $corpus" >&2
  bash "$make_corpus" "$corpus" >&2
fi

if [ -z "${TESSARO_BATCH:-}" ]; then
  echo "bench: building tessaro-batch and engine-bench (Release) in $top/build-bench" >&2
  cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$top/build-bench" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target tessaro-batch engine-bench >/dev/null
  TESSARO_BATCH=$top/build-bench/bin/tessaro-batch
fi
ENGINE_BENCH=${ENGINE_BENCH:-$(dirname "$TESSARO_BATCH")/engine-bench}
[ -x "$TESSARO_BATCH" ] || { echo "bench: $TESSARO_BATCH is not executable" >&2; exit 2; }
[ -x "$ENGINE_BENCH" ] || { echo "bench: $ENGINE_BENCH is not executable" >&2; exit 2; }

if [ -n "${SCRATCH:-}" ]; then
  scratch=$SCRATCH
  mkdir -p "$scratch"
  trap 'rm -rf "$scratch/out" "$scratch/secret"' EXIT
else
  scratch=$(mktemp -d /tmp/tessaro-bench.XXXXXX)
  trap 'rm -rf "$scratch"' EXIT
fi
out=$scratch/out
mkdir -p "$scratch/secret" && chmod 700 "$scratch/secret"
upw=bench-open-pw
opw=bench-owner-pw
printf '%s\n' "$upw" >"$scratch/secret/open"
printf '%s\n' "$opw" >"$scratch/secret/owner"
: >"$scratch/setting.ini"  # every setting comes from the options below

mapfile -t files < <(find "$corpus" -maxdepth 1 -type f -name '*.pdf' | sort)
nfiles=${#files[@]}
[ "$nfiles" -gt 0 ] || { echo "bench: no PDF files in $corpus" >&2; exit 2; }
printf '%s\0' "${files[@]}" >"$scratch/list"
# The same files, the largest first.
ls -S "${files[@]}" | tr '\n' '\0' >"$scratch/bysize"
mbytes=$(du -cb "${files[@]}" | tail -1 | awk '{printf "%.1f", $1 / 1e6}')
cores=$(nproc)  # the processors this process may use, as tessaro-batch counts them
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
# The budget of memory in preparation as tessaro-batch sets it: a sixteenth of the memory,
# 64 MiB to 1 GiB.
budget_mb=$(awk '/^MemTotal:/ { b = $2 * 1024 / 16; if (b < 64 * 2^20) b = 64 * 2^20; if (b > 2^30) b = 2^30;
                                printf "%.0f", b / 2^20 }' /proc/meminfo)

# The heaviest file: the most objects in its cross-reference data.
heaviest=$(for f in "${files[@]}"; do printf '%s\t%s\n' "$(qpdf --show-xref "$f" 2>/dev/null | wc -l)" "$f"; done |
  sort -t $'\t' -k1,1nr | head -1 | cut -f2)
heavy_objects=$(qpdf --show-xref "$heaviest" 2>/dev/null | wc -l)

# The corpus protected by qpdf (AES-256, both passwords), for the rows that remove protection.
mkdir -p "$scratch/protected"
xargs -0 -P "$cores" -I{} sh -c "qpdf --encrypt $upw $opw 256 -- \"\$1\" \"$scratch/protected/\$(basename \"\$1\")\" 2>/dev/null; true" _ {} <"$scratch/list"
[ "$(find "$scratch/protected" -name '*.pdf' | wc -l)" -eq "$nfiles" ] || { echo "bench: qpdf could not protect the corpus" >&2; exit 1; }
printf '%s\0' "$scratch"/protected/*.pdf >"$scratch/protected-list"

# 100,000 pages in one file.
echo "bench: writing a file of 100,000 pages" >&2
mkdir -p "$scratch/pages" && python3 "$top/bench/make_pdf.py" pages "$scratch/pages/100k-pages.pdf" 100000
pages100k=$scratch/pages/100k-pages.pdf
if [ "${BIG:-0}" = 1 ]; then
  echo "bench: writing a 1 GB file" >&2
  mkdir -p "$scratch/big" && python3 "$top/bench/make_pdf.py" stream "$scratch/big/1gb.pdf" 1024
fi
cat "${files[@]}" >/dev/null  # same page-cache state for every tool

# tessaro-batch with every setting given; append --jobs N, --linearize 0|1 and the paths.
tessaro=("$TESSARO_BATCH" --settings "$scratch/setting.ini" --lang en --level 4 --encrypt all
  --open-password-file "$scratch/secret/open" --owner-password-file "$scratch/secret/owner"
  --print 2 --change 5 --copy 1 --access 1 --output "$out" --time-suffix 0 --overwrite yes)

# The per-file loops read the NUL-separated list $2 (default: the corpus).
loop() { printf 'while IFS= read -r -d "" f; do %s; done <%q' "$1" "${2:-$scratch/list}"; }
# xargs -P $2 over the list $3 (default: the corpus), running the shell command $1 on "$1".
parallel() { printf 'xargs -0 -P %d -I{} sh -c %q _ {} <%q' "$2" "$1" "${3:-$scratch/list}"; }
qpdf_enc="qpdf --encrypt $upw $opw 256 -- \"\$1\" \"$out/\$(basename \"\$1\")\" 2>/dev/null; true"
mutool_enc="mutool clean -E aes-256 -U $upw -O $opw -P -4 \"\$1\" \"$out/\$(basename \"\$1\")\" 2>/dev/null; true"
tessaro_out() { printf '>%q 2>%q' "$scratch/stdout" "$scratch/stderr"; }

command_of() {
  case $1 in
  qpdf-rewrite) loop "qpdf \"\$f\" \"$out/\${f##*/}\" 2>/dev/null; true" ;;
  qpdf-aes256) loop "qpdf --encrypt $upw $opw 256 -- \"\$f\" \"$out/\${f##*/}\" 2>/dev/null; true" ;;
  qpdf-aes256-lin) loop "qpdf --linearize --encrypt $upw $opw 256 -- \"\$f\" \"$out/\${f##*/}\" 2>/dev/null; true" ;;
  xargs-qpdf) parallel "$qpdf_enc" "$cores" ;;
  xargs-qpdf-2cores) printf 'taskset -c 0,1 '; parallel "$qpdf_enc" 2 ;;
  xargs-mutool) parallel "$mutool_enc" "$cores" ;;
  xargs-qpdf-decrypt)
    parallel "qpdf --decrypt --password=$opw \"\$1\" \"$out/\$(basename \"\$1\")\" 2>/dev/null; true" "$cores" \
      "$scratch/protected-list" ;;
  mutool) loop "mutool clean -E aes-256 -U $upw -O $opw -P -4 \"\$f\" \"$out/\${f##*/}\" 2>/dev/null; true" ;;
  mutool-heaviest) printf 'mutool clean -E aes-256 -U %q -O %q -P -4 %q %q' "$upw" "$opw" "$heaviest" "$out/${heaviest##*/}" ;;
  mutool-100kpages) printf 'mutool clean -E aes-256 -U %q -O %q -P -4 %q %q' "$upw" "$opw" "$pages100k" "$out/${pages100k##*/}" ;;
  cp-1gb) printf 'dd if=%q of=%q bs=4M conv=fsync status=none' "$scratch/big/1gb.pdf" "$out/1gb.pdf" ;;
  probe-qpdf) loop "qpdf --show-npages \"\$f\" >/dev/null 2>&1; true" ;;
  probe-tessaro) printf '%q --jobs 1 probe %q >/dev/null' "$ENGINE_BENCH" "$corpus" ;;
  # The engine's protection of every file on one thread, with and without the check of each copy
  # before it is named (tessaro-batch checks them unless --no-copy-check).
  check-engine) printf '%q --jobs 1 --keep --out %q protect %q >/dev/null' "$ENGINE_BENCH" "$out" "$corpus" ;;
  nocheck-engine) printf '%q --jobs 1 --keep --out %q --no-copy-check protect %q >/dev/null' "$ENGINE_BENCH" "$out" "$corpus" ;;
  tessaro-2cores) printf 'taskset -c 0,1 '; printf '%q ' "${tessaro[@]}" --jobs 2 --linearize 0 "$corpus"; tessaro_out ;;
  tessaro-bysize) printf '%q ' "${tessaro[@]}" --jobs "$cores" --linearize 0 --null --files-from "$scratch/bysize"; tessaro_out ;;
  tessaro-heaviest) printf '%q ' "${tessaro[@]}" --jobs "$cores" --linearize 0 "$heaviest"; tessaro_out ;;
  tessaro-100kpages) printf '%q ' "${tessaro[@]}" --jobs "$cores" --linearize 0 "$pages100k"; tessaro_out ;;
  tessaro-1gb) printf '%q ' "${tessaro[@]}" --jobs "$cores" --linearize 0 "$scratch/big/1gb.pdf"; tessaro_out ;;
  tessaro-decrypt)
    printf '%q ' "$TESSARO_BATCH" --settings "$scratch/setting.ini" --lang en --decrypt \
      --unlock-password-file "$scratch/secret/owner" --output "$out" --time-suffix 0 --overwrite yes \
      --jobs "$cores" "$scratch/protected"
    tessaro_out ;;
  tessaro-j1-nocheck) printf '%q ' "${tessaro[@]}" --jobs 1 --linearize 0 --no-copy-check "$corpus"; tessaro_out ;;
  tessaro-j*)
    local jobs=${1#tessaro-j} lin=0
    case $jobs in *-lin) jobs=${jobs%-lin}; lin=1 ;; esac
    [ "$jobs" = all ] && jobs=$cores
    printf '%q ' "${tessaro[@]}" --jobs "$jobs" --linearize "$lin" "$corpus"
    tessaro_out ;;
  esac
}

# How many outputs a mode writes.
outputs_of() {
  case $1 in
  *-heaviest | *-100kpages | *-1gb) echo 1 ;;
  probe*) echo 0 ;;
  *) echo "$nfiles" ;;
  esac
}

# One timed run of a mode over the whole corpus: prints wall seconds, CPU seconds (user + system
# of every process it started) and the peak memory in MB of its largest process.
run_mode() {
  local mode=$1 rc=0
  rm -rf "$out"; mkdir -p "$out"
  /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" bash -c "$(command_of "$mode")" || rc=$?
  local expected
  expected=$(outputs_of "$mode")
  case $mode in tessaro*)
    local completed
    completed=$(grep -c "^completed" "$scratch/stdout" || true)
    if [ "$rc" -ne 0 ] || [ "$completed" -ne "$expected" ]; then
      echo "bench: $mode: exit status $rc, $completed of $expected completed" >&2
      grep -v '^completed' "$scratch/stdout" | head >&2; head "$scratch/stderr" >&2
      exit 1
    fi ;;
  esac
  [ "$(find "$out" -name '*.pdf' | wc -l)" -eq "$expected" ] || { echo "bench: $mode wrote too few files" >&2; exit 1; }
  tail -1 "$scratch/time" | awk '{printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024}'
}

# Read every output back with independent readers: AES-256, both passwords, page count, the
# linearization flag; with `full` also qpdf --check and mutool. The sources are the remaining
# arguments. Not timed.
verify() {
  local mode=$1 lin=$2 full=$3 f o info bad=0
  shift 3
  for f in "$@"; do
    o=$out/${f##*/}
    if pdfinfo "$o" >/dev/null 2>&1; then echo "bench: $mode: $o opens without a password" >&2; bad=1; fi
    info=$(pdfinfo -upw "$upw" "$o" 2>/dev/null) || { echo "bench: $mode: $o: open password refused" >&2; bad=1; continue; }
    pdfinfo -opw "$opw" "$o" >/dev/null 2>&1 || { echo "bench: $mode: $o: owner password refused" >&2; bad=1; }
    grep -q '^Encrypted:.*AES-256' <<<"$info" || { echo "bench: $mode: $o: not AES-256" >&2; bad=1; }
    [ "$(awk '/^Pages:/{print $2}' <<<"$info")" = "$(pdfinfo "$f" 2>/dev/null | awk '/^Pages:/{print $2}')" ] ||
      { echo "bench: $mode: $o: page count differs" >&2; bad=1; }
    if [ "$lin" = 1 ]; then grep -q '^Optimized: *yes' <<<"$info" || { echo "bench: $mode: $o: not linearized" >&2; bad=1; }; fi
    if [ "$full" = 1 ]; then
      qpdf --check --password="$upw" "$o" >/dev/null 2>&1 || { echo "bench: $mode: $o: qpdf --check fails" >&2; bad=1; }
      mutool info -p "$upw" "$o" >/dev/null 2>&1 || { echo "bench: $mode: $o: mutool cannot read it" >&2; bad=1; }
    fi
  done
  [ $bad -eq 0 ] || exit 1
  echo "bench: $mode: all $# outputs read back (pdfinfo$([ "$full" = 1 ] && echo ", qpdf --check, mutool"))" >&2
}

# The copies without protection: they open without a password, carry none, and keep their pages
# (against the unprotected originals); qpdf --check passes.
verify_decrypted() {
  local mode=$1 f o info bad=0
  for f in "${files[@]}"; do
    o=$out/${f##*/}
    info=$(pdfinfo "$o" 2>/dev/null) || { echo "bench: $mode: $o does not open without a password" >&2; bad=1; continue; }
    grep -q '^Encrypted: *no' <<<"$info" || { echo "bench: $mode: $o: still protected" >&2; bad=1; }
    [ "$(awk '/^Pages:/{print $2}' <<<"$info")" = "$(pdfinfo "$f" 2>/dev/null | awk '/^Pages:/{print $2}')" ] ||
      { echo "bench: $mode: $o: page count differs" >&2; bad=1; }
    qpdf --check "$o" >/dev/null 2>&1 || { echo "bench: $mode: $o: qpdf --check fails" >&2; bad=1; }
  done
  [ $bad -eq 0 ] || exit 1
  echo "bench: $mode: all $nfiles outputs open without a password (pdfinfo, qpdf --check)" >&2
}

modes=(tessaro-j1 qpdf-aes256 tessaro-j1-nocheck mutool tessaro-j2 xargs-qpdf tessaro-j4 tessaro-jall xargs-mutool
  tessaro-bysize qpdf-rewrite tessaro-jall-lin qpdf-aes256-lin tessaro-2cores xargs-qpdf-2cores
  tessaro-decrypt xargs-qpdf-decrypt tessaro-heaviest mutool-heaviest tessaro-100kpages mutool-100kpages
  probe-tessaro probe-qpdf check-engine nocheck-engine)
[ "${BIG:-0}" = 1 ] && modes+=(tessaro-1gb cp-1gb)
declare -A times cpus rss
for r in $(seq 1 "$rounds"); do
  echo "bench: round $r of $rounds; $(uptime | sed 's/.*load/load/')" >&2
  for m in "${modes[@]}"; do
    read -r s c p < <(run_mode "$m")
    [ -n "$s" ] || exit 1
    times[$m]="${times[$m]:-} $s"
    cpus[$m]="${cpus[$m]:-} $c"
    rss[$m]="${rss[$m]:-} $p"
    echo "bench: round $r: $m $s s (CPU $c s, peak $p MB)" >&2
    if [ "$r" = 1 ]; then
      case $m in
      tessaro-jall) verify "$m" 0 1 "${files[@]}" ;;
      tessaro-jall-lin) verify "$m" 1 1 "${files[@]}" ;;
      tessaro-j* | tessaro-bysize | tessaro-2cores) verify "$m" 0 0 "${files[@]}" ;;
      tessaro-decrypt) verify_decrypted "$m" ;;
      tessaro-heaviest) verify "$m" 0 1 "$heaviest" ;;
      tessaro-100kpages) verify "$m" 0 1 "$pages100k" ;;
      tessaro-1gb) verify "$m" 0 0 "$scratch/big/1gb.pdf" ;;
      esac
    fi
  done
done
rm -rf "$out"

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END{print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
maximum() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }
med() { median <<<"${times[$1]}"; }

# The check's own CPU seconds, in one process over the corpus (the median of the rounds).
check_cost=$("$ENGINE_BENCH" --rounds "$rounds" --out "$scratch/check-cost" check-cost "$corpus" |
  awk '$1 == "check-cost" { for (i = 1; i < NF; ++i) if ($i == "check") print $(i + 1) }' | median)
rm -rf "$scratch/check-cost"

# The writer of each copy, as --json tells it ("writer": "stream" or "qpdf"; absent: one writer).
rm -rf "$out"; mkdir -p "$out"
"${tessaro[@]}" --jobs "$cores" --linearize 0 --json "$corpus" >"$scratch/json" 2>/dev/null || true
writer_of() { # the writer of source $1 in the --json lines, or n/a
  python3 - "$scratch/json" "$1" <<'EOF'
import json, sys
for line in open(sys.argv[1]):
    try:
        row = json.loads(line)
    except ValueError:
        continue
    if row.get("source") == sys.argv[2]:
        print(row.get("writer", "n/a"))
        break
else:
    print("n/a")
EOF
}
read -r stream_share written_total < <(python3 - "$scratch/json" <<'EOF'
import json, sys
rows = []
for line in open(sys.argv[1]):
    try:
        rows.append(json.loads(line))
    except ValueError:
        pass
done = [r for r in rows if r.get("state") == "completed"]
if not done or not any("writer" in r for r in done):
    print("n/a", len(done))
else:
    print("%.3f" % (sum(1 for r in done if r.get("writer") == "stream") / len(done)), len(done))
EOF
)

# The largest stream of a file (its /Length as qpdf reads it), in MB.
largest_stream_mb() {
  qpdf --json=1 --json-key=objectinfo "$1" 2>/dev/null | python3 -c '
import json, sys
info = json.load(sys.stdin).get("objectinfo", {})
print("%.1f" % (max([v.get("stream", {}).get("length") or 0 for v in info.values()] + [0]) / 2**20))'
}

# Peak memory (max RSS) of one process on each of the largest files, one file at a time.
mapfile -t largest < <(ls -S "${files[@]}" | head -3)
peakof() { /usr/bin/time -f %M -o "$scratch/rss" "$@" >/dev/null 2>&1 || true; awk '{printf "%.0f", $1 / 1024}' "$scratch/rss"; }
memtable=""
filepeak=0
stream_peak_goal=""  # "met", "NOT MET" or empty (no file written by the streaming writer)
for f in "${largest[@]}"; do
  rm -rf "$out"; mkdir -p "$out"
  a=$(peakof qpdf --encrypt "$upw" "$opw" 256 -- "$f" "$out/a.pdf")
  b=$(peakof mutool clean -E aes-256 -U "$upw" -O "$opw" -P -4 "$f" "$out/b.pdf")
  rm -rf "$out"; mkdir -p "$out"; d=$(peakof "${tessaro[@]}" --jobs 1 --linearize 0 "$f")
  rm -rf "$out"; mkdir -p "$out"; e=$(peakof "${tessaro[@]}" --jobs 1 --linearize 1 "$f")
  [ "$d" -gt "$filepeak" ] && filepeak=$d
  w=$(writer_of "$f")
  ls_mb=$(largest_stream_mb "$f")
  if [ "$w" = stream ]; then
    if awk -v p="$d" -v l="$ls_mb" 'BEGIN{exit !(p <= 64 + l)}'; then
      [ "$stream_peak_goal" = "NOT MET" ] || stream_peak_goal=met
    else
      stream_peak_goal="NOT MET"
    fi
  fi
  memtable+=$(printf '%-28s %8.1f %10s %10s %14s %18s %8s %14s' "${f##*/}" "$(stat -c %s "$f" | awk '{print $1/1e6}')" \
    "$a" "$b" "$d" "$e" "$w" "$ls_mb")$'\n'
done
rm -rf "$out"

# Seven files of 300,000 small objects each at --jobs 7: the memory budget counts objects, not bytes.
echo "bench: seven object-heavy files at --jobs 7" >&2
mkdir -p "$scratch/heavy"
python3 "$top/bench/make_pdf.py" objects "$scratch/heavy/heavy1.pdf" 300000
for i in 2 3 4 5 6 7; do cp "$scratch/heavy/heavy1.pdf" "$scratch/heavy/heavy$i.pdf"; done
heavy_mb=$(stat -c %s "$scratch/heavy/heavy1.pdf" | awk '{printf "%.1f", $1 / 1e6}')
# Once as written (the streaming writer, where it takes them) and once linearized, which only qpdf's
# writer does: there each file's whole object graph is in memory.
declare -A heavy_peak_mb heavy_secs
for lin in 0 1; do
  rm -rf "$out"; mkdir -p "$out"
  /usr/bin/time -v -o "$scratch/heavy-time" "${tessaro[@]}" --jobs 7 --linearize "$lin" "$scratch/heavy" >"$scratch/stdout" 2>"$scratch/stderr" || true
  heavy_peak_mb[$lin]=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$scratch/heavy-time")
  heavy_secs[$lin]=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$scratch/heavy-time")
  heavy_done=$(grep -c '^completed' "$scratch/stdout" || true)
  [ "$heavy_done" -eq 7 ] || { echo "bench: object-heavy files: $heavy_done of 7 completed" >&2; head "$scratch/stderr" >&2; exit 1; }
  verify "heavy-objects, linearize $lin" "$lin" 0 "$scratch"/heavy/heavy?.pdf
done
rm -rf "$out" "$scratch/heavy"

# 10,000 small files, with this tessaro-batch and with an earlier one (the time per file).
small_goal=""
if [ -n "${BASELINE_BATCH:-}" ]; then
  echo "bench: 10,000 small files against $BASELINE_BATCH" >&2
  smallest=$(ls -Sr "${files[@]}" | head -1)
  mkdir -p "$scratch/small"
  for i in $(seq 1 10000); do cp "$smallest" "$scratch/small/s$i.pdf"; done
  small_time() {
    rm -rf "$out"; mkdir -p "$out"
    /usr/bin/time -f %e -o "$scratch/small-time" "$1" --settings "$scratch/setting.ini" --lang en --level 4 --encrypt all \
      --open-password-file "$scratch/secret/open" --owner-password-file "$scratch/secret/owner" --output "$out" \
      --time-suffix 0 --overwrite yes --jobs "$cores" "$scratch/small" >"$scratch/stdout" 2>/dev/null || true
    [ "$(grep -c '^completed' "$scratch/stdout" || true)" -eq 10000 ] || { echo "bench: $1: not every small file completed" >&2; exit 1; }
    tail -1 "$scratch/small-time"
  }
  small_base=$(small_time "$BASELINE_BATCH")
  small_now=$(small_time "$TESSARO_BATCH")
  small_goal=$(awk -v a="$small_now" -v b="$small_base" 'BEGIN{print a / b}')
  rm -rf "$out" "$scratch/small"
fi

echo
echo "Corpus: $corpus ($nfiles files, $mbytes MB); median of $rounds rounds; $(qpdf --version | head -1)"
echo "Machine: $cores processors ($cpu); load at the end: $(uptime | sed 's/.*load average: //')"
echo "Heaviest file: ${heaviest##*/} ($heavy_objects objects); 100,000 pages: $(stat -c %s "$pages100k" | awk '{printf "%.1f MB", $1 / 1e6}')"
echo "Command: bench/run.sh $corpus"
printf '%-46s %8s %8s %7s %8s %10s  %s\n' "mode" "seconds" "files/s" "MB/s" "CPU s" "peak MB" "ratio"
for m in "${modes[@]}"; do
  s=$(med "$m")
  n=$nfiles
  mb=$mbytes
  case $m in
  tessaro-j1) label="tessaro-batch --jobs 1"; ref=qpdf-aes256 ;;
  tessaro-j1-nocheck) label="tessaro-batch --jobs 1 --no-copy-check"; ref=qpdf-aes256 ;;
  tessaro-j2) label="tessaro-batch --jobs 2"; ref=qpdf-aes256 ;;
  tessaro-j4) label="tessaro-batch --jobs 4"; ref=qpdf-aes256 ;;
  tessaro-jall) label="tessaro-batch --jobs $cores"; ref=xargs-mutool ;;
  tessaro-bysize) label="tessaro-batch --jobs $cores, largest first"; ref=tessaro-jall ;;
  tessaro-jall-lin) label="tessaro-batch --jobs $cores --linearize 1"; ref=xargs-qpdf ;;
  tessaro-2cores) label="taskset -c 0,1 tessaro-batch --jobs 2"; ref=xargs-qpdf-2cores ;;
  tessaro-decrypt) label="tessaro-batch --decrypt --jobs $cores"; ref=xargs-qpdf-decrypt ;;
  tessaro-heaviest) label="tessaro-batch, the heaviest file"; ref=mutool-heaviest ;;
  tessaro-100kpages) label="tessaro-batch, 100,000 pages"; ref=mutool-100kpages ;;
  tessaro-1gb) label="tessaro-batch, 1 GB file"; ref=cp-1gb ;;
  qpdf-aes256) label="qpdf --encrypt U O 256 (per file)"; ref=qpdf-aes256 ;;
  qpdf-aes256-lin) label="qpdf --linearize --encrypt (per file)"; ref=qpdf-aes256 ;;
  qpdf-rewrite) label="qpdf in out (per file)"; ref=qpdf-aes256 ;;
  xargs-qpdf) label="xargs -P $cores qpdf --encrypt U O 256"; ref=xargs-qpdf ;;
  xargs-qpdf-2cores) label="taskset -c 0,1 xargs -P 2 qpdf --encrypt"; ref=xargs-qpdf-2cores ;;
  xargs-qpdf-decrypt) label="xargs -P $cores qpdf --decrypt"; ref=xargs-qpdf-decrypt ;;
  xargs-mutool) label="xargs -P $cores mutool clean -E aes-256"; ref=xargs-mutool ;;
  mutool) label="mutool clean -E aes-256 (per file)"; ref=qpdf-aes256 ;;
  mutool-heaviest) label="mutool clean -E aes-256, the heaviest file"; ref=mutool-heaviest ;;
  mutool-100kpages) label="mutool clean -E aes-256, 100,000 pages"; ref=mutool-100kpages ;;
  cp-1gb) label="dd conv=fsync, 1 GB file"; ref=cp-1gb ;;
  probe-tessaro) label="intake probe (engine-bench probe, 1 thread)"; ref=probe-qpdf ;;
  probe-qpdf) label="qpdf --show-npages (per file)"; ref=probe-qpdf ;;
  check-engine) label="engine-bench protect, 1 thread, copies checked"; ref=nocheck-engine ;;
  nocheck-engine) label="engine-bench protect, 1 thread, unchecked"; ref=nocheck-engine ;;
  esac
  case $m in
  *-heaviest) n=1; mb=$(stat -c %s "$heaviest" | awk '{print $1 / 1e6}') ;;
  *-100kpages) n=1; mb=$(stat -c %s "$pages100k" | awk '{print $1 / 1e6}') ;;
  *-1gb) n=1; mb=$(stat -c %s "$scratch/big/1gb.pdf" | awk '{print $1 / 1e6}') ;;
  esac
  c=$(median <<<"${cpus[$m]}")
  p=$(maximum <<<"${rss[$m]}")
  awk -v l="$label" -v s="$s" -v n="$n" -v mb="$mb" -v c="$c" -v p="$p" -v r="$(med "$ref")" -v rn="$ref" \
    'BEGIN{printf "%-46s %8.2f %8.1f %7.1f %8.2f %10s %6.2f x %s\n", l, s, n / s, mb / s, c, p, s / r, rn}'
done
echo "(peak MB: the largest process of the row; ratio: seconds against the row named)"

echo
echo "Scaling of tessaro-batch (files/s against --jobs; goal: speed-up >= 0.7 x N):"
printf '%6s %9s %9s %11s\n' "jobs" "files/s" "speed-up" "speed-up/N"
one=$(med tessaro-j1)
for m in tessaro-j1 tessaro-j2 tessaro-j4 tessaro-jall; do
  n=${m#tessaro-j}; [ "$n" = all ] && n=$cores
  awk -v n="$n" -v s="$(med "$m")" -v o="$one" -v f="$nfiles" \
    'BEGIN{printf "%6d %9.1f %9.2f %11.2f\n", n, f / s, o / s, o / s / n}'
done

echo
echo "Goals (ratios of this run):"
goal() { awk -v v="$2" -v lim="$3" -v t="$1" 'BEGIN{printf "  %-66s %6.2f (goal <= %s) %s\n", t, v, lim, v <= lim ? "met" : "NOT MET"}'; }
unmeasured() { printf '  %-66s %6s (goal %s) not measured: %s\n' "$1" "-" "$2" "$3"; }
ratio() { awk -v a="$(med "$1")" -v b="$(med "$2")" 'BEGIN{print a / b}'; }
goal "--jobs 1 (every copy checked) against the per-file qpdf loop" "$(ratio tessaro-j1 qpdf-aes256)" 0.33
goal "--jobs 1 (every copy checked) against mutool's per-file loop" "$(ratio tessaro-j1 mutool)" 0.5
goal "--jobs 1 --no-copy-check against the per-file qpdf loop" "$(ratio tessaro-j1-nocheck qpdf-aes256)" 0.33
goal "--jobs 1 --no-copy-check against mutool's per-file loop" "$(ratio tessaro-j1-nocheck mutool)" 0.5
goal "the check in tessaro-batch: --jobs 1 less --no-copy-check, against --jobs 1" \
  "$(awk -v a="$(med tessaro-j1)" -v b="$(med tessaro-j1-nocheck)" 'BEGIN{print (a - b) / a}')" 0.10
goal "the check of every copy: its seconds against a --jobs 1 run" \
  "$(awk -v a="$(med check-engine)" -v b="$(med nocheck-engine)" -v t="$(med tessaro-j1)" 'BEGIN{print (a - b) / t}')" 0.10
goal "the same in one process: its CPU seconds against a --jobs 1 run's" \
  "$(awk -v c="$check_cost" -v t="$(median <<<"${cpus[tessaro-j1]}")" 'BEGIN{print c / t}')" 0.10
goal "--jobs $cores against xargs -P $cores mutool clean -E aes-256" "$(ratio tessaro-jall xargs-mutool)" 0.7
goal "2 processors: --jobs 2 against xargs -P 2 qpdf" "$(ratio tessaro-2cores xargs-qpdf-2cores)" 0.5
goal "--decrypt --jobs $cores against xargs -P $cores qpdf --decrypt" "$(ratio tessaro-decrypt xargs-qpdf-decrypt)" 0.7
goal "the heaviest file alone against mutool on it" "$(ratio tessaro-heaviest mutool-heaviest)" 1.0
goal "100,000 pages against mutool on it" "$(ratio tessaro-100kpages mutool-100kpages)" 1.0
if [ "${BIG:-0}" = 1 ]; then
  goal "a 1 GB file against cp with fsync" "$(ratio tessaro-1gb cp-1gb)" 2.0
else
  unmeasured "a 1 GB file against cp with fsync" "<= 2" "set BIG=1"
fi
if [ -n "$small_goal" ]; then
  goal "10,000 small files: time per file against BASELINE_BATCH" "$small_goal" 0.5
else
  unmeasured "10,000 small files: time per file against an earlier build" "<= 0.5" "set BASELINE_BATCH"
fi
case $stream_peak_goal in
met | "NOT MET") printf '  %-66s %6s (goal <= 64 MB + its largest stream) %s\n' "peak memory of the largest files the streaming writer wrote" "-" "$stream_peak_goal" ;;
*) unmeasured "peak memory of a streaming-written file" "<= 64 MB + its largest stream" "no copy of the largest files was written by a streaming writer (--json \"writer\")" ;;
esac
allpeak=$(maximum <<<"${rss[tessaro-jall]}")
goal "peak MB with --jobs $cores / (budget $budget_mb + largest file's own $filepeak)" \
  "$(awk -v p="$allpeak" -v b="$budget_mb" -v f="$filepeak" 'BEGIN{print p / (b + f)}')" 1.0
if [ "$stream_share" = n/a ]; then
  unmeasured "share of the copies the streaming writer wrote" ">= 0.95" "--json has no \"writer\" (n/a)"
else
  awk -v v="$stream_share" -v n="$written_total" 'BEGIN{printf "  %-66s %6.3f (goal >= 0.95) %s\n", "share of the " n " copies the streaming writer wrote", v, (v >= 0.95 ? "met" : "NOT MET")}'
fi
goal "--jobs $cores, largest first through --files-from, against list order" "$(ratio tessaro-bysize tessaro-jall)" 1.1
for lin in 0 1; do
  goal "seven files of 300,000 objects ($heavy_mb MB each), --jobs 7 --linearize $lin: peak GB" \
    "$(awk -v p="${heavy_peak_mb[$lin]}" 'BEGIN{print p / 1024}')" 1.5
done

echo
echo "Seven object-heavy files at --jobs 7: ${heavy_secs[0]} s, peak ${heavy_peak_mb[0]} MB; linearized ${heavy_secs[1]} s, peak ${heavy_peak_mb[1]} MB (/usr/bin/time -v)"
echo
echo "Peak memory (max RSS, MB) of one process on each of the largest files:"
printf '%-28s %8s %10s %10s %14s %18s %8s %14s\n' "file" "MB" "qpdf-enc" "mutool" "tessaro --jobs 1" "tessaro linearized" "writer" "largest stream"
printf '%s' "$memtable"
