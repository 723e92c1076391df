#!/usr/bin/env bash
# Present step costs under Wine: one present of a 1024 x 768 HD frame (read, compose, draw
# into the window) against a memcpy of 3 MiB in the same run, with its parts; then the whole
# shim's cost per frame of the stand-in game's menu frames against the same frames with the
# stand-in renderer alone.
#   tools/bench-present.sh [WIN32_BUILD_DIR] [PRESENTS] [FRAMES]
# Defaults: build/win32, 50 presents per measurement, 300 game frames. Not part of ctest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=${1:-$r3_top/build/win32}
presents=${2:-50}
frames=${3:-300}
cmake --build "$build" --target present_bench standins R3HD >/dev/null
for f in "$build/standin/present_bench.exe" "$build/standin/R3REAL.dll" "$build/standin/rasenko3.exe" "$build/D3D_Dll.dll"; do
  [ -f "$f" ] || { echo "bench-present: $f missing; build the win32 preset first" >&2; exit 1; }
done
trap 'r3_cleanup; rm -rf "$work"' EXIT
work=$(mktemp -d)
r3_start_xvfb
r3_start_wineserver
"$r3_top/tools/wine-run" "$build/standin/present_bench.exe" "$presents"

# The same game frames through the shim and with the stand-in renderer alone.
mkdir -p "$work/shim" "$work/alone"
cp "$build/standin/rasenko3.exe" "$build/standin/R3REAL.dll" "$work/shim/"
cp "$build/D3D_Dll.dll" "$work/shim/"
printf 'DLL = d3d_dll.dll\r\nWINDOW = 1\r\n' > "$work/shim/gl.cfg"
cp "$build/standin/rasenko3.exe" "$build/standin/R3REAL.dll" "$work/alone/"
printf 'DLL = R3REAL.dll\r\nWINDOW = 1\r\n' > "$work/alone/gl.cfg"
declare -A per_frame
for kind in alone shim; do
  (cd "$work/$kind" && "$r3_top/tools/wine-run" rasenko3.exe frames "$frames" >/dev/null 2>&1) || true
  per_frame[$kind]=$(sed -n 's/.*frames n=[0-9]* ms_per_frame=\([0-9.]*\).*/\1/p' "$work/$kind/game-report.txt" | tail -1)
  [ -n "${per_frame[$kind]}" ] || { echo "bench-present: no frame figure from the $kind run" >&2; cat "$work/$kind/game-report.txt" >&2; exit 1; }
done
echo "menu frame with the stand-in renderer alone:  ${per_frame[alone]} ms"
echo "menu frame through the shim:                  ${per_frame[shim]} ms"
awk -v a="${per_frame[alone]}" -v s="${per_frame[shim]}" 'BEGIN { printf "shim cost per frame:                          %.3f ms\n", s - a }'
