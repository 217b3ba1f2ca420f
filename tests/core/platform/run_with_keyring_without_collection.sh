#!/bin/sh
# Runs a test inside a private session bus whose keyring has no collection to keep secrets in (no login
# keyring was ever made, and none can be made without a prompt). Where the tools are missing the test runs
# without a bus and skips itself with a message.
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1 ||
   ! dbus-run-session -- true >/dev/null 2>&1; then
  echo "no private session bus with a keyring here"
  unset DBUS_SESSION_BUS_ADDRESS
  exec "$@"
fi
HOME_FOR_KEYRING=$(mktemp -d)
export HOME_FOR_KEYRING
exec dbus-run-session -- sh -c '
  export XDG_DATA_HOME="$HOME_FOR_KEYRING" XDG_RUNTIME_DIR="$HOME_FOR_KEYRING" HOME="$HOME_FOR_KEYRING"
  unset DISPLAY WAYLAND_DISPLAY
  gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1
  exec "$@"' sh "$@"
