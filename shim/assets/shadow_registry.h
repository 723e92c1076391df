#pragma once
// The registry of shadows: one fixed table of 8,192 entries keyed by the native texture
// record's address, each holding the HD texture the pipeline draws into, with an index by
// address so that a look-up costs the same whether the table is full or not (the draw
// hooks look up every texture they draw). Platform-free: the
// renderer (records, texture creation, locks) and the frame pipeline's refill
// are reached through ShadowRenderer, which the shim backs with the real renderer and the
// tests with textures in memory. Nothing here logs; no locks (rendering thread only).
#include "shim/assets/texture_pixels.h"
#include "shim/core/render_stats.h"

#include <cstdint>

constexpr unsigned shadow_capacity = 8192;

enum class ShadowKind : std::uint8_t { upsampled = 0, background = 1, font = 2, sprite = 3 };

struct ShadowEntry {
    std::uint32_t native = 0;  // record address; 0 marks a free slot
    std::uint32_t hd_texture = 0;
    std::uint32_t width = 0, height = 0, bytes_per_pixel = 0;
    ShadowKind kind = ShadowKind::upsampled;
    std::uint64_t palette_hash = 0;
    std::uint32_t saved_flags = 0, saved_key = 0;
    std::uint8_t opaque = 0;
    // Used by the lock hooks: nesting of the game's locks and which levels write.
    std::uint32_t lock_depth = 0;
    std::uint32_t write_mask = 0;
    // Palettes of an 8-bit shadow proved readable once (native and HD), so that bringing
    // the palette in line on every draw needs no memory query.
    std::uint32_t proved_palette = 0, proved_hd_palette = 0;
};

struct ShadowRenderer {
    virtual ~ShadowRenderer() = default;
    // Reads the record at `address` (from resolve), after proving it readable unless it is
    // `known` (an entry's, proved when the entry was made); false when it is none or not
    // usable.
    virtual bool record(std::uint32_t address, NativeTexture* out, bool known) = 0;
    // The handle's record address (special handles name the screen surfaces; 0 when it
    // names none); the record is not read.
    virtual std::uint32_t resolve(std::uint32_t handle) = 0;
    // FNV-1a of the 1024 palette bytes of an 8-bit texture; 0 for others or when unreadable.
    virtual std::uint64_t palette_hash(const NativeTexture& t) = 0;
    virtual std::uint32_t create(std::uint32_t width, std::uint32_t height, std::uint32_t flags) = 0;
    // mode 1 reading, 2 writing; false when refused or nothing reported.
    virtual bool lock(std::uint32_t texture, std::uint32_t mode, LockedPixels* out) = 0;
    virtual void unlock(std::uint32_t texture) = 0;
    virtual void release(std::uint32_t texture) = 0;
    // The screen-buffer records get an HD texture without a refill (the replays draw it).
    virtual bool screen_buffer(std::uint32_t address) = 0;
    // Refills an upsampled shadow from the native pixels and brings its palette in line.
    virtual bool refresh(ShadowEntry& e) = 0;
    virtual bool sync_palette(ShadowEntry& e) = 0;
};

class ShadowRegistry {
public:
    ShadowRegistry(ShadowRenderer& renderer, HdRenderStats& stats) : renderer_(renderer), stats_(stats) { clear_all(); }

    // The texture's entry, created if needed (without an HD texture), or null.
    ShadowEntry* prepare(std::uint32_t handle);
    // The texture's entry with an HD texture ready to draw, or null.
    ShadowEntry* ensure(std::uint32_t handle);
    // The entry of a record address, or null; creates nothing.
    ShadowEntry* find(std::uint32_t address);
    // Installs an HD image (canonical pixels, `pitch` bytes per row); non-zero on success.
    int replace(std::uint32_t handle, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                std::uint32_t pitch, ShadowKind kind);
    // Drops the texture's shadow (releasing its HD texture); false when it had none.
    bool forget(std::uint32_t handle);
    // Drops every shadow.
    void forget_all();
    // Releases the entry's HD texture and makes it an upsampled shadow again.
    void drop_hd(ShadowEntry& e);

    unsigned live_entries() const { return shadow_capacity - free_count_; }
    ShadowEntry& slot(unsigned i) { return slots_[i % shadow_capacity]; }

private:
    // The index: open addressing over twice as many buckets as slots (at most half of them
    // taken), each 0 or slot number + 1, linear probing from the address's hash. Removing
    // moves later buckets of the run back, so no marker is left behind and a search ends
    // at the first empty bucket.
    static constexpr unsigned index_buckets = 2 * shadow_capacity;
    static unsigned bucket_of(std::uint32_t address);
    // The bucket holding `address`, or index_buckets when none does.
    unsigned bucket(std::uint32_t address) const;
    ShadowEntry* take_slot(std::uint32_t address);
    void free_slot(ShadowEntry& e);
    void clear_all();

    ShadowRenderer& renderer_;
    HdRenderStats& stats_;
    ShadowEntry slots_[shadow_capacity];
    std::uint16_t index_[index_buckets];
    std::uint16_t free_[shadow_capacity];  // free slot numbers, a stack
    unsigned free_count_ = 0;
};

// The limits of the three replace operations.
bool replace_size_allowed(ShadowKind kind, std::uint32_t width, std::uint32_t height);
