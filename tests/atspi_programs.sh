#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Opens the real programs on a real X server with the accessibility bus up, and reads them
# through AT-SPI as a screen reader would (tests/atspi_check.py).
# usage: atspi_programs.sh SCORVANE_BINARY QUILLMARK_BINARY
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${TALLYFEN_ATSPI_SESSION:-}" ]; then
    # A session bus of our own, so the accessibility bus is ours too.
    exec env TALLYFEN_ATSPI_SESSION=1 dbus-run-session -- "$0" "$@"
fi
source "$here/xvfb_lib.sh"
start_xvfb
/usr/libexec/at-spi-bus-launcher --launch-immediately &
PIDS+=($!)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

check() {
    local binary=$1 app=$2 caption=$3 pid
    "$binary" &
    pid=$!
    PIDS+=("$pid")
    window_of "$caption" >/dev/null || fail "$app opened no window"
    "$here/atspi_check.py" "$app" "$caption"
    kill "$pid"
}
check "$1" scorvane "Tallyfen 3.0A"
check "$2" quillmark Quillmark
