#!/usr/bin/env bash
# One run, side by side on the same data: our CRC routines, Python's
# binascii.crc_hqx (the same CRC in C), cat reading the image file, and the
# whole image check of that file, warm.
# Usage: bench/crc_comparison.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
image=${ZOR_BENCH_IMAGE:-/tmp/zor-bench-image.bin}
export ZOR_BENCH_IMAGE=$image

cmake --build "$build" --target crc_bench image_check_bench -j 2 >/dev/null
# Writes the image on first use and warms it.
"$build/bench/image_check_bench" --benchmark_filter=plainRead --benchmark_min_time=0.1 >/dev/null

echo "== CRC routines (first 256 MiB of $image; 1 MiB stays in cache)"
ZOR_BENCH_CRC_FILE=$image "$build/bench/crc_bench" --benchmark_filter="crc|memoryRead"

echo "== Python binascii.crc_hqx, same 256 MiB"
python3 - "$image" <<'PY'
import binascii, sys, time
with open(sys.argv[1], "rb") as f:
    data = f.read(256 << 20)
best = min(
    (lambda t0: (binascii.crc_hqx(data, 0), time.perf_counter() - t0)[1])(time.perf_counter())
    for _ in range(3))
print(f"crc_hqx: {best * 1000:.0f} ms, {len(data) / best / 1e9:.2f} GB/s")
PY

echo "== cat $image > /dev/null (best of 5)"
best=
for _ in 1 2 3 4 5; do
  t0=$(date +%s.%N); cat "$image" >/dev/null; t1=$(date +%s.%N)
  t=$(echo "$t1 - $t0" | bc -l)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
done
size=$(stat -c %s "$image")
echo "cat: $(echo "$best * 1000" | bc -l | cut -d. -f1) ms, $(echo "$size / $best / 1000000000" | bc -l | cut -c1-5) GB/s"

echo "== whole image check, warm"
"$build/bench/image_check_bench"
