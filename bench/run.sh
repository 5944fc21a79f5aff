#!/bin/bash
# Protects the benchmark corpus at AES-256 with an open and a permissions password, side by side in
# the same run and interleaved round by round:
#   - tessaro-batch in one process for the whole corpus with --jobs 1, 2, 4 and all processors
#     (and linearized with all processors);
#   - qpdf once per file, one after the other, and as `xargs -P <processors>` runs it;
#   - mutool's per-file loop (mutool clean -E aes-256 -U U -O O -P -4 in out);
#   - qpdf's plain rewrite per file (the floor for anything built on qpdf);
#   - the intake probe alone (engine-bench probe, one thread) against `qpdf --show-npages` per file.
# Every output of tessaro-batch is read back (pdfinfo: AES-256, both passwords, pages; for all
# processors also qpdf --check and mutool). Prints a table of medians with peak memory per row, the
# scaling (files/s against --jobs), the goals as ratios, and the peak memory on the largest files.
#
# Usage:  bench/run.sh [CORPUS_DIR]
#         CORPUS_DIR defaults to ../bench-corpus beside the repository and is built with
#         ../shared/bench/make_corpus.sh when it holds no MANIFEST.tsv (about 3 minutes).
# Env:    ROUNDS=3          timed rounds; the table shows the median of each row
#         TESSARO_BATCH=... the program to measure (default: a Release build in build-bench/)
#         ENGINE_BENCH=...  the engine's benchmark program (default: beside TESSARO_BATCH)
#         SCRATCH=...       folder for the outputs (default: a fresh folder under /tmp)
#         MAKE_CORPUS=...   the corpus script (default: ../shared/bench/make_corpus.sh)
# Run it on a quiet machine (`uptime`): the rows share the processors with whatever else runs.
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
  [ ! -x /usr/bin/time ]; then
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
mbytes=$(du -cb "${files[@]}" | tail -1 | awk '{printf "%.1f", $1 / 1e6}')
cores=$(nproc)  # the processors this process may use, as tessaro-batch counts them
# The budget of input bytes in preparation as tessaro-batch sets it: a sixteenth of the memory,
# 64 MiB to 1 GiB.
budget_mb=$(awk '/^MemTotal:/ { b = $2 * 1024 / 16; if (b < 64 * 2^20) b = 64 * 2^20; if (b > 2^30) b = 2^30;
                                printf "%.0f", b / 2^20 }' /proc/meminfo)
cat "${files[@]}" >/dev/null  # same page-cache state for every tool

# tessaro-batch with every setting given; append --jobs N, --linearize 0|1 and the paths.
tessaro=("$TESSARO_BATCH" --settings "$scratch/setting.ini" --lang en --level 4 --encrypt all
  --open-password-file "$scratch/secret/open" --owner-password-file "$scratch/secret/owner"
  --print 2 --change 5 --copy 1 --access 1 --output "$out" --time-suffix 0 --overwrite yes)

# The per-file loops read the NUL-separated list; $1 is the output folder.
loop() { printf 'while IFS= read -r -d "" f; do %s; done <%q' "$1" "$scratch/list"; }

command_of() {
  case $1 in
  qpdf-rewrite) loop "qpdf \"\$f\" \"$out/\${f##*/}\" 2>/dev/null; true" ;;
  qpdf-aes256) loop "qpdf --encrypt $upw $opw 256 -- \"\$f\" \"$out/\${f##*/}\" 2>/dev/null; true" ;;
  qpdf-aes256-lin) loop "qpdf --linearize --encrypt $upw $opw 256 -- \"\$f\" \"$out/\${f##*/}\" 2>/dev/null; true" ;;
  xargs-qpdf)
    printf 'xargs -0 -P %d -I{} sh -c %q _ {} <%q' "$cores" \
      "qpdf --encrypt $upw $opw 256 -- \"\$1\" \"$out/\$(basename \"\$1\")\" 2>/dev/null; true" "$scratch/list" ;;
  mutool) loop "mutool clean -E aes-256 -U $upw -O $opw -P -4 \"\$f\" \"$out/\${f##*/}\" 2>/dev/null; true" ;;
  probe-qpdf) loop "qpdf --show-npages \"\$f\" >/dev/null 2>&1; true" ;;
  probe-tessaro) printf '%q --jobs 1 probe %q >/dev/null' "$ENGINE_BENCH" "$corpus" ;;
  tessaro-j*)
    local jobs=${1#tessaro-j} lin=0
    case $jobs in *-lin) jobs=${jobs%-lin}; lin=1 ;; esac
    [ "$jobs" = all ] && jobs=$cores
    printf '%q ' "${tessaro[@]}" --jobs "$jobs" --linearize "$lin" "$corpus"
    printf '>%q 2>%q' "$scratch/stdout" "$scratch/stderr" ;;
  esac
}

