# Shared pieces of the start and test commands (sourced).
r3_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
r3_jobs=${R3_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Runs one step of a command with its output in a log file: one line on the screen, the
# log's end only when the step fails.
#   r3_step "what it does" LOG command [args...]
r3_step() {
  local what=$1 log=$2 t0=$SECONDS rc=0
  shift 2
  printf '%s ... ' "$what"
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 </dev/null || rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAILED ($((SECONDS - t0)) s)"
    echo "--- the last lines of $log:" >&2
    tail -n 40 "$log" >&2
    return $rc
  fi
  echo "done ($((SECONDS - t0)) s)"
}

r3_build() { # preset [targets...]
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null
  if [ $# -gt 0 ]; then cmake --build --preset "$preset" --target "$@"; else cmake --build --preset "$preset"; fi
}

# The display the Wine programs draw on: with R3_USE_DISPLAY=1 the one in DISPLAY (it must
# answer), otherwise a private Xvfb server; sets DISPLAY. Ends the calling script with a
# clear message when no display answers: GUI tests on a display that is not there yet fail
# in confusing ways (no window, no device context). The server ends with the calling shell
# (trap set by the caller through r3_cleanup). R3_DISPLAY_WAIT: seconds to wait (default 60).
r3_xvfb_pid=
r3_display_answers() { xdpyinfo -display "$1" >/dev/null 2>&1; }
r3_start_xvfb() {
  local wait=${R3_DISPLAY_WAIT:-60}
  if [ "${R3_USE_DISPLAY:-}" = 1 ]; then
    if [ -z "${DISPLAY:-}" ]; then
      echo "R3_USE_DISPLAY=1, but DISPLAY is not set: no display to use" >&2; exit 1
    fi
    r3_display_answers "$DISPLAY" || { echo "R3_USE_DISPLAY=1, but the display $DISPLAY does not answer (xdpyinfo)" >&2; exit 1; }
    return 0
  fi
  command -v xdpyinfo >/dev/null || { echo "xdpyinfo is missing (package x11-utils); run tools/setup.sh" >&2; exit 1; }
  local n attempt log i
  log=$(mktemp "${TMPDIR:-/tmp}/r3-xvfb.XXXXXX")
  # Start the search at a number of our own so that parallel runs rarely collide; a server
  # that finds its number taken after all ends at once, and the next free number is tried.
  n=$((90 + $$ % 400))
  for attempt in 1 2 3 4 5; do
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$log" 2>&1 &
    r3_xvfb_pid=$!
    for i in $(seq 1 $((wait * 5))); do
      kill -0 "$r3_xvfb_pid" 2>/dev/null || break
      if r3_display_answers ":$n"; then
        rm -f "$log"
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.2
    done
    if kill -0 "$r3_xvfb_pid" 2>/dev/null; then
      kill "$r3_xvfb_pid" 2>/dev/null; wait "$r3_xvfb_pid" 2>/dev/null
      r3_xvfb_pid=
      echo "the private Xvfb server :$n did not answer within $wait s (R3_DISPLAY_WAIT); its output:" >&2
      cat "$log" >&2; rm -f "$log"; exit 1
    fi
    wait "$r3_xvfb_pid" 2>/dev/null
    r3_xvfb_pid=
    n=$((n + 1))
  done
  echo "could not start a private Xvfb server (five attempts); the last one said:" >&2
  cat "$log" >&2; rm -f "$log"; exit 1
}

# Keeps one wineserver up for the whole run: each Wine process start is then quick.
r3_start_wineserver() {
  export WINEPREFIX=${R3_WINEPREFIX:-$r3_top/build/wineprefix}
  WINEPREFIX=$WINEPREFIX wineserver -p 2>/dev/null || true
  # Start Wine's own services now, with their output going nowhere: started by the first
  # test instead, they would inherit that test's pipes and ctest would wait on them.
  "$r3_top/tools/wine-run" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  # With a win32 build at hand (R3_WIN32_DIR, default the current folder): one window made
  # and destroyed brings up the prefix's desktop before test programs start side by side.
  local ready=${R3_WIN32_DIR:-$PWD}/tests/wine_ready.exe
  if [ -f "$ready" ] && [ -n "${DISPLAY:-}" ]; then
    "$r3_top/tools/wine-run" "$ready" </dev/null >/dev/null || echo "Wine could not make a window on $DISPLAY" >&2
  fi
}

# A Wine prefix for a user of the start command, or for the first-run test: a copy of the
# project's prefix without launcher data and without the game, whose user folders (Desktop,
# Documents, ...) are folders of the prefix instead of links into the Unix home, and with
# Wine's menu builder switched off, so that nothing the launcher makes (the desktop link
# and the menu entries and icons Wine would derive from it) lands outside the prefix.
# Safe to run again on such a prefix (an existing one keeps its data).
#   r3_user_prefix BASE_PREFIX TARGET_PREFIX
r3_user_prefix() {
  local base=$1 target=$2 user entry
  if [ ! -f "$target/system.reg" ]; then
    rm -rf "$target.tmp"
    cp -a "$base" "$target.tmp" || return 1
    rm -rf "$target.tmp"/drive_c/users/*/AppData/Local/Rasenko3-HD-Fan* "$target.tmp/drive_c/GOG Games"
    rm -f "$target.tmp/.menubuilder-off"
    rm -rf "$target" && mv "$target.tmp" "$target" || return 1
  fi
  for user in "$target"/drive_c/users/*/; do
    for entry in "$user"*; do
      if [ -L "$entry" ]; then rm -f "$entry" && mkdir "$entry"; fi
    done
  done
  if [ ! -f "$target/.menubuilder-off" ]; then
    WINEPREFIX=$target WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d" DISPLAY= \
      wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d '' /f \
      </dev/null >/dev/null 2>&1 || return 1
    WINEPREFIX=$target wineserver -w 2>/dev/null || true
    touch "$target/.menubuilder-off"
  fi
}

# Runs ctest (with the given arguments, in the current folder) for Wine test programs with
# the project's wineserver kept up. Where the machine allows it (root, unshare, ip), the
# wineserver and the tests get a network of their own, a private loopback: Wine's sockets
# belong to the wineserver, and the network tests' server binds the fixed port of the test
# world's endpoints, which other runs on the same machine (other build trees, other
# checkouts) bind too. The X display and the wineserver are reached through socket files,
# which the private network does not change.
r3_private_net_possible() {
  [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && command -v ip >/dev/null && unshare -n true 2>/dev/null
}
# A Wine test that times out runs once more (ctest --repeat after-timeout:2): seen in the
# fresh-clone runs of the test command, a test program's first window hung inside Wine's
# display set-up (CreateWindowExW -> LoadImageW -> CreateDCW "DISPLAY" -> win32u) with the
# X server answering. A failure is never repeated, and ctest's log shows the timed-out run.
# So that the next hang shows its cause: a Wine test that comes within 45 s of its time limit
# has the backtraces of every Wine process written to a file first (r3_hang_watch).
r3_wine_ctest() {
  export WINEPREFIX=${R3_WINEPREFIX:-$r3_top/build/wineprefix}
  local limits rc
  limits=$(mktemp "${TMPDIR:-/tmp}/r3-limits.XXXXXX")
  r3_test_limits "$@" >"$limits"
  set -- --repeat after-timeout:2 "$@"
  if [ "${R3_SHARED_NET:-}" != 1 ] && r3_private_net_possible; then
    echo "(Wine tests in a network of their own: a private loopback)"
    unshare -n -- bash -c 'ip link set lo up && . "$0/tools/lib.sh" && r3_start_wineserver && r3_ctest_lines "$@"' \
      "$r3_top" "$@" 2>&1 | r3_hang_watch "$limits" "$WINEPREFIX" "${R3_WIN32_DIR:-$PWD}"
    rc=${PIPESTATUS[0]}
  else
    r3_start_wineserver
    r3_ctest_lines "$@" 2>&1 | r3_hang_watch "$limits" "$WINEPREFIX" "${R3_WIN32_DIR:-$PWD}"
    rc=${PIPESTATUS[0]}
  fi
  rm -f "$limits"
  return "$rc"
}

# "NAME SECONDS" for each test the ctest arguments select (its time limit), from ctest's
# own listing; nothing when python3 is missing (r3_hang_watch then never writes).
r3_test_limits() {
  command -v python3 >/dev/null || return 0
  ctest --show-only=json-v1 "$@" 2>/dev/null | python3 -c '
import json, sys
for t in json.load(sys.stdin).get("tests", []):
    for p in t.get("properties", []):
        if p.get("name") == "TIMEOUT":
            print(t["name"], int(float(p["value"])))
' 2>/dev/null || true
}

# Backtraces of all threads of every process of a Wine prefix's wineserver: the Windows side
# from winedbg, the Unix side (win32u, the X11 driver, libX11, system calls) from gdb when it
# is installed. Attaching stops each process for a moment.
#   r3_wine_backtraces PREFIX
r3_wine_backtraces() {
  local prefix=$1 wpid pid
  echo "--- Wine processes of $prefix ($(date -u '+%F %T') UTC)"
  WINEPREFIX=$prefix WINEDEBUG=-all timeout 60 winedbg --command "info process" 2>&1
  # The Unix side first: it is quick, and the time left before the limit is short.
  if command -v gdb >/dev/null; then
    for pid in $(grep -lzx "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
      case $(readlink "/proc/$pid/exe" 2>/dev/null) in */wine*) ;; *) continue ;; esac
      echo "--- Unix process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
      timeout 60 gdb -p "$pid" -batch -ex 'thread apply all bt' 2>&1 | grep -E '^(Thread|#)'
    done
  fi
  for wpid in $(WINEPREFIX=$prefix WINEDEBUG=-all timeout 60 winedbg --command "info process" 2>/dev/null |
                awk '$1 ~ /^[0-9a-f]+$/ && length($1) == 8 {print $1}'); do
    echo "--- Windows process 0x$wpid"
    printf 'attach 0x%s\nbt all\ndetach\nquit\n' "$wpid" |
      WINEPREFIX=$prefix WINEDEBUG=-all timeout 60 winedbg 2>&1 | grep -v '^Wine-dbg>$'
  done
}

# ctest with its output on a terminal of its own (script): into a pipe it writes in blocks,
# and a test's end would show late. No colours; the tests' input stays /dev/null.
r3_ctest_lines() {
  CLICOLOR=0 script -qfec "$(printf '%q ' ctest "$@") </dev/null" /dev/null
}

# Passes ctest's output through (r3_ctest_lines). A test still running 45 s (a quarter of a
# short limit) before its time limit (LIMITS: "NAME SECONDS" lines) is taken for a hang: the backtraces of the prefix's
# processes go to OUTDIR/wine-hang-NAME.txt (once per start of the test), and a line names
# the file.
#   ctest ... | r3_hang_watch LIMITS PREFIX OUTDIR
r3_hang_watch() {
  local limits=$1 prefix=$2 outdir=$3 line name seconds rc file margin
  local -A limit=() started=() dumped=()
  while read -r name seconds; do limit[$name]=$seconds; done <"$limits"
  while :; do
    if IFS= read -r -t 5 line; then
      line=${line%$'\r'}
      printf '%s\n' "$line"
      if [[ $line =~ Start\ +[0-9]+:\ ([^ ]+)$ ]]; then
        started[${BASH_REMATCH[1]}]=$SECONDS; unset "dumped[${BASH_REMATCH[1]}]"
      elif [[ $line =~ Test\ +\#[0-9]+:\ ([^ ]+)\ [.*] ]]; then
        unset "started[${BASH_REMATCH[1]}]"
      fi
    else
      rc=$?
      [ $rc -gt 128 ] || { printf '%s' "$line"; break; }   # the end of the output
      printf '%s' "$line"   # read timed out (above 128) with part of a line
    fi
    for name in "${!started[@]}"; do
      [ -n "${limit[$name]:-}" ] && [ -z "${dumped[$name]:-}" ] || continue
      margin=$((limit[$name] / 4)); [ $margin -le 45 ] || margin=45
      [ $((SECONDS - started[$name])) -ge $((limit[$name] - margin)) ] || continue
      dumped[$name]=1
      file=$outdir/wine-hang-$name.txt
      echo "($name is near its time limit of ${limit[$name]} s: backtraces of the Wine processes go to $file)"
      # In the background: ctest's output keeps flowing meanwhile (it takes a while).
      r3_wine_backtraces "$prefix" >"$file" 2>&1 &
    done
  done
  wait
}

# A benchmark program under Wine on a private display: builds TARGET in BUILD, checks that
# the files after "--" exist (the program first), then runs the program with ARGS.
#   r3_bench_program NAME BUILD TARGET FILE... -- ARGS...
r3_bench_program() {
  local name=$1 build=$2 target=$3 f; shift 3
  local files=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do files+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  cmake --build "$build" --target "$target" >/dev/null
  for f in "${files[@]}"; do
    [ -f "$f" ] || { echo "$name: $f missing; build the win32 preset first" >&2; exit 1; }
  done
  trap r3_cleanup EXIT
  r3_start_xvfb
  r3_start_wineserver
  "$r3_top/tools/wine-run" "${files[0]}" "$@"
}

r3_cleanup() {
  # The prefix whose wineserver this run kept up (r3_wine_ctest may have run in a subshell).
  local prefix=${WINEPREFIX:-${R3_WINEPREFIX:-}}
  if [ -n "$prefix" ]; then WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; fi
  if [ -n "$r3_xvfb_pid" ]; then kill "$r3_xvfb_pid" 2>/dev/null || true; fi
}
