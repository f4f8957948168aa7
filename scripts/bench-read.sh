#!/usr/bin/env bash
# Benchmark (not a test): a full configuration read of the service program against the
# simulator with wire time on, 36 points on both axes, at 4800, 9600, 19200 and 38400 baud,
# beside the same chain of requests from a bare client that writes each request in one
# write as the program does; both timed from the simulator's time stamps, first request
# byte to last reply byte, over several runs (minimum, median, maximum), with the wire
# time and the time each side takes to answer a reply; then 60 KB firmware updates at
# 38400 baud, timed from the simulator's time stamps of their first and last byte, over
# their wire time, with the kit's time to answer each page's reply; the goals met or not;
# progress on stderr while it runs.
#   bench-read.sh [runs]   (default 3)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# shellcheck source=scripts/run-common.sh
. "$top/scripts/run-common.sh"
"$top/scripts/setup.sh"
# Only the benchmark and what it links, as the run scripts build only what they run.
build_targets "$build/tools/readbench/read_bench" -- read_bench
echo "load before: $(uptime)"
QT_QPA_PLATFORM=offscreen "$build/tools/readbench/read_bench" "${1:-3}"
echo "load after: $(uptime)"
