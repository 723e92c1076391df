#!/usr/bin/env bash
# Benchmark: a new profile built from a generated installation of about 600 MB in about
# 3,000 files, against `cp -a` of the same tree on the same disk in the same run, each
# followed by `sync` inside its time (both start from the same warm source after a sync).
#   tools/bench-profile-copy.sh [WIN32_BUILD_DIR] [ROUNDS]   (default build/win32, 3 rounds;
#   needs its test world)
# Prints both times of each round, the launcher's beside `cp -a` as a ratio, where the
# launcher's time goes, and the median ratio with its aim (at most 1.0) and whether it holds;
# then one copy of the same tree on one thread with each kind of Win32 call timed on its own.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
build=${1:-build/win32}
rounds=${2:-3}
cmake --build "$build" --target e2e_profile_bench e2e_copy_calls_bench testworld >/dev/null
bench=$r3_top/$build/bench-profiles
rm -rf "$bench"; mkdir -p "$bench"
cp -a "$build/world/installations/gog" "$bench/Quelle"
# About 600 MB in 3,000 files of mixed sizes below Data.r3 and Data.g1.
python3 - "$bench/Quelle" <<'PY'
import os, random, sys
root = sys.argv[1]; rnd = random.Random(1); total = 0
block = os.urandom(1 << 20)
for i in range(3000):
    d = os.path.join(root, ("Data.r3", "Data.g1", "Bilder")[i % 3], "teil%02d" % (i % 40))
    os.makedirs(d, exist_ok=True)
    size = rnd.randint(20_000, 380_000)
    with open(os.path.join(d, "datei%04d.dat" % i), "wb") as f:
        while size > 0:
            n = min(size, len(block)); f.write(block[:n]); size -= n
PY
du -sh "$bench/Quelle"; echo "files: $(find "$bench/Quelle" -type f | wc -l)"
sync
cp -a "$bench/Quelle" "$bench/warm" && rm -rf "$bench/warm"   # same cache state for both
sync
trap r3_cleanup EXIT
export R3_WINEPREFIX=${R3_WINEPREFIX:-$r3_top/build/wineprefix}
r3_start_wineserver
win() { echo "Z:${1//\//\\}"; }
# Rounds alternate between the two, so that a busy moment of the machine meets both.
pairs=""
for round in $(seq "$rounds"); do
  t0=$(date +%s.%N); cp -a "$bench/Quelle" "$bench/cp-copy"; sync; t1=$(date +%s.%N)
  rm -rf "$bench/cp-copy"; sync
  t2=$(date +%s.%N)
  out=$("$r3_top/tools/wine-run" "$build/tests/e2e/e2e_profile_bench.exe" "$(win "$bench/Daten")" "$(win "$bench/Quelle")")
  t3=$(date +%s.%N); sync; t4=$(date +%s.%N)
  echo "round $round: $out"
  b=$(echo "$out" | sed -n 's/^build \([0-9.]*\) s.*/\1/p')
  pairs="$pairs($t1 - $t0, $b, $t4 - $t3, $t4 - $t2),"
  rm -rf "$bench/Daten"; sync
done
python3 - <<PY
rounds = [$pairs]
ratios = []
for i, (cp, build, flush, process) in enumerate(rounds, 1):
    ratio = (build + flush) / cp
    ratios.append(ratio)
    print(f"round {i}: cp -a + sync {cp:.2f} s; profile build {build:.2f} s + sync {flush:.2f} s = {build + flush:.2f} s: "
          f"ratio {ratio:.2f}; whole Wine process with its start and the sync {process:.2f} s, ratio {process / cp:.2f}")
median = sorted(ratios)[len(ratios) // 2]
print(f"profile build against cp -a + sync: median ratio {median:.2f} of {len(ratios)} rounds "
      f"(from {min(ratios):.2f} to {max(ratios):.2f}), aim at most 1.0: {'holds' if median <= 1.0 else 'missed'}")
PY
echo
echo "one copy on one thread, call by call (times under Wine; the 'not made' calls are timed beside the copy):"
calls=$("$r3_top/tools/wine-run" "$build/tests/e2e/e2e_copy_calls_bench.exe" "$(win "$bench/Quelle")" "$(win "$bench/calls")")
echo "$calls"
floor=$(echo "$calls" | sed -n 's/^the same files without their bytes.*: \([0-9.]*\) s,.*/\1/p')
python3 - <<PY
cps = sorted(r[0] for r in [$pairs])
cp = cps[len(cps) // 2]
floor = float("${floor:-0}")
print(f"the wineserver's share alone (the requests without the bytes) {floor:.2f} s against cp -a + sync {cp:.2f} s "
      f"(median of the rounds): ratio {floor / cp:.2f}; a copy through Win32 under Wine cannot go below it")
PY
rm -rf "$bench"
