#!/usr/bin/env bash
# The main job without hardware: installs and builds what it needs, makes a
# sample merged image, starts four simulated phones on serial ports (mode
# "COM+USB": boot part over the serial line, the rest over the USB port each
# phone then presents) and downloads them all at once with zorcli, drawing
# the board live. Usage: scripts/demo.sh [--nv] [build-dir]   (default: build)
#
# With --nv it shows the other scene instead: a NXP5209 phone downloaded in
# mode "USB" with RetainNV keeps its calibration (NV) data. The station saves
# it from the phone's boot ROM and test process before the download, keeps
# backup files under Backup/<production text>/, and writes it back before
# the phone restarts.
set -euo pipefail
cd "$(dirname "$0")/.."
scene=download
if [ "${1:-}" = "--nv" ]; then
  scene=nv
  shift
fi
build=${1:-build}

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$scene" = nv ]; then
  # The station reaches the phone's NV data through the test framework: every
  # module the mod files list, and the two libraries it starts them with.
  cmake --build "$build" -j "$(nproc)" --target zorcli phonesim nvstore modstarter \
    zor_framework
else
  cmake --build "$build" -j "$(nproc)" --target zorcli phonesim
fi

demo="$PWD/$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
# The demo's own program directory and serial device map: nothing of the
# station's is touched.
export ZOR_HOME="$demo" ZOR_SERIALCOMM="$demo/serialcomm"

# Starts the simulated phones with the given options, recording what they
# receive, and waits until they say they are ready; they are stopped on exit.
start_phones() {
  "$build/bin/phonesim" "$@" --record "$demo/received" >"$demo/phonesim.out" 2>&1 &
  sim=$!
  trap 'kill -INT $sim 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    grep -q ready "$demo/phonesim.out" 2>/dev/null && break
    sleep 0.1
  done
}

if [ "$scene" = nv ]; then
  "$build/bin/phonesim" --make-image "$demo/nxp5209.bin" --platform 0 --mode usb --image-kib 1024
  "$build/bin/zorcli" check "$demo/nxp5209.bin" --mode usb
  printf '[ImageDownload]\nRetainNV=1\n' >"$demo/ZORCfg.ini"
  start_phones --phones 1 --platform 0 --mode usb
  echo
  status=0
  "$build/bin/zorcli" download --image "$demo/nxp5209.bin" --mode usb --type ap+modem --rows 1 \
    --once --timeout 300 || status=$?
  kill -INT $sim
  wait $sim || true
  trap - EXIT
  echo
  echo "Backup files:"
  (cd "$demo" && find Backup -type f | sort | sed 's/^/  /')
  echo "The phone's NV sections after its download, against the backup taken before it:"
  for pair in 0:rad 18:ime 19:pat; do
    section=${pair%%:*}
    backup=$(find "$demo/Backup" -name "*.${pair##*:}" | sort | head -n 1)
    kept="$demo/received/phone1/section-$section.bin"
    if [ -n "$backup" ] && cmp -s "$kept" "$backup"; then
      echo "  section $section: $(stat -c %s "$kept") bytes, kept byte for byte"
    else
      echo "  section $section: NOT kept"
      status=1
    fi
  done
  echo "Run log: $demo/ZORLog.txt"
  exit $status
fi

"$build/bin/phonesim" --make-image "$demo/sample.bin" --mode com+usb --image-kib 8192
"$build/bin/zorcli" check "$demo/sample.bin" --mode com+usb

start_phones --phones 4 --mode com+usb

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
