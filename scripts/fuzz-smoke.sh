#!/usr/bin/env bash
# Builds a fuzzer with clang (libFuzzer, address and undefined-behaviour
# sanitizers) in build-fuzz and runs it for about a minute from its small
# seed corpus.
# Usage: scripts/fuzz-smoke.sh [seconds] [target]   (default: 60 image_header_fuzz)
# Targets: image_header_fuzz (seeds tests/fuzz/corpus),
#          msglink_receive_fuzz (seeds tests/fuzz/msglink_corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
target=${2:-image_header_fuzz}
build=build-fuzz
case "$target" in
  image_header_fuzz) seeds=tests/fuzz/corpus; max_len=4096 ;;
  msglink_receive_fuzz) seeds=tests/fuzz/msglink_corpus; max_len=8192 ;;
  *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DZOR_SANITIZE=address \
  -DZOR_BUILD_FUZZ=ON -DZOR_BUILD_GUI=OFF -DZOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "$target" -j 2

# The fuzzer adds what it finds to its first corpus folder: keep that one
# out of the source tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
"$build/fuzz/$target" "$work/corpus" "$seeds" \
  -max_total_time="$seconds" -max_len="$max_len" -artifact_prefix="$work/" -print_final_stats=1
