#!/bin/bash
# Formats every C++ source of the tree with the committed .clang-format.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
git ls-files '*.cpp' '*.h' | xargs -r clang-format -i
