#!/usr/bin/env bash
# Long run (not part of the test command): SHA-256 throughput on one 600 MB file, side by
# side: the launcher's fileSha256 (CryptoAPI under Wine), the launcher's own engines
# (SHA instructions and portable) under Wine, openssl dgst and sha256sum.
#   tools/bench-sha256.sh [WIN32_BUILD_DIR] [MEGABYTES]   (default build/win32, 600)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
dir=${1:-build/win32}; mb=${2:-600}
cmake --build "$dir" --target sha256_bench >/dev/null
file=$(mktemp /tmp/r3-sha256-bench.XXXXXX)
trap 'rm -f "$file"; r3_cleanup' EXIT
head -c "$((mb * 1024 * 1024))" /dev/urandom >"$file"
r3_start_wineserver
bench=$(find "$dir" -name sha256_bench.exe | head -n 1)
WINEDEBUG=-all "$r3_top/tools/wine-run" "$bench" "Z:${file//\//\\}"
t() { local s e; s=$(date +%s.%N); "$@" >/tmp/r3-bench-out.$$; e=$(date +%s.%N); echo "$s $e"; }
for tool in "openssl dgst -sha256 -r" "sha256sum"; do
  read -r s e < <(t $tool "$file")
  digest=$(cut -d' ' -f1 </tmp/r3-bench-out.$$)
  awk -v n="$tool" -v d="$digest" -v s="$s" -v e="$e" -v b="$((mb * 1024 * 1024))" \
    'BEGIN { printf "%-34s %s %7.3f s %6.3f GB/s\n", n, d, e - s, b / (e - s) / 1e9 }'
done
rm -f /tmp/r3-bench-out.$$
