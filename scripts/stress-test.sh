#!/usr/bin/env bash
# The suite N times at -j$(nproc) while every core is kept busy by a load of this script's
# own: a check before landing that the tests hold on a busy machine. Not part of CI.
#   scripts/stress-test.sh [N] [ctest arguments...]     (or scripts/test.sh --stress N)
# BUILD_DIR picks the build folder (default build/; build-asan/ for the sanitizer suite);
# JOBS the tests run at once (default: the cores this script may use).
# The tree must be built already. Prints each failure as "run i: <ctest test>: <gtest case>"
# and ends with the count of failed runs; exit status 1 when any run failed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
runs="${1:-5}"
shift || true
case "$runs" in ''|*[!0-9]*) echo "usage: $0 [runs] [ctest arguments...]" >&2; exit 2 ;; esac
[ -f "$build/CTestTestfile.cmake" ] || { echo "$build holds no built suite: run scripts/build.sh first" >&2; exit 2; }

cores="$(nproc)" # the cores this process may run on (taskset limits them)
jobs="${JOBS:-$cores}"
case "$jobs" in ''|*[!0-9]*|0) echo "JOBS must be a number of tests at once" >&2; exit 2 ;; esac
out="$(mktemp -d)"
load_pids=()
stop_load() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
trap 'stop_load; rm -rf "$out"' EXIT
trap 'exit 130' INT TERM

# One busy loop per core, each ending by itself after an hour should this script die
# without its trap.
for _ in $(seq "$cores"); do
  timeout 3600 sh -c 'while :; do :; done' &
  load_pids+=("$!")
done

export QT_QPA_PLATFORM=offscreen
failed_runs=0
for i in $(seq "$runs"); do
  log="$out/run-$i.log"
  start=$SECONDS
  if ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@" >"$log" 2>&1; then
    echo "run $i: passed ($((SECONDS - start)) s at -j$jobs on $cores cores, load $(cut -d' ' -f1 /proc/loadavg))"
  else
    failed_runs=$((failed_runs + 1))
    echo "run $i: FAILED ($((SECONDS - start)) s at -j$jobs on $cores cores, load $(cut -d' ' -f1 /proc/loadavg))"
    # The failed ctest tests, and inside each the failed test cases.
    awk -v run="$i" '
      /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / { name = $4 }
      /\[  FAILED  \] [^ ]+\.[^ ]+/ && !/listed below/ && !seen[name FS $4]++ {
        sub(/,$/, "", $4); print "run " run ": " name ": " $4 }
      /^ *[0-9]+ - .* \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)\)/ {
        line = $0; sub(/^ *[0-9]+ - /, "", line); print "run " run ": " line }
    ' "$log"
    keep="${STRESS_LOG_DIR:-$build/stress-logs}"
    mkdir -p "$keep" && cp "$log" "$keep/run-$i.log"
    echo "run $i: whole output in $keep/run-$i.log"
  fi
done
echo "$((runs - failed_runs)) of $runs runs passed"
[ "$failed_runs" -eq 0 ]
