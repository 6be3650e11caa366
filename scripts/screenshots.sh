#!/usr/bin/env bash
# Takes the documentation's screenshots: builds the client (or uses BUILD_DIR), starts the stand-in
# account service, and runs the client under a virtual X server with a temporary HOME, once per
# language, driven through every screen by a screenshot plan (VORTA_SCREENSHOT_PLAN, see
# src/app/automation/screenshotdriver.h), in tarnlet-automation: the client with the automation
# built in. The PNGs land in docs/screenshots/<name>-<locale>.png.
#
#   scripts/screenshots.sh                 # build into build-screenshots, then shoot
#   BUILD_DIR=/path/to/build scripts/screenshots.sh
#   LOCALES="en_US" scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-$ROOT/build-screenshots}
OUT_DIR=${OUT_DIR:-$ROOT/docs/screenshots}
LOCALES=${LOCALES:-"zh_CN en_US"}

if [ "${SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORTA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD_DIR" -j"${JOBS:-2}" --target tarnlet-automation standin-account build-assets
fi
mkdir -p "$OUT_DIR"

WORK=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# The stand-in account service; its first output line is its URL.
coproc ACCOUNT { exec "$BUILD_DIR/bin/standin-account" --port 0 --quiet; }
pids+=("$ACCOUNT_PID")
read -r API_URL <&"${ACCOUNT[0]}"
export VORTA_API_BASE_URL=$API_URL
ACCOUNT_PORT=${API_URL##*:}
# The welcome screen is gone in a blink; a slower configuration answer lets it be seen.
curl -s -o /dev/null -X POST "$API_URL/__control/inject" -H 'Content-Type: application/json' \
  -d '{"path":"/api/client/v3/getconfig","mode":"delay","delayMs":2500}'

# A few long-lived connections through the core's mixed port, so the connections screen has rows.
# Started before the client, it keeps trying until the core listens, and reopens what is closed.
traffic() {
  local home=$1
  # exec: the helper is the background job itself, so killing the job stops it.
  exec python3 - "$home" "$ACCOUNT_PORT" <<'PY'
import re, socket, sys, time
home, account_port = sys.argv[1], int(sys.argv[2])
targets = [("127.0.0.1", account_port), ("localhost", account_port), ("127.0.0.1", account_port),
           ("localhost", account_port), ("127.0.0.1", account_port), ("localhost", account_port)]
open_socks = []
def mixed_port():
    for name in ("proxy.yaml", "init_proxy.yaml"):
        try:
            text = open(f"{home}/.config/vorta/{name}").read()
        except OSError:
            continue
        m = re.search(r"^mixed-port:\s*(\d+)", text, re.M)
        if m:
            return int(m.group(1))
    return None
while True:
    port = mixed_port()
    alive = []
    for s in open_socks:
        try:
            s.setblocking(False)
            if s.recv(1) == b"":
                s.close()
                continue
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            continue
        alive.append(s)
    open_socks = alive
    if port:
        for host, tport in targets[len(open_socks):]:
            try:
                s = socket.create_connection(("127.0.0.1", port), timeout=1)
                s.sendall(f"CONNECT {host}:{tport} HTTP/1.1\r\nHost: {host}:{tport}\r\n\r\n".encode())
                s.settimeout(1)
                s.recv(1024)
                open_socks.append(s)
            except OSError:
                pass
    time.sleep(0.5)
PY
}

# Bar buttons are reached through the router and the controllers: the bar's window-drag handler
# takes synthetic presses on X for the start of a drag (a real pointer's clicks are unaffected).
plan() {
  local suffix=$1
  cat <<JSON
{
  "output": "$OUT_DIR",
  "suffix": "$suffix",
  "steps": [
    {"do": "waitRoute", "route": "/welcome", "timeout": 30000},
    {"do": "wait", "ms": 1500},
    {"do": "shot", "name": "welcome"},
    {"do": "waitRoute", "route": "/login", "timeout": 30000},
    {"do": "wait", "ms": 700},
    {"do": "shot", "name": "login"},
    {"do": "click", "item": "loginButton"},
    {"do": "waitItem", "item": "dialogMessage", "timeout": 5000},
    {"do": "wait", "ms": 500},
    {"do": "shot", "name": "error-dialog"},
    {"do": "click", "item": "confirmButton"},
    {"do": "wait", "ms": 500},
    {"do": "set", "item": "emailField", "property": "text", "value": "demo@vorta.example"},
    {"do": "set", "item": "passwordField", "property": "text", "value": "vorta-demo"},
    {"do": "click", "item": "loginButton"},
    {"do": "waitRoute", "route": "/home", "timeout": 30000},
    {"do": "waitProperty", "route": "/home", "property": "isLoading", "value": false, "timeout": 60000},
    {"do": "wait", "ms": 1000},
    {"do": "shot", "name": "home-disconnected"},
    {"do": "click", "item": "connectionTapArea"},
    {"do": "waitProperty", "route": "/home", "property": "connectionStatus", "value": "connected", "timeout": 40000},
    {"do": "wait", "ms": 1500},
    {"do": "shot", "name": "home-connected"},
    {"do": "click", "item": "nodeButton"},
    {"do": "waitRoute", "route": "/node", "timeout": 10000},
    {"do": "wait", "ms": 600},
    {"do": "call", "route": "/node", "method": "pingAll"},
    {"do": "wait", "ms": 2000},
    {"do": "shot", "name": "node-list"},
    {"do": "navigate", "op": "back"},
    {"do": "waitRoute", "route": "/home", "timeout": 10000},
    {"do": "wait", "ms": 500},
    {"do": "navigate", "op": "push", "route": "/connect"},
    {"do": "waitRoute", "route": "/connect", "timeout": 10000},
    {"do": "waitItem", "item": "connectionRow2", "timeout": 20000},
    {"do": "wait", "ms": 1200},
    {"do": "shot", "name": "connections"},
    {"do": "exit"}
  ]
}
JSON
}

status=0
for locale in $LOCALES; do
  home="$WORK/home-$locale"
  mkdir -p "$home"
  plan "$locale" >"$WORK/plan-$locale.json"
  traffic "$home" &
  traffic_pid=$!
  pids+=("$traffic_pid")
  echo "shooting $locale ..."
  log="$WORK/client-$locale.log"
  (
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
           XDG_CACHE_HOME="$home/.cache" XDG_CURRENT_DESKTOP=GNOME \
           LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" LANGUAGE="${locale%%_*}" \
           VORTA_SCREENSHOT_PLAN="$WORK/plan-$locale.json" BUILD_DIR
    dbus-run-session -- bash -c '
      eval "$(printf screenshots | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
      exec xvfb-run -a -s "-screen 0 1280x900x24" timeout 300 "$BUILD_DIR/bin/tarnlet-automation"'
  ) >"$log" 2>&1 || true
  kill "$traffic_pid" 2>/dev/null || true
  if grep -q "screenshot plan: failed" "$log" || ! grep -q "screenshot plan: done" "$log"; then
    echo "  the plan did not finish for $locale; the client's output:" >&2
    tail -n 40 "$log" >&2
    status=1
  else
    grep "screenshot plan: saved" "$log" | sed 's/^screenshot plan: /  /'
  fi
done
exit $status
