#!/usr/bin/env bash
# Builds what the start needs and starts the launcher under Wine (on a private Xvfb when
# there is no display) in the user's prefix build/userprefix (R3_WINEPREFIX to choose
# another, never ~/.wine). Installs what it needs first; safe to run again. On a machine
# without the game, the test world's GOG installation is put into that prefix the way its
# installer would (tools/register-world.sh), so the launcher has an original to offer. What
# starts is the launcher as a release ships it (tools/user-world.sh, build/user): the setup
# program with the local HD pack behind its program image, so a first profile with HD needs
# no download. It runs under a German locale (R3_LOCALE in tools/deps.env), so Wine's own
# dialogs speak German too.
# Only the programs the start uses are built (r3tool on the host; the shim, the stand-in
# renderer and game logic for Windows; the release-shaped launcher), not the tests, in
# build folders of their own: one line per step, each step's output in build/start-logs,
# shown when the step fails.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# shellcheck source=deps.env
. "$r3_top/tools/deps.env"
cd "$r3_top"
logs=build/start-logs
t0=$SECONDS
r3_step "set-up (packages, mingw libraries, Wine prefix)" "$logs/setup.log" bash tools/setup.sh
# Build folders of its own, optimised without debug information or sanitizers (the test
# command's build/host and build/win32 carry those for the tests): about a third less to
# compile on the way to the launcher.
lean=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
start_tools() {
  cmake --preset host -B build/start-host -DR3_SANITIZE=OFF "${lean[@]}" >/dev/null &&
    cmake --build build/start-host --target r3tool
}
start_win32() {
  cmake --preset win32 -B build/start-win32 -DR3_HOST_TOOLS="$r3_top/build/start-host/bin" "${lean[@]}" >/dev/null &&
    cmake --build build/start-win32 --target R3HD R3REAL standin_game_logic
}
r3_step "host tools (r3tool, build/start-host)" "$logs/host.log" start_tools
r3_step "shim, stand-in renderer and game logic (win32, build/start-win32)" "$logs/win32.log" start_win32
r3_step "the release-shaped launcher and its world (build/user)" "$logs/user-world.log" \
  bash tools/user-world.sh build/start-win32 build/start-host/bin build/user
trap r3_cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  r3_start_xvfb
  echo "no display: the launcher runs on a private Xvfb ($DISPLAY)"
fi
# The user's prefix: a copy of the project's prefix made at the first start, so that what a
# user installs and creates here never meets the tests, which run in build/wineprefix. Its
# Desktop is a folder of the prefix (the setup's desktop link lands there) and Wine's menu
# builder is off: nothing goes to the Unix home.
export R3_WINEPREFIX=${R3_WINEPREFIX:-$r3_top/build/userprefix}
r3_step "the user's Wine prefix ($R3_WINEPREFIX)" "$logs/prefix.log" r3_user_prefix build/wineprefix "$R3_WINEPREFIX"
# No persistent wineserver here (unlike the test command): the wait below ends with it.
export WINEPREFIX=$R3_WINEPREFIX
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
r3_step "the world's GOG installation in the prefix" "$logs/register-world.log" \
  bash tools/register-world.sh build/start-win32 build/user/world
export LANG=$R3_LOCALE LC_ALL=$R3_LOCALE
echo "starting the launcher ($(( SECONDS - t0 )) s after the start; its desktop link goes to" \
  "$(ls -d "$R3_WINEPREFIX"/drive_c/users/*/Desktop 2>/dev/null | grep -v /Public/ | head -n 1))"
exec_rc=0
tools/wine-run build/user/Rasenko3-HD-Fan-Edition.exe "$@" || exec_rc=$?
# The setup hands over to the installed launcher and ends; the clean-up would stop that one
# with the wineserver. Wait until every program of the prefix has ended (the launcher, a
# game it started): the wineserver then goes by itself.
wineserver -w 2>/dev/null || true
exit $exec_rc
