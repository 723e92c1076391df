// Fuzz targets of the asset readers (one source, ASSET_TARGET picks the target):
//   1 manifest: any bytes, fed in pieces whose size the first byte chooses, read as the
//     whole file would be; every entry is a normalised name with a safe path, no name twice.
//   2 bmp_image: any bytes as the head of a background BMP; the last byte is no part of
//     the file but says how it ends. A head shorter than its header's pixel data is
//     completed with that much pixel data made from the head's own bytes (the fuzzer
//     cannot grow an input to 2.3 MiB), then cut by the last byte's low 7 bits when its high
//     bit is set. A decoded image is opaque, and at sample points the pixel of the file.
//   3 png_image: any bytes as a PNG of the size its IHDR claims (when within the limits,
//     else 1024 x 768); the chunk CRCs are fixed up first (except for one input length in
//     seven), so that mutants reach the decoder. A decoded image is whole.
//   4 sprite_manifest: any bytes as "sprites.tsv", fed whole and in pieces whose size the
//     first byte chooses, with the same table and events; at most 1024 entries, no name
//     twice, every name normalised, every valid entry within the field rules.
//   5 font_manifest: any bytes as "fonts.tsv", fed whole and in pieces whose size the first
//     byte chooses, with the same fonts and lines; every configured font has a safe path
//     that fits the root, and at most 64 refused lines are reported.
//   6 portrait_manifest: any bytes as "portraits.tsv" (the hash of slot s is s * 0x101, so
//     that mutants of the seed can pass); accepted only with 100 lines, one per slot, each
//     named as its slot's resource and with a safe path.
#include "shim/assets/font_override_core.h"
#include "shim/assets/hd_image.h"
#include "shim/assets/portrait_manifest.h"
#include "shim/assets/manifest.h"
#include "shim/assets/sprite_manifest.h"

#include <lodepng.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[maybe_unused]] void manifest(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t step = data[0] % 64 + 1;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    manifest_parser whole(40), pieces(40);
    whole.feed(text);
    whole.finish();
    for (std::size_t i = 0; i < text.size(); i += step) pieces.feed(text.substr(i, step));
    pieces.finish();
    if (whole.entries.size() != pieces.entries.size() || whole.events.size() != pieces.events.size()) std::abort();
    if (whole.entries.size() > asset_manifest_limit) std::abort();
    std::set<std::string> names;
    for (std::size_t i = 0; i < whole.entries.size(); ++i) {
        const manifest_entry& e = whole.entries[i];
        if (e.name != pieces.entries[i].name || e.replacement != pieces.entries[i].replacement) std::abort();
        std::string again;
        if (!normalize_background_name(e.name, again) || again != e.name) std::abort();
        if (!safe_relative_path(e.replacement) || 40 + e.replacement.size() >= 260) std::abort();
        if (!names.insert(e.name).second) std::abort();
    }
}

[[maybe_unused]] void sprite_manifest(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t step = data[0] % 64 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    sprite_manifest_parser whole(40), pieces(40);
    whole.feed(text);
    whole.finish();
    for (std::size_t i = 0; i < text.size(); i += step) pieces.feed(text.substr(i, step));
    pieces.finish();
    if (whole.entries.size() != pieces.entries.size() || whole.log_lines() != pieces.log_lines()) std::abort();
    if (whole.entries.size() > sprite_table_limit || whole.events.size() > manifest_refusal_limit + 1) std::abort();
    if (whole.voided() && !whole.entries.empty()) std::abort();
    std::set<std::string> names;
    for (std::size_t i = 0; i < whole.entries.size(); ++i) {
        const sprite_entry& e = whole.entries[i];
        const sprite_entry& p = pieces.entries[i];
        if (e.name != p.name || e.valid != p.valid || e.image != p.image || e.hash != p.hash) std::abort();
        std::string again;
        if (!normalize_name(e.name, again) || again != e.name) std::abort();
        if (!names.insert(e.name).second) std::abort();
        if (!e.valid) continue;
        if (!safe_sprite_path(e.image) || 40 + e.image.size() >= sprite_full_path_limit || is_font_name(e.name)) std::abort();
        if (e.width < 1 || e.width > 640 || e.height < 1 || e.height > 480 || (e.width == 640 && e.height == 480))
            std::abort();
    }
}

std::uint32_t le(const std::uint8_t* p, unsigned n) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}

// The file as the BMP reader sees it: the given head, then the head's bytes after its
// 54-byte header repeated (rows differ unless their length is a multiple of that run's).
std::vector<std::uint8_t> completed_bmp(const std::uint8_t* head, std::size_t head_size, std::size_t size) {
    std::vector<std::uint8_t> file(size, 0x5A);
    if (size == 0) return file;
    std::memcpy(file.data(), head, std::min(head_size, size));
    if (head_size <= 54 || head_size >= size) return file;
    const std::size_t run = head_size - 54;
    std::memcpy(file.data() + head_size, head + 54, std::min(run, size - head_size));
    for (std::size_t done = run; head_size + done < size; done *= 2)
        std::memcpy(file.data() + head_size + done, file.data() + head_size, std::min(done, size - head_size - done));
    return file;
}

