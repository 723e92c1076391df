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
r3_bench_program bench-frame "$build" pipeline_bench "$build/standin/pipeline_bench.exe" "$build/standin/R3REAL.dll" \
  -- "$frames"
