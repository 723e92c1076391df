#!/usr/bin/env bash
# Puts the test world's GOG installation into the project's own Wine prefix the way the
# game's installer does on a real machine, so that a machine without the game has one to
# offer: the game folder "C:\GOG Games\RASENKO 3" and, in the registry, its path as the
# value "InstalledTo" under HKEY_LOCAL_MACHINE\Software\RASENKO 3 (which the unpatched
# program reads at its start). The stand-in game's logic library R3Game.dll goes beside
# the program, as the world's tests add it, and with it what the stand-in game plays when
# it starts: its native textures ("Bilder") and the plan "r3game-plan.txt" of a menu
# session that stays on the screen until the player closes the game's window.
#   tools/register-world.sh [WIN32_BUILD_DIR [WORLD_DIR]]   (default build/win32, its world)
# The prefix is R3_WINEPREFIX or build/wineprefix, never ~/.wine. Safe to run again: an
# installation that is there and equal stays untouched; one that differs from the build's
# world (a newer world) is replaced as a whole through a staging folder.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build/win32}" && pwd)
prefix=${R3_WINEPREFIX:-$top/build/wineprefix}
world=$(cd "${2:-$build/world}" && pwd)
source=$world/installations/gog
logic=$build/standin/logic/R3Game.dll
folder='C:\GOG Games\RASENKO 3'
target=$prefix/drive_c/GOG\ Games/RASENKO\ 3

fail() { echo "register-world: $*" >&2; exit 1; }
[ -f "$world/manifest.tsv" ] && [ -d "$source" ] || fail "no complete test world in $world (build target testworld)"
[ -f "$logic" ] || fail "no stand-in game logic at $logic (build target standin_game_logic)"
[ -f "$prefix/system.reg" ] || fail "no Wine prefix at $prefix; run tools/setup.sh"

# The menu session: the game's screen, its main background (which HD shows as the HD
# picture), the menu over it, a few frames, then the game stays open.
plan='screen
background Bilder\Hintergrund.tga
menu
present 6
wait
exit 0'
staging="$target.neu-$$"
rm -rf "$staging"
mkdir -p "$(dirname "$target")"
cp -R "$source" "$staging"
cp "$logic" "$staging/R3Game.dll"
cp -R "$world/scene/." "$staging/"
printf '%s\n' "$plan" >"$staging/r3game-plan.txt"
if [ -d "$target" ] && diff -rq --no-dereference "$staging" "$target" >/dev/null 2>&1; then
  rm -rf "$staging"
else
  rm -rf "$target"
  mv "$staging" "$target"
  echo "register-world: the world's GOG installation is in $folder"
fi

# The installer's registry entry (a 32-bit prefix: no registry redirection). Wine's output
# goes to files, not pipes: services that Wine starts with the first program inherit them.
answer=$(mktemp)
trap 'rm -f "$answer"' EXIT
R3_WINEPREFIX=$prefix "$top/tools/wine-run" reg query 'HKLM\Software\RASENKO 3' /v InstalledTo \
  </dev/null >"$answer" 2>/dev/null || true
current=$(tr -d '\r' <"$answer" | sed -n 's/^ *InstalledTo *REG_SZ *//p')
if [ "$current" != "$folder" ]; then
  R3_WINEPREFIX=$prefix "$top/tools/wine-run" reg add 'HKLM\Software\RASENKO 3' /v InstalledTo /t REG_SZ \
    /d "$folder" /f </dev/null >/dev/null 2>&1 || fail "could not write the registry entry"
  echo "register-world: registered InstalledTo = $folder"
fi
