#!/bin/sh
# Runs a test inside a private session bus with an unlocked keyring. Where the tools are missing or the bus
# cannot start, the test runs without a bus and skips itself with a message.
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1 ||
   ! dbus-run-session -- true >/dev/null 2>&1; then
  echo "no private session bus with a keyring here"
  unset DBUS_SESSION_BUS_ADDRESS
  exec "$@"
fi
HOME_FOR_KEYRING=$(mktemp -d)
export HOME_FOR_KEYRING
exec dbus-run-session -- sh -c '
  export XDG_DATA_HOME="$HOME_FOR_KEYRING" XDG_RUNTIME_DIR="$HOME_FOR_KEYRING"
  printf "test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  exec "$@"' sh "$@"
