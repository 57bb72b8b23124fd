#!/usr/bin/env bash
# Runs a command inside a private session bus with a throw-away, unlocked keyring, so that
# credential-store tests never see the user's own secrets or prompt for anything.
set -euo pipefail
if [ -z "${MENTARO_PRIVATE_BUS:-}" ]; then
  export MENTARO_PRIVATE_BUS=1
  exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
  XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# No display: a keyring that wanted to prompt would fail instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY
# The login keyring is created with a random password and left unlocked.
head -c 18 /dev/urandom | base64 | tr -d '\n' |
  gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