# One timed run of a mode over the whole corpus: prints wall seconds, CPU seconds (user + system
# of every process it started) and the peak memory in MB of its largest process.
run_mode() {
  local mode=$1 rc=0
  rm -rf "$out"; mkdir -p "$out"
  /usr/bin/time -f '%e %U %S %M' -o "$scratch/time" bash -c "$(command_of "$mode")" || rc=$?
  case $mode in tessaro*)
    local completed
    completed=$(grep -c "^completed" "$scratch/stdout" || true)
    if [ "$rc" -ne 0 ] || [ "$completed" -ne "$nfiles" ]; then
      echo "bench: $mode: exit status $rc, $completed of $nfiles completed" >&2
      grep -v '^completed' "$scratch/stdout" | head >&2; head "$scratch/stderr" >&2
      exit 1
    fi ;;
  esac
  case $mode in probe*) ;; *)
    [ "$(find "$out" -name '*.pdf' | wc -l)" -eq "$nfiles" ] || { echo "bench: $mode wrote too few files" >&2; exit 1; } ;;
  esac
  tail -1 "$scratch/time" | awk '{printf "%.2f %.2f %.0f\n", $1, $2 + $3, $4 / 1024}'
}

# Read every output back with independent readers: AES-256, both passwords, page count, the
# linearization flag; with `full` also qpdf --check and mutool. Not timed.
verify() {
  local mode=$1 lin=$2 full=$3 f o info bad=0
  for f in "${files[@]}"; do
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
  echo "bench: $mode: all $nfiles outputs read back (pdfinfo$([ "$full" = 1 ] && echo ", qpdf --check, mutool"))" >&2
}

modes=(tessaro-j1 qpdf-aes256 tessaro-j2 xargs-qpdf tessaro-j4 mutool tessaro-jall qpdf-rewrite
  tessaro-jall-lin qpdf-aes256-lin probe-tessaro probe-qpdf)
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
      tessaro-jall) verify "$m" 0 1 ;;
      tessaro-jall-lin) verify "$m" 1 1 ;;
      tessaro-j*) verify "$m" 0 0 ;;
      esac
    fi
  done
done
rm -rf "$out"

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END{print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
maximum() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }
med() { median <<<"${times[$1]}"; }

# Peak memory (max RSS) of one process on each of the largest files, one file at a time.
mapfile -t largest < <(ls -S "${files[@]}" | head -3)
peakof() { /usr/bin/time -f %M -o "$scratch/rss" "$@" >/dev/null 2>&1 || true; awk '{printf "%.0f", $1 / 1024}' "$scratch/rss"; }
memtable=""
filepeak=0
for f in "${largest[@]}"; do
  rm -rf "$out"; mkdir -p "$out"
  a=$(peakof qpdf --encrypt "$upw" "$opw" 256 -- "$f" "$out/a.pdf")
  b=$(peakof mutool clean -E aes-256 -U "$upw" -O "$opw" -P -4 "$f" "$out/b.pdf")
  rm -rf "$out"; mkdir -p "$out"; d=$(peakof "${tessaro[@]}" --jobs 1 --linearize 0 "$f")
  rm -rf "$out"; mkdir -p "$out"; e=$(peakof "${tessaro[@]}" --jobs 1 --linearize 1 "$f")
  [ "$d" -gt "$filepeak" ] && filepeak=$d
  memtable+=$(printf '%-28s %8.1f %10s %10s %14s %18s' "${f##*/}" "$(stat -c %s "$f" | awk '{print $1/1e6}')" "$a" "$b" "$d" "$e")$'\n'
