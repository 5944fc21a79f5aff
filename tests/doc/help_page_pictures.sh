#!/bin/bash
# The help pages as a browser shows them (wkhtmltoimage's WebKit, no display needed): one picture
# per language in the screenshot folder (help_<lang>.png), each with its title in the accent.
#   help_page_pictures.sh <doc folder> <screenshot folder>
set -euo pipefail
docs=$1
shots=$2
command -v wkhtmltoimage >/dev/null || { echo "FAIL: wkhtmltoimage is not installed" >&2; exit 1; }
mkdir -p "$shots"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for language in EN JP CN; do
    page="$docs/Tessaro_Help_$language.html"
    [ -s "$page" ] || { echo "FAIL: no page $page" >&2; exit 1; }
    picture="$shots/help_${language}.png"
    XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=offscreen timeout 60 \
        wkhtmltoimage --quiet --disable-javascript --width 1000 --height 900 "$page" "$picture" >/dev/null 2>&1 ||
        { echo "FAIL: the $language page could not be drawn" >&2; exit 1; }
    # The title's accent is on the page: the page was drawn, with its own style.
    accent=$(convert "$picture" -crop 900x80+50+50 +repage -fill black +opaque 'srgb(29,78,158)' \
        -fill white -opaque 'srgb(29,78,158)' -format '%[fx:mean]' info:)
    awk -v a="$accent" 'BEGIN { exit !(a > 0.005) }' ||
        { echo "FAIL: the $language page shows no title in the accent ($accent)" >&2; exit 1; }
done
echo "PASS: pictures in $shots"
