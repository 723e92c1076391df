// Texture identification over pixels in hand: the canonical pixel rules, the hashes and the
// record and lock checks that decide whether a texture can be read at all.
#include "shim/assets/texture_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A texture record built by hand: key at offset 8, palette at 28, 16-bit width and height at 32
// and 34, bytes per pixel at 36, flags at 44. Bytes not written here stay zero.
struct Record {
    unsigned char bytes[native_record_size] = {};
    Record(std::uint32_t w, std::uint32_t h, unsigned bpp, std::uint32_t flags = 0, std::uint32_t key = 0,
           std::uint32_t palette = 0) {
        std::memcpy(bytes + 8, &key, 4);
        std::memcpy(bytes + 28, &palette, 4);
        // Sizes are cut to 16 bits, so a test size must stay below 65536: 8193 arrives unchanged,
        // but 65537 would arrive as 1.
        const std::uint16_t ww = static_cast<std::uint16_t>(w), hh = static_cast<std::uint16_t>(h);
        std::memcpy(bytes + 32, &ww, 2);
        std::memcpy(bytes + 34, &hh, 2);
        bytes[36] = static_cast<unsigned char>(bpp);
        std::memcpy(bytes + 44, &flags, 4);
    }
};

NativeTexture parsed(const Record& r) {
    NativeTexture t;
    EXPECT_TRUE(native_texture_parse(r.bytes, &t));
    return t;
}

// Hashes pixels without asking for the converted copy. The pitch is exactly width * 4, so this
// fits 4-byte textures only, and px must hold width * height values without padding.
std::uint64_t hash_of(const NativeTexture& t, const std::vector<std::uint32_t>& px, const std::uint32_t* pal = nullptr) {
    LockedPixels lock{reinterpret_cast<const unsigned char*>(px.data()), t.width, t.height, t.width * 4};
    std::uint64_t h = 0;
    EXPECT_TRUE(canonical_read(t, lock, pal, nullptr, &h));
    return h;
}

// The expected values are n * 8 / 5 rounded to the nearest integer, alike on both sides of zero:
// 42 gives 67.2 and so 67, 58 gives 92.8 and so 93, -1 gives -1.6 and so -2.
TEST(TexturePixels, HdSizeRule) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {640, 1024}, {480, 768}, {42, 67}, {58, 93}, {7, 11}, {41, 66}, {57, 91}, {0, 0}, {1, 2}, {-1, -2}, {-42, -67}};
    for (auto [n, want] : cases) EXPECT_EQ(hd(n), want) << n;
}

// The key rule goes before the alpha rule. Flags 7 include the alpha bit 2, yet 0x00ABCDEF with
// another key comes out opaque instead of being dropped for its zero alpha. Only the low 24 bits
// are compared with the key.
TEST(TexturePixels, CanonicalPixelRules) {
    struct Case {
        std::uint32_t p, flags, key, want;
    } cases[] = {
        {0x00123456, 0, 0, 0xFF123456},           // alpha not significant: forced opaque
        {0x80123456, 2, 0, 0x80123456},           // significant alpha kept
        {0x00123456, 2, 0, 0},                    // fully transparent: colour bytes dropped
        {0x7F00FF00, 7, 0x0000FF00, 0},           // equals the key (alpha ignored)
        {0x00ABCDEF, 7, 0x99000000, 0xFFABCDEF},  // keyed texture, other colour: opaque
        {0x7F00FF00, 1, 0x0000FF00, 0xFF00FF00},  // bits 0..2 not all set: no key
    };
    for (const Case& c : cases) EXPECT_EQ(canonical_pixel(c.p, c.flags, c.key), c.want) << std::hex << c.p;
}

