#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# data/render-icons.sh: renders the committed PNG icons from the SVGs in data/icons/.
# Each size comes from the scalable drawing, except 16x16, which has its own drawing on the
# 16-pixel grid (<id>-16.svg). Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/icons"

command -v rsvg-convert >/dev/null || {
    echo "error: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2
    exit 1
}
for svg in org.tallyfen.*.svg; do
    id=${svg%.svg}
    case "$id" in *-16) continue ;; esac
    for size in 16 32 48 64 128 256; do
        src=$svg
        [ "$size" -eq 16 ] && [ -f "$id-16.svg" ] && src=$id-16.svg
        mkdir -p "${size}x${size}"
        rsvg-convert --width "$size" --height "$size" "$src" --output "${size}x${size}/$id.png"
    done
done
