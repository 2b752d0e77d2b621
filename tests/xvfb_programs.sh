#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Opens the real programs on a real X server (Xvfb) and checks their windows from outside:
# caption, client size and position, the window icon (compiled in, or the icon theme's when it
# has one), that Qt's own command-line options change nothing (-reverse) while the environment
# still counts (QT_SCALE_FACTOR), and that quillmark's close button ends it with status 0.
# usage: xvfb_programs.sh SCORVANE_BINARY QUILLMARK_BINARY
set -euo pipefail
scorvane=$1
quillmark=$2
data=$(cd "$(dirname "${BASH_SOURCE[0]}")/../data" && pwd)

source "$(dirname "${BASH_SOURCE[0]}")/xvfb_lib.sh"
start_xvfb
# The pointer stays off the windows: a hovered control would paint differently.
xdotool mousemove 1279 799

# No icon theme knows the programs, whatever is installed on this machine ...
mkdir -p "$SCRATCH/none"
export XDG_DATA_HOME=$SCRATCH/none XDG_DATA_DIRS=$SCRATCH/none
# ... except in this one, whose hicolor theme gives scorvane quillmark's 16-pixel icon.
theme=$SCRATCH/theme/icons/hicolor
mkdir -p "$theme/16x16/apps"
printf '[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n' \
    >"$theme/index.theme"
cp "$data/icons/16x16/org.tallyfen.quillmark.png" "$theme/16x16/apps/org.tallyfen.scorvane.png"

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

# A checksum of the window's picture once it has stopped changing.
picture_of() {
    local id=$1 last= now
    for _ in $(seq 50); do
        now=$(xwd -id "$id" -silent | md5sum)
        [ "$now" = "$last" ] && echo "$now" && return 0
        last=$now
        sleep 0.2
    done
    return 1
}

# The first image of the window's icon (_NET_WM_ICON): width, height and its ARGB pixels, one
# number a line; nothing when the window has no icon. The program sets its icon just after its
# first paint, so this waits up to five seconds for it.
icon_of() {
    local icon
    for _ in $(seq 50); do
        icon=$(xprop -id "$1" -notype -f _NET_WM_ICON 32c ' = $0+\n' _NET_WM_ICON |
            awk -F ' = ' 'NF == 2 {
                n = split($2, v, ", ")
                for (i = 1; n >= 2 && i <= n && i <= 2 + v[1] * v[2]; ++i) print v[i]
            }')
        [ -n "$icon" ] && break
        sleep 0.1
    done
    [ -z "$icon" ] || printf '%s\n' "$icon"
}

# start BINARY CAPTION [ARGUMENTS...]: starts the program; sets pid and id (its window).
start() {
    local binary=$1 caption=$2
    shift 2
    "$binary" "$@" &
    pid=$!
    PIDS+=("$pid")
    id=$(window_of "$caption") || fail "$binary $* opened no window captioned $caption"
}

stop() {
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

# check NAME BINARY CAPTION GEOMETRY...: geometry, a window icon of its own, and the same
# window after -reverse. Leaves the icon in $NAME.icon.
check() {
    local name=$1 binary=$2 caption=$3 picture
    shift 3
    start "$binary" "$caption"
    check_geometry "$id" "$@"
    picture=$(picture_of "$id") || fail "$name: the window never stopped changing"
    icon_of "$id" >"$SCRATCH/$name.icon"
    [ "$(head -n 2 "$SCRATCH/$name.icon" | tr '\n' ' ')" = "16 16 " ] ||
        fail "$name: the window has no 16 x 16 icon (_NET_WM_ICON)"
    stop

    start "$binary" "$caption" -reverse
    check_geometry "$id" "$@"
    [ "$(picture_of "$id")" = "$picture" ] || fail "$name: -reverse changes the window"
    stop
    echo "$name: caption, $*, its icon, the same window after -reverse"
}

check scorvane "$scorvane" "Tallyfen 3.0A" 1005 386 54 67
check quillmark "$quillmark" Quillmark 353 211
cmp -s "$SCRATCH/scorvane.icon" "$SCRATCH/quillmark.icon" &&
    fail "scorvane and quillmark show the same icon"

XDG_DATA_DIRS=$SCRATCH/theme start "$scorvane" "Tallyfen 3.0A"
icon_of "$id" | cmp -s - "$SCRATCH/quillmark.icon" ||
    fail "scorvane's icon is not the icon theme's"
stop
echo "scorvane: the icon theme's icon comes first"

QT_SCALE_FACTOR=2 start "$quillmark" Quillmark
check_geometry "$id" 706 422
stop
echo "quillmark: twice the size under QT_SCALE_FACTOR=2"

start "$quillmark" Quillmark
# The close button 關　閉 lies at 2520,2730 twips, 2625 x 300: its centre in pixels.
xdotool mousemove --window "$id" 255 192 click 1
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "quillmark still runs after its close button"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "quillmark ended with status $status"
echo "quillmark: close button ends it with status 0"
echo "xvfb programs: ok"
