#!/bin/bash
# Formats every C++ source of the tree with the committed .clang-format.
#   scripts/format.sh            formats the files in place
#   scripts/format.sh --check    changes nothing; names each file that differs and exits 1 if any
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is not installed (scripts/setup.sh)" >&2; exit 2; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Tracked files and new ones not yet added; never what .gitignore leaves out (build/).
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
else
    mapfile -t files < <(find src tests bench fuzz res tools -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
fi
case "${1:-}" in
"")
    printf '%s\0' "${files[@]}" | xargs -0 -r -n 32 -P 8 clang-format -i
    ;;
--check)
    status=0
    report=$(printf '%s\0' "${files[@]}" | xargs -0 -r -n 32 -P 8 clang-format --dry-run -Werror 2>&1) || status=$?
    differing=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
    if [ -n "$differing" ]; then
        sed 's/^/format: differs from .clang-format: /' <<<"$differing" >&2
        echo "format: run scripts/format.sh to format them" >&2
        exit 1
    fi
    if [ "$status" -ne 0 ]; then
        echo "$report" >&2
        echo "format: clang-format failed" >&2
        exit 1
    fi
    echo "format: ${#files[@]} files follow .clang-format"
    ;;
*)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
