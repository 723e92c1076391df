# Shared pieces of the start and test commands (sourced).
r3_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
r3_jobs=${R3_JOBS:-$(nproc 2>/dev/null || echo 2)}

r3_build() { # preset [targets...]
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null
  if [ $# -gt 0 ]; then cmake --build --preset "$preset" --target "$@"; else cmake --build --preset "$preset"; fi
}

# Starts a private Xvfb server unless R3_USE_DISPLAY=1 and a display exists; sets DISPLAY.
# The server ends with the calling shell (trap set by the caller through r3_cleanup).
r3_xvfb_pid=
r3_start_xvfb() {
  local n
  # Start the search at a number of our own so that parallel runs rarely collide.
  for n in $(seq $((90 + $$ % 400)) 600); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  r3_xvfb_pid=$!
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.05
  done
  export DISPLAY=":$n"
}

# Keeps one wineserver up for the whole run: each Wine process start is then quick.
r3_start_wineserver() {
  export WINEPREFIX=${R3_WINEPREFIX:-$r3_top/build/wineprefix}
  WINEPREFIX=$WINEPREFIX wineserver -p 2>/dev/null || true
  # Start Wine's own services now, with their output going nowhere: started by the first
  # test instead, they would inherit that test's pipes and ctest would wait on them.
  "$r3_top/tools/wine-run" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

r3_cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; fi
  if [ -n "$r3_xvfb_pid" ]; then kill "$r3_xvfb_pid" 2>/dev/null || true; fi
}
