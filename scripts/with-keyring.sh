#!/usr/bin/env bash
# Inside a D-Bus session: start gnome-keyring unlocked with a throw-away password, then run "$@".
# The keyring files live in a throw-away folder, so no earlier keyring (with another password,
# or shared with another session) is touched, and nothing stays behind.
set -euo pipefail
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
if command -v gnome-keyring-daemon >/dev/null; then
    eval "$(printf 'quorvel-test\n' | XDG_DATA_HOME="$keyring_home" \
        gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
    export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
fi
"$@"
