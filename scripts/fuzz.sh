#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang, AddressSanitizer and UBSan in their own build
# directory, and runs each one in turn on a copy of its seed corpus.
# Usage: scripts/fuzz.sh [seconds per harness, default 300] [harness name ...]
#   FUZZ_BUILD_DIR  build directory (default build-fuzz)
#   FUZZ_RUNS       run each harness for this many inputs instead of a time
# A crash, a hang, a leak or a mismatch stops the run; the input that caused it is kept in
# <build dir>/findings and belongs in a unit test once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-300}
shift || true
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
ALL=(account_replies core_replies settings_files service_request yaml_writer)
HARNESSES=("${@:-${ALL[@]}}")

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$BUILD_DIR" -G Ninja -DVORTA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${HARNESSES[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
limit=(-max_total_time="$SECONDS_EACH")
[ -n "${FUZZ_RUNS:-}" ] && limit=(-runs="$FUZZ_RUNS")
mkdir -p "$BUILD_DIR/findings"
for name in "${HARNESSES[@]}"; do
  work="$BUILD_DIR/corpus/$name"
  mkdir -p "$work"
  log="$BUILD_DIR/$name.log"
  if [ -n "${FUZZ_RUNS:-}" ]; then echo "fuzz: $name ($FUZZ_RUNS runs)"; else echo "fuzz: $name ($SECONDS_EACH s)"; fi
  if ! "$BUILD_DIR/bin/fuzz_$name" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$BUILD_DIR/findings/$name-" "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz: $name found a fault; the input is in $BUILD_DIR/findings" >&2
    exit 1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$log" | sed "s/^/fuzz: $name /"
done
