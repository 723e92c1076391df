#!/usr/bin/env bash
# Benchmark: the D6.1 content step (the 518 pictures out of the banner program, the program
# edited, the 877 files of "Data.g4" streamed out of the raw data archive, every check of the
# step) under Wine on inputs of the real shape the benchmark makes itself, against the floor
# of reading its three inputs once and writing every file it leaves once, in the same run.
#   tools/bench-d61.sh [WIN32_BUILD_DIR] [ROUNDS]   (default build/win32, 5 rounds)
# Prints both times of each round with their ratio and the step's parts, the median ratio with
# its aim (at most 1.5) and whether it holds, and the ratio against the floor with every
# picture and data file read back twice (what the step's proofs read), one file after another
# and in batches of the file seam's batch read (as the step reads them back).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
build=${1:-build/win32}
rounds=${2:-5}
work=$r3_top/$build/bench-d61
rm -rf "$work"; mkdir -p "$work"
export R3_WINEPREFIX=${R3_WINEPREFIX:-$r3_top/build/wineprefix}
r3_bench_program bench-d61 "$build" e2e_d61_bench "$build/tests/e2e/e2e_d61_bench.exe" -- "Z:${work//\//\\}" "$rounds"
rm -rf "$work"
