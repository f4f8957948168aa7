#!/usr/bin/env bash
# Benchmark (not a test): accepted replies through the panel from the simulator; prints the
# time per reply and the growth of resident memory.  bench-panel.sh [replies]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
QT_QPA_PLATFORM=offscreen "${BUILD_DIR:-$top/build}/tools/panelbench/panel_bench" "${1:-100000}"
