#!/usr/bin/env bash
# Benchmark (not a test): a full configuration read of the service program against the
# simulator with wire time on, 36 points on both axes, at 4800, 9600, 19200 and 38400 baud;
# prints for every rate the wire time of the bytes that crossed, the program's time over it
# and over the same chain from a bare client, and the time each of them takes to answer a
# reply; then a 60 KB firmware update at 38400 baud over its wire time, with the kit's time
# to answer each page's reply; progress on stderr while it runs.
#   bench-read.sh [reads per rate]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# shellcheck source=scripts/run-common.sh
. "$top/scripts/run-common.sh"
"$top/scripts/setup.sh"
# Only the benchmark and what it links, as the run scripts build only what they run.
build_targets "$build/tools/readbench/read_bench" -- read_bench
QT_QPA_PLATFORM=offscreen "$build/tools/readbench/read_bench" "${1:-3}"
