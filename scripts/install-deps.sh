#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Ovelin need.
# A no-op when all are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-private-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  xvfb xauth xdotool imagemagick fonts-wqy-microhei
  socat mbpoll python3-serial python3-serial-asyncio python3-pymodbus python3-crcmod libfaketime
  valgrind clang-14 libclang-rt-14-dev clang-format
  librsvg2-bin desktop-file-utils appstream dpkg-dev file help2man lintian x11-utils
  libtomlplusplus-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
