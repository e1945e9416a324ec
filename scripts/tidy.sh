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
# Four files a run, as many runs at once as there are cores; any warning
# fails its run and so the whole check.
if ! git ls-files 'Src/core/*.cpp' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet --warnings-as-errors='*' 2>/dev/null; then
  echo "clang-tidy: the core has warnings (above)" >&2
  exit 1
fi
echo "clang-tidy: the core is clean"
