#!/usr/bin/env bash
# Screenshots of the scripted menu session in each display mode and with the native
# picture forced, to look at by hand: runs the HD screen test (tests/e2e/hd_screens.cpp:
# the world's program, the game logic, our shim and the stand-in renderer) on a private
# Xvfb screen of 1280 x 1024 and converts the shots the game captured to PNG.
#   tools/hd-shots.sh [WIN32_BUILD_DIR] [OUT_DIR]
# Defaults: build/win32 and OUT_DIR = WIN32_BUILD_DIR/hd-shots. Writes CASE.png there and
# ends with the test's own result (the shots are converted either way).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(cd "${1:-$r3_top/build/win32}" && pwd)
out=${2:-$build/hd-shots}
test=$build/tests/e2e/e2e_hd_screens.exe
for f in "$build/D3D_Dll.dll" "$build/standin/R3REAL.dll" "$build/standin/logic/R3Game.dll" \
         "$build/world/manifest.tsv" "$test"; do
  [ -f "$f" ] || { echo "hd-shots: $f missing; build the win32 preset first" >&2; exit 1; }
done
mkdir -p "$out"
trap r3_cleanup EXIT
r3_start_xvfb
r3_start_wineserver
status=0
R3_SRC_DIR="Z:${r3_top//\//\\}" R3_BIN_DIR="Z:${build//\//\\}" \
  "$r3_top/tools/wine-run" "$test" </dev/null || status=$?
for shot in "$build"/e2e-hd-screens/*/shot.bmp; do
  [ -f "$shot" ] || continue
  name=$(basename "$(dirname "$shot")")
  python3 "$r3_top/tools/bmp-to-png.py" "$shot" "$out/$name.png"
  echo "$out/$name.png"
done
exit $status
