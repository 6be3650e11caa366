#!/usr/bin/env bash
# Runs inside the test D-Bus session: unlocks a throw-away keyring, then runs CTest (extra arguments go to ctest, e.g. -R pattern).
set -euo pipefail
BUILD_DIR=$1
shift
KEYRING_HOME=$(mktemp -d /tmp/vorta-keyring.XXXXXX)
export HOME_FOR_KEYRING=$KEYRING_HOME
# gnome-keyring keeps its files under XDG_DATA_HOME; keep them out of the real home.
eval "$(printf 'vorta-test' | XDG_DATA_HOME=$KEYRING_HOME gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL
cd "$BUILD_DIR"
ctest --output-on-failure -j2 --timeout 300 "$@"