TEST(TexturePixels, Fnv1aAndText) {
    EXPECT_EQ(fnv1a("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(hash_text(0xaf63dc4c8601ec8cull), "af63dc4c8601ec8c");
    EXPECT_EQ(hash_text(0x1), "0000000000000001");
}

TEST(TexturePixels, TransparentColourBytesDoNotChangeTheHash) {
    const NativeTexture t = parsed(Record(2, 1, 4, 2));
    EXPECT_EQ(hash_of(t, {0xFF102030, 0x00AABBCC}), hash_of(t, {0xFF102030, 0x00000000}));
    // Alpha 1 is the smallest value at which the colour bytes count again.
    EXPECT_NE(hash_of(t, {0xFF102030, 0x01AABBCC}), hash_of(t, {0xFF102030, 0x01000000}));
}

TEST(TexturePixels, KeyedPixelHashesAsZeroUnkeyedAsOpaque) {
    const NativeTexture keyed = parsed(Record(1, 1, 4, 7, 0x00FF00FF));
    const NativeTexture plain = parsed(Record(1, 1, 4, 0));
    const std::uint32_t zero = 0, opaque = 0xFFFF00FF;
    EXPECT_EQ(hash_of(keyed, {0x12FF00FF}), fnv1a(&zero, 4));
    EXPECT_EQ(hash_of(plain, {0x12FF00FF}), fnv1a(&opaque, 4));
}

TEST(TexturePixels, CanonicalReadHonoursPitchAndPalette) {
    // 2 x 2 indices in rows of 5 bytes; the padding must not be read as pixels.
    const unsigned char rows[] = {1, 2, 9, 9, 9, 2, 1, 9, 9, 9};
    // Index 1 has zero alpha and becomes 0, index 2 keeps its alpha of 0x80. The second row starts
    // at byte 5; with the pitch ignored, out[2] would come from index 9 and be 0xFF000000.
    std::vector<std::uint32_t> palette(256, 0xFF000000);
    palette[1] = 0x00112233;
    palette[2] = 0x80445566;
    const NativeTexture t = parsed(Record(2, 2, 1, 2, 0, 0x1000));
    std::uint32_t out[4] = {};
    std::uint64_t h = 0;
    ASSERT_TRUE(canonical_read(t, {rows, 2, 2, 5}, palette.data(), out, &h));
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0x80445566u);
    EXPECT_EQ(out[2], 0x80445566u);
    EXPECT_EQ(out[3], 0u);
    EXPECT_EQ(h, fnv1a(out, sizeof out));
    // An 8-bit texture whose palette is missing has no RGBA hash.
    EXPECT_FALSE(canonical_read(t, {rows, 2, 2, 5}, nullptr, nullptr, &h));
}

TEST(TexturePixels, RecordAndLockChecks) {
    struct Case {
        std::uint32_t w, h, bpp;
        bool usable;
    } records[] = {{1, 1, 1, true}, {8192, 8192, 4, true}, {0, 5, 4, false}, {5, 0, 4, false},
                   {8193, 5, 4, false}, {5, 8193, 1, false}, {5, 5, 2, false}, {5, 5, 3, false}};
    // Parsing accepts a null output, so a record can be checked without keeping the result. Both
    // sides must lie in 1 to 8192, and a pixel takes 1 or 4 bytes.
    for (const Case& c : records)
        EXPECT_EQ(native_texture_parse(Record(c.w, c.h, c.bpp).bytes, nullptr), c.usable) << c.w << "x" << c.h;

    const NativeTexture t = parsed(Record(10, 4, 4));
    // One byte is enough, as the array only supplies a non-null address. Ten pixels of 4 bytes
    // need a pitch of at least 40.
    const unsigned char px[1] = {};
    EXPECT_TRUE(lock_matches(t, {px, 10, 4, 40}));
    EXPECT_FALSE(lock_matches(t, {px, 10, 4, 39}));
    EXPECT_FALSE(lock_matches(t, {px, 10, 5, 40}));
    EXPECT_FALSE(lock_matches(t, {px, 9, 4, 40}));
    EXPECT_FALSE(lock_matches(t, {nullptr, 10, 4, 40}));
}

TEST(TexturePixels, CampMarker) {
    struct Case {
        Record r;
        bool candidate;
    } cases[] = {
        {Record(7, 7, 1, 7, 0xFF000000), true},
        {Record(7, 7, 1, 7, 0x00000001), false},       // key not black
        {Record(7, 7, 1, 7, 0, 0x1000), false},        // has a palette
        {Record(7, 7, 1, 3, 0), false},                // not colour-keyed
        {Record(7, 8, 1, 7, 0), false},
        {Record(7, 7, 4, 7, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(camp_marker_candidate(parsed(c.r)), c.candidate);

    // Rows of 7 pixels stand 9 bytes apart with 0xEE as padding, so row 1 starts at offset 9 with
    // the value 7. The hash must equal that of the 49 pixels packed tightly, whatever the pitch.
    std::vector<unsigned char> rows(7 * 9, 0xEE);
    for (unsigned y = 0; y < 7; ++y)
        for (unsigned x = 0; x < 7; ++x) rows[y * 9 + x] = static_cast<unsigned char>(y * 7 + x);
    std::vector<unsigned char> tight(49);
    for (unsigned i = 0; i < 49; ++i) tight[i] = static_cast<unsigned char>(i);
    std::uint64_t h = 0;
    ASSERT_TRUE(camp_marker_hash({rows.data(), 7, 7, 9}, &h));
    EXPECT_EQ(h, fnv1a(tight.data(), 49));
    EXPECT_FALSE(camp_marker_hash({rows.data(), 7, 7, 6}, &h));
    EXPECT_FALSE(camp_marker_hash({rows.data(), 7, 7, 65536}, &h));
    EXPECT_FALSE(camp_marker_hash({rows.data(), 7, 6, 9}, &h));
}

}  // namespace
