#!/usr/bin/env bash
# Long run (not part of the test command): the launcher's start under Wine (on a private
# Xvfb), from the process start to its visible main window, with no profile, with COUNT
# profiles in its data folder and with those profiles each holding a backup, against a
# program that only opens a window. Runs in a Wine prefix of its own (a copy of the
# project's), so that the data folder is fresh.
#   tools/bench-startup.sh [WIN32_BUILD_DIR] [COUNT] [ROUNDS]   (default build/win32, 1000, 5)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
dir=${1:-build/win32}; count=${2:-1000}; rounds=${3:-5}
cmake --build "$dir" --target launcher e2e_startup_bench e2e_window_only_program >/dev/null
prefix=$r3_top/$dir/bench-startup-prefix
source_prefix=${R3_WINEPREFIX:-$r3_top/build/wineprefix}
[ -f "$source_prefix/.ok" ] || { echo "no Wine prefix in $source_prefix: run tools/setup.sh first" >&2; exit 1; }
rm -rf "$prefix"; cp -a "$source_prefix" "$prefix"
# The copy is ours: a data folder the tests left in the source prefix goes, so the runs
# start from none.
rm -rf "$prefix"/drive_c/users/*/AppData/Local/Rasenko3-HD-Fan
export R3_WINEPREFIX=$prefix
trap 'r3_cleanup; rm -rf "$prefix"' EXIT
r3_start_xvfb
r3_start_wineserver
win() { echo "Z:$(realpath "$1" | sed 's|/|\\|g')"; }
WINEDEBUG=-all "$r3_top/tools/wine-run" "$dir/tests/e2e/e2e_startup_bench.exe" \
  "$(win "$dir/Rasenko3-HD-Fan-Edition.exe")" "$(win "$dir/tests/e2e/e2e_window_only_program.exe")" "$count" "$rounds"
