#!/usr/bin/env bash
# The benchmarks: builds the client and the benchmark programs in Release mode and prints one
# table of figures (start, memory, connect, configuration, Ping All, live connections, idle CPU),
# each the median of several runs next to a baseline measured in the same run.
#
#   scripts/bench.sh                       # build into build-bench, then measure (about 8 minutes)
#   scripts/bench.sh --soak-minutes 10     # the memory growth over the full 10 minutes
#   BUILD_DIR=/path/to/build scripts/bench.sh
#   SKIP_BUILD=1 scripts/bench.sh --only start,sessions
#
# Options after the script's name go to bench/run_bench.py (--help lists them). Everything runs
# on 127.0.0.1, in a throw-away HOME with its own D-Bus session, keyring and virtual X server:
# the desktop's proxy settings, keyring and running programs are left alone. Exit status: 0 all
# goals met, 2 a goal missed, 1 a figure could not be measured.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-$ROOT/build-bench}

# Options are read before anything is built: --help answers at once.
for arg in "$@"; do
  case $arg in
    -h|--help) exec python3 bench/run_bench.py --help ;;
  esac
done

if [ "${SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/setup-deps.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORTA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target bench-programs
fi

WORK=$(mktemp -d /tmp/vorta-bench.XXXXXX)
mkdir -p "$WORK/home/.config" "$WORK/home/.local/share" "$WORK/home/.cache" "$WORK/run"
chmod 700 "$WORK/run"
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share \
       XDG_CACHE_HOME=$WORK/home/.cache XDG_RUNTIME_DIR=$WORK/run
unset XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL VORTA_SCREENSHOT_PLAN \
      VORTA_FRAME_TIMING VORTA_API_FALLBACK_URLS QT_QPA_PLATFORM
export BUILD_DIR WORK ROOT
# Logs stay for a look afterwards; the rest of the work folder goes.
status=0
dbus-run-session -- bash -c '
  eval "$(printf vorta-bench | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
  export GNOME_KEYRING_CONTROL
  exec xvfb-run -a -s "-screen 0 1280x900x24" python3 "$ROOT/bench/run_bench.py" \
       --build "$BUILD_DIR" --work "$WORK" "$@"' bench "$@" || status=$?
rm -rf "$WORK/home" "$WORK/run" "$WORK/shim"
exit $status
