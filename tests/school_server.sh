#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/server: a trial school made in a temporary folder answers over its socket to a login
# with the password printed for it, with no TCP listener; a folder in use is refused; stop
# stops it. The server is stopped however the test ends.
# usage: school_server.sh SOURCE_DIR
set -euo pipefail
root=${1:?usage: school_server.sh SOURCE_DIR}
tmp=$(mktemp -d /tmp/school_server-XXXXXX)
# Run as root, the server runs as nobody, who must reach the folder.
chmod 711 "$tmp"
trap '"$root/scripts/server" stop "$tmp/school" >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
export TALLYFEN_NO_INSTALL=1

out=$("$root/scripts/server" create "$tmp/school")
password=$(awk '$1 == "teacher1" { print $2 }' <<<"$out")
[ -n "$password" ] || {
    echo "FAIL: no password printed for teacher1: $out" >&2
    exit 1
}
seen=$(PGPASSWORD=$password psql -X -tA "host=$tmp/school/pg/run dbname=school user=teacher1" \
    -c "SELECT count(*) || ' ' || current_setting('listen_addresses') || '.' FROM school.score")
[ "$seen" = "6 ." ] || {
    echo "FAIL: teacher1 saw \"$seen\", not their 6 scores over a server with no TCP listener" >&2
    exit 1
}
# The class book's address for it: the socket folder percent-encoded.
encoded=$(sed 's|/|%2F|g' <<<"$tmp/school/pg/run")
grep -qF "tallyfen --server postgresql://$encoded/school" <<<"$out" || {
    echo "FAIL: no class book address for the socket folder in: $out" >&2
    exit 1
}
if PGPASSWORD=wrong psql -X -tA "host=$tmp/school/pg/run dbname=school user=teacher1" \
    -c 'SELECT 1' >/dev/null 2>&1; then
    echo "FAIL: a wrong password was let in" >&2
    exit 1
fi
if "$root/scripts/server" create "$tmp/school" >/dev/null 2>"$tmp/err"; then
    echo "FAIL: a folder already holding a school was used again" >&2
    exit 1
fi
grep -q "is not empty" "$tmp/err" || {
    echo "FAIL: the refusal does not say why: $(cat "$tmp/err")" >&2
    exit 1
}
"$root/scripts/server" stop "$tmp/school"
[ ! -e "$tmp/school/pg/data/postmaster.pid" ] || {
    echo "FAIL: the server is still running after stop" >&2
    exit 1
}
echo "ok"
