#!/bin/sh
# Runs a test program under a session bus of its own with a keyring daemon whose default keyring
# is unlocked with a test password, in a scratch home, and sets YARO_KEYRING_SESSION=1 for it.
# The daemon is a packaged Secret Service (scripts/packages/logins.txt): where it or the session
# tools are missing this fails, as a keyring test that cannot run is no pass.
for tool in dbus-run-session dbus-send gnome-keyring-daemon timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "keyring_session: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
export YARO_KEYRING_SESSION=1
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The bus ends with the program, and the daemon with the bus.
timeout 240 dbus-run-session -- sh -c '
  printf "test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  # The program starts once the service owns its name on this bus.
  n=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    n=$((n + 1))
    if [ "$n" -ge 200 ]; then
      echo "keyring_session: the keyring daemon did not come up on the session bus" >&2
      exit 1
    fi
    sleep 0.05
  done
  "$@"' keyring "$@"
