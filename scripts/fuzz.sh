#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang into build-fuzz/ (or $FUZZ_BUILD_DIR) and
# runs them, each over its seeds in tests/fuzz/corpus/<target>/:
#   scripts/fuzz.sh [SECONDS] [TARGET...]  each target for SECONDS (default 60); the inputs it
#                                          finds are kept in the build folder's corpus/<target>/
#   scripts/fuzz.sh --smoke [RUNS]         each target over its seeds and RUNS inputs more
#                                          (default 500), as CI runs them
# Any finding (crash, sanitizer report, leak, hang) fails the script; the input that found
# it is left in the build folder's findings/. Each text reader gets inputs one byte past
# its file's size limit, so that the fuzzer reaches the limits of files and lines.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$top/build-fuzz}"
"$top/scripts/setup.sh" tests

smoke=0
seconds=60
runs=500
if [ "${1:-}" = "--smoke" ]; then
  smoke=1
  shift
  if [[ "${1:-}" =~ ^[0-9]+$ ]]; then runs=$1; shift; fi
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DIXO_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  while IFS= read -r exe; do targets+=("$(basename "$exe")"); done \
    < <(find "$build/tests/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' | sort)
fi

# Inputs up to one byte past the size limit of each text reader's files (the README's file
# sections give the limits); libFuzzer's own cap of 4096 bytes for the others.
max_len_of() {
  case "$1" in
    fuzz_panel_settings|fuzz_service_settings) echo 4097 ;;     # settings files: 4 KByte
    fuzz_text_file|fuzz_config_file) echo 65537 ;;              # configuration files: 64 KByte
    fuzz_language_file) echo 262145 ;;                          # language files: 256 KByte
    *) echo 4096 ;;
  esac
}

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$top/tests/fuzz/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1"
mkdir -p "$build/findings" "$build/logs"
passed=0
failed=0
for t in "${targets[@]}"; do
  exe="$build/tests/fuzz/$t"
  seeds="$top/tests/fuzz/corpus/$t"
  if [ "$smoke" = 1 ]; then
    work="$(mktemp -d)"
    limit=(-runs="$runs")
  else
    work="$build/corpus/$t"
    mkdir -p "$work"
    limit=(-max_total_time="$seconds")
  fi
  dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  log="$build/logs/$t.log"
  start=$SECONDS
  if "$exe" "${limit[@]}" -max_len="$(max_len_of "$t")" -timeout=20 -rss_limit_mb=2560 -artifact_prefix="$build/findings/$t-" \
       "${dirs[@]}" >"$log" 2>&1; then
    echo "fuzz $t: ok in $((SECONDS - start)) s ($(grep -o 'cov: [0-9]*' "$log" | tail -1))"
    passed=$((passed + 1))
  else
    echo "fuzz $t: FINDING (log $log)"
    tail -n 40 "$log"
    failed=$((failed + 1))
  fi
  [ "$smoke" = 1 ] && rm -rf "$work"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
