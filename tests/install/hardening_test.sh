#!/bin/bash
# The programs are built hardened: every relocation bound at start-up and then read-only
# (BIND_NOW, GNU_RELRO), stack canaries (__stack_chk_fail) and checked string and memory
# functions (__*_chk) among their imports.
#   hardening_test.sh <program>...
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
for program in "$@"; do
    name=$(basename "$program")
    readelf -dW "$program" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$name is not bound now"
    readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "$name has no read-only relocation segment"
    imports=$(nm -D --undefined-only "$program")
    grep -q '__stack_chk_fail' <<<"$imports" || fail "$name has no stack canaries"
    checked=$(grep -c '__[a-z_]*_chk@' <<<"$imports" || true)
    [ "$checked" -gt 0 ] || fail "$name imports no checked functions (_FORTIFY_SOURCE)"
    echo "$name: BIND_NOW, RELRO, stack protector, $checked checked functions"
done
echo PASS
