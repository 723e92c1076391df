#!/usr/bin/env bash
# The line-up overlay's cost under Wine: one changed frame with every figure drawn anew
# and with the figures from their cache, against a memcpy of the 1024 x 768 picture, then the
# shim's present step over fake game memory (changed frame, changed name, the snapshot's
# reads, an unchanged frame) (aim: at most 4 ms per changed frame).
#   tools/bench-lineup.sh [WIN32_BUILD_DIR] [ROUNDS]
# Defaults: build/win32, 200 rounds. Not part of ctest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=${1:-$r3_top/build/win32}
rounds=${2:-200}
cmake --build "$build" --target lineup_bench >/dev/null
exe=$build/standin/lineup_bench.exe
[ -f "$exe" ] || { echo "bench-lineup: $exe missing; build the win32 preset first" >&2; exit 1; }
# The drag's cursor is measured over a window: a private Xvfb, as the other window benchmarks.
trap r3_cleanup EXIT
r3_start_xvfb
r3_start_wineserver
"$r3_top/tools/wine-run" "$exe" "$rounds"
