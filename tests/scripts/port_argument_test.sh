#!/usr/bin/env bash
# The run scripts' argument check: which COM numbers pass, and which link they look for.
# usage: port_argument_test.sh path/to/run-common.sh
set -u
common="$1"
links="$(mktemp -d)"
trap 'rm -rf "$links"' EXIT
ln -s /dev/null "$links/COM8"
ln -s /dev/null "$links/COM12"

failures=0
# expect EXIT-CODE ARGUMENT...: the check, with COM8 and COM12 linked
expect() {
  local want="$1"
  shift
  local got
  (COM_PORT_DIR="$links"; . "$common"; check_port_argument run-panel.sh "$@") >/dev/null 2>&1
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: check_port_argument $* exited $got, expected $want" >&2
    failures=$((failures + 1))
  fi
}

expect 0                 # none: the simulated controller
expect 0 --help
expect 0 8
expect 0 08              # a number: COM8, not COM08
expect 0 012             # COM12, not octal 10
expect 2 3               # no link COM3
expect 2 0
expect 2 33
expect 2 x8
expect 2 -8
expect 2 8 12            # one argument at most

# The missing link's name in the message is the number's.
message="$( (COM_PORT_DIR="$links"; . "$common"; check_port_argument run-panel.sh 03) 2>&1)"
case "$message" in
  *"there is no COM3 in"*) ;;
  *) echo "FAIL: message for 03: $message" >&2; failures=$((failures + 1)) ;;
esac

[ "$failures" = 0 ] && echo "port argument checks passed"
exit "$((failures > 0))"
