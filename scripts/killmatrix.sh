#!/usr/bin/env bash
# The kill matrix: kills and stops the real client, and its core, in every phase of a connection
# and checks that the desktop proxy is handed back and no core is stranded (see
# scripts/killmatrix.py). Needs a build with tarnlet-automation (the client with its automation
# plans), standin-core, standin-account and build-assets.
#
#   scripts/killmatrix.sh                # one round of every phase and fault (what CI runs)
#   scripts/killmatrix.sh --runs 200     # the long run
#   BUILD_DIR=/path/to/build scripts/killmatrix.sh --phases connected --faults kill-client --verbose
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build}
# A sanitized build must not turn Qt's own leftovers at exit into a failed exit status.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/vorta-killmatrix-run.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
# Its own D-Bus session with an unlocked keyring (the client keeps its session token there) and
# one virtual X server for every start of the client.
KEYRING_DATA=$(mktemp -d /tmp/vorta-killmatrix-keyring.XXXXXX)
trap 'rm -rf "$XDG_RUNTIME_DIR" "$KEYRING_DATA"' EXIT
export KEYRING_DATA
dbus-run-session -- bash -c '
  eval "$(printf killmatrix | XDG_DATA_HOME=$KEYRING_DATA gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
  export GNOME_KEYRING_CONTROL
  exec xvfb-run -a -s "-screen 0 1280x900x24" python3 scripts/killmatrix.py "$@"' killmatrix "$@"
