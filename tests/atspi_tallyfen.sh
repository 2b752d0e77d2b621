#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Opens the real class book on a class file on a real X server with the accessibility bus up,
# types a score into the roster with real keys, reads the student's total back through AT-SPI
# (tests/atspi_tallyfen.py) and checks it against the file the window wrote, read by the
# command line; on the way it hears the total announced, each student's name moving down the
# column, and a refusal in the status bar.
# usage: atspi_tallyfen.sh TALLYFEN_BINARY SAMPLE_ROSTER.csv
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${TALLYFEN_ATSPI_SESSION:-}" ]; then
    exec env TALLYFEN_ATSPI_SESSION=1 dbus-run-session -- "$0" "$@"
fi
source "$here/xvfb_lib.sh"
binary=$1 roster=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

class=$work/class.tallyfen
"$binary" new "$class" --sheet weighted --name 301 --year 115 --term 1 >/dev/null
"$binary" import "$class" "$roster" >/dev/null

start_xvfb
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
/usr/libexec/at-spi-bus-launcher --launch-immediately &
PIDS+=($!)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

"$binary" "$class" &
pid=$!
PIDS+=("$pid")
caption='class\.tallyfen — 班級成績簿$'
for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1 || fail "tallyfen opened no window"

# The cursor starts on the first student's first score: "0" replaces it.
# Then down the column: the second to fourth students, as the roster's row headers name them.
students=()
for row in 3 4 5; do
    students+=("$(sed -n ${row}p "$roster" | awk -F, '{print $1 " 號 " $3}')")
done
heard=$("$here/atspi_tallyfen.py" "$caption" 0 "${students[@]}") || fail "AT-SPI check: $heard"
kill "$pid"
wait "$pid" 2>/dev/null || true

# What the file holds, through the command line: the first student's total.
"$binary" export "$class" "$work/out.csv" >/dev/null
header=$(head -1 "$work/out.csv" | sed 's/^\xEF\xBB\xBF//' | tr -d '\r')
column=$(tr ',' '\n' <<<"$header" | grep -nx '學期總分' | cut -d: -f1)
[ -n "$column" ] || fail "the export has no 學期總分 column: $header"
first=$(sed -n 2p "$work/out.csv" | tr -d '\r' | cut -d, -f"$column")
homework=$(sed -n 2p "$work/out.csv" | tr -d '\r' | cut -d, -f4)
[ "$homework" = 0 ] || fail "the typed score is not in the file: 作業1 is '$homework'"
[ "$heard" = "$first" ] || fail "AT-SPI read total '$heard', the file gives '$first'"
echo "atspi_tallyfen: typed 0, heard total $heard, the file agrees"
