#!/usr/bin/env bash
# Benchmark (not a test): accepted replies through the panel from the simulator; prints the
# time per reply and the growth of resident memory, offscreen and then under an X server
# (Xvfb, installed here when it is missing).  bench-panel.sh [replies]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
bench="${BUILD_DIR:-$top/build}/tools/panelbench/panel_bench"
replies="${1:-100000}"

if ! command -v xvfb-run >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q xvfb xauth || true
fi

echo "== offscreen =="
QT_QPA_PLATFORM=offscreen "$bench" "$replies"
echo "== under X (Xvfb) =="
if command -v xvfb-run >/dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" "$replies"
else
  echo "xvfb-run is not available: the X figures are missing"
fi
