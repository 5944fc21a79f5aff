#!/bin/bash
# Builds a sanitizer preset of CMakePresets.json in its own folder and runs its test suite.
#   scripts/sanitize.sh [asan|tsan]      (default asan; build-asan/ or build-tsan/)
# The last line is ctest's summary; the exit status is ctest's.
set -euo pipefail
top=$(dirname "$(readlink -f "$0")")/..
preset=${1:-asan}
cd "$top"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake --preset "$preset" "${launcher[@]}" >/dev/null
cmake --build --preset "$preset" -j "$jobs" >/dev/null
exec ctest --preset "$preset" -j "$jobs"
