# SPDX-License-Identifier: MIT
# Shared by the tests that run the real programs on a real X server.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Every pid in the array PIDS is stopped, and the folder SCRATCH removed, when the script ends.
PIDS=()
SCRATCH=$(mktemp -d)
trap 'for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$SCRATCH"' EXIT

# start_xvfb [WIDTHxHEIGHTxDEPTH]: starts an Xvfb of our own (1280x800x24 unless told) and
# exports DISPLAY; it is stopped when the script ends. The server picks a free display itself
# (-displayfd), so tests running side by side never race for the same one.
start_xvfb() {
    local screen=${1:-1280x800x24} numberfile display= lock
    numberfile=$(mktemp)
    # Servers that start at the same moment can still trip over each other while each one
    # looks for its free display (one was left answering some clients and not others), so ours
    # start one at a time: the lock is held until the server answers. -noreset: a server resets
    # when its last client leaves, and a program starting during the reset cannot connect.
    exec {lock}>"${TMPDIR:-/tmp}/tallyfen-xvfb.lock"
    flock "$lock"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$numberfile" {lock}>&- \
        >/dev/null 2>&1 &
    PIDS+=($!)
    for _ in $(seq 100); do
        display=$(tr -d '[:space:]' <"$numberfile")
        [ -n "$display" ] && break
        sleep 0.1
    done
    rm -f "$numberfile"
    [ -n "$display" ] || fail "Xvfb did not start"
    export DISPLAY=":$display"
    unset QT_QPA_PLATFORM
    local answered=no
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && answered=yes && break
        sleep 0.1
    done
    exec {lock}>&-
    [ "$answered" = yes ] || fail "Xvfb did not answer on $DISPLAY"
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
