# SPDX-License-Identifier: MIT
# Shared by the tests that run the real programs on a real X server.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts an Xvfb of our own on a free display and exports DISPLAY; stops it (and every pid
# in the array PIDS) when the script ends.
PIDS=()
start_xvfb() {
    local n display=
    for n in $(seq 90 140); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            display=$n
            break
        fi
    done
    [ -n "$display" ] || fail "no free X display number"
    Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    PIDS+=($!)
    trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
    export DISPLAY=":$display"
    unset QT_QPA_PLATFORM
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
    fail "Xvfb did not start"
}

# Waits for a mapped window with the caption; prints its id.
window_of() {
    local caption=$1 id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
