#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing
# (clang and its runtime libraries for the fuzz targets).
set -euo pipefail
packages=(cmake make g++ pkg-config qt6-base-dev qt6-serialport-dev libjpeg-dev libgtest-dev
          libhamlib-utils qtkeychain-qt6-dev fonts-dejavu-core
          clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
