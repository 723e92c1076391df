// Fuzz targets of the asset readers (one source, ASSET_TARGET picks the target):
//   1 manifest: any bytes, fed in pieces whose size the first byte chooses, read as the
//     whole file would be; every entry is a normalised name with a safe path, no name twice.
//   2 bmp_image: any bytes as a background BMP; a decoded image is whole and opaque.
//   3 png_image: any bytes as a PNG of the size its IHDR claims (when within the limits,
//     else 1024 x 768); a decoded image is whole.
#include "shim/assets/hd_image.h"
#include "shim/assets/manifest.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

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

[[maybe_unused]] void bmp(const std::uint8_t* data, std::size_t size) {
    hd_memory_source source(data, size);
    const char* reason = nullptr;
    std::uint32_t* px = bmp_image_read(source, &reason);
    if (!px != (reason != nullptr)) std::abort();
    if (px) {
        for (std::size_t i = 0; i < std::size_t(hd_background_width) * hd_background_height; ++i)
            if (px[i] >> 24 != 0xFF) std::abort();
        std::free(px);
    }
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
    hd_memory_source source(data, size);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if ASSET_TARGET == 1
    manifest(data, size);
#elif ASSET_TARGET == 2
    bmp(data, size);
#else
    png(data, size);
#endif
    return 0;
}
