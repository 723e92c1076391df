#!/usr/bin/env bash
# One-time, idempotent set-up of a Debian machine for building and testing:
# Debian packages (with the i386 architecture for 32-bit Wine), the mingw builds of
# LodePNG and libbzip2 from Debian's source packages, and the project's own Wine prefix.
# Every step checks first and does nothing when its result is already there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/.." && pwd)
# shellcheck source=deps.env
. "$here/deps.env"
cache=${R3_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rasenko3-hd}
log() { printf '[setup] %s\n' "$*"; }

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then sudo "$@"; else echo "[setup] needs root for: $*" >&2; exit 1; fi
  else "$@"; fi
}

# --- Debian packages ---------------------------------------------------------
missing_packages() {
  local p out=()
  for p in $APT_PACKAGES; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || out+=("$p")
  done
  echo "${out[@]:-}"
}
src_list=/etc/apt/sources.list.d/r3hd-deb-src.sources
# Source entries for apt-get source: the same archives (mirror, keyring, options) as the
# machine's own binary entries for Debian's bookworm suite, so a machine that reaches only its
# own mirror fetches the sources from there too.
deb_src_entries() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$src_list" ] || continue
    awk 'function flush() {
           if (types ~ /(^| )deb( |$)/ && suites ~ /(^| )bookworm( |$)/ && comps ~ /(^| )main( |$)/ && enabled != "no") {
             print "Types: deb-src"; print "URIs: " uris; print "Suites: bookworm"; print "Components: main"
             if (signed != "") print "Signed-By: " signed
             print ""
           }
           types = uris = suites = comps = signed = enabled = ""
         }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         { key = tolower($1); sub(/^[^:]*:[ \t]*/, "") }
         key == "types:" { types = $0 } key == "uris:" { uris = $0 } key == "suites:" { suites = $0 }
         key == "components:" { comps = $0 } key == "signed-by:" { signed = $0 } key == "enabled:" { enabled = tolower($0) }
         END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # deb [options] URI SUITE COMPONENTS...
    awk '$1 == "deb" {
           opts = ""; i = 2
           if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
           uri = $i; suite = $(i + 1); main = 0
           for (j = i + 2; j <= NF; j++) if ($j == "main") main = 1
           if (suite != "bookworm" || !main) next
           gsub(/^ *\[ */, "", opts); gsub(/ *\] *$/, "", opts); signed = ""
           n = split(opts, o, " "); for (j = 1; j <= n; j++) if (o[j] ~ /^signed-by=/) signed = substr(o[j], 11)
           print "Types: deb-src"; print "URIs: " uri; print "Suites: bookworm"; print "Components: main"
           if (signed != "") print "Signed-By: " signed
           print ""
         }' "$f"
  done
}
missing=$(missing_packages)
need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then need_root dpkg --add-architecture i386; need_update=1; fi
wanted_src=$(deb_src_entries)
if [ -z "$wanted_src" ]; then
  echo "[setup] no Debian bookworm archive (suite bookworm, component main) in the apt sources" \
    "(/etc/apt/sources.list, /etc/apt/sources.list.d): the set-up takes its source packages from there" >&2
  exit 1
fi
if [ ! -f "$src_list" ] || [ "$(cat "$src_list")" != "$wanted_src" ]; then
  printf '%s\n' "$wanted_src" | need_root tee "$src_list" >/dev/null
  need_update=1
fi
if [ -n "$missing" ] || [ "$need_update" = 1 ]; then
  log "installing Debian packages: ${missing:-none (index refresh)}"
  need_root apt-get update -qq
  # shellcheck disable=SC2086
  [ -z "$missing" ] || need_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
else
  log "Debian packages present"
fi

# --- the German locale the start command runs the launcher under -------------------
# Wine takes its own dialogs' language (message box buttons, file and folder pickers) from
# the locale.
if ! locale -a 2>/dev/null | grep -qix "$(echo "$R3_LOCALE" | sed 's/UTF-8/utf8/')"; then
  log "generating the locale $R3_LOCALE"
  if grep -q "^# *$R3_LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    need_root sed -i "s/^# *$R3_LOCALE UTF-8/$R3_LOCALE UTF-8/" /etc/locale.gen
  elif ! grep -q "^$R3_LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    echo "$R3_LOCALE UTF-8" | need_root tee -a /etc/locale.gen >/dev/null
  fi
  need_root locale-gen >/dev/null
fi

