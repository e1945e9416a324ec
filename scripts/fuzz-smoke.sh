#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and
# undefined-behaviour sanitizers) in build-fuzz and runs each for a short
# while from its seed corpus: the merged image header parser (about a minute),
# the message description's readers of symbol.top, symbol.def and field paths
# (a third of that each), and the message link's receive path (half of it).
# Usage: scripts/fuzz-smoke.sh [seconds]   (default: 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
short=$(( (seconds + 2) / 3 ))
half=$(( (seconds + 1) / 2 ))
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DZOR_SANITIZE=address \
  -DZOR_BUILD_FUZZ=ON -DZOR_BUILD_GUI=OFF -DZOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target image_header_fuzz symbol_top_fuzz symbol_def_fuzz field_path_fuzz \
  msglink_receive_fuzz -j 2

# The fuzzer adds what it finds to its first corpus folder: keep that one
# out of the source tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# fuzz TARGET SECONDS MAX_LEN SEED_DIR...
fuzz() {
  local target=$1 time=$2 maxlen=$3
  shift 3
  mkdir "$work/$target"
  "$build/fuzz/$target" "$work/$target" "$@" \
    -max_total_time="$time" -max_len="$maxlen" -artifact_prefix="$work/$target-" -print_final_stats=1
}

fuzz image_header_fuzz "$seconds" 4096 tests/fuzz/corpus
fuzz symbol_top_fuzz "$short" 8192 framework/definitions
fuzz symbol_def_fuzz "$short" 8192 framework/definitions
fuzz field_path_fuzz "$short" 256 tests/fuzz/corpus_field_path
fuzz msglink_receive_fuzz "$half" 8192 tests/fuzz/msglink_corpus
