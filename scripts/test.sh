#!/usr/bin/env bash
# Set-up, build, and every test (windows run offscreen, the controller is simulated).
#   scripts/test.sh --stress N [ctest arguments...]: after the build, the suite N times
#   with every core busy (scripts/stress-test.sh); never part of CI.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
stress=""
if [ "${1:-}" = "--stress" ]; then
  stress="${2:?--stress needs a number of runs}"
  shift 2
fi
"$top/scripts/setup.sh" tests
"$top/scripts/build.sh"
if [ -n "$stress" ]; then
  exec "$top/scripts/stress-test.sh" "$stress" "$@"
fi
# In CI (or with FUZZ_SMOKE=1, SANITIZE=1): the fuzz targets, each over its seeds and a few
# hundred inputs, and the whole suite under the sanitizers; then the suite as delivered.
if [ "${CI:-}" = "true" ] || [ "${FUZZ_SMOKE:-0}" = "1" ]; then
  "$top/scripts/fuzz.sh" --smoke
fi
if [ "${CI:-}" = "true" ] || [ "${SANITIZE:-0}" = "1" ]; then
  "$top/scripts/sanitize.sh"
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-$top/build}" --output-on-failure -j"$(( $(nproc) > 4 ? 4 : $(nproc) ))" "$@"
