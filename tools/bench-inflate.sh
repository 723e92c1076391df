#!/usr/bin/env bash
# Benchmark (not part of the test command): inflateBounded (libdeflate) against zlib's
# uncompress and LodePNG's zlib decoder on the same data, optimised and without sanitizers, in build/bench.
#   tools/bench-inflate.sh [MEGABYTES]   (default 100)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DR3_SANITIZE=OFF >/dev/null
cmake --build build/bench --target inflate_bench
build/bench/tests/launcher/content/inflate_bench "${1:-100}"
