#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing. With "tests", also
# what the tests use (a private session bus and keyring for the password store, clang and
# its runtime libraries for the fuzz targets).
set -euo pipefail
packages=(cmake make g++ pkg-config qt6-base-dev qt6-serialport-dev libjpeg-dev libgtest-dev
          libhamlib-utils qtkeychain-qt6-dev fonts-dejavu-core qt6-translations-l10n)
if [ "${1:-}" = "tests" ]; then
  packages+=(dbus-daemon gnome-keyring libsecret-tools clang libclang-rt-14-dev)
fi
# One query for all of them: a query per package costs seconds on a loaded machine.
installed="$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)"
missing=()
for p in "${packages[@]}"; do
  [[ $'\n'"$installed"$'\n' == *$'\n'"$p installed"$'\n'* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
