// Fuzz target: a texture record, a lock report and pixel bytes of any shape. The reads stay
// inside the rows the lock reported (the buffer is exactly that long, so the sanitizer sees
// any byte beyond), the canonical pixels keep their rules, and the upscaling into a
// shadow of any size stays inside its rows too.
#include "shim/assets/texture_pixels.h"
#include "shim/pipeline/upscale.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Input {
    const std::uint8_t* p;
    std::size_t n;
    std::uint32_t take(unsigned bytes) {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v = v << 8 | (n ? (--n, *p++) : 0u);
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    unsigned char record[native_record_size] = {};
    for (unsigned i = 0; i < native_record_size && in.n; ++i) record[i] = static_cast<unsigned char>(in.take(1));
    // Keep the pictures small: sizes up to 64, so each input stays quick.
    const std::uint16_t w = static_cast<std::uint16_t>(record[32] % 65), h = static_cast<std::uint16_t>(record[34] % 65);
    std::memcpy(record + 32, &w, 2);
    std::memcpy(record + 34, &h, 2);
    record[33] = record[35] = 0;
    NativeTexture t;
    const bool usable = native_texture_parse(record, &t);
    const std::uint32_t lock_w = in.take(1) % 66, lock_h = in.take(1) % 66, pitch = in.take(2) % 600;
    const std::size_t bytes = lock_h ? static_cast<std::size_t>(pitch) * (lock_h - 1) + lock_w * 4 : 0;
    std::vector<unsigned char> pixels(bytes);
    for (auto& b : pixels) b = static_cast<unsigned char>(in.take(1));
    std::uint32_t palette[256];
    for (auto& e : palette) e = in.take(4);
    LockedPixels lock{pixels.empty() ? nullptr : pixels.data(), lock_w, lock_h, pitch};

    if (usable) {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(t.width) * t.height);
        std::uint64_t hash = 0;
        const bool with_palette = in.take(1) & 1;
        // A lock that reports fewer bytes than its rows need is a renderer fault the record
        // check rejects: only matched locks reach the walk.
        if (canonical_read(t, lock, with_palette ? palette : nullptr, out.data(), &hash)) {
            if (!lock_matches(t, lock)) std::abort();
            if (hash != fnv1a(out.data(), out.size() * 4)) std::abort();
            for (std::uint32_t v : out)
                if (v != 0 && (v >> 24) == 0) std::abort();
        }
        if (camp_marker_candidate(t) && lock_w == 7 && lock_h == 7 && pitch >= 7) {
            std::uint64_t camp = 0;
            if (!camp_marker_hash(lock, &camp)) std::abort();
        }
    }

    // Upscaling: a source as the lock reported it (4 bytes per pixel when its pitch allows)
    // into a destination of any size with padded rows.
    if (lock.rows && lock_w && lock_h && pitch >= lock_w * 4) {
        const std::uint32_t dw = in.take(1) % 130 + 1, dh = in.take(1) % 130 + 1, pad = in.take(1) % 8;
        std::vector<unsigned char> dst(static_cast<std::size_t>(dw * 4 + pad) * (dh - 1) + dw * 4);
        PixelRows s{pixels.data(), lock_w, lock_h, pitch};
        PixelRows d{dst.data(), dw, dh, dw * 4 + pad};
        upscale_nearest(s, d, 4);
        upscale_bilinear(s, d);
        upscale_nearest(s, d, 1);
        (void)all_opaque(s);
    }
    return 0;
}
