#!/usr/bin/env bash
# Pictures ZOR during a download into simulated phones and saves a PNG.
# Runs the GUI on an X server of its own (Xvfb through xvfb-run, installed by
# scripts/install-deps.sh); without xvfb-run it falls back to Qt's offscreen
# platform, which draws the same widgets.
#
#   scripts/gui-screenshot.sh [OUTPUT.png] [PHONES]
# Environment: BUILD_DIR (default build-gui-shot), JOBS (default 2).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
output="${1:-$root/docs/gui-download.png}"
phones="${2:-6}"
build="${BUILD_DIR:-$root/build-gui-shot}"
jobs="${JOBS:-2}"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DZOR_BUILD_GUI=ON -DZOR_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target gui_screenshot -j "$jobs" >/dev/null

mkdir -p "$(dirname "$output")"
if command -v xvfb-run >/dev/null 2>&1; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tests/gui_screenshot" "$output" "$phones"
else
  echo "xvfb-run not found: drawing offscreen" >&2
  QT_QPA_PLATFORM=offscreen "$build/tests/gui_screenshot" "$output" "$phones"
fi
echo "saved $output"
