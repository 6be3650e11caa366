#!/usr/bin/env bash
# Draws the open tray menu in Chinese and English under Xvfb and saves the pictures to
# docs/screenshots/tray-zh_CN.png and tray-en_US.png.
# Usage: scripts/tray-screenshots.sh [build dir]   (default: build; needs the ui_tests target built)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
OUT="$PWD/docs/screenshots"
mkdir -p "$OUT"
VORTA_SCREENSHOT_DIR="$OUT" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software \
    VORTA_API_BASE_URL=http://127.0.0.1:9 \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    "$BUILD_DIR/bin/ui_tests" --gtest_filter='QtTrayTest.OpenMenuRendersInBothLanguages'
ls -l "$OUT"/tray-*.png
