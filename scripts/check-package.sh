#!/usr/bin/env bash
# Tries a built package without installing it on this machine: unpacks it
# into a temporary root as dpkg lays it out, makes the data directory the
# package's set-up would make, and runs the installed programs from there
# through their wrappers: `zorcli check` on the sample image, a download into
# two simulated phones, and ZOR started from its desktop entry (offscreen).
# Usage: scripts/check-package.sh PACKAGE.deb
set -euo pipefail
deb=$(readlink -f "$1")
root=$(mktemp -d)
sim=""
cleanup() {
  if [ -n "$sim" ]; then kill -INT "$sim" 2>/dev/null && wait "$sim" 2>/dev/null || true; fi
  chmod -R u+w "$root"
  rm -rf "$root"
}
trap cleanup EXIT

dpkg-deb -x "$deb" "$root"
programs="$root/opt/zor"
data="$root/var/lib/zor"
mkdir -p "$data"
export ZOR_HOME="$data" ZOR_SERIALCOMM="$data/serialcomm"
# The programs must not need to write their own tree.
chmod -R a-w "$programs"

"$root/usr/bin/zorcli" --version
# The stand-ins the tools load by name at run time lie beside them.
for library in modstarter.so nvstore.so seriallink.so Linkswitch.so; do
  test -f "$programs/$library"
done
"$root/usr/bin/zorcli" check "$programs/samples/sample.bin" --mode com+usb

# Every log entry, so the run log shows where it went.
printf '[ZOR]\nLevel=0\n' >"$data/ZORCfg.ini"
"$root/usr/bin/phonesim" --phones 2 --mode com+usb >"$root/phonesim.out" 2>&1 &
sim=$!
for _ in $(seq 100); do
  grep -q ready "$root/phonesim.out" 2>/dev/null && break
  sleep 0.1
done
"$root/usr/bin/zorcli" download --image "$programs/samples/sample.bin" --mode com+usb --rows 2 \
  --ports COM3,COM4 --once --timeout 120
kill -INT "$sim"
wait "$sim" || true
sim=""
grep -q "^info: " "$data/ZORLog.txt"
# The wrappers' umask: the next operator of the group may append too.
[ "$(stat -c %a "$data/ZORLog.txt")" = 664 ]

desktop="$root/usr/share/applications/zor.desktop"
if [ -f "$desktop" ]; then
  command=$(sed -n 's/^Exec=//p' "$desktop")
  # ZOR takes a picture of its window after a second and closes itself.
  (cd "$data" && PATH="$root/usr/bin:$PATH" QT_QPA_PLATFORM=offscreen \
    ZOR_SCREENSHOT="$root/zor.png:1" timeout 60 $command)
  test -s "$root/zor.png"
  # Its settings were saved on closing.
  grep -q "^User=" "$data/ZORCfg.ini"
fi
echo "package checked: $(basename "$deb")"
