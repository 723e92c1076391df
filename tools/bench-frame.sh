#!/usr/bin/env bash
# Frame pipeline costs under Wine: refresh of a 640 x 480 texture to 1024 x 768 (nearest and
# bilinear) against a memcpy of the same output size, the replay's added cost per 2D
# operation, and the opaque-coverage upkeep of a frame.
#   tools/bench-frame.sh [WIN32_BUILD_DIR] [FRAMES]
# Defaults: build/win32 and 50 frames per measurement. Not part of ctest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=${1:-$r3_top/build/win32}
frames=${2:-50}
cmake --build "$build" --target pipeline_bench >/dev/null
for f in "$build/standin/pipeline_bench.exe" "$build/standin/R3REAL.dll"; do
  [ -f "$f" ] || { echo "bench-frame: $f missing; build the win32 preset first" >&2; exit 1; }
done
trap r3_cleanup EXIT
r3_start_xvfb
r3_start_wineserver
"$r3_top/tools/wine-run" "$build/standin/pipeline_bench.exe" "$frames"