[[maybe_unused]] void bmp(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::uint8_t ending = data[size - 1];
    const std::size_t head = size - 1;
    std::size_t length = head;
    if (head >= 54) {
        const unsigned bits = le(data + 28, 2);
        const std::uint64_t needed = std::uint64_t(le(data + 10, 4)) +
                                     std::uint64_t(hd_background_width) * (bits == 32 ? 4 : 3) * hd_background_height;
        if (needed > length && needed <= 16777216) length = static_cast<std::size_t>(needed);
        if (ending & 0x80) length -= std::min<std::size_t>(length - head, (ending & 0x7F) + 1u);
    }
    const std::vector<std::uint8_t> file = completed_bmp(data, head, length);
    hd_memory_source source(file);
    const char* reason = nullptr;
    std::uint32_t* px = bmp_image_read(source, &reason);
    if (!px != (reason != nullptr)) std::abort();
    if (!px) return;
    for (std::size_t i = 0; i < std::size_t(hd_background_width) * hd_background_height; ++i)
        if (px[i] >> 24 != 0xFF) std::abort();
    // Plain 24- and 32-bit files: the pixel at sample points is the file's, row order
    // by the height's sign.
    if (le(data + 30, 4) == 0) {
        const std::uint32_t offset = le(data + 10, 4);
        const unsigned bpp = le(data + 28, 2) / 8;
        const bool top_down = static_cast<std::int32_t>(le(data + 22, 4)) < 0;
        for (unsigned k = 0; k < 64; ++k) {
            const unsigned x = (k * 389 + ending) % hd_background_width, y = (k * 233 + ending) % hd_background_height;
            const std::size_t at = offset + (std::size_t(top_down ? y : hd_background_height - 1 - y) * hd_background_width + x) * bpp;
            const std::uint32_t expect =
                0xFF000000u | std::uint32_t(file[at + 2]) << 16 | std::uint32_t(file[at + 1]) << 8 | file[at];
            if (px[std::size_t(y) * hd_background_width + x] != expect) std::abort();
        }
    }
    std::free(px);
}

[[maybe_unused]] void png(const std::uint8_t* data, std::size_t size) {
    unsigned w = 1024, h = 768;
    if (size >= 24) {
        auto be = [&](std::size_t at) {
            return std::uint32_t(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
        };
        std::uint32_t cw = be(16), ch = be(20);
        if (cw >= 1 && ch >= 1 && cw <= 8192 && ch <= 8192 && std::uint64_t(cw) * ch <= 65536) w = cw, h = ch;
    }
    // Fix up the CRC of every chunk whose frame lies inside the file.
    std::vector<std::uint8_t> file(data, data + size);
    if (size % 7 != 0) {
        for (std::size_t at = 8; at + 12 <= size;) {
            const std::size_t length = std::uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
            if (length > size - at - 12) break;
            const unsigned crc = lodepng_crc32(file.data() + at + 4, length + 4);
            for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
            at += 12 + length;
        }
    }
    hd_memory_source source(file.data(), file.size());
    const char* reason = nullptr;
    std::uint32_t* px = png_image_read(source, w, h, size % 2 == 0, &reason);
    if (!px != (reason != nullptr)) std::abort();
    if (px) {
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
            if ((px[i] >> 24) == 0 && px[i] != 0) std::abort();  // transparent pixels are 0
            sum += px[i];
        }
        std::free(px);
        if (sum == 0x12345678) std::abort();  // keeps the reads
    }
}

[[maybe_unused]] void font_manifest(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::size_t step = data[0] % 64 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    font_manifest_parser whole(40), pieces(40);
    whole.feed(text);
    whole.finish();
    for (std::size_t i = 0; i < text.size(); i += step) pieces.feed(text.substr(i, step));
    pieces.finish();
    if (whole.log_lines() != pieces.log_lines() || whole.events.size() > manifest_refusal_limit) std::abort();
    for (unsigned i = 0; i < font_count; ++i) {
        const font_config& f = whole.fonts[i];
        if (f.image != pieces.fonts[i].image || f.hash != pieces.fonts[i].hash) std::abort();
        if (f.configured() && (!safe_font_path(f.image) || 40 + f.image.size() >= font_full_path_limit)) std::abort();
    }
}

[[maybe_unused]] void portrait_manifest(const std::uint8_t* data, std::size_t size) {
    portrait_hashes hashes{};
    for (unsigned s = 0; s < portrait_slots; ++s) hashes[s] = s * 0x101ull;
    std::vector<sprite_entry> sprites(1);
    sprites[0].name = "portraits/0405f.jpg";  // listed in sprites.tsv: never accepted from here
    std::array<portrait_line, portrait_slots> lines;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool taken = parse_portrait_manifest(text, sprites, hashes, 40, lines);
    const bool free_slot = parse_portrait_manifest(text, {}, hashes, 40, lines);
    if (taken) std::abort();
    if (!free_slot) return;
    for (unsigned s = 0; s < portrait_slots; ++s) {
        std::string name;
        portrait_resource_name(portrait_resource_first + s, name);
        if (lines[s].name != name || !safe_sprite_path(lines[s].image) || 40 + lines[s].image.size() >= 260) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if ASSET_TARGET == 1
    manifest(data, size);
#elif ASSET_TARGET == 2
    bmp(data, size);
#elif ASSET_TARGET == 3
    png(data, size);
#elif ASSET_TARGET == 4
    sprite_manifest(data, size);
#elif ASSET_TARGET == 5
    font_manifest(data, size);
#else
    portrait_manifest(data, size);
#endif
    return 0;
}
