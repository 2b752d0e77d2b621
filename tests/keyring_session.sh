#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test on a desktop keyring of its own: a private D-Bus session (dbus-run-session) with
# gnome-keyring-daemon's Secret Service, whose login keyring it makes and unlocks with a random
# password, under a HOME and XDG folders made for the run and removed after it. The real HOME,
# session bus and keyring are never reached. The test learns the folder from
# TALLYFEN_KEYRING_SESSION, or from TALLYFEN_KEYRING_MISSING which tools are not installed.
#
#   keyring_session.sh TEST [ARGUMENTS...]
set -euo pipefail

folder=$(mktemp -d "${TMPDIR:-/tmp}/tallyfen-keyring.XXXXXX")
trap 'rm -rf "$folder"' EXIT
mkdir -m 700 "$folder/home" "$folder/run"
export HOME=$folder/home XDG_RUNTIME_DIR=$folder/run
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export TALLYFEN_KEYRING_SESSION=$folder
# No desktop named: QtKeychain then takes the Secret Service (libsecret), not KWallet.
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK XDG_CURRENT_DESKTOP \
    DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID

missing=()
for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
status=0
if [ ${#missing[@]} -gt 0 ]; then
    TALLYFEN_KEYRING_MISSING="${missing[*]}" "$@" || status=$?
else
    password=$(head -c 18 /dev/urandom | base64)
    dbus-run-session -- sh -c '
        printf %s "$1" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
        shift
        exec "$@"' keyring "$password" "$@" || status=$?
fi
exit "$status"
