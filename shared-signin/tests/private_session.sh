#!/usr/bin/env bash
# private_session.sh keyring|none COMMAND [ARGS...]
# Runs COMMAND on a private D-Bus session bus (dbus-run-session) with HOME,
# XDG_DATA_HOME, XDG_RUNTIME_DIR and TMPDIR in a fresh temporary directory.
# "keyring": a gnome-keyring-daemon (secrets only) is started on that bus and
# unlocked with a test password given on its standard input. "none": no
# Secret Service on the bus at all. Nothing of the real user is touched.
# SIGNIN_TEST_BUS_CONFIG names another bus configuration (run_with_refusing_keyring.sh).
set -euo pipefail
mode=${1:?usage: private_session.sh keyring|none COMMAND...}
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

root=$(mktemp -d "${TMPDIR:-/tmp}/signin-session-XXXXXX")
cleanup() { rm -rf "$root" 2>/dev/null || true; }
trap cleanup EXIT

export HOME=$root/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$root/run TMPDIR=$root/tmp
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK \
  SECRET_SERVICE_BUS_NAME ZORVI_SIGNIN_DIR ZORVI_SHARED_SIGNIN

rc=0
dbus-run-session --config-file="${SIGNIN_TEST_BUS_CONFIG:-$here/test-session.conf}" -- \
  "$here/private_session_inner.sh" "$mode" "$@" || rc=$?
exit "$rc"
