# Sourced by run-panel.sh and run-service.sh, after they have set top (the source tree)
# and build (the build folder).

# Checks the one optional argument, a COM number whose link stands in $COM_PORT_DIR,
# before anything is built.  check_port_argument NAME "$@"
check_port_argument() {
  local name="$1"
  shift
  local usage="usage: $name [COM number 1-32]   (without one: the simulated controller on COM1)"
  case "${1:-}" in
    -h|--help) echo "$usage"; exit 0 ;;
  esac
  if [ $# -gt 1 ]; then
    echo "$name: one argument at most" >&2; echo "$usage" >&2; exit 2
  fi
  [ $# -eq 0 ] && return 0
  if ! [[ "$1" =~ ^[0-9]+$ ]] || [ "$((10#$1))" -lt 1 ] || [ "$((10#$1))" -gt 32 ]; then
    echo "$name: \"$1\" is not a COM number from 1 to 32" >&2; echo "$usage" >&2; exit 2
  fi
  local n="$((10#$1))" # as a number: 08 is COM8
  if [ -z "${COM_PORT_DIR:-}" ]; then
    echo "$name: set COM_PORT_DIR to the folder that holds the COM$n link" >&2; exit 2
  fi
  if [ ! -L "$COM_PORT_DIR/COM$n" ] && [ ! -e "$COM_PORT_DIR/COM$n" ]; then
    echo "$name: there is no COM$n in $COM_PORT_DIR (make it with: ln -s /dev/ttyUSB0 \"$COM_PORT_DIR/COM$n\")" >&2
    exit 2
  fi
}

# Builds the targets, unless an earlier start built them, their files are there and no
# file of the tree has changed since: the build tool's own check that nothing changed
# takes ten seconds and more on a loaded machine.  build_targets FILE... -- TARGET...
build_targets() {
  local files=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do files+=("$1"); shift; done
  shift
  local stamp="$build/.built-$(IFS=-; echo "$*")"
  local current=1 f
  for f in "${files[@]}"; do [ -e "$f" ] || current=0; done
  if [ "$current" = 1 ] && [ -e "$stamp" ] && [ -z "$(find "$top" \( -path "$top/.git" -o -path "$build" \
        -o -path "$top/build*" \) -prune -o -newer "$stamp" -type f -print -quit)" ]; then
    return 0
  fi
  # Stamped with the time the build started, so that a file saved meanwhile counts as changed.
  mkdir -p "$build"
  touch "$stamp.new"
  "$top/scripts/build.sh" "$@"
  mv "$stamp.new" "$stamp"
}
