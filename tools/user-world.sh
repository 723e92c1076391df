#!/usr/bin/env bash
# The user's world and the launcher a release of it ships: what the start command puts on
# a machine without the game.
#   tools/user-world.sh WIN32_BUILD_DIR HOST_BIN_DIR OUT
# OUT/world: the test world with the renderer and the HD 1.0.20 shim of this build as its
# parts (the GOG installation's D3D_Dll.dll is the stand-in renderer, a library the game
# can load, where the tests' world has bytes that only stand in for one), and as its two
# DirectDraw layers "ddraw.dll" (GOG's own and the one HD installs) Wine's placeholder of
# the system's ddraw.dll from the prefix, which Wine's loader answers with its own
# DirectDraw wherever the file lies; the HD one carries a few more bytes at its end, so the
# two layers differ as on a real machine.
# OUT/data: the release's tables, every one a release carries (docs/build-data.md): those
# the world generates for its own bytes (HD inventory and pack, digests of its builds),
# the others (texts, endpoints, key, layouts) as the test world keeps them in testworld/data.
# OUT/tree: a win32 build of the launcher with those tables and the world's resources, as a
# release supplies its own.
# OUT/Rasenko3-HD-Fan-Edition.exe: that launcher with the world's local HD pack behind its
# program image, as the release's setup program carries it: the first HD profile of a new
# machine installs its HD base from the launcher's own program file, no download needed.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
host=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
fail() { echo "user-world: $*" >&2; exit 1; }
[ -f "$build/D3D_Dll.dll" ] && [ -f "$build/standin/R3REAL.dll" ] || fail "no shim or stand-in renderer in $build"

prefix=${R3_WINEPREFIX:-$top/build/wineprefix}
ddraw=$prefix/drive_c/windows/system32/ddraw.dll
[ -f "$ddraw" ] || fail "no ddraw.dll in the Wine prefix $prefix; run tools/setup.sh"
mkdir -p "$out/parts"
cp "$ddraw" "$out/parts/ddraw-gog.dll"
{ cat "$ddraw"; printf 'R3HD DirectDraw layer'; } >"$out/parts/ddraw-hd.dll"
"$host/r3tool" world "$out/world" --part shim-1.0.20="$build/D3D_Dll.dll" \
  --part renderer-gog="$build/standin/R3REAL.dll" --part renderer-cd="$build/standin/R3REAL.dll" \
  --part ddraw-gog="$out/parts/ddraw-gog.dll" --part ddraw-hd="$out/parts/ddraw-hd.dll" >/dev/null

rm -rf "$out/data.tmp" && mkdir -p "$out/data.tmp"
cp "$top"/testworld/data/*.tsv "$out/data.tmp/"
cp "$out"/world/data/*.tsv "$out/data.tmp/"
if [ -d "$out/data" ] && diff -rq "$out/data.tmp" "$out/data" >/dev/null; then rm -rf "$out/data.tmp"
else rm -rf "$out/data" && mv "$out/data.tmp" "$out/data"; fi

# Optimised as the win32 preset builds, without debug information (as a release ships; it
# also takes a third less time to compile).
cmake --preset win32 -S "$top" -B "$out/tree" -DR3_HOST_TOOLS="$host" -DR3_BUILD_DATA_DIR="$out/data" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DR3_HD_TABLES_FROM_SHIM=OFF -DR3_HD_RESOURCE_DIR="$out/world/hdpack/resources" >/dev/null
cmake --build "$out/tree" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target launcher >/dev/null

# The local pack: the last bytes of the world's kept older program, as many as the
# inventory's stored entries take.
stored=$(awk -F'\t' '!/^#/ && NF >= 4 {s += $4} END {print s}' "$out/world/data/hd_inventory.tsv")
kept=$out/world/hdpack/Rasenko3-HD-0.3.bak
[ "$stored" -gt 0 ] && [ "$(stat -c %s "$kept")" -gt "$stored" ] || fail "no local pack in $kept"
release=$out/Rasenko3-HD-Fan-Edition.exe
{ cat "$out/tree/Rasenko3-HD-Fan-Edition.exe"; tail -c "$stored" "$kept"; } >"$release.tmp"
mv "$release.tmp" "$release"
