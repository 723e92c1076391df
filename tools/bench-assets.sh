#!/usr/bin/env bash
# Asset-side costs under Wine: `ensure` of a known and of an unknown texture with the table
# of 8,192 shadows full, and the background manifest's reading at start-up (an ordinary
# manifest and one of 1,000,000 refused lines) with the logs open, and the bicubic
# enlargement of all 644 known icons once against a memcpy of its output (aim: 150 ms).
#   tools/bench-assets.sh [WIN32_BUILD_DIR] [CALLS] [registry|icons|faces]
# Defaults: build/win32 and 20,000 calls per measurement; "registry" leaves the manifest
# out, "icons" measures the icons alone, "faces" the face fix's refresh per window message.
# Not part of ctest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=${1:-$r3_top/build/win32}
calls=${2:-20000}
r3_bench_program bench-assets "$build" assets_bench "$build/standin/assets_bench.exe" "$build/standin/R3REAL.dll" \
  -- "$calls" "${@:3}"
