#!/usr/bin/env bash
# Benchmark (not a test): the panel polling the simulated controller every 1000, 250 and
# 100 ms and flat out; prints for each the whole process's CPU per accepted reply and its
# share of a core, with the rotator turning and standing still, as minimum, median and
# maximum of the runs, and the growth of resident memory; offscreen and then under an X
# server (Xvfb, installed here when it is missing).
#   bench-panel.sh [seconds per measurement] [runs] [intervals] [states]
#   (default 10, 3, 1000,250,100,1 and ms: m turning, s standing still)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# shellcheck source=scripts/run-common.sh
. "$top/scripts/run-common.sh"
"$top/scripts/setup.sh"
bench="$build/tools/panelbench/panel_bench"
# Only the benchmark and what it links, as the run scripts build only what they run.
build_targets "$bench" -- panel_bench

# The X server, as setup.sh installs packages: only when missing, in one query.
x_packages=(xvfb xauth)
installed="$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${x_packages[@]}" 2>/dev/null || true)"
missing=()
for p in "${x_packages[@]}"; do
  [[ $'\n'"$installed"$'\n' == *$'\n'"$p installed"$'\n'* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  { $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"; } ||
    echo "bench-panel.sh: could not install ${missing[*]}" >&2
fi

echo "load before: $(uptime)"
echo "== offscreen =="
QT_QPA_PLATFORM=offscreen "$bench" "$@"
echo "== under X (Xvfb) =="
if command -v xvfb-run >/dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" "$@"
else
  echo "xvfb-run is not available: the X figures are missing"
fi
echo "load after: $(uptime)"
