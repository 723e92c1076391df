#!/usr/bin/env bash
# Long fuzzing run (not part of the test command): builds the fuzz targets with clang and
# libFuzzer (preset "fuzz", build/fuzz) and runs each for SECONDS (default 120), growing its
# corpus in build/fuzz/corpus/<name> from the seeds in tests/fuzz/corpus/<name>.
#   tools/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
bash tools/setup.sh
need=""
command -v clang++ >/dev/null || need="$need clang"
dpkg-query -W -f='${Status}' libfuzzer-14-dev 2>/dev/null | grep -q 'ok installed' || need="$need libfuzzer-14-dev"
[ -z "$need" ] || apt-get install -y -qq --no-install-recommends $need
secs=${1:-120}; [ $# -gt 0 ] && shift
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build/fuzz/tests/*/fuzz_* build/fuzz/tests/*/*/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi
for t in "${targets[@]}"; do
  bin=$(find build/fuzz -type f -name "fuzz_$t" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "no fuzz target $t"; exit 1; }
  mkdir -p "build/fuzz/corpus/$t"
  echo "=== fuzzing $t for $secs s ==="
  "$bin" -max_total_time="$secs" -print_final_stats=1 "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t"
done
