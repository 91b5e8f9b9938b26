#!/usr/bin/env bash
# Runs a command with a fresh unlocked gnome-keyring on a private bus.
exec "$(dirname "${BASH_SOURCE[0]}")/private_session.sh" keyring "$@"
