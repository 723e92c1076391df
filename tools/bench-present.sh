#!/usr/bin/env bash
# Present costs under Wine, on each screen size in turn (a private Xvfb each: 1280x1024,
# 1920x1080 and 3840x2160 unless R3_BENCH_SCREENS names others). Per screen and display
# mode: one present of the HD frame and one of the native picture against a memcpy of the
# picture the window shows, with ratio, aim (at most 1 ms) and whether it holds, and our
# scaler alone; then the whole shim's cost per frame of the stand-in game's menu frames in
# each mode and with the native picture forced, against the same frames with the stand-in
# renderer alone (aim: at most 2 ms per frame).
#   tools/bench-present.sh [WIN32_BUILD_DIR] [PRESENTS] [FRAMES]
# Defaults: build/win32, 50 presents per measurement, 300 game frames. Not part of ctest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=${1:-$r3_top/build/win32}
presents=${2:-50}
frames=${3:-300}
screens=${R3_BENCH_SCREENS:-1280x1024 1920x1080 3840x2160}
cmake --build "$build" --target present_bench standins R3HD >/dev/null
for f in "$build/standin/present_bench.exe" "$build/standin/R3REAL.dll" "$build/standin/rasenko3.exe" "$build/D3D_Dll.dll"; do
  [ -f "$f" ] || { echo "bench-present: $f missing; build the win32 preset first" >&2; exit 1; }
done
work=$(mktemp -d)
xvfb=
stop_screen() {
  if [ -n "${WINEPREFIX:-}" ]; then WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  xvfb=
}
trap 'stop_screen; rm -rf "$work"' EXIT
# A private Xvfb of the given size (the project's usual one is 1280x1024), and a
# wineserver started on it: Wine's desktop takes its size from the display it starts on.
start_screen() {
  local n
  for n in $(seq $((600 + $$ % 300)) 999); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 "${1}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  export DISPLAY=":$n"
  r3_start_wineserver
}

# The same game frames through the shim (in a mode, or with the native picture forced) and
# with the stand-in renderer alone.
game_folder() { # dir renderer-dll mode
  mkdir -p "$1"
  cp "$build/standin/rasenko3.exe" "$build/standin/R3REAL.dll" "$1/"
  printf 'DLL = %s\r\nWINDOW = 1\r\n' "$2" > "$1/gl.cfg"
  printf '[Display]\r\nMode=%s\r\nWindowWidth=0\r\n' "$3" > "$1/R3HD.ini"
}
frame_ms() { # dir [env...]
  local dir=$1; shift
  (cd "$dir" && env "$@" "$r3_top/tools/wine-run" rasenko3.exe frames "$frames" >/dev/null 2>&1) || true
  sed -n 's/.*frames n=[0-9]* ms_per_frame=\([0-9.]*\).*/\1/p' "$dir/game-report.txt" 2>/dev/null | tail -1
}

for screen in $screens; do
  echo "=== screen $screen ==="
  start_screen "$screen"
  "$r3_top/tools/wine-run" "$build/standin/present_bench.exe" "$presents"
  echo
  game_folder "$work/$screen/alone" R3REAL.dll windowed
  alone=$(frame_ms "$work/$screen/alone")
  [ -n "$alone" ] || { echo "bench-present: no frame figure from the stand-in renderer alone" >&2; exit 1; }
  echo "menu frame with the stand-in renderer alone: $alone ms (the anchor)"
  printf '%-34s %10s %12s %9s   %-9s\n' "through the shim" "frame" "shim's cost" "ratio" "aim"
  for run in windowed fullscreen_4_3 fullscreen_stretched native:windowed native:fullscreen_4_3 native:fullscreen_stretched; do
    mode=${run#native:}
    envs=()
    label=$mode
    if [ "$run" != "$mode" ]; then envs=(R3HD_FORCE_NATIVE=1); label="$mode, native forced"; fi
    dir="$work/$screen/${run/:/-}"
    game_folder "$dir" d3d_dll.dll "$mode"
    cp "$build/D3D_Dll.dll" "$dir/"
    ms=$(frame_ms "$dir" "${envs[@]}")
    if [ -z "$ms" ]; then echo "$label: no frame figure" >&2; cat "$dir/game-report.txt" >&2 || true; continue; fi
    awk -v l="$label" -v s="$ms" -v a="$alone" 'BEGIN {
      c = s - a; printf "%-34s %7.3f ms %9.3f ms %7.1f x   <= 2 ms   %s\n", l, s, c, s / a, (c <= 2 ? "holds" : "MISSED") }'
  done
  stop_screen
  echo
done
