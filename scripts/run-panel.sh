#!/usr/bin/env bash
# Builds and opens the rotator control panel. Without arguments it runs against the
# simulated controller on a pseudo-terminal, linked as COM1 in a temporary folder.
# With a COM number whose link already stands in $COM_PORT_DIR (for instance
# COM3 -> /dev/ttyUSB0), it opens the panel on that real port: run-panel.sh 3.
# DEBUG_BUILD=1 opens the diagnostic build QV_M_V17_debug.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
program="QV_M_V17"
[ "${DEBUG_BUILD:-0}" = 1 ] && program="QV_M_V17_debug"
build="${BUILD_DIR:-$top/build}"
# shellcheck source=scripts/run-common.sh
. "$top/scripts/run-common.sh"
check_port_argument run-panel.sh "$@"
"$top/scripts/setup.sh"
build_targets "$build/panel/$program" "$build/sim/ixo_sim" -- "$program" ixo_sim
work="${PANEL_DIR:-$HOME/.local/share/QV_M_V17}"
mkdir -p "$work"
# The delivered files live beside the settings, in the start directory.
for f in QV_M_language.csv Windrose_AZ.jpg Windrose_EL.jpg; do
  [ -e "$work/$f" ] || cp "$top/data/$f" "$work/$f"
done
if [ $# -ge 1 ]; then
  port="$((10#$1))"
else
  port=1
  export COM_PORT_DIR="$(mktemp -d)"
  "$build/sim/ixo_sim" --link-dir "$COM_PORT_DIR" --com 1 > "$COM_PORT_DIR/sim.log" &
  sim_pid=$!
  trap 'kill $sim_pid 2>/dev/null; rm -rf "$COM_PORT_DIR"' EXIT
  for _ in $(seq 50); do [ -e "$COM_PORT_DIR/COM1" ] && break; sleep 0.1; done
fi
# A first start writes the settings file with COM1; point it at the chosen port.
if [ ! -e "$work/QV_M.ini" ] || [ "$(head -n1 "$work/QV_M.ini" | tr -d '\r')" != "$port" ]; then
  if [ -e "$work/QV_M.ini" ]; then
    sed -i "1s/.*/$port\r/" "$work/QV_M.ini"
  else
    printf '%s\r\nEN\r\n1000\r\n10\r\n0\r\n0\r\n2\r\n50\r\n50\r\n' "$port" > "$work/QV_M.ini"
  fi
fi
cd "$work"
"$build/panel/$program"
