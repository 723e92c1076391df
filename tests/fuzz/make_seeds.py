#!/usr/bin/env python3
# Writes the seed corpora of the fuzz targets in this folder (tests/fuzz/corpus/<target>):
# small valid inputs and near misses of each format, deterministic.
#   make_seeds.py CORPUS-ROOT WIN32-BUILD-DIR
# The PE seeds are the first page of the win32 build's own stand-in renderer and launcher.
import os
import struct
import sys

root, win32 = sys.argv[1], sys.argv[2]


def write(target, name, data):
    os.makedirs(os.path.join(root, target), exist_ok=True)
    with open(os.path.join(root, target, name), "wb") as f:
        f.write(data)


def head(path, n):
    with open(path, "rb") as f:
        return f.read(n)


renderer = head(os.path.join(win32, "standin", "R3REAL.dll"), 4096)
launcher = head(os.path.join(win32, "Rasenko3-HD-Fan-Edition.exe"), 4096)

# gl_cfg: the game's usual file, a safe one, one with LF only, one near the size limit.
d3d = "BEGIN D3D\r\nforcefullscreen = FALSE\r\nEND\r\n"
write("gl_cfg", "usual", b"DLL = D3D_Dll.dll\r\nColorDepth = 16\r\nFullScreen = TRUE\r\nWidth = 640\r\nHeight = 480\r\n")
write("gl_cfg", "safe", ("DLL = d3d_dll.dll\r\nColorDepth = 32\r\nFullScreen = FALSE\r\n" + d3d).encode())
write("gl_cfg", "sections-lf", b"fullscreen=false\nBEGIN OpenGL\nFullScreen = TRUE\nEND\nbegin d3d\nForceFullScreen = 0\nend")
write("gl_cfg", "near-limit", ("FullScreen = FALSE\r\n" + d3d + "x" * 65400 + "\r\n").encode())

# display_config: WindowWidth (8 bytes), client size, frame, work area, then the Mode text.
def display(width, cw, ch, fw, fh, work, mode):
    return struct.pack("<q", width) + struct.pack("<4i", cw, ch, fw, fh) + struct.pack("<4i", *work) + mode


work = (0, 0, 1920, 1040)
write("display_config", "windowed", display(1280, 1280, 960, 16, 39, work, b"windowed"))
write("display_config", "fullscreen-4-3", display(0, 1920, 1080, 0, 0, work, b"fullscreen_4_3"))
write("display_config", "stretched", display(640, 1024, 768, 8, 31, (100, 50, 900, 650), b"fullscreen_stretched\0x"))
write("display_config", "unknown", display(99999, 0, 0, 0, 0, (0, 0, 0, 0), b"Fullscreen_4_3"))

# update_archive: "Launcher.zip" with the stored program first, and near misses.
def archive(plain, compressed, name=b"Launcher.exe", method=0, body=None):
    body = body if body is not None else b"MZ" + bytes(range(256)) * 4
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, 0, compressed, plain, len(name), 0) + name + body


program = b"MZ" + bytes(range(256)) * 4
write("update_archive", "stored", archive(len(program), len(program)))
write("update_archive", "deflated", archive(len(program), len(program), method=8))
write("update_archive", "short", archive(len(program) + 10, len(program) + 10))
write("update_archive", "other-name", archive(len(program), len(program), name=b"Launcher.zip"))

# pe_image_end: the heads of the stand-in renderer and the launcher, and one cut inside
# its section table.
write("pe_image_end", "renderer", renderer)
write("pe_image_end", "launcher", launcher)
write("pe_image_end", "cut-table", renderer[:0x200])

# launch_copy: [flags][size choice, 3 bytes] filler. Flags: bits 0-2 leave a required
# pattern to chance, bits 3+4 a size outside the range (bit 5: above it).
write("launch_copy", "planted", b"\x00\x10\x20\x00" + renderer[:512])
write("launch_copy", "code-left", b"\x01\x00\x00\x00MZ\x90\x00")
write("launch_copy", "too-large", b"\x38\xff\xff\xff" + bytes(range(64)))

# net_rules: offset (8), limit (4), status with the long-mode and web-host bits (4), then
# UTF-16 texts Location, asset authority and Content-Range separated by U+0001.
def net(offset, limit, status, location, authority, content_range):
    texts = "\u0001".join([location, authority, content_range]).encode("utf-16-le")
    return struct.pack("<QII", offset, limit, status) + texts


