#pragma once
// How a native texture of the real renderer is read and identified: its record, its pixels
// in the one canonical 32-bit form and the 64-bit FNV-1a content hashes over them.
// Platform-free: the shell proves the record and palette readable and locks the texture;
// everything here works over bytes already in hand.
#include <cstddef>
#include <cstdint>
#include <string>

// The HD size rule: n x 1.6 rounded (640 -> 1024, 480 -> 768, 42 -> 67), symmetric below 0.
constexpr std::int32_t hd(std::int32_t n) {
    return n >= 0 ? static_cast<std::int32_t>((8ll * n + 2) / 5) : -static_cast<std::int32_t>((2 - 8ll * n) / 5);
}

constexpr std::size_t native_record_size = 80;
constexpr std::size_t native_palette_size = 1024;
constexpr std::uint32_t native_size_max = 8192;

// The fields of a native texture record the registry reads.
struct NativeTexture {
    std::uint32_t color_key = 0;
    std::uint32_t palette = 0;  // address of 256 32-bit entries, 0 when there is none
    std::uint32_t width = 0, height = 0;
    std::uint32_t bytes_per_pixel = 0;
    std::uint32_t flags = 0;
    bool color_keyed() const { return (flags & 7u) == 7u; }
    bool alpha_significant() const { return (flags & 2u) != 0; }
};

// Reads the record's fields from its first native_record_size bytes; false when the
// texture is not one the registry handles (sizes 1..8192, 1 or 4 bytes per pixel).
bool native_texture_parse(const unsigned char* record, NativeTexture* out);

// What a lock reported: first row, size and pitch in bytes.
struct LockedPixels {
    const unsigned char* rows = nullptr;
    std::uint32_t width = 0, height = 0;
    std::uint32_t pitch = 0;
};

// A lock is usable for reading the texture when it reports pixels of the record's size with
// rows long enough for them.
bool lock_matches(const NativeTexture& t, const LockedPixels& lock);

// The canonical value of native pixel `p` (for 8-bit textures, its palette entry).
constexpr std::uint32_t canonical_pixel(std::uint32_t p, std::uint32_t flags, std::uint32_t key) {
    std::uint32_t v;
    if ((flags & 7u) == 7u) v = (p & 0xFFFFFFu) == (key & 0xFFFFFFu) ? 0u : (p | 0xFF000000u);
    else v = (flags & 2u) ? p : (p | 0xFF000000u);
    return (v >> 24) == 0 ? 0u : v;
}

constexpr std::uint64_t fnv1a_basis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnv1a_prime = 0x100000001b3ull;

inline std::uint64_t fnv1a(const void* data, std::size_t n, std::uint64_t h = fnv1a_basis) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * fnv1a_prime;
    return h;
}

// 16 lower-case hex digits, most significant first.
std::string hash_text(std::uint64_t h);

// Walks the locked pixels once: the native RGBA hash, and the canonical pixels into `out`
// (row stride width x 4) when it is not null. An 8-bit texture needs its palette.
// False when the lock does not match the record or an 8-bit texture has no palette.
bool canonical_read(const NativeTexture& t, const LockedPixels& lock, const std::uint32_t* palette,
                    std::uint32_t* out, std::uint64_t* hash);

// The camp-marker texture: 7 x 7 palette indices without a palette, colour-keyed with a
// black key. Conditions on the record only.
bool camp_marker_candidate(const NativeTexture& t);
// Its hash over the raw indices (7 bytes of each of the 7 rows); false when the lock does
// not report 7 x 7 pixels with a pitch of 7..65535.
bool camp_marker_hash(const LockedPixels& lock, std::uint64_t* hash);
