#!/usr/bin/env bash
# Set-up, build, and every test (windows run offscreen, the controller is simulated).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${BUILD_DIR:-$top/build}" --output-on-failure -j"$(( $(nproc) > 4 ? 4 : $(nproc) ))" "$@"
