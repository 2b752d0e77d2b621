#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Opens the real programs on a real X server (Xvfb) and checks their windows from outside:
# caption, client size and position, and that quillmark's close button ends it with status 0.
# usage: xvfb_programs.sh SCORVANE_BINARY QUILLMARK_BINARY
set -euo pipefail
scorvane=$1
quillmark=${2:-}

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
start_xvfb

# Checks one window's client geometry: width height [x y].
check_geometry() {
    local id=$1 w=$2 h=$3 x=${4:-} y=${5:-} info
    info=$(xwininfo -id "$id")
    grep -q "Width: $w\$" <<<"$info" || fail "width is not $w: $info"
    grep -q "Height: $h\$" <<<"$info" || fail "height is not $h: $info"
    if [ -n "$x" ]; then
        grep -q "Absolute upper-left X:  *$x\$" <<<"$info" || fail "client x is not $x: $info"
        grep -q "Absolute upper-left Y:  *$y\$" <<<"$info" || fail "client y is not $y: $info"
    fi
}

"$scorvane" &
PIDS+=($!)
id=$(window_of "Tallyfen 3.0A") || fail "scorvane opened no window captioned Tallyfen 3.0A"
check_geometry "$id" 1005 386 54 67
echo "scorvane: caption, 1005 x 386 at 54,67"

if [ -n "$quillmark" ]; then
    "$quillmark" &
    qpid=$!
    PIDS+=("$qpid")
    id=$(window_of "Quillmark") || fail "quillmark opened no window captioned Quillmark"
    check_geometry "$id" 353 211
    # The close button 關　閉 lies at 2520,2730 twips, 2625 x 300: its centre in pixels.
    xdotool mousemove --window "$id" 255 192 click 1
    for _ in $(seq 50); do kill -0 "$qpid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$qpid" 2>/dev/null && fail "quillmark still runs after its close button"
    status=0
    wait "$qpid" || status=$?
    [ "$status" -eq 0 ] || fail "quillmark ended with status $status"
    echo "quillmark: caption, 353 x 211, close button ends it with status 0"
fi
echo "xvfb programs: ok"
