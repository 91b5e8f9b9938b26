#!/usr/bin/env bash
# Runs a command on a private bus with no Secret Service.
exec "$(dirname "${BASH_SOURCE[0]}")/private_session.sh" none "$@"
