#!/bin/bash
# Protects the benchmark corpus at AES-256 with an open and a permissions password, with and
# without linearization: tessaro-batch in one process for the whole corpus, side by side in the
# same run with qpdf started once per file, and qpdf's plain rewrite (the floor for anything built
# on qpdf). Prints one table of medians, then the peak memory on the largest files.
#
# Usage:  bench/run.sh [CORPUS_DIR]
#         CORPUS_DIR defaults to ../bench-corpus beside the repository and is built with
#         ../shared/bench/make_corpus.sh when it holds no MANIFEST.tsv (about 3 minutes).
# Env:    ROUNDS=3          timed rounds; the table shows the median of each row
#         TESSARO_BATCH=... the program to measure (default: a Release build in build-bench/)
#         SCRATCH=...       folder for the outputs (default: a fresh folder under /tmp)
#         MAKE_CORPUS=...   the corpus script (default: ../shared/bench/make_corpus.sh)
set -euo pipefail
export LC_ALL=C
top=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
corpus=$(readlink -m "${1:-$top/../bench-corpus}")
rounds=${ROUNDS:-3}
make_corpus=${MAKE_CORPUS:-$top/../shared/bench/make_corpus.sh}

case "$corpus/" in
"$top"/*) echo "bench: keep the corpus outside the repository ($corpus)" >&2; exit 2 ;;
esac

# Tools: qpdf, poppler's pdfinfo and GNU time come from scripts/debian-packages.txt.
if ! command -v qpdf >/dev/null || ! command -v pdfinfo >/dev/null || [ ! -x /usr/bin/time ]; then
  "$top/scripts/setup.sh"
fi

if [ ! -s "$corpus/MANIFEST.tsv" ]; then
  echo "bench: building the corpus in $corpus" >&2
  bash "$make_corpus" "$corpus" >&2
fi

if [ -z "${TESSARO_BATCH:-}" ]; then
  echo "bench: building tessaro-batch (Release) in $top/build-bench" >&2
  cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$top/build-bench" -j "$(nproc)" --target tessaro-batch >/dev/null
  TESSARO_BATCH=$top/build-bench/bin/tessaro-batch
fi
[ -x "$TESSARO_BATCH" ] || { echo "bench: $TESSARO_BATCH is not executable" >&2; exit 2; }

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
mbytes=$(du -cb "${files[@]}" | tail -1 | awk '{printf "%.1f", $1 / 1e6}')
cat "${files[@]}" >/dev/null  # same page-cache state for every tool

# tessaro-batch with every setting given; append --linearize 0|1 and the paths.
tessaro=("$TESSARO_BATCH" --settings "$scratch/setting.ini" --lang en --level 4 --encrypt all
  --open-password-file "$scratch/secret/open" --owner-password-file "$scratch/secret/owner"
  --print 2 --change 5 --copy 1 --access 1 --output "$out" --time-suffix 0 --overwrite yes)

# One timed run of a mode over the whole corpus; prints the wall-clock seconds and the CPU seconds
# (user + system) of every process the mode started, which leaves out the time spent waiting for
# the disk.
run_mode() {
  local mode=$1 t0 t1 f rc
  rm -rf "$out"; mkdir -p "$out"
  t0=$(date +%s.%N)
  case $mode in
  qpdf-rewrite)
    for f in "${files[@]}"; do qpdf "$f" "$out/${f##*/}" 2>/dev/null || [ $? -eq 3 ]; done ;;
  qpdf-aes256)
    for f in "${files[@]}"; do qpdf --encrypt "$upw" "$opw" 256 -- "$f" "$out/${f##*/}" 2>/dev/null || [ $? -eq 3 ]; done ;;
  qpdf-aes256-lin)
    for f in "${files[@]}"; do
      qpdf --linearize --encrypt "$upw" "$opw" 256 -- "$f" "$out/${f##*/}" 2>/dev/null || [ $? -eq 3 ]
    done ;;
  tessaro-aes256)
    rc=0; "${tessaro[@]}" --linearize 0 "$corpus" >"$scratch/stdout" 2>"$scratch/stderr" || rc=$? ;;
  tessaro-aes256-lin)
    rc=0; "${tessaro[@]}" --linearize 1 "$corpus" >"$scratch/stdout" 2>"$scratch/stderr" || rc=$? ;;
  esac
  t1=$(date +%s.%N)
  times >"$scratch/times"  # a redirect, not a pipe: a forked shell would count no children
  case $mode in tessaro*)
    if [ "$rc" -ne 0 ] || [ "$(grep -c '^completed' "$scratch/stdout")" -ne "$nfiles" ]; then
      echo "bench: $mode: exit status $rc, $(grep -c '^completed' "$scratch/stdout") of $nfiles completed" >&2
      grep -v '^completed' "$scratch/stdout" | head >&2; head "$scratch/stderr" >&2
      exit 1
    fi ;;
  esac
  [ "$(find "$out" -name '*.pdf' | wc -l)" -eq "$nfiles" ] || { echo "bench: $mode wrote too few files" >&2; exit 1; }
  awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.2f ", b - a}'
  # The second line of `times` holds the children's user and system time, as 1m2.345s.
  awk 'NR == 2 { s = 0; for (i = 1; i <= NF; i++) { split($i, t, "m"); sub("s", "", t[2]); s += t[1] * 60 + t[2] }
                 printf "%.2f\n", s }' "$scratch/times"
}

