#!/bin/bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
top=$(dirname "$(readlink -f "$0")")/..
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
if [ -x "$top/build/bin/tessaro" ]; then
  exec "$top/build/bin/tessaro" "$@"
fi
echo "The windows are not built yet; the command-line front end:"
exec "$top/build/bin/tessaro-batch" --help
