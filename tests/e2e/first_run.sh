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
# The prefix as the start command makes its user's prefix: Desktop, Documents and the like
# are folders of this prefix (the desktop link lands inside it), Wine's menu builder is off.
rm -rf "$fresh"
. "$top/tools/lib.sh"
. "$top/tools/deps.env"
r3_user_prefix "$base" "$fresh" || { echo "could not make the prefix $fresh from $base"; exit 1; }
# Nothing of the first run may land outside the prefix and the build folder: no desktop
# link, menu entry or icon of ours in the Unix home (Wine names the latter after the link).
marker=$build/first-run-started
touch "$marker"
outside() {
  find "$HOME" -xdev -path "$HOME/.cache/rasenko3-hd" -prune -o -newer "$marker" -iname '*rasenko*' -print 2>/dev/null |
    grep -v -F -e "$build" -e "$top/build" | head -n 20
}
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
# Under the start command's German locale (when this machine has it).
if locale -a 2>/dev/null | grep -qix "$(echo "$R3_LOCALE" | sed 's/UTF-8/utf8/')"; then export LANG=$R3_LOCALE LC_ALL=$R3_LOCALE; fi
R3_RELEASE_DIR=$userworld "$top/tools/wine-run" "$driver"
rc=$?
# The start command's second run: the release launcher is made again from the same sources
# (the same bytes), and its setup opens the installed launcher with the profile made above.
if [ $rc = 0 ]; then
  cp "$userworld/Rasenko3-HD-Fan-Edition.exe" "$build/first-run-release-1.exe"
  bash "$top/tools/user-world.sh" "$build" "$host" "$userworld" || { echo "could not make the user's world again"; exit 1; }
  if cmp -s "$build/first-run-release-1.exe" "$userworld/Rasenko3-HD-Fan-Edition.exe"; then
    echo "ok: the release launcher made again has the same bytes"
  else
    echo "FAIL: the release launcher made again differs from the first: $(cmp "$build/first-run-release-1.exe" \
      "$userworld/Rasenko3-HD-Fan-Edition.exe" 2>&1 | head -n 1)"
    rc=1
  fi
  rm -f "$build/first-run-release-1.exe"
  R3_RELEASE_DIR=$userworld "$top/tools/wine-run" "$driver" again || rc=1
fi
written=$(outside)
if [ -n "$written" ]; then
  echo "FAIL: the first run wrote outside the prefix and the build folder:"
  printf '  %s\n' "$written"
  rc=1
else
  echo "ok: nothing written outside the prefix and the build folder (desktop link, menu entries, icons)"
fi
exit $rc
