#!/usr/bin/env bash
# Screenshots of the game window in each display mode, to look at by hand: the display
# test's own game (tests/e2e/e2e_shim_display.exe --game shot) runs with the shim and the
# stand-in renderer on a private Xvfb screen of 1280 x 1024 and saves the screen.
#   tools/display-shots.sh [WIN32_BUILD_DIR] [OUT_DIR]
# Defaults: build/win32 and OUT_DIR = WIN32_BUILD_DIR/display-shots. Writes MODE.png there.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=${1:-$r3_top/build/win32}
out=${2:-$build/display-shots}
game=$build/tests/e2e/e2e_shim_display.exe
for f in "$build/D3D_Dll.dll" "$build/standin/R3REAL.dll" "$game"; do
  [ -f "$f" ] || { echo "display-shots: $f missing; build the win32 preset first" >&2; exit 1; }
done
mkdir -p "$out"
trap r3_cleanup EXIT
r3_start_xvfb
r3_start_wineserver
for mode in windowed fullscreen_4_3 fullscreen_stretched; do
  dir=$out/$mode
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$game" "$dir/rasenko3.exe"
  cp "$build/D3D_Dll.dll" "$build/standin/R3REAL.dll" "$dir/"
  printf '[Display]\r\nMode=%s\r\nWindowWidth=1024\r\n' "$mode" > "$dir/R3HD.ini"
  (cd "$dir" && "$r3_top/tools/wine-run" ./rasenko3.exe --game shot </dev/null >/dev/null 2>&1) ||
    { echo "display-shots: the game failed in mode $mode" >&2; exit 1; }
  python3 "$r3_top/tools/bmp-to-png.py" "$dir/screen.bmp" "$out/$mode.png"
  echo "$out/$mode.png"
done
