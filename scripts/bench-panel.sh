#!/usr/bin/env bash
# Benchmark (not a test): accepted replies through the panel from the simulator; prints the
# time per reply, the CPU per reply of the panel's thread and of the whole process, and the
# growth of resident memory, offscreen and then under an X server
# (Xvfb, installed here when it is missing).  bench-panel.sh [replies]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# shellcheck source=scripts/run-common.sh
. "$top/scripts/run-common.sh"
"$top/scripts/setup.sh"
bench="$build/tools/panelbench/panel_bench"
# Only the benchmark and what it links, as the run scripts build only what they run.
build_targets "$bench" -- panel_bench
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
