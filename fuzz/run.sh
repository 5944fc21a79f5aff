#!/bin/bash
# Runs the fuzz targets for a bounded time each, side by side (at most 4 at once), at the lowest
# priority so that the machine stays usable.
#
#   fuzz/run.sh [-t SECONDS] [-j JOBS] [TARGET...]     targets: probe streamwriter skin profile stringtable
#
# Builds build-fuzz/ (CMake preset "fuzz", clang) first. Each target keeps its growing corpus in
# build-fuzz/corpus/<target>/ and starts from fuzz/seeds/<target>/ and the real inputs of its kind
# (the shared PDF corpus, the skins, the string tables). A crash does not end the time: the target
# starts again until its time is up. Crash inputs land in build-fuzz/crashes/<target>/; copy each
# into tests/fuzz/<target>/ once it is fixed, where the test suite replays it. The last lines are
# a table: target, seconds, executions, coverage (edges), features, corpus size, crash inputs
# (crashes, leaks, timeouts, out-of-memory; inputs that were merely slow once are counted apart).
set -euo pipefail
top=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
seconds=600
jobs=4
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: fuzz/run.sh [-t SECONDS] [-j JOBS] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(probe streamwriter skin profile stringtable)
[ "$jobs" -le 4 ] || jobs=4

out=$top/build-fuzz
cd "$top"
cmake --preset fuzz >/dev/null
nice -n 19 cmake --build "$out" -j 8 --target "${targets[@]/#/fuzz_}" >/dev/null

corpus=""
# The PDF corpus: TESSARO_CORPUS_DIR, else beside the checkout.
for candidate in "${TESSARO_CORPUS_DIR:-}" "$top/../shared/corpus"; do
  [ -f "$candidate/MANIFEST.tsv" ] && { corpus=$(readlink -f "$candidate"); break; }
done

# Seeds that are made, not kept: the skins packed as archives, beside their XML files.
seeds=$out/seeds
rm -rf "$seeds" && mkdir -p "$seeds/skin" "$seeds/stringtable"
for folder in "$top"/skin/*/ "$top"/tests/ui/skins/*/ "$top"/src/shell/demo/skin/; do
  [ -d "$folder" ] || continue
  name=$(basename "$folder")
  (cd "$folder" && zip -q -r -X -D "$seeds/skin/$name-$RANDOM.zip" .) || true
  find "$folder" -name '*.xml' -exec cp {} "$seeds/skin/" \;
done
cp "$top"/res/*.rc "$seeds/stringtable/"

seed_dirs() {
  case $1 in
    probe) echo "$top/fuzz/seeds/probe ${corpus}" ;;
    streamwriter) echo "$top/fuzz/seeds/streamwriter ${corpus}" ;;
    skin) echo "$top/fuzz/seeds/skin $seeds/skin" ;;
    profile) echo "$top/fuzz/seeds/profile" ;;
    stringtable) echo "$top/fuzz/seeds/stringtable $seeds/stringtable" ;;
  esac
}
max_len() {
  case $1 in
    probe | streamwriter) echo 1048576 ;;
    skin) echo 262144 ;;
    *) echo 65536 ;;
  esac
}

run_target() {
  local target=$1 log=$out/logs/$1.log
  mkdir -p "$out/corpus/$target" "$out/crashes/$target"
  : >"$log"
  local start=$SECONDS restarts=0
  # shellcheck disable=SC2046
  while [ $((SECONDS - start)) -lt "$seconds" ] && [ $restarts -lt 50 ]; do
    local left=$((seconds - (SECONDS - start)))
    QT_QPA_PLATFORM=offscreen \
      ASAN_OPTIONS="abort_on_error=1:symbolize=1" \
      LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0" \
      nice -n 19 "$out/bin/fuzz_$target" -max_total_time="$left" -timeout=30 -rss_limit_mb=2048 \
      -max_len="$(max_len "$target")" -print_final_stats=1 \
      -artifact_prefix="$out/crashes/$target/" "$out/corpus/$target" $(seed_dirs "$target") \
      >>"$log" 2>&1 || true
    restarts=$((restarts + 1))
  done
}

mkdir -p "$out/logs"
running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

printf '%-12s %8s %12s %8s %8s %8s %8s %6s\n' target seconds executions edges features corpus crashes slow
for target in "${targets[@]}"; do
  log=$out/logs/$target.log
  runs=$(grep -h '^stat::number_of_executed_units:' "$log" | awk '{s += $2} END {print s + 0}')
  last=$(grep -h -E '^#[0-9]+' "$log" | tail -1)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  size=$(find "$out/corpus/$target" -type f | wc -l)
  crashes=$(find "$out/crashes/$target" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  slow=$(find "$out/crashes/$target" -type f -name 'slow-unit-*' | wc -l)
  printf '%-12s %8s %12s %8s %8s %8s %8s %6s\n' "$target" "$seconds" "$runs" "${edges:-?}" "${features:-?}" "$size" "$crashes" "$slow"
done
