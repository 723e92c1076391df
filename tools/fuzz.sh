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
# The build's own list of fuzz targets (the one the replay in the test command uses):
# "name<TAB>program" per line.
list=build/fuzz/fuzz_targets.txt
[ -f "$list" ] || { echo "no fuzz target list $list"; exit 1; }
declare -A program=()
known=()
while IFS=$'\t' read -r name bin; do
  [ -n "$name" ] || continue
  program[$name]=$bin; known+=("$name")
done < "$list"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${known[@]}")
for t in "${targets[@]}"; do
  bin=${program[$t]:-}
  [ -n "$bin" ] && [ -x "$bin" ] || { echo "no fuzz target $t (known: ${known[*]})"; exit 1; }
  mkdir -p "build/fuzz/corpus/$t"
  echo "=== fuzzing $t for $secs s ==="
  "$bin" -max_total_time="$secs" -print_final_stats=1 "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t"
done