# Read every output back with an independent reader: AES-256, both passwords, page count, and the
# linearization flag. Not timed.
verify() {
  local mode=$1 lin=$2 f o info bad=0
  for f in "${files[@]}"; do
    o=$out/${f##*/}
    if pdfinfo "$o" >/dev/null 2>&1; then echo "bench: $mode: $o opens without a password" >&2; bad=1; fi
    info=$(pdfinfo -upw "$upw" "$o" 2>/dev/null) || { echo "bench: $mode: $o: open password refused" >&2; bad=1; continue; }
    pdfinfo -opw "$opw" "$o" >/dev/null 2>&1 || { echo "bench: $mode: $o: owner password refused" >&2; bad=1; }
    grep -q '^Encrypted:.*AES-256' <<<"$info" || { echo "bench: $mode: $o: not AES-256" >&2; bad=1; }
    [ "$(awk '/^Pages:/{print $2}' <<<"$info")" = "$(pdfinfo "$f" 2>/dev/null | awk '/^Pages:/{print $2}')" ] ||
      { echo "bench: $mode: $o: page count differs" >&2; bad=1; }
    if [ "$lin" = 1 ]; then grep -q '^Optimized: *yes' <<<"$info" || { echo "bench: $mode: $o: not linearized" >&2; bad=1; }; fi
  done
  [ $bad -eq 0 ] || exit 1
  echo "bench: $mode: all $nfiles outputs read back (pdfinfo: AES-256, both passwords, pages)" >&2
}

modes=(qpdf-aes256 qpdf-aes256-lin qpdf-rewrite tessaro-aes256 tessaro-aes256-lin)
declare -A times cpus
for r in $(seq 1 "$rounds"); do
  for m in "${modes[@]}"; do
    read -r s c < <(run_mode "$m")
    [ -n "$s" ] || exit 1
    times[$m]="${times[$m]:-} $s"
    cpus[$m]="${cpus[$m]:-} $c"
    echo "bench: round $r: $m $s s (CPU $c s)" >&2
    if [ "$r" = 1 ]; then
      case $m in tessaro-aes256) verify "$m" 0 ;; tessaro-aes256-lin) verify "$m" 1 ;; esac
    fi
  done
done
rm -rf "$out"

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END{print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# Peak memory (max RSS) per process on the largest files, one file at a time.
mapfile -t largest < <(ls -S "${files[@]}" | head -3)
declare -A peak
rss() { /usr/bin/time -f %M -o "$scratch/rss" "$@" >/dev/null 2>&1 || true; awk '{printf "%.0f", $1 / 1024}' "$scratch/rss"; }
memtable=""
for f in "${largest[@]}"; do
  rm -rf "$out"; mkdir -p "$out"
  a=$(rss qpdf "$f" "$out/a.pdf")
  b=$(rss qpdf --encrypt "$upw" "$opw" 256 -- "$f" "$out/b.pdf")
  c=$(rss qpdf --linearize --encrypt "$upw" "$opw" 256 -- "$f" "$out/c.pdf")
  rm -rf "$out"; mkdir -p "$out"; d=$(rss "${tessaro[@]}" --linearize 0 "$f")
  rm -rf "$out"; mkdir -p "$out"; e=$(rss "${tessaro[@]}" --linearize 1 "$f")
  for kv in "qpdf-rewrite $a" "qpdf-aes256 $b" "qpdf-aes256-lin $c" "tessaro-aes256 $d" "tessaro-aes256-lin $e"; do
    set -- $kv; [ "${peak[$1]:-0}" -ge "$2" ] || peak[$1]=$2
  done
  memtable+=$(printf '%-28s %8.1f %10s %10s %14s %14s %18s' "${f##*/}" "$(stat -c %s "$f" | awk '{print $1/1e6}')" "$a" "$b" "$c" "$d" "$e")$'\n'
done
rm -rf "$out"

base=$(median <<<"${times[qpdf-aes256]}")
baselin=$(median <<<"${times[qpdf-aes256-lin]}")
cpubase=$(median <<<"${cpus[qpdf-aes256]}")
echo
echo "Corpus: $corpus ($nfiles files, $mbytes MB); median of $rounds rounds; $(nproc) CPUs; $(qpdf --version | head -1)"
echo "Command: bench/run.sh $corpus"
printf '%-38s %9s %9s %8s %12s %12s %9s %12s %14s\n' "mode" "seconds" "files/s" "MB/s" "vs qpdf-enc" "vs same-mode" \
  "CPU s" "CPU vs enc" "peak RSS (MB)"
for m in "${modes[@]}"; do
  s=$(median <<<"${times[$m]}")
  case $m in
  qpdf-rewrite) label="qpdf in out (per file)"; same=$base ;;
  qpdf-aes256) label="qpdf --encrypt U O 256 (per file)"; same=$base ;;
  qpdf-aes256-lin) label="qpdf --linearize --encrypt (per file)"; same=$baselin ;;
  tessaro-aes256) label="tessaro-batch AES-256 (one process)"; same=$base ;;
  tessaro-aes256-lin) label="tessaro-batch AES-256 linearized"; same=$baselin ;;
  esac
  c=$(median <<<"${cpus[$m]}")
  awk -v l="$label" -v s="$s" -v n="$nfiles" -v mb="$mbytes" -v b="$base" -v sm="$same" -v p="${peak[$m]}" \
    -v c="$c" -v cb="$cpubase" \
    'BEGIN{printf "%-38s %9.2f %9.1f %8.1f %12.2f %12.2f %9.2f %12.2f %14s\n", l, s, n / s, mb / s, s / b, s / sm, c, c / cb, p}'
done
echo
echo "Peak memory (max RSS, MB) per process on the largest files:"
printf '%-28s %8s %10s %10s %14s %14s %18s\n' "file" "MB" "qpdf" "qpdf-enc" "qpdf-enc-lin" "tessaro-enc" "tessaro-enc-lin"
printf '%s' "$memtable"
