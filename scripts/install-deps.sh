#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running surfquery
# need. Idempotent: returns at once when everything is present.
set -euo pipefail

PACKAGES=(
  g++ make cmake pkg-config
  libglew-dev libglu1-mesa-dev freeglut3-dev libglfw3-dev libepoxy-dev libgl1-mesa-dri libegl-dev libegl-mesa0
  xvfb xauth xdotool imagemagick
  libgtest-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  libtinyobjloader-dev libcli11-dev libstb-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "surfquery needs these Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
