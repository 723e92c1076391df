// The registry of shadows over textures in memory: the limits of the three replacements,
// what survives a palette change, the full table and the slot search, and that every HD
// texture the registry made is released exactly once.
#include "shim/assets/shadow_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <vector>

namespace {

// A renderer in plain maps. The registry creates, locks and releases HD textures through it, and
// hd holds those not yet released. Comparing its size with stats.textures shows a leak or a wrong
// count.
struct FakeRenderer final : ShadowRenderer {
    struct Tex {
        NativeTexture t;
        std::vector<std::uint32_t> pixels;
    };
    std::map<std::uint32_t, Tex> natives;  // by handle = record address
    std::map<std::uint32_t, std::vector<std::uint32_t>> hd;  // live HD textures
    // Entries stay after a release, so only hd tells whether a texture is alive.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> hd_size;
    std::vector<std::uint32_t> created_flags;
    // Raised by 0x100 before each use, so the first handle is 0x40000100. No texture gets 0, which
    // in an entry's hd_texture means that there is none.
    std::uint32_t next = 0x40000000;
    bool refuse_lock = false, refuse_refresh = false;
    unsigned refreshes = 0, released_twice = 0, records = 0, unproved = 0;

    void add(std::uint32_t address, std::uint32_t w, std::uint32_t h, unsigned bpp = 4, std::uint32_t flags = 0) {
        NativeTexture t;
        t.width = w;
        t.height = h;
        t.bytes_per_pixel = bpp;
        t.flags = flags;
        natives[address] = Tex{t, {}};
    }
    // An address without an entry acts as an unreadable record. A call with known false asks for
    // proof that the record is readable, and unproved counts those calls.
    bool record(std::uint32_t address, NativeTexture* out, bool known) override {
        ++records;
        if (!known) ++unproved;
        auto it = natives.find(address);
        if (it == natives.end()) return false;
        *out = it->second.t;
        return true;
    }
    std::uint32_t resolve(std::uint32_t handle) override { return handle; }
    // Hashes the palette's address rather than its colours, so a test changes the palette by
    // setting another address. Textures without a palette give 0.
    std::uint64_t palette_hash(const NativeTexture& t) override {
        return t.bytes_per_pixel == 1 && t.palette ? fnv1a(&t.palette, 4) : 0;
    }
    std::uint32_t create(std::uint32_t w, std::uint32_t h, std::uint32_t flags) override {
        const std::uint32_t handle = next += 0x100;
        hd[handle].assign(static_cast<std::size_t>(w) * h, 0);
        hd_size[handle] = {w, h};
        created_flags.push_back(flags);
        return handle;
    }
    // The rows point straight into the stored pixels, so what the registry copies there can be
    // read back from hd. The pitch is in bytes, four for each pixel.
    bool lock(std::uint32_t texture, std::uint32_t, LockedPixels* out) override {
        auto it = hd.find(texture);
        if (refuse_lock || it == hd.end()) return false;
        out->rows = reinterpret_cast<const unsigned char*>(it->second.data());
        out->width = hd_size[texture].first;
        out->height = hd_size[texture].second;
        out->pitch = out->width * 4;
        return true;
    }
    void unlock(std::uint32_t) override {}
    // A handle that is no longer alive is counted instead of ignored, which exposes a second
    // release.
    void release(std::uint32_t texture) override {
        if (!hd.erase(texture)) ++released_twice;
    }
    bool screen_buffer(std::uint32_t address) override { return address == 0x5000; }
    // Counts refused calls as well. With refuse_refresh set, the registry has to undo the texture
    // it has just created.
    bool refresh(ShadowEntry&) override {
        ++refreshes;
        return !refuse_refresh;
    }
    bool sync_palette(ShadowEntry&) override { return true; }
};

// The renderer and the counters stand before reg because the registry is built with references to
// them, and reg is destroyed first.
struct Registry {
    FakeRenderer r;
    HdRenderStats stats;
    std::unique_ptr<ShadowRegistry> reg = std::make_unique<ShadowRegistry>(r, stats);
    std::vector<std::uint32_t> image(std::uint32_t w, std::uint32_t h, std::uint32_t v = 0xFF336699) {
        return std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, v);
    }
    // The pixel buffer ends with this call, so the registry must have copied it by then. The fifth
    // argument is the row length in bytes.
    int replace(std::uint32_t tex, std::uint32_t w, std::uint32_t h, ShadowKind kind, std::uint32_t v = 0xFF336699) {
        auto px = image(w, h, v);
        return reg->replace(tex, px.data(), w, h, w * 4, kind);
    }
};

