#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What scripts/run and scripts/package build and start, with cmake and cpack replaced by
# stand-ins that only note their arguments, and stand-in programs in the build folder that
# print their arguments: scripts/run checks for a display before it builds anything, builds
# only the program it opens and hands tallyfen its file; scripts/package builds in a folder
# of its own (here TALLYFEN_PACKAGE_DIR), never in the one scripts/test uses.
# usage: scripts_check.sh SOURCE_DIR
set -euo pipefail
root=${1:?usage: scripts_check.sh SOURCE_DIR}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
for tool in cmake cpack; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/log"\n' "$tool" "$tmp" >"$tmp/bin/$tool"
    chmod +x "$tmp/bin/$tool"
done
build=$tmp/build
for program in scorvane quillmark tallyfen; do
    mkdir -p "$build/$program"
    printf '#!/bin/sh\necho "%s $*"\n' "$program" >"$build/$program/$program"
    chmod +x "$build/$program/$program"
done

# script DISPLAY ARGUMENTS...: runs a script of scripts/ with the stand-ins, DISPLAY set to
# the value given (unset when empty) and no Wayland display; sets status, out (its output)
# and log (the stand-ins' calls).
script() {
    local display=$1
    shift
    : >"$tmp/log"
    status=0
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY ${display:+DISPLAY=$display} PATH="$tmp/bin:$PATH" \
        TALLYFEN_NO_INSTALL=1 TALLYFEN_BUILD_DIR="$build" "$root/scripts/$1" "${@:2}" 2>&1) ||
        status=$?
    log=$(cat "$tmp/log")
}

script "" run quillmark
[ "$status" -eq 1 ] || fail "run without a display: status $status, not 1"
grep -q DISPLAY <<<"$out" || fail "run without a display does not say so: $out"
[ -z "$log" ] || fail "run without a display still configures or builds: $log"

script :1 run quillmark
[ "$out" = "quillmark " ] || fail "run quillmark did not start quillmark alone: $out"
[ "$(grep -c -- '--build' <<<"$log")" -eq 1 ] && grep -q -- "--build $build --target quillmark\$" <<<"$log" ||
    fail "run quillmark does not build the one target quillmark: $log"

script :1 run
[ "$out" = "scorvane " ] || fail "run without a name did not start scorvane: $out"
grep -q -- '--target scorvane$' <<<"$log" || fail "run builds more than scorvane: $log"

script :1 run tallyfen class.tallyfen
[ "$out" = "tallyfen class.tallyfen" ] || fail "run tallyfen FILE did not open FILE: $out"
grep -q -- '--target tallyfen$' <<<"$log" || fail "run tallyfen builds more than tallyfen: $log"

script :1 run nosuchprogram
[ "$status" -eq 2 ] && [ -z "$log" ] || fail "run with an unknown name: status $status, $log"

TALLYFEN_PACKAGE_DIR=$tmp/package script "" package
grep -q -- "-B $tmp/package " <<<"$log" || fail "package does not build in its own folder: $log"
grep -q -- "$build" <<<"$log" && fail "package builds in the tree scripts/test uses: $log"

[ "$failures" -eq 0 ] || exit 1
echo "scripts: ok"