done
rm -rf "$out"

echo
echo "Corpus: $corpus ($nfiles files, $mbytes MB); median of $rounds rounds; $cores processors; $(qpdf --version | head -1)"
echo "Command: bench/run.sh $corpus"
printf '%-44s %8s %8s %7s %8s %10s  %s\n' "mode" "seconds" "files/s" "MB/s" "CPU s" "peak MB" "ratio"
for m in "${modes[@]}"; do
  s=$(med "$m")
  case $m in
  tessaro-j1) label="tessaro-batch --jobs 1"; ref=qpdf-aes256 ;;
  tessaro-j2) label="tessaro-batch --jobs 2"; ref=qpdf-aes256 ;;
  tessaro-j4) label="tessaro-batch --jobs 4"; ref=qpdf-aes256 ;;
  tessaro-jall) label="tessaro-batch --jobs $cores"; ref=xargs-qpdf ;;
  tessaro-jall-lin) label="tessaro-batch --jobs $cores --linearize 1"; ref=xargs-qpdf ;;
  qpdf-aes256) label="qpdf --encrypt U O 256 (per file)"; ref=qpdf-aes256 ;;
  qpdf-aes256-lin) label="qpdf --linearize --encrypt (per file)"; ref=qpdf-aes256 ;;
  qpdf-rewrite) label="qpdf in out (per file)"; ref=qpdf-aes256 ;;
  xargs-qpdf) label="xargs -P $cores qpdf --encrypt U O 256"; ref=xargs-qpdf ;;
  mutool) label="mutool clean -E aes-256 (per file)"; ref=qpdf-aes256 ;;
  probe-tessaro) label="intake probe (engine-bench probe, 1 thread)"; ref=probe-qpdf ;;
  probe-qpdf) label="qpdf --show-npages (per file)"; ref=probe-qpdf ;;
  esac
  c=$(median <<<"${cpus[$m]}")
  p=$(maximum <<<"${rss[$m]}")
  awk -v l="$label" -v s="$s" -v n="$nfiles" -v mb="$mbytes" -v c="$c" -v p="$p" -v r="$(med "$ref")" -v rn="$ref" \
    'BEGIN{printf "%-44s %8.2f %8.1f %7.1f %8.2f %10s %6.2f x %s\n", l, s, n / s, mb / s, c, p, s / r, rn}'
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
echo "Goals:"
goal() { awk -v v="$2" -v lim="$3" -v t="$1" 'BEGIN{printf "  %-62s %6.2f (goal <= %s) %s\n", t, v, lim, v <= lim ? "met" : "NOT MET"}'; }
goal "--jobs $cores against xargs -P $cores qpdf" "$(awk -v a="$(med tessaro-jall)" -v b="$(med xargs-qpdf)" 'BEGIN{print a / b}')" 0.5
goal "--jobs 1 against the per-file qpdf loop" "$(awk -v a="$one" -v b="$(med qpdf-aes256)" 'BEGIN{print a / b}')" 0.55
goal "--jobs 1 against mutool's per-file loop" "$(awk -v a="$one" -v b="$(med mutool)" 'BEGIN{print a / b}')" 1.0
goal "intake probe against qpdf --show-npages per file" "$(awk -v a="$(med probe-tessaro)" -v b="$(med probe-qpdf)" 'BEGIN{print a / b}')" 1.0
allpeak=$(maximum <<<"${rss[tessaro-jall]}")
goal "peak MB with --jobs $cores / (budget $budget_mb + largest file's own $filepeak)" \
  "$(awk -v p="$allpeak" -v b="$budget_mb" -v f="$filepeak" 'BEGIN{print p / (b + f)}')" 1.0

echo
echo "Peak memory (max RSS, MB) of one process on each of the largest files:"
printf '%-28s %8s %10s %10s %14s %18s\n' "file" "MB" "qpdf-enc" "mutool" "tessaro --jobs 1" "tessaro linearized"
printf '%s' "$memtable"
