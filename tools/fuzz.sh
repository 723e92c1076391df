#!/usr/bin/env bash
# Long fuzzing run (not part of the test command): builds the fuzz targets with clang and
# libFuzzer (preset "fuzz", build/fuzz) and runs each for SECONDS (default 120), growing its
# corpus in build/fuzz/corpus/<name> from the seeds in tests/fuzz/corpus/<name>. Only the
# fuzz targets are built, not the rest of the host tree. A target that finds a fault leaves
# its crash file in build/fuzz/findings/<name>; the run goes on with the next target and
# fails at the end.
#   tools/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
bash tools/setup.sh
need=""
command -v clang++ >/dev/null || need="$need clang"
# clang's own libFuzzer runtime (Debian: libclang-rt-14-dev, which clang pulls in).
[ -f "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)" ] || need="$need libclang-rt-14-dev"
[ -z "$need" ] || apt-get install -y -qq --no-install-recommends $need
secs=${1:-120}; [ $# -gt 0 ] && shift
cmake --preset fuzz >/dev/null
# The build's own list of fuzz targets (the one the replay in the test command uses),
# written at configure time: "name<TAB>program" per line.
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
build=()
for t in "${targets[@]}"; do
  [ -n "${program[$t]:-}" ] || { echo "no fuzz target $t (known: ${known[*]})"; exit 1; }
  build+=("fuzz_$t")
done
cmake --build --preset fuzz --target "${build[@]}"
failed=()
for t in "${targets[@]}"; do
  bin=${program[$t]}
  mkdir -p "build/fuzz/corpus/$t" "build/fuzz/findings/$t"
  echo "=== fuzzing $t for $secs s ==="
  "$bin" -max_total_time="$secs" -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$t/" \
    "build/fuzz/corpus/$t" "tests/fuzz/corpus/$t" || failed+=("$t")
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz targets with findings: ${failed[*]} (build/fuzz/findings/)"; exit 1; }
echo "fuzzing done: ${#targets[@]} targets, nothing found"
