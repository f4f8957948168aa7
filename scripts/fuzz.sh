#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang into build-fuzz/ (or $FUZZ_BUILD_DIR) and
# runs them, each over its seeds in tests/fuzz/corpus/<target>/:
#   scripts/fuzz.sh [SECONDS] [TARGET...]  each target for SECONDS (default 60); the inputs it
#                                          finds are kept in the build folder's corpus/<target>/
#   scripts/fuzz.sh --smoke [RUNS]         each target over its seeds and RUNS inputs more
#                                          (default 500), as CI runs them
# Any finding (crash, sanitizer report, leak, hang) fails the script; the input that found
# it is left in the build folder's findings/. Each text reader gets inputs one byte past
# its file's size limit and two seeds made here, one at the limit and one a byte past it;
# in a timed run also with the length control off, so that long inputs come from the
# start, not after hours.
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

# The text readers, whose files have a size limit of their own.
is_text_reader() {
  case "$1" in
    fuzz_panel_settings|fuzz_service_settings|fuzz_text_file|fuzz_config_file|fuzz_language_file) return 0 ;;
  esac
  return 1
}

# Options of each target beyond the common ones: in a timed run the text readers try long
# inputs at once.
options_of() {
  if [ "$smoke" = 0 ] && is_text_reader "$1"; then echo -len_control=0; fi
}

# Seeds at a text reader's size limit and one byte past it, into folder $2: its first seed
# that is a file of its kind (no .bin recipe), filled up with lines of ';' (no entry in any file).
bound_seeds() {
  local limit first
  limit=$(( $(max_len_of "$1") - 1 ))
  first="$(find "$top/tests/fuzz/corpus/$1" -type f ! -name "*.bin" 2>/dev/null | sort | head -n 1)"
  [ -n "$first" ] || return 0
  for n in "$limit" "$((limit + 1))"; do
    { cat "$first"; yes ';' | head -c "$n" || true; } 2>/dev/null | head -c "$n" >"$2/bound-$n" || true
  done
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
  bounds=""
  if is_text_reader "$t"; then
    bounds="$(mktemp -d)"
    bound_seeds "$t" "$bounds"
    dirs+=("$bounds")
  fi
  log="$build/logs/$t.log"
  start=$SECONDS
  # shellcheck disable=SC2046
  if "$exe" "${limit[@]}" -max_len="$(max_len_of "$t")" $(options_of "$t") -timeout=20 -rss_limit_mb=2560 -artifact_prefix="$build/findings/$t-" \
       "${dirs[@]}" >"$log" 2>&1; then
    echo "fuzz $t: ok in $((SECONDS - start)) s ($(grep -o 'cov: [0-9]*' "$log" | tail -1))"
    passed=$((passed + 1))
  else
    echo "fuzz $t: FINDING (log $log)"
    tail -n 40 "$log"
    failed=$((failed + 1))
  fi
  [ "$smoke" = 1 ] && rm -rf "$work"
  [ -n "$bounds" ] && rm -rf "$bounds"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
