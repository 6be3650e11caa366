#!/usr/bin/env bash
# The demo: installs what is needed, builds, starts the stand-in account service (with a demo
# account) and opens the client. The client starts the stand-in core from its asset folder.
# Everything started here is stopped when the client exits.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/setup-deps.sh
BUILD_DIR=${BUILD_DIR:-build-demo}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target tarnlet standin-account build-assets

DEMO_DIR=${VORTA_DEMO_DIR:-$HOME/.cache/vorta-demo}
mkdir -p "$DEMO_DIR"
DEMO_EMAIL=${VORTA_DEMO_EMAIL:-demo@vorta.example}
DEMO_PASSWORD=${VORTA_DEMO_PASSWORD:-vorta-demo}

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

coproc ACCOUNT { exec "$BUILD_DIR/bin/standin-account" --port 0 --state "$DEMO_DIR/accounts.json" \
                   --demo-email "$DEMO_EMAIL" --demo-password "$DEMO_PASSWORD"; }
pids+=("$ACCOUNT_PID")
# Bash keeps a coprocess's descriptors from background commands: the drain below reads a copy.
exec {account_out}<&"${ACCOUNT[0]}"
read -r API_URL <&"$account_out"
# Keep draining the service's output so it never blocks on a full pipe.
cat <&"$account_out" >"$DEMO_DIR/standin-account.log" &
pids+=("$!")
exec {account_out}<&-
export VORTA_API_BASE_URL=$API_URL

cat <<MSG

  Vorta demo
  ----------
  Account service (stand-in): $API_URL
  Sign in with:  $DEMO_EMAIL  /  $DEMO_PASSWORD   (or register a new account)
  The client starts the stand-in proxy core itself. Exit from the tray menu (or close with Ctrl+C here).

MSG

run_client() { "$BUILD_DIR/bin/tarnlet"; }
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running the client on a virtual X server (xvfb-run)."
  run_client() { xvfb-run -a -s "-screen 0 1280x900x24" "$BUILD_DIR/bin/tarnlet"; }
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  # No desktop session: bring up a private session bus with an unlocked keyring for the credentials.
  export -f run_client
  export BUILD_DIR
  dbus-run-session -- bash -c 'eval "$(printf vorta-demo | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"; run_client'
else
  run_client
fi