write("net_rules", "asset-redirect", net(0, 12582912, 302 << 2 | 3, "https://objects.example.net/r3/pack?sig=x",
                                         "objects.example.net", "bytes 0-12582911/313000000"))
write("net_rules", "other-host", net(5000, 100, 303 << 2 | 1, "https://objects.example.net.evil/x",
                                     "objects.example.net", "bytes 5000-5099/*"))
write("net_rules", "last-byte", net(2**40, 1, 308 << 2 | 3, "https://a:8443/", "a:8443", "bytes 1099511627776-1099511627776/1"))

# import_scan: a small module as loaded (offsets are RVAs) importing from ddraw.dll by name
# and by ordinal and from user32.dll, with kernel32.dll between them.
def module():
    m = bytearray(0x1000)
    m[0:2] = b"MZ"
    struct.pack_into("<I", m, 0x3C, 0x40)
    m[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HH", m, 0x44, 0x14C, 1)
    opt = 0x58
    struct.pack_into("<H", m, opt, 0x10B)
    struct.pack_into("<I", m, opt + 56, 0x1000)  # SizeOfImage
    struct.pack_into("<I", m, opt + 92, 16)      # data directories
    struct.pack_into("<II", m, opt + 104, 0x200, 80)
    libs = [(b"DDRAW.dll", [b"DirectDrawCreate", 0x80000001, b"DirectDrawEnumerateA"]),
            (b"KERNEL32.dll", [b"ExitProcess"]),
            (b"user32.dll", [b"CreateWindowExA", b"MessageBoxA"])]
    names_at, thunks_at, slots_at = 0x600, 0x300, 0x400
    for i, (lib, funcs) in enumerate(libs):
        lib_at = names_at
        m[lib_at:lib_at + len(lib) + 1] = lib + b"\0"
        names_at += 32
        first_thunk, first_slot = thunks_at, slots_at
        for f in funcs:
            if isinstance(f, int):
                value = f
            else:
                value = names_at
                m[names_at + 2:names_at + 2 + len(f) + 1] = f + b"\0"
                names_at += 32
            struct.pack_into("<I", m, thunks_at, value)
            struct.pack_into("<I", m, slots_at, value)
            thunks_at += 4
            slots_at += 4
        thunks_at += 4
        slots_at += 4
        struct.pack_into("<IIIII", m, 0x200 + 20 * i, first_thunk, 0, 0, lib_at, first_slot)
    return bytes(m)


write("import_scan", "ddraw-user32", module())
write("import_scan", "renderer-head", renderer)

# renderer_image: the module's bytes, then the 12 steering bytes (base, least size in
# pages, rows left to chance for code and slots, extra size, small-module flag).
def steer(base, pages, code_chance, slot_chance, extra, small):
    return struct.pack("<IBHHHB", base, pages, code_chance, slot_chance, extra, small)


write("renderer_image", "planted", renderer + steer(0x10000000, 0xFF, 0, 0, 0x1000, 0))
write("renderer_image", "left-to-chance", renderer + steer(0x00400000, 0, 0x0004, 0x0100, 0, 0))
write("renderer_image", "small-module", renderer[:1024] + steer(0xFFFF0000, 1, 0, 0, 0, 0x21))

# bmp_image: headers of whole backgrounds whose pixel data the target completes (the last
# byte steers the ending: 0 whole, 0x80 | n cut by n + 1 bytes).
def bmp_head(bits, height, compression=0, dib=40, masks=b""):
    pixels = 1024 * (bits // 8) * 768
    offset = 14 + dib + len(masks)
    header = b"BM" + struct.pack("<IHHI", offset + pixels, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", dib, 1024, height, 1, bits, compression, pixels, 2835, 2835, 0, 0)
    info += bytes(dib - 40)
    return header + info + masks


write("bmp_image", "whole-24-bottom-up", bmp_head(24, 768) + bytes(range(0, 256, 3)) + b"\x00")
write("bmp_image", "whole-32-top-down", bmp_head(32, -768) + bytes(range(256)) + b"\x00")
write("bmp_image", "bitfields-565-in-32", bmp_head(32, 768, 3, masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F))
      + bytes(range(7, 256, 5)) + b"\x00")
write("bmp_image", "v5-alpha-masks", bmp_head(32, 768, 6, dib=124) + bytes(range(64)) + b"\x00")
write("bmp_image", "cut-short", bmp_head(24, 768) + b"\x10\x20\x30" + b"\x85")