TEST(ShadowRegistry, SpriteSizeTakesOnlyTheHdSizeOfItsTexture) {
    Registry t;
    t.r.add(0x1000, 41, 57);
    t.r.add(0x2000, 640, 480);
    t.r.add(0x3000, 640, 479);
    // The HD size is 1.6 times the native one, rounded to the nearest: 41 x 57 gives 65.6 x 91.2,
    // so 66 x 91, and 479 rows give 766. For 640 x 480 a sprite is refused even at the right size,
    // while a background and a font are taken. 0x9000 has no record.
    struct Case {
        std::uint32_t tex, w, h;
        ShadowKind kind;
        int ok;
    } cases[] = {
        {0x1000, 65, 91, ShadowKind::sprite, 0},   {0x1000, 66, 92, ShadowKind::sprite, 0},
        {0x1000, 66, 91, ShadowKind::sprite, 1},   {0x2000, 1024, 768, ShadowKind::sprite, 0},
        {0x3000, 1024, 766, ShadowKind::sprite, 1}, {0x2000, 1024, 768, ShadowKind::background, 1},
        {0x2000, 1024, 768, ShadowKind::font, 1},  {0x9000, 66, 91, ShadowKind::background, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.replace(c.tex, c.w, c.h, c.kind), c.ok) << std::hex << c.tex << " " << std::dec << c.w << "x" << c.h;
    // Only the four accepted cases count.
    EXPECT_EQ(t.stats.replacements, 4u);
    auto px = t.image(66, 91);
    // A row of 66 pixels needs 264 bytes; 263 is one too few.
    EXPECT_EQ(t.reg->replace(0x1000, px.data(), 66, 91, 66 * 4 - 1, ShadowKind::sprite), 0);
    EXPECT_EQ(t.reg->replace(0x1000, nullptr, 66, 91, 66 * 4, ShadowKind::sprite), 0);
}

TEST(ShadowRegistry, ReplacingTwiceKeepsOneHdTexture) {
    Registry t;
    t.r.add(0x1000, 42, 58);
    ASSERT_EQ(t.replace(0x1000, 67, 93, ShadowKind::background, 0xFF000001), 1);
    ASSERT_EQ(t.replace(0x1000, 67, 93, ShadowKind::background, 0xFF000002), 1);
    // The second replacement creates a texture of its own and the first one is released, so one
    // remains.
    EXPECT_EQ(t.r.hd.size(), 1u);
    EXPECT_EQ(t.stats.textures, 1u);
    const ShadowEntry* e = t.reg->find(0x1000);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(t.r.hd[e->hd_texture][0], 0xFF000002u);
    EXPECT_EQ(t.r.created_flags, (std::vector<std::uint32_t>{1, 1}));
}

TEST(ShadowRegistry, RefusedLockLeavesWhatWasInstalled) {
    Registry t;
    t.r.add(0x1000, 42, 58);
    ASSERT_EQ(t.replace(0x1000, 67, 93, ShadowKind::font), 1);
    const std::uint32_t before = t.reg->find(0x1000)->hd_texture;
    // The refusal comes after the new texture was created, so the registry must release that one
    // and keep the old entry with its kind.
    t.r.refuse_lock = true;
    EXPECT_EQ(t.replace(0x1000, 67, 93, ShadowKind::background), 0);
    EXPECT_EQ(t.reg->find(0x1000)->hd_texture, before);
    EXPECT_EQ(t.reg->find(0x1000)->kind, ShadowKind::font);
    EXPECT_EQ(t.r.hd.size(), 1u);  // the new texture was released
    EXPECT_EQ(t.stats.textures, 1u);
}

TEST(ShadowRegistry, PaletteChangeDropsOnlyASprite) {
    Registry t;
    for (std::uint32_t a : {0x1000u, 0x2000u, 0x3000u}) {
        // One byte per pixel, so the palette hash counts. 20 x 20 makes the HD size 32 x 32.
        t.r.add(a, 20, 20, 1);
        t.r.natives[a].t.palette = 0x7000;
    }
    ASSERT_EQ(t.replace(0x1000, 32, 32, ShadowKind::sprite), 1);
    ASSERT_EQ(t.replace(0x2000, 32, 32, ShadowKind::background), 1);
    ASSERT_EQ(t.replace(0x3000, 32, 32, ShadowKind::font), 1);
    EXPECT_EQ(t.reg->prepare(0x1000)->kind, ShadowKind::sprite);  // unchanged: kept
    // All three palettes change, but only the sprite is tied to the colours it was made for.
    for (std::uint32_t a : {0x1000u, 0x2000u, 0x3000u}) t.r.natives[a].t.palette = 0x7400;
    EXPECT_EQ(t.reg->prepare(0x1000)->kind, ShadowKind::upsampled);
    // The dropped sprite leaves its entry in place without an HD texture; prepare() alone does not
    // create a new one.
    EXPECT_EQ(t.reg->find(0x1000)->hd_texture, 0u);
    EXPECT_EQ(t.reg->prepare(0x2000)->kind, ShadowKind::background);
    EXPECT_EQ(t.reg->prepare(0x3000)->kind, ShadowKind::font);
    EXPECT_EQ(t.stats.textures, 2u);
    // A changed colour key drops a sprite too; a changed size drops any replacement.
    ASSERT_EQ(t.replace(0x1000, 32, 32, ShadowKind::sprite), 1);
    t.r.natives[0x1000].t.color_key = 5;
    EXPECT_EQ(t.reg->prepare(0x1000)->kind, ShadowKind::upsampled);
    t.r.natives[0x2000].t.width = 21;
    EXPECT_EQ(t.reg->prepare(0x2000)->kind, ShadowKind::upsampled);
    // Only the font at 0x3000 is left.
    EXPECT_EQ(t.stats.textures, 1u);
    EXPECT_EQ(t.r.hd.size(), 1u);
}

TEST(ShadowRegistry, FullTableThenOneForgotten) {
    Registry t;
    // One record more than the table can hold.
    for (std::uint32_t i = 0; i < shadow_capacity + 1; ++i) t.r.add(0x100000 + 16 * i, 4, 4);
    for (std::uint32_t i = 0; i < shadow_capacity; ++i) ASSERT_NE(t.reg->prepare(0x100000 + 16 * i), nullptr) << i;
    const std::uint32_t extra = 0x100000 + 16 * shadow_capacity;
    // Remembered so that the two refused calls can be shown not to have read the new record.
    const unsigned records = t.r.records;
    EXPECT_EQ(t.reg->prepare(extra), nullptr);
    EXPECT_EQ(t.reg->ensure(extra), nullptr);
    EXPECT_EQ(t.r.records, records) << "a full table needs no look at a new texture's record";
    EXPECT_NE(t.reg->ensure(0x100000 + 16 * 77), nullptr);  // existing ones keep working
    EXPECT_TRUE(t.reg->forget(0x100000 + 16 * 5000));
    // The one slot freed above is enough, and the table is full again.
    EXPECT_NE(t.reg->prepare(extra), nullptr);
    EXPECT_EQ(t.reg->live_entries(), shadow_capacity);
}

TEST(ShadowRegistry, SearchLooksPastAFreedSlot) {
    Registry t;
    // Three records that start their search at the same slot.
    const std::uint32_t a = 0x200000, b = a + 16 * shadow_capacity, c = b + 16 * shadow_capacity;
    for (std::uint32_t x : {a, b, c}) t.r.add(x, 4, 4);
    ShadowEntry* eb = t.reg->ensure(b);
    ASSERT_NE(t.reg->prepare(a), nullptr);
    ASSERT_NE(eb, nullptr);
    ASSERT_NE(t.reg->ensure(c), nullptr);
    // The entries were made in the order b, a, c, so this leaves a gap before c. A search that
    // stopped at the gap would miss c, and forget(c) below would return false.
    EXPECT_TRUE(t.reg->forget(a));
    // b still has its entry and its HD texture, and is not given a second slot.
    EXPECT_EQ(t.reg->ensure(b)->hd_texture, eb->hd_texture);
    EXPECT_EQ(t.reg->live_entries(), 2u);
    EXPECT_TRUE(t.reg->forget(c));
    EXPECT_FALSE(t.reg->forget(c));
    // This is b's texture. The entry of a came from prepare() and never had one.
    EXPECT_EQ(t.stats.textures, 1u);
}

TEST(ShadowRegistry, ForgetDoesNotNeedAReadableRecord) {
    Registry t;
    t.r.add(0x1000, 10, 10);
    ASSERT_NE(t.reg->ensure(0x1000), nullptr);
    t.r.natives.erase(0x1000);  // the record is gone (or no longer a usable texture)
    // Forgetting goes by the address alone and still releases the HD texture.
    EXPECT_TRUE(t.reg->forget(0x1000));
    EXPECT_EQ(t.reg->find(0x1000), nullptr);
    EXPECT_TRUE(t.r.hd.empty());
    EXPECT_EQ(t.stats.textures, 0u);
}

TEST(ShadowRegistry, EnsureCreatesTheHdSizeAndUndoesAFailedRefill) {
    Registry t;
    t.r.add(0x1000, 42, 58, 4, 0x12345677);
    t.r.add(0x5000, 640, 480);  // a screen buffer: no refill
    ShadowEntry* e = t.reg->ensure(0x1000);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(t.r.hd_size[e->hd_texture], std::make_pair(67u, 93u));
    // Of the native flags only the bits in this mask are passed on: 0x12345677 becomes 0x12000027.
    EXPECT_EQ(t.r.created_flags.back(), 0x12345677u & 0xFF000027u);
    EXPECT_EQ(t.r.refreshes, 1u);
    EXPECT_EQ(t.reg->ensure(0x1000), e);
    EXPECT_EQ(t.r.refreshes, 1u);  // ready: not refilled again
    EXPECT_EQ(t.r.unproved, 1u) << "a record is proved readable once, when its entry is made";
    ASSERT_NE(t.reg->ensure(0x5000), nullptr);
    EXPECT_EQ(t.r.refreshes, 1u);
    EXPECT_EQ(t.stats.textures, 2u);

    t.r.add(0x2000, 10, 10);
    t.r.refuse_refresh = true;
    // The texture is created before the refill, so a failed refill must release it again; both
    // counts below stay at 2.
    EXPECT_EQ(t.reg->ensure(0x2000), nullptr);
    EXPECT_EQ(t.stats.textures, 2u);
    EXPECT_EQ(t.r.hd.size(), 2u);

    t.reg->forget_all();
    EXPECT_EQ(t.stats.textures, 0u);
    EXPECT_TRUE(t.r.hd.empty());
    EXPECT_EQ(t.reg->live_entries(), 0u);
    EXPECT_EQ(t.r.released_twice, 0u);
}

// The index by address against a plain set over a long run of creations and forgets at
// every filling up to full, with records close together and far apart: every texture is
// found exactly while it has an entry, and never twice.
TEST(ShadowRegistry, IndexFindsEveryEntryThroughCreationsAndForgets) {
    Registry t;
    std::vector<std::uint32_t> pool;
    // A third of the addresses lie 48 bytes apart in one run; the others are spread over 97 groups
    // that start 0x40000 apart. There are three times as many as the table holds, so it can fill
    // up.
    for (std::uint32_t i = 0; i < 3 * shadow_capacity; ++i)
        pool.push_back(i % 3 == 0 ? 0x100000 + 16 * i : 0x4000000 + 0x40000 * (i % 97) + 16 * (i / 97));
    for (std::uint32_t a : pool) t.r.add(a, 4, 4);
    std::set<std::uint32_t> live;
    // A fixed start value makes each run take the same steps, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 120000; ++round) {
        // The lowest bits of such a generator repeat after a few steps, so they are shifted out
        // before use.
        const std::uint32_t a = pool[(next() >> 8) % pool.size()];
        // Fill towards full in the first half, then keep the table near full.
        const bool create = round < 60000 ? (next() >> 9) % 4 != 0 : (next() >> 9) % 2 == 0;
        if (create) {
            ShadowEntry* e = t.reg->prepare(a);
            // An address that has an entry gets it back even from a full table; a new one is
            // accepted only while there is room.
            if (live.count(a) || live.size() < shadow_capacity) {
                ASSERT_NE(e, nullptr) << round;
                EXPECT_EQ(e->native, a);
                live.insert(a);
            } else {
                ASSERT_EQ(e, nullptr) << round;
            }
        } else {
            // The set is changed in the same expression, so it stays in step with the registry:
            // forget() must succeed exactly when the address was in it.
            ASSERT_EQ(t.reg->forget(a), live.erase(a) == 1) << round;
        }
        // Looking up the whole pool is slow, so it is done in only eight rounds, two of them early
        // while the table is still filling.
        if (round % 20000 == 19999 || round == 1999 || round == 5999) {
            ASSERT_EQ(t.reg->live_entries(), live.size());
            std::set<const ShadowEntry*> distinct;
            for (std::uint32_t p : pool) {
                const ShadowEntry* e = t.reg->find(p);
                ASSERT_EQ(e != nullptr, live.count(p) == 1) << std::hex << p;
                if (e) {
                    EXPECT_EQ(e->native, p);
                    distinct.insert(e);
                }
            }
            // As many different entries as live addresses, so no two addresses share one.
            EXPECT_EQ(distinct.size(), live.size());
        }
    }
    // Makes sure the run ended with a well-filled table, where searches are longest.
    EXPECT_GT(live.size(), shadow_capacity * 3 / 4);
    t.reg->forget_all();
    EXPECT_EQ(t.reg->live_entries(), 0u);
    for (std::uint32_t p : pool) ASSERT_EQ(t.reg->find(p), nullptr);
}

}  // namespace
