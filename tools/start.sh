#!/usr/bin/env bash
# Builds everything and starts the launcher under Wine (on a private Xvfb when there is
# no display) in the user's prefix build/userprefix (R3_WINEPREFIX to choose another, never
# ~/.wine). Installs what it needs first; safe to run again. On a machine without the game,
# the test world's GOG installation is put into that prefix the way its installer would
# (tools/register-world.sh), so the launcher has an original to offer. What starts is the
# launcher as a release ships it (tools/user-world.sh, build/user): the setup program with
# the local HD pack behind its program image, so a first profile with HD needs no download.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
bash tools/setup.sh
r3_build host
r3_build win32
bash tools/user-world.sh build/win32 build/host/bin build/user
trap r3_cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  r3_start_xvfb
  echo "no display: the launcher runs on a private Xvfb ($DISPLAY)"
fi
# The user's prefix: a copy of the project's prefix made at the first start, without any
# launcher data, so that what a user installs and creates here never meets the tests, which
# run in build/wineprefix.
export R3_WINEPREFIX=${R3_WINEPREFIX:-$r3_top/build/userprefix}
if [ ! -e "$R3_WINEPREFIX" ]; then
  rm -rf "$R3_WINEPREFIX.tmp"
  cp -a build/wineprefix "$R3_WINEPREFIX.tmp"
  rm -rf "$R3_WINEPREFIX.tmp"/drive_c/users/*/AppData/Local/Rasenko3-HD-Fan*
  mv "$R3_WINEPREFIX.tmp" "$R3_WINEPREFIX"
fi
# No persistent wineserver here (unlike the test command): the wait below ends with it.
export WINEPREFIX=$R3_WINEPREFIX
bash tools/register-world.sh build/win32 build/user/world
exec_rc=0
tools/wine-run build/user/Rasenko3-HD-Fan-Edition.exe "$@" || exec_rc=$?
# The setup hands over to the installed launcher and ends; the clean-up would stop that one
# with the wineserver. Wait until every program of the prefix has ended (the launcher, a
# game it started): the wineserver then goes by itself.
wineserver -w 2>/dev/null || true
exit $exec_rc
