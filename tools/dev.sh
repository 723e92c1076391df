#!/usr/bin/env bash
# Developer loop in private build folders, so that several people (or sessions) can build
# in one checkout at once: build/dev-NAME-host and build/dev-NAME-win32.
#   tools/dev.sh NAME [host|win32|all] [ctest arguments...]
# Builds the host and/or win32 trees and runs their tests (Wine tests on a private Xvfb).
# Example: tools/dev.sh alice win32 -R wine.launcher --output-on-failure
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
name=${1:?usage: tools/dev.sh NAME [host|win32|all] [ctest args]}; shift
what=${1:-all}; [ $# -gt 0 ] && shift
hostdir=build/dev-$name-host; windir=build/dev-$name-win32
status=0
# A Wine prefix of this developer's own: parallel runs never see each other's windows
# and stopping one wineserver does not end the others' tests.
export R3_WINEPREFIX=$r3_top/build/dev-$name-prefix
if [ ! -f "$R3_WINEPREFIX/.ok" ] && [ -f build/wineprefix/.ok ]; then
  rm -rf "$R3_WINEPREFIX"; cp -a build/wineprefix "$R3_WINEPREFIX"
fi
if [ "$what" = host ] || [ "$what" = all ] || [ "$what" = win32 ]; then
  cmake --preset host -B "$hostdir" >/dev/null || exit 1
  cmake --build "$hostdir" || exit 1
fi
if [ "$what" = host ] || [ "$what" = all ]; then
  (cd "$hostdir" && ctest -j "$r3_jobs" --output-on-failure "$@") || status=1
fi
if [ "$what" = win32 ] || [ "$what" = all ]; then
  cmake --preset win32 -B "$windir" -DR3_HOST_TOOLS="$r3_top/$hostdir/bin" >/dev/null || exit 1
  cmake --build "$windir" || exit 1
  trap r3_cleanup EXIT
  r3_start_xvfb
  (cd "$windir" && r3_wine_ctest -j "$r3_jobs" --output-on-failure "$@") || status=1
fi
exit $status
