#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each program where no window can open: no display at all, a display nobody serves, and
# Qt's own -platform option (which the programs do not read) naming a platform that needs
# none. Each must print one line that says so, in Chinese under a zh_TW locale, and end with
# status 1, not abort. QT_QPA_PLATFORM, which they do read, still opens them offscreen.
# The class book, which has a command line of its own, is checked opening a class file.
# usage: no_display.sh SHEET... [--class-book TALLYFEN]
set -euo pipefail

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

out=$(mktemp)
trap 'rm -f "$out"' EXIT

# expect BINARY LOCALE WORDS [VARIABLE=VALUE...] -- [ARGUMENTS...]
expect() {
    local binary=$1 locale=$2 words=$3 name status=0 lines
    shift 3
    local settings=()
    while [ "$1" != -- ]; do
        settings+=("$1")
        shift
    done
    shift
    name=$(basename "$binary")
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL="$locale" "${settings[@]}" \
        timeout 20 "$binary" "$@" >"$out" 2>&1 </dev/null || status=$?
    local what="$name ${settings[*]} $* under $locale"
    [ "$status" -eq 1 ] || fail "$what: status $status, not 1"
    lines=$(wc -l <"$out")
    [ "$lines" -eq 1 ] || fail "$what: $lines lines, not one: $(cat "$out")"
    grep -q "^$name[:：].*$words" "$out" || fail "$what: not the line expected: $(cat "$out")"
}

sheets=()
classbook=
while [ $# -gt 0 ]; do
    if [ "$1" = --class-book ]; then
        classbook=$2
        shift 2
    else
        sheets+=("$1")
        shift
    fi
done
set -- "${sheets[@]}"

if [ -n "$classbook" ]; then
    expect "$classbook" C.UTF-8 "no X or Wayland display" -- class.tallyfen
    expect "$classbook" zh_TW.UTF-8 "無法開啟視窗" -- class.tallyfen
    expect "$classbook" C.UTF-8 "no X or Wayland display" DISPLAY=:59999 --
fi

for binary in "$@"; do
    expect "$binary" C.UTF-8 "no X or Wayland display" --
    expect "$binary" zh_TW.UTF-8 "無法開啟視窗" --
    expect "$binary" C.UTF-8 "no X or Wayland display" DISPLAY=:59999 --
    expect "$binary" C.UTF-8 "no X or Wayland display" -- -platform offscreen
done

# The environment still chooses the platform: offscreen, the program runs until it is stopped.
for binary in "$@"; do
    status=0
    env -u DISPLAY QT_QPA_PLATFORM=offscreen timeout 3 "$binary" >/dev/null 2>&1 || status=$?
    [ "$status" -eq 124 ] || fail "$(basename "$binary") with QT_QPA_PLATFORM=offscreen: status $status"
done

[ "$failures" -eq 0 ] || exit 1
echo "no display: ok"
