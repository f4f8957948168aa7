#!/usr/bin/env bash
# Builds and opens the service program. Without arguments it runs against the simulated
# controller (at 19200 baud, so the baud hunt has something to find) on a pseudo-terminal,
# linked as COM1 in a temporary folder. With a COM number whose link already stands in
# $COM_PORT_DIR (for instance COM3 -> /dev/ttyUSB0), it opens the program on that real
# port: run-service.sh 3. DEBUG_BUILD=1 opens the diagnostic build BK_M_V33_debug.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
program="BK_M_V33"
[ "${DEBUG_BUILD:-0}" = 1 ] && program="BK_M_V33_debug"
build="${BUILD_DIR:-$top/build}"
# shellcheck source=scripts/run-common.sh
. "$top/scripts/run-common.sh"
check_port_argument run-service.sh "$@"
"$top/scripts/setup.sh"
build_targets "$build/service/$program" "$build/sim/ixo_sim" "$build/kit/libAVRootloader.so" -- "$program" ixo_sim AVRootloader
work="${SERVICE_DIR:-$HOME/.local/share/BK_M_V33}"
mkdir -p "$work"
# The delivered files live beside the settings, in the start directory.
[ -e "$work/IXO-M_language.csv" ] || cp "$top/data/IXO-M_language.csv" "$work/"
for d in EN_help DE_help; do
  [ -e "$work/$d" ] || cp -r "$top/data/$d" "$work/$d"
done
if [ $# -ge 1 ]; then
  port="$((10#$1))"
else
  port=1
  export COM_PORT_DIR="$(mktemp -d)"
  # With wire time, so that a read or a firmware update takes as long as on a real line.
  "$build/sim/ixo_sim" --link-dir "$COM_PORT_DIR" --com 1 --baud "${SIM_BAUD:-19200}" --bootloader --wire-time \
    > "$COM_PORT_DIR/sim.log" &
  sim_pid=$!
  trap 'kill $sim_pid 2>/dev/null; rm -rf "$COM_PORT_DIR"' EXIT
  for _ in $(seq 50); do [ -e "$COM_PORT_DIR/COM1" ] && break; sleep 0.1; done
fi
# A first start writes the settings file with COM1; point it at the chosen port.
if [ ! -e "$work/IXO-M.ini" ] || [ "$(head -n1 "$work/IXO-M.ini" | tr -d '\r')" != "$port" ]; then
  if [ -e "$work/IXO-M.ini" ]; then
    sed -i "1s/.*/$port\r/" "$work/IXO-M.ini"
  else
    printf '%s\r\nEN\r\n50\r\n50\r\n' "$port" > "$work/IXO-M.ini"
  fi
fi
cd "$work"
"$build/service/$program"