# --- LodePNG and libbzip2 for i686 mingw ---------------------------------------
# apt-get source checks each file against the signed Sources index; dpkg-source then
# checks the .dsc's own OpenPGP signature against the Debian keyrings.
fetch_source() { # pkg version dir
  local pkg=$1 ver=$2 dir=$3
  [ -f "$dir/.ok" ] && return 0
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get source -o APT::Sandbox::User=root --download-only -qq "$pkg=$ver" >/dev/null)
  local dsc; dsc=$(ls "$dir"/*.dsc)
  (cd "$dir" && dpkg-source --require-valid-signature -x "$(basename "$dsc")" src >/dev/null)
  touch "$dir/.ok"
}
deps=$cache/mingw-deps
stamp="$deps/.built-$LODEPNG_VERSION-$BZIP2_VERSION"
if [ ! -f "$stamp" ]; then
  log "building LodePNG $LODEPNG_VERSION and bzip2 $BZIP2_VERSION for i686-w64-mingw32"
  fetch_source lodepng "$LODEPNG_VERSION" "$cache/src/lodepng"
  fetch_source bzip2 "$BZIP2_VERSION" "$cache/src/bzip2"
  rm -rf "$deps" && mkdir -p "$deps/include" "$deps/lib" "$deps/obj"
  cc=i686-w64-mingw32-gcc-posix; cxx=i686-w64-mingw32-g++-posix
  l=$cache/src/lodepng/src
  $cxx -O2 -std=c++17 -c "$l/lodepng.cpp" -o "$deps/obj/lodepng.o"
  cp "$l/lodepng.h" "$deps/include/"
  b=$cache/src/bzip2/src
  for f in blocksort huffman crctable randtable compress decompress bzlib; do
    $cc -O2 -D_FILE_OFFSET_BITS=64 -c "$b/$f.c" -o "$deps/obj/bz_$f.o"
  done
  cp "$b/bzlib.h" "$deps/include/"
  i686-w64-mingw32-ar rcs "$deps/lib/liblodepng.a" "$deps/obj/lodepng.o"
  i686-w64-mingw32-ar rcs "$deps/lib/libbz2.a" "$deps"/obj/bz_*.o
  touch "$stamp"
else
  log "mingw LodePNG and bzip2 present in $deps"
fi

# --- libdeflate for i686 mingw ---------------------------------------------------
# The inflate engine of the launcher's readers (packages, archives, the HD pack). Its own
# stamp inside the same folder: a rebuild of LodePNG/bzip2 above empties the folder and
# with it this stamp, so the library is built again right after.
deflate_stamp="$deps/.built-libdeflate-$LIBDEFLATE_VERSION"
if [ ! -f "$deflate_stamp" ]; then
  log "building libdeflate $LIBDEFLATE_VERSION for i686-w64-mingw32"
  fetch_source libdeflate "$LIBDEFLATE_VERSION" "$cache/src/libdeflate"
  mkdir -p "$deps/include" "$deps/lib" "$deps/obj"
  d=$cache/src/libdeflate/src
  rm -f "$deps"/obj/deflate_*.o
  for f in utils deflate_decompress zlib_decompress adler32 crc32 x86/cpu_features; do
    i686-w64-mingw32-gcc-posix -O2 -I"$d" -c "$d/lib/$f.c" -o "$deps/obj/deflate_$(basename "$f").o"
  done
  cp "$d/libdeflate.h" "$deps/include/"
  rm -f "$deps/lib/libdeflate.a"
  i686-w64-mingw32-ar rcs "$deps/lib/libdeflate.a" "$deps"/obj/deflate_*.o
  touch "$deflate_stamp"
else
  log "mingw libdeflate present in $deps"
fi

# --- the project's own 32-bit Wine prefix ---------------------------------------
prefix=$top/build/wineprefix
if [ ! -f "$prefix/.ok" ]; then
  log "creating Wine prefix $prefix"
  rm -rf "$prefix"; mkdir -p "$(dirname "$prefix")"
  # No Mono/Gecko prompts; no display needed for wineboot.
  WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= \
    wineboot --init >/dev/null 2>&1 || true
  timeout 120 env WINEPREFIX=$prefix wineserver -w || true
  [ -f "$prefix/system.reg" ] || { echo "[setup] wineboot did not create the prefix" >&2; exit 1; }
  touch "$prefix/.ok"
else
  log "Wine prefix present"
fi
if [ ! -f "$prefix/.unmanaged" ]; then
  # Xvfb has no window manager; with managed windows Wine waits 2 s for one on every hide
  # or destroy of a window, which makes each GUI test crawl.
  WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all DISPLAY= \
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  timeout 120 env WINEPREFIX=$prefix wineserver -w || true
  touch "$prefix/.unmanaged"
fi
echo "$deps" > "$top/build/.mingw-deps"
log "done"
