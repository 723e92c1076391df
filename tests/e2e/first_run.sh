#!/usr/bin/env bash
# The first run on a new machine: a fresh copy of the project's Wine prefix without any
# launcher data, game or user folders that lead out of it; the user's world and the
# release-shaped launcher (tools/user-world.sh, as the start command makes them); that
# world's GOG installation registered there by tools/register-world.sh; then the driver
# program in that prefix, given the release launcher's folder as R3_RELEASE_DIR.
#   first_run.sh SOURCE_DIR WIN32_BUILD_DIR HOST_BIN_DIR DRIVER
# The base prefix is R3_WINEPREFIX (a developer's own) or build/wineprefix; it is only read.
set -uo pipefail
top=$1 build=$2 host=$3 driver=$4
base=${R3_WINEPREFIX:-$top/build/wineprefix}
fresh=$build/first-run-prefix
stop() {
  WINEPREFIX=$fresh wineserver -k 2>/dev/null
  rm -rf "$fresh"
}
trap stop EXIT
trap 'exit 143' TERM INT
userworld=$build/first-run-user
bash "$top/tools/user-world.sh" "$build" "$host" "$userworld" || { echo "could not make the user's world"; exit 1; }
rm -rf "$fresh"
cp -a "$base" "$fresh" || { echo "could not copy the prefix $base"; exit 1; }
for user in "$fresh"/drive_c/users/*/; do
  # Desktop, Documents and the like point into the Unix home: here they become folders of
  # this prefix, so that the desktop link lands inside it.
  for entry in "$user"*; do
    if [ -L "$entry" ]; then rm -f "$entry" && mkdir "$entry"; fi
  done
  rm -rf "$user"AppData/Local/Rasenko3-HD-Fan*
done
rm -rf "$fresh/drive_c/GOG Games"
export R3_WINEPREFIX=$fresh
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
# Wine's own services start now, with their output going nowhere (see tools/lib.sh).
"$top/tools/wine-run" cmd.exe /c exit </dev/null >/dev/null 2>&1
"$top/tools/wine-run" reg delete 'HKLM\Software\RASENKO 3' /f </dev/null >/dev/null 2>&1
register() { bash "$top/tools/register-world.sh" "$build" "$userworld/world"; }
register || exit 1
# Again: nothing to do. Then a changed game file and another registered folder are put back.
game="$fresh/drive_c/GOG Games/RASENKO 3"
again=$(register) || exit 1
[ -z "$again" ] || { echo "FAIL: a second registration changed something: $again"; exit 1; }
printf 'x' >>"$game/gl.cfg"
"$top/tools/wine-run" reg add 'HKLM\Software\RASENKO 3' /v InstalledTo /t REG_SZ /d 'D:\Anderswo' /f \
  </dev/null >/dev/null 2>&1
again=$(register) || exit 1
cmp -s "$game/gl.cfg" "$userworld/world/installations/gog/gl.cfg" && [ "$(printf '%s\n' "$again" | wc -l)" = 2 ] ||
  { echo "FAIL: a changed installation or registry entry was not put back: $again"; exit 1; }
echo "ok: the registration is idempotent and puts a changed installation back"
R3_RELEASE_DIR=$userworld "$top/tools/wine-run" "$driver"
