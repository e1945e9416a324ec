#!/usr/bin/env bash
# Builds the station's Debian package from a build folder (configured and
# built as needed; an already built one, as scripts/test.sh leaves it, only
# gets the package). Prints the package's path on the last line.
# Usage: scripts/package.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

scripts/install-deps.sh >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOR_BUILD_BENCH=OFF \
    -DZOR_BUILD_TESTS=OFF >&2
fi
cmake --build "$build" -j "$(nproc)" >&2
rm -f "$build"/packages/zor_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/packages/zor_*.deb
