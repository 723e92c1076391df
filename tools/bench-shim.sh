#!/usr/bin/env bash
# Cost of one call forwarded through the shim against a direct call into the renderer,
# under Wine: the stand-in game calls one export N times, once with gl.cfg naming the
# shim (D3D_Dll.dll, which forwards to R3REAL.dll) and once naming R3REAL.dll itself.
#   tools/bench-shim.sh [WIN32_BUILD_DIR] [CALLS]
# Defaults: build/win32 and 5000000 calls. Not part of ctest (it takes a while).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=${1:-$r3_top/build/win32}
calls=${2:-5000000}
for f in "$build/D3D_Dll.dll" "$build/standin/R3REAL.dll" "$build/standin/rasenko3.exe"; do
  [ -f "$f" ] || { echo "bench-shim: $f missing; build the win32 preset first" >&2; exit 1; }
done
work=$(mktemp -d "$build/bench-shim.XXXXXX")
trap 'rm -rf "$work"; r3_cleanup' EXIT
r3_start_xvfb
r3_start_wineserver
cp "$build/D3D_Dll.dll" "$build/standin/R3REAL.dll" "$build/standin/rasenko3.exe" "$work/"

run() { # library -> ns per call (best of three runs)
  local lib=$1 best= ns i
  printf 'DLL = %s\r\n' "$lib" > "$work/gl.cfg"
  for i in 1 2 3; do
    rm -f "$work/game-report.txt"
    (cd "$work" && "$r3_top/tools/wine-run" ./rasenko3.exe bench "$calls" </dev/null >/dev/null 2>&1) ||
      { echo "bench-shim: game failed with $lib" >&2; exit 1; }
    ns=$(sed -n 's/.*ns_per_call=\([0-9.]*\).*/\1/p' "$work/game-report.txt")
    if [ -z "$best" ] || awk "BEGIN{exit !($ns < $best)}"; then best=$ns; fi
  done
  echo "$best"
}
direct=$(run R3REAL.dll)
shim=$(run d3d_dll.dll)
awk -v d="$direct" -v s="$shim" -v n="$calls" 'BEGIN{
  printf "calls per run: %d (best of 3)\ndirect into R3REAL.dll: %.2f ns/call\nthrough the shim:       %.2f ns/call\nadded by the shim:      %.2f ns/call (aim: under 50)\n", n, d, s, s - d }'
