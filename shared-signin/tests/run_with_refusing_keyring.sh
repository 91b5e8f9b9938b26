#!/usr/bin/env bash
# run_with_refusing_keyring.sh delete COMMAND [ARGS...]
# Like run_with_keyring.sh, but the bus refuses one kind of keyring call:
# "delete" (an item's Delete).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
case ${1:-} in
  delete) config=$here/refuse-delete-session.conf ;;
  *) echo "run_with_refusing_keyring: unknown refusal '${1:-}'" >&2; exit 64 ;;
esac
shift
SIGNIN_TEST_BUS_CONFIG=$config exec "$here/private_session.sh" keyring "$@"
