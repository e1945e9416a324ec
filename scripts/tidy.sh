#!/usr/bin/env bash
# clang-tidy over the download core (Src/core) with every warning an error,
# using the compile commands of a configured build.
# Usage: scripts/tidy.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || {
  echo "$build/compile_commands.json missing: configure the build first" >&2
  exit 2
}
run-clang-tidy -quiet -p "$build" -j "$(nproc)" -warnings-as-errors='*' "$PWD/Src/core/.*\.cpp$"
