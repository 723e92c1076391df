#!/usr/bin/env bash
# Benchmark: a full HD installation (`installHdBase` from a local pack) with data of the
# real shape made here (603 files, about 617 MB installed, 313 MB stored; with
# INSTALLED_MB more backgrounds of the same kind), against a fair floor measured in the
# same run: reading the pack cold, inflating every entry with zlib and writing it (one
# thread), and `openssl dgst -sha256` of the installed tree.
#   tools/bench-hd-install.sh [HOST_BUILD_DIR] [INSTALLED_MB]   (default build/host, 617)
# Cold: the page cache is dropped (`echo 3 > /proc/sys/vm/drop_caches`) before the floor's
# read and again before the launcher's run. Where that is not permitted the floor reads
# the pack with O_DIRECT, and the script says that the launcher met a warm pack.
# The launcher's HD tables describe the data, so the benchmark builds its own win32 tree
# (build/bench-hd-win32) with the generated tables as a release would supply its own
# (docs/build-data.md). Prints each stage's time and throughput, and the installation
# beside the floor as a ratio with its aim (at most 1.2) and whether it holds.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$r3_top"
host=${1:-build/host}
installed_mb=${2:-617}
[ -x "$host/bin/r3tool" ] || { echo "no r3tool in $host/bin: build the host preset first" >&2; exit 1; }
bench=$r3_top/build/bench-hd
tree=$r3_top/build/bench-hd-win32
rm -rf "$bench"; mkdir -p "$bench/data" "$bench/resources" "$bench/Daten"
cp testworld/data/*.tsv "$bench/data/"

# The HD base: 188 backgrounds of 3 MB (or as many as INSTALLED_MB asks for), 399 sprites, fonts, manifests, licences, the shim,
# the DirectDraw layer; half of every file noise, half smooth, so zlib keeps about half.
python3 - "$bench" "$installed_mb" <<'PY'
import hashlib, os, random, sys, zlib
from concurrent.futures import ProcessPoolExecutor
out, installed_mb = sys.argv[1], int(sys.argv[2])

def content(seed, size):
    rnd = random.Random(seed)
    noise = rnd.randbytes(size // 2)
    smooth = bytes((i * 7 // 64 + seed) & 0xFF for i in range(4096))
    rest = size - len(noise)
    body = (smooth * (rest // len(smooth) + 1))[:rest]
    # Interleaved in 16 KiB pieces, as image rows of mixed detail would be.
    piece = 16384
    parts = []
    for i in range(0, max(len(noise), rest), piece):
        parts.append(noise[i:i + piece]); parts.append(body[i:i + piece])
    return b"".join(parts)[:size]

def entry(args):
    seed, size, keep = args
    data = content(seed, size)
    return hashlib.sha256(data).hexdigest(), zlib.compress(data, 6), data if keep else b""

rnd = random.Random(603)
files = []  # (path, size, resource id)
# The real data: 188 backgrounds of about 3.1 MB beside 34 MB of other files; a larger
# installation has more backgrounds.
for i in range(max(1, round((installed_mb * 1e6 - 34e6) / 3.1e6))):
    files.append(("HDAssets\\backgrounds\\hintergrund-%04d.bmp" % i, 2900000 + rnd.randint(0, 400000), 0))
for i in range(48):
    files.append(("HDAssets\\sprites\\mvp-icons-%016x.tga" % rnd.getrandbits(64), 2322, 13 + i))
for i in range(351):
    files.append(("HDAssets\\sprites\\sprite-%03d.tga" % i, rnd.randint(2000, 140000), 0))
for i in range(5):
    files.append(("HDAssets\\fonts\\schrift-%d.tga" % i, 1048594, 0))
for name in ("fonts.tsv", "manifest.tsv", "portraits.tsv", "sprites.tsv"):
    files.append(("HDAssets\\" + name, 20000, 0))
for name in ("LICENSE-Adwaita-Fonts.txt", "LICENSE-DDrawCompat.txt", "LICENSE-LodePNG.txt", "LICENSE-NSIS.txt"):
    files.append(("R3HD-Dokumentation\\Lizenzen\\" + name, 5000, 0))
files += [("D3D_Dll.dll", 4000000, 12), ("DDrawCompat-rasenko3.ini", 900, 0), ("ddraw.dll", 600000, 0)]
files.sort(key=lambda f: f[0])  # code-point order of these ASCII names = ordinal order

pack = hashlib.sha256()
kept = open(os.path.join(out, "Daten", "Rasenko3-HD-0.5.bak"), "wb")
kept.write(b"MZ" + bytes(65534))  # the older program the local pack is kept behind
inv = ["# path\tsize\tsha256\tstored\n"]
res = ["# path\tsha256\tresource\n"]
with ProcessPoolExecutor(6) as pool:
    for (path, size, rid), (digest, z, data) in zip(files, pool.map(entry, [(i + 1, f[1], f[2] != 0) for i, f in enumerate(files)], chunksize=4)):
        kept.write(z); pack.update(z)
        inv.append("%s\t%d\t%s\t%d\n" % (path, size, digest, len(z)))
        if rid:
            res.append("%s\t%s\t%d\n" % (path, digest, rid))
            open(os.path.join(out, "resources", "%d.bin" % rid), "wb").write(data)
kept.close()
open(os.path.join(out, "data", "hd_inventory.tsv"), "w", newline="\n").write("".join(inv))
open(os.path.join(out, "data", "hd_resources.tsv"), "w", newline="\n").write("".join(res))
open(os.path.join(out, "data", "hd_pack.tsv"), "w", newline="\n").write("pack_digest\t%s\n" % pack.hexdigest())
PY
stored=$(awk -F'\t' '!/^#/ {s += $4} END {print s}' "$bench/data/hd_inventory.tsv")
installed=$(awk -F'\t' '!/^#/ {s += $2} END {print s}' "$bench/data/hd_inventory.tsv")
echo "data: $(grep -vc '^#' "$bench/data/hd_inventory.tsv") files, $installed bytes installed, $stored stored"

cmake --preset win32 -B "$tree" -DR3_HOST_TOOLS="$r3_top/$host/bin" -DR3_BUILD_DATA_DIR="$bench/data" \
  -DR3_HD_TABLES_FROM_SHIM=OFF -DR3_HD_RESOURCE_DIR="$bench/resources" >/dev/null
cmake --build "$tree" -j 6 --target e2e_hd_install_bench >/dev/null

kept=$bench/Daten/Rasenko3-HD-0.5.bak
now() { date +%s.%N; }
drop_caches() { sync; { echo 3 > /proc/sys/vm/drop_caches; } 2>/dev/null; }
if drop_caches; then cold=1; else cold=0; fi
# Floor 1: reading the pack once, cold.
t0=$(now)
if [ "$cold" = 1 ]; then cat "$kept" >/dev/null
else dd if="$kept" of=/dev/null bs=8M iflag=direct status=none; fi
t1=$(now)
# Floor 2: zlib inflate of every entry and writing the files, entry by entry from the pack
# (in the page cache now: its cold read is floor 1).
inflate=$(python3 - "$kept" "$bench/data/hd_inventory.tsv" "$bench/floor" "$stored" <<'PY'
import os, sys, time, zlib
kept, table, root, stored = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
rows = [l.rstrip("\n").split("\t") for l in open(table) if not l.startswith("#")]
t = time.perf_counter()
with open(kept, "rb") as f:
    f.seek(-stored, 2)
    for path, size, _, z in rows:
        data = zlib.decompress(f.read(int(z)))
        assert len(data) == int(size)
        target = os.path.join(root, *path.split("\\"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "xb") as o: o.write(data)
print("%.3f" % (time.perf_counter() - t))
PY
)
sync
# Floor 3: openssl's SHA-256 of the installed tree (about as fast as the launcher's engine).
t2=$(now); (cd "$bench/floor" && find . -type f -print0 | xargs -0 openssl dgst -sha256 >/dev/null); t3=$(now)
rm -rf "$bench/floor"; sync

trap r3_cleanup EXIT
export R3_WINEPREFIX=${R3_WINEPREFIX:-$r3_top/build/wineprefix}
r3_start_wineserver
win() { echo "Z:${1//\//\\}"; }
mkdir -p "$bench/Spiel"
if [ "$cold" = 1 ]; then drop_caches; fi
t4=$(now)
out=$("$r3_top/tools/wine-run" "$tree/tests/e2e/e2e_hd_install_bench.exe" "$(win "$bench/Daten")" "$(win "$bench/Spiel")" \
  "$(win "$bench/resources")")
t5=$(now)
echo "$out"
launcher=$(echo "$out" | sed -n 's/^install \([0-9.]*\) s.*/\1/p')
python3 - <<PY
read, inflate, sha = $t1 - $t0, $inflate, $t3 - $t2
launcher, process, cold = $launcher, $t5 - $t4, $cold
stored, installed = $stored / 1e6, $installed / 1e6
floor = read + inflate + sha
how = "cold (page cache dropped)" if cold else "with O_DIRECT (the page cache could not be dropped)"
print(f"floor: read {read:.2f} s {how} ({stored / read:.0f} MB/s of pack), inflate and write {inflate:.2f} s "
      f"({installed / inflate:.0f} MB/s installed), openssl sha256 {sha:.2f} s ({installed / sha:.0f} MB/s); "
      f"sum {floor:.2f} s")
if not cold:
    print("note: the launcher met the pack in the page cache, a cold run would take longer")
ratio = launcher / floor
print(f"installHdBase {launcher:.2f} s ({installed / launcher:.0f} MB/s installed) beside the floor {floor:.2f} s: "
      f"ratio {ratio:.2f}, aim at most 1.2: {'holds' if ratio <= 1.2 else 'missed'} "
      f"(whole Wine process {process:.2f} s)")
PY
rm -rf "$bench"
