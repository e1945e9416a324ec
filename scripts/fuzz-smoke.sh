#!/usr/bin/env bash
# Builds the merged image header fuzzer with clang (libFuzzer, address and
# undefined-behaviour sanitizers) in build-fuzz and runs it for about a
# minute from the small seed corpus in tests/fuzz/corpus.
# Usage: scripts/fuzz-smoke.sh [seconds]   (default: 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DZOR_SANITIZE=address \
  -DZOR_BUILD_FUZZ=ON -DZOR_BUILD_GUI=OFF -DZOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target image_header_fuzz -j 2

# The fuzzer adds what it finds to its first corpus folder: keep that one
# out of the source tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
"$build/fuzz/image_header_fuzz" "$work/corpus" tests/fuzz/corpus \
  -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$work/" -print_final_stats=1
