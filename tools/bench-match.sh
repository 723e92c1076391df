#!/usr/bin/env bash
# The TV panel's cost under Wine on a private 1280x1024 Xvfb: the native present of the
# stand-in renderer's 640 x 480 screen in a 1024 x 768 window without the panel (the floor)
# and with it composed from its cache, the difference per present against its aim (at most
# 1 ms), the panel drawn anew once per change of the ticker, what each 3D scene and each
# renderer call pay for the module's recognition, the composition alone against a memcpy
# of its rows, and the labels of one frame re-laid out against the game's own glyph draws.
#   tools/bench-match.sh [WIN32_BUILD_DIR] [PRESENTS]
# Defaults: build/win32, 50 presents per measurement. Not part of ctest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=${1:-$r3_top/build/win32}
presents=${2:-50}
cmake --build "$build" --target match_bench standins >/dev/null
for f in "$build/standin/match_bench.exe" "$build/standin/R3REAL.dll"; do
  [ -f "$f" ] || { echo "bench-match: $f missing; build the win32 preset first" >&2; exit 1; }
done
trap r3_cleanup EXIT
r3_start_xvfb
"$r3_top/tools/wine-run" "$build/standin/match_bench.exe" "$presents"
