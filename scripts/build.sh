#!/bin/bash
# Configures and builds into build/ beside the sources.
set -euo pipefail
top=$(dirname "$(readlink -f "$0")")/..
cd "$top"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build build -j "$jobs"
