#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing ZOR needs.
# Quick when everything is already there.
set -euo pipefail

packages=(
  g++ clang clang-format clang-tidy cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libudev-dev
  python3 xvfb xauth
  dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
