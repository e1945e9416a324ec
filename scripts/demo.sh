#!/usr/bin/env bash
# The main job without hardware: installs and builds what it needs, makes a
# sample merged image, starts four simulated phones on serial ports (mode
# "COM+USB": boot part over the serial line, the rest over the USB port each
# phone then presents) and downloads them all at once with zorcli, drawing
# the board live. Usage: scripts/demo.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target zorcli phonesim

demo="$PWD/$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
# The demo's own program directory and serial device map: nothing of the
# station's is touched.
export ZOR_HOME="$demo" ZOR_SERIALCOMM="$demo/serialcomm"

"$build/bin/phonesim" --make-image "$demo/sample.bin" --mode com+usb --image-kib 8192
"$build/bin/zorcli" check "$demo/sample.bin" --mode com+usb

"$build/bin/phonesim" --phones 4 --mode com+usb --record "$demo/received" >"$demo/phonesim.out" 2>&1 &
sim=$!
trap 'kill -INT $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q ready "$demo/phonesim.out" 2>/dev/null && break
  sleep 0.1
done

echo "Simulated phones:"
# The simulator keeps the station's end of each of its ports open (a real
# phone does not): leave out the notes that name it as another user.
"$build/bin/zorcli" ports 2> >(grep -v 'in use by phonesim' >&2)
echo
status=0
"$build/bin/zorcli" download --image "$demo/sample.bin" --mode com+usb --rows 4 \
  --ports COM3,COM4,COM5,COM6 --once --timeout 300 || status=$?

kill -INT $sim
wait $sim || true
trap - EXIT
echo
for phone in "$demo"/received/phone*; do
  echo "$(basename "$phone"): $(grep -c complete "$phone/summary.txt") parts received complete"
done
echo "Run log: $demo/ZORLog.txt"
exit $status
