#!/usr/bin/env bash
# The shim's window procedure under Wine: microseconds each kind of message (and a mix of
# them) gains by passing the shim's procedure on its way to the game's, against the same
# messages to a window with only the game's procedure, and the allocations per message.
#   tools/bench-wndproc.sh [WIN32_BUILD_DIR] [MESSAGES]
# Defaults: build/win32 and 20,000 messages per measurement. Not part of ctest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=${1:-$r3_top/build/win32}
messages=${2:-20000}
cmake --build "$build" --target wndproc_bench >/dev/null
[ -f "$build/standin/wndproc_bench.exe" ] || { echo "bench-wndproc: wndproc_bench.exe missing; build the win32 preset first" >&2; exit 1; }
trap r3_cleanup EXIT
r3_start_xvfb
r3_start_wineserver
"$r3_top/tools/wine-run" "$build/standin/wndproc_bench.exe" "$messages"
