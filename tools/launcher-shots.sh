#!/usr/bin/env bash
# Long run (not part of the test command): screenshots of the real launcher's views under
# Wine on a private Xvfb, to look at by hand. Runs the screenshot test (tests/e2e
# launcher_shots.cpp, which also checks their sample pixels) against a fresh local test
# server, and the game-start test's scene of the profile view while a game runs, and
# converts their pictures to PNG.
#   tools/launcher-shots.sh [WIN32_BUILD_DIR] [OUT_DIR]
# Defaults: build/win32 and OUT_DIR = WIN32_BUILD_DIR/launcher-shots. Writes VIEW.png there.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(cd "${1:-$r3_top/build/win32}" && pwd)
out=${2:-$build/launcher-shots}
mkdir -p "$out"; out=$(cd "$out" && pwd)
cmake --build "$build" --target e2e_launcher_shots e2e_game_launch >/dev/null
shots=$build/tests/e2e/e2e_launcher_shots.exe
game=$build/tests/e2e/e2e_game_launch.exe
server=$(grep -m1 '^R3_HOST_TOOLS:' "$build/CMakeCache.txt" | cut -d= -f2-)/r3netserver
installer=$(find "$build" -name net_install_ca.exe | head -n 1)
for f in "$shots" "$server" "$installer"; do
  [ -f "$f" ] || { echo "launcher-shots: $f missing; build the win32 preset first" >&2; exit 1; }
done
winpath() { printf 'Z:%s' "${1//\//\\}"; }
trap r3_cleanup EXIT
r3_start_xvfb
r3_start_wineserver
rm -f "$out"/*.bmp
status=0
R3_BIN_DIR=$(winpath "$build") R3_SHOTS_DIR=$(winpath "$out") \
  bash "$r3_top/tests/e2e/net_with_server.sh" "$server" "$build/net-server-shots" "$r3_top/tools/wine-run" \
  "$installer" -- "$shots" || status=$?
# The profile view while a game runs: the game-start test's scene.
R3_BIN_DIR=$(winpath "$build") R3_SHOTS_DIR=$(winpath "$out") \
  "$r3_top/tools/wine-run" "$game" --gtest_filter='*WhileTheGameRuns' >/dev/null || status=$?
for bmp in "$out"/*.bmp; do
  [ -f "$bmp" ] || continue
  python3 "$r3_top/tools/bmp-to-png.py" "$bmp" "${bmp%.bmp}.png"
  rm -f "$bmp"
  echo "${bmp%.bmp}.png"
done
exit $status
