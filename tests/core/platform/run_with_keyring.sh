#!/bin/sh
# Runs a test inside a private session bus with an unlocked keyring, or skips it when the tools are missing.
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  echo "SKIP: dbus-run-session or gnome-keyring-daemon missing"
  exec "$@"
fi
export HOME_FOR_KEYRING=$(mktemp -d)
exec dbus-run-session -- sh -c '
  export XDG_DATA_HOME="$HOME_FOR_KEYRING" XDG_RUNTIME_DIR="$HOME_FOR_KEYRING"
  printf "test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' sh "$@"
