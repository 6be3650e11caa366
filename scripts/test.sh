#!/usr/bin/env bash
# Installs what is needed, builds everything (with AddressSanitizer and UBSan) and runs every test.
# Usage: scripts/test.sh            (build dir: build-test; set VORTA_SANITIZE=OFF to build without sanitizers)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
# Code outside linux/ folders must build on macOS too.
bash scripts/check-portability.sh
# Includes run one way between the client's parts.
bash scripts/check-layers.sh
BUILD_DIR=${BUILD_DIR:-build-test}
# ccache keys on paths relative to the checkout, so another clone of the same sources hits the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORTA_SANITIZE="${VORTA_SANITIZE:-ON}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
# The suite runs in its own D-Bus session with an unlocked keyring (the secure credential store),
# without a display (Qt's offscreen platform) and with GNOME's settings in a private key file.
# No test may reach the built-in account endpoints: anything that forgets its own stand-in URL
# meets a closed loopback port instead.
export VORTA_API_BASE_URL=${VORTA_API_BASE_URL:-http://127.0.0.1:9}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/vorta-runtime.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
status=0
dbus-run-session -- bash scripts/run-ctest-in-session.sh "$BUILD_DIR" || status=$?
# Every reader of outside input meets 20 seconds of fuzzing per run (scripts/fuzz.sh for longer).
if [ "${VORTA_FUZZ_SECONDS:-20}" != 0 ]; then
  bash scripts/fuzz.sh "${VORTA_FUZZ_SECONDS:-20}" || status=$?
fi
exit "$status"
