#!/bin/bash
# Installs what is missing, builds, and runs every test. The last line is ctest's summary.
# Arguments go to the configure step (.ci/run: -DCMAKE_COMPILE_WARNING_AS_ERROR=ON).
set -euo pipefail
top=$(dirname "$(readlink -f "$0")")/..
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$@"
jobs=$(nproc 2>/dev/null || echo 2)
cd "$top"
exec ctest --test-dir build --output-on-failure -j "$jobs"
