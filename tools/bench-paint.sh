#!/usr/bin/env bash
# Long run (not part of the test command): the time one paint of each of the launcher's
# twelve views takes under Wine (on a private Xvfb) with all its buttons: through the shown
# window, of which Wine's share (the same windows drawing nothing), and composed off-screen;
# then the Win32 calls the painting uses one by one, and what stretching the full banner in
# every paint would cost beside it.
#   tools/bench-paint.sh [WIN32_BUILD_DIR] [ROUNDS]   (default build/win32, 50)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
dir=${1:-build/win32}; rounds=${2:-50}
cmake --build "$dir" --target paint_bench >/dev/null
trap r3_cleanup EXIT
r3_start_xvfb
r3_start_wineserver
bench=$(find "$dir" -name paint_bench.exe | head -n 1)
WINEDEBUG=-all "$r3_top/tools/wine-run" "$bench" "$rounds"
