#!/usr/bin/env bash
# The part of private_session.sh that runs inside dbus-run-session.
set -euo pipefail
mode=$1
shift
if [[ $mode == keyring ]]; then
  printf '%s' 'signin-test-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  owned=no
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      owned=yes
      break
    fi
    sleep 0.05
  done
  if [[ $owned != yes ]]; then
    echo "private_session: gnome-keyring did not appear on the bus" >&2
    exit 70
  fi
elif [[ $mode != none ]]; then
  echo "private_session: unknown mode $mode" >&2
  exit 64
fi
"$@"
