#!/usr/bin/env bash
# Inside a D-Bus session: start gnome-keyring unlocked with a throw-away password, then run "$@".
set -euo pipefail
if command -v gnome-keyring-daemon >/dev/null; then
    eval "$(printf 'quorvel-test\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
    export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
fi
"$@"
