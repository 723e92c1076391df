#!/usr/bin/env bash
# Builds everything and runs every test: host tests (Linux, ASan/UBSan, fuzz corpus
# replays, r3tool) and Wine tests (the i686 programs in the project's own prefix, GUI
# tests on a private Xvfb). Installs what it needs first; safe to run again.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
start=$(date +%s)
bash tools/setup.sh || exit 1
# Warnings are errors in these builds (a developer's build keeps them as warnings), and the
# host tree is built once more with clang: a construct only one compiler accepts fails here.
cmake --preset host -DR3_WERROR=ON >/dev/null && r3_build host || exit 1
cmake --preset host-clang -DR3_WERROR=ON >/dev/null && r3_build host-clang || exit 1
cmake --preset win32 -DR3_WERROR=ON >/dev/null && r3_build win32 || exit 1
trap r3_cleanup EXIT
r3_start_xvfb
built=$(date +%s)
echo "set-up and builds took $(( built - start )) s"
status=0
echo "=== Host tests (Linux, ASan/UBSan) ==="
ctest --preset host -j "$r3_jobs" || status=1
echo "=== Host tests built with clang (ASan/UBSan) ==="
ctest --preset host-clang -j "$r3_jobs" || status=1
hosted=$(date +%s)
echo "=== Wine tests (i686 Windows programs under Wine, DISPLAY=$DISPLAY) ==="
R3_WIN32_DIR=$r3_top/build/win32 r3_wine_ctest --preset win32 -j "$r3_jobs" || status=1
echo "host tests took $(( hosted - built )) s, Wine tests $(( $(date +%s) - hosted )) s"
echo "test command took $(( $(date +%s) - start )) s; result: $([ $status = 0 ] && echo PASSED || echo FAILED)"
exit $status
