#!/bin/bash
# Builds build/ and the Debian package of what `cmake --install` puts in place; prints its path.
#   scripts/package.sh [OUTPUT_FOLDER]      (default: build/package)
set -euo pipefail
top=$(dirname "$(readlink -f "$0")")/..
out=${1:-$top/build/package}
"$top/scripts/build.sh" >/dev/null
mkdir -p "$out"
cpack --config "$top/build/CPackConfig.cmake" -B "$out" >/dev/null
ls "$out"/tessaro_*.deb
