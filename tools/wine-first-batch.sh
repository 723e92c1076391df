#!/usr/bin/env bash
# Runs the first batch of Wine tests of a fresh clone again and again, each time on a new
# Xvfb and (with "fresh") a brand-new Wine prefix made the way tools/setup.sh makes the
# project's, or (with "warm") one prefix made once and kept: a hang that only a new prefix
# shows tells the two apart. A run that has not ended after R3_BATCH_LIMIT seconds counts as
# a hang: the backtraces of every Wine process go to its log, then it is ended.
#   tools/wine-first-batch.sh WIN32-BUILD RUNS fresh|warm [TEST-REGEX]
# R3_BATCH_JOBS (default 6) tests at once, on the CPUs R3_BATCH_CPUS (a taskset list; default
# all); WORK (default /tmp/r3-first-batch-$$) keeps the logs, and the prefixes of hung runs
# (about 600 MB each). The build's test-time data is removed before each run, so that ctest
# starts the tests in the order of a fresh clone; with "fresh", also the test server's state.
# Example (the first batch of a 13-core fresh clone, squeezed onto 6 CPUs):
#   R3_BATCH_JOBS=10 R3_BATCH_CPUS=8-13 tools/wine-first-batch.sh build/dev-NAME-win32 8 fresh \
#     '^wine\.(core|launcher\.1|crash|net|wndproc|link_stamps|e2e\.(profile|workshop|fxp|content)_crash)$'
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$(cd "${1:?usage: wine-first-batch.sh WIN32-BUILD RUNS fresh|warm [TEST-REGEX]}" && pwd)
runs=${2:?runs}
mode=${3:?fresh or warm}
regex=${4:-'^wine\.(core|launcher\.1|crash|net|e2e\.profile_crash|e2e\.workshop_crash|e2e\.fxp_crash)$'}
jobs=${R3_BATCH_JOBS:-6}
limit=${R3_BATCH_LIMIT:-300}
work=${WORK:-/tmp/r3-first-batch-$$}
mkdir -p "$work"

# A prefix as tools/setup.sh makes it: wineboot without a display, then unmanaged windows.
make_prefix() {
  local p=$1
  rm -rf "$p"; mkdir -p "$(dirname "$p")"
  WINEPREFIX=$p WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= \
    wineboot --init >/dev/null 2>&1 || true
  timeout 120 env WINEPREFIX=$p wineserver -w || true
  WINEPREFIX=$p WINEARCH=win32 WINEDEBUG=-all DISPLAY= \
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  timeout 120 env WINEPREFIX=$p wineserver -w || true
  touch "$p/.ok" "$p/.unmanaged"
}

hangs=0
warm_prefix=$work/prefix-warm
[ "$mode" = warm ] && [ ! -f "$warm_prefix/.ok" ] && make_prefix "$warm_prefix"
for i in $(seq 1 "$runs"); do
  if [ "$mode" = fresh ]; then
    prefix=$work/prefix-$i; make_prefix "$prefix"
    # As in a fresh clone: the test server makes a new CA, and the tests' data is new.
    rm -rf "$build/net-server" "$build/net-server-mods" "$build/net-data"
  else
    prefix=$warm_prefix
  fi
  log=$work/run-$i.log
  rm -f "$build/Testing/Temporary/CTestCostData.txt" "$build/Testing/Temporary/LastTestsFailed.log"
  (
    trap r3_cleanup EXIT
    r3_start_xvfb
    export R3_WINEPREFIX=$prefix
    cd "$build"
    setsid ${R3_BATCH_CPUS:+taskset -c "$R3_BATCH_CPUS"} unshare -n -- bash -c 'ip link set lo up && . "$0/tools/lib.sh" && R3_WIN32_DIR=$1 r3_start_wineserver && shift 2 && exec ctest "$@"' \
      "$r3_top" "$build" x -j "$jobs" -R "$regex" --output-on-failure >"$log" 2>&1 </dev/null &
    ctest_pid=$!
    t0=$SECONDS
    while kill -0 "$ctest_pid" 2>/dev/null && [ $((SECONDS - t0)) -lt "$limit" ]; do sleep 1; done
    if kill -0 "$ctest_pid" 2>/dev/null; then
      echo "run $i: HANG after $limit s ($prefix, DISPLAY=$DISPLAY)"
      r3_wine_backtraces "$prefix" >"$work/run-$i.backtraces" 2>&1
      kill -- -"$ctest_pid" 2>/dev/null
      wait "$ctest_pid" 2>/dev/null
      exit 3
    fi
    wait "$ctest_pid"; rc=$?
    echo "run $i: ended in $((SECONDS - t0)) s, ctest $rc: $(grep -E 'tests passed|tests failed' "$log")"
    exit 0
  )
  result=$?
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  # A fresh prefix is kept only when its run hung (about 600 MB each).
  if [ $result = 3 ]; then hangs=$((hangs + 1)); elif [ "$mode" = fresh ]; then rm -rf "$prefix"; fi
done
echo "$mode prefixes: $hangs hang(s) in $runs run(s); logs in $work"
