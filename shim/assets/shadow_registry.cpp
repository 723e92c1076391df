/*
 * Keeps a fixed table that pairs a native texture record, found by its address, with an HD
 * texture. A draw goes through ensure, which has prepare find or claim the slot and discard an
 * outdated HD texture, then creates and fills a new one if none is left. Finished images enter
 * through replace, which shares prepare but copies the caller's pixels instead of asking for a
 * refill. Both paths keep the texture count in the shared stats in step with the HD textures held.
 * As the address is the sole key, forget has to run when a native texture goes.
 */
#include "shim/assets/shadow_registry.h"

#include <cstring>

ShadowEntry* ShadowRegistry::search(std::uint32_t address, ShadowEntry** free_slot) {
    if (free_slot) *free_slot = nullptr;
    if (address == 0) return nullptr;
    // Slots are freed by clearing them, so a free slot does not end the search: a key may
    // sit behind a slot freed after it was stored.
    const unsigned start = (address / 16) % shadow_capacity;
    // Probing is linear and wraps: address 0x20010 / 16 = 8193, so the walk starts at slot 1. Only
    // a match ends it early, so an absent address costs all 8,192 steps.
    for (unsigned n = 0; n < shadow_capacity; ++n) {
        ShadowEntry& e = slots_[(start + n) % shadow_capacity];
        if (e.native == address) return &e;
        if (e.native == 0 && free_slot && !*free_slot) *free_slot = &e;
    }
    return nullptr;
}

ShadowEntry* ShadowRegistry::find(std::uint32_t address) { return search(address, nullptr); }

void ShadowRegistry::drop_hd(ShadowEntry& e) {
    if (e.hd_texture) {
        renderer_.release(e.hd_texture);
        e.hd_texture = 0;
        if (stats_.textures) --stats_.textures;
    }
    // Once the kind is upsampled, prepare stops comparing the saved sprite fields, so they can
    // stay behind.
    e.kind = ShadowKind::upsampled;
    e.proved_hd_palette = 0;
}

ShadowEntry* ShadowRegistry::prepare(std::uint32_t handle) {
    std::uint32_t address = 0;
    NativeTexture t;
    if (!renderer_.record(handle, &address, &t)) return nullptr;
    ShadowEntry* free_slot = nullptr;
    ShadowEntry* e = search(address, &free_slot);
    if (!e) {
        // Nothing is evicted: with every slot taken, a new texture simply gets no shadow.
        if (!free_slot) return nullptr;
        e = free_slot;
        *e = ShadowEntry{};
        e->native = address;
    }
    // A sprite image fits one set of flags, colour key and palette; when one changes, the entry
    // falls back to upsampling. The palette hash comes last because it is the costly test.
    if (e->kind == ShadowKind::sprite &&
        (t.flags != e->saved_flags || t.color_key != e->saved_key || renderer_.palette_hash(t) != e->palette_hash))
        drop_hd(*e);
    if (e->hd_texture) {
        if (e->width == t.width && e->height == t.height && e->bytes_per_pixel == t.bytes_per_pixel) return e;
        drop_hd(*e);
    }
    // No HD texture is left here, so the stored size may follow the record; ensure and replace
    // work out the HD size from it.
    e->width = t.width;
    e->height = t.height;
    e->bytes_per_pixel = t.bytes_per_pixel;
    return e;
}

ShadowEntry* ShadowRegistry::ensure(std::uint32_t handle) {
    ShadowEntry* e = prepare(handle);
    if (!e) return nullptr;
    if (!e->hd_texture) {
        std::uint32_t address = 0;
        NativeTexture t;
        if (!renderer_.record(handle, &address, &t)) return nullptr;
        const std::uint32_t created = renderer_.create(static_cast<std::uint32_t>(hd(static_cast<std::int32_t>(e->width))),
                                                       static_cast<std::uint32_t>(hd(static_cast<std::int32_t>(e->height))),
                                                       t.flags & 0xFF000027u);
        if (!created) return nullptr;
        // The entry owns the texture before refresh runs, because refresh is handed only the
        // entry. A failed refill can then be undone by drop_hd, count included.
        e->hd_texture = created;
        e->kind = ShadowKind::upsampled;
        e->proved_hd_palette = 0;
        ++stats_.textures;
        if (!renderer_.screen_buffer(address) && !renderer_.refresh(*e)) {
            drop_hd(*e);
            return nullptr;
        }
    }
    // The palette is brought in line on every call, also for an HD texture that already existed. A
    // failure returns null but keeps the texture for the next try.
    return renderer_.sync_palette(*e) ? e : nullptr;
}

bool replace_size_allowed(ShadowKind kind, std::uint32_t width, std::uint32_t height) {
    if (kind == ShadowKind::sprite) return width >= 1 && width <= 1024 && height >= 1 && height <= 768;
    return width >= 1 && width <= native_size_max && height >= 1 && height <= native_size_max;
}

int ShadowRegistry::replace(std::uint32_t handle, const std::uint32_t* pixels, std::uint32_t width,
                            std::uint32_t height, std::uint32_t pitch, ShadowKind kind) {
    if (!replace_size_allowed(kind, width, height) || !pixels ||
        static_cast<std::uint64_t>(pitch) < static_cast<std::uint64_t>(width) * 4)
        return 0;
    ShadowEntry* e = prepare(handle);
    if (!e) return 0;
    // The image must have exactly the HD size: a native width of 42 needs 67, from (8 x 42 + 2) /
    // 5 rounded down.
    if (width != static_cast<std::uint32_t>(hd(static_cast<std::int32_t>(e->width))) ||
        height != static_cast<std::uint32_t>(hd(static_cast<std::int32_t>(e->height))))
        return 0;
    NativeTexture t;
    std::uint32_t address = 0;
    if (kind == ShadowKind::sprite) {
        // A full-screen picture is a background, never a sprite.
        if (e->width > 640 || e->height > 480 || (e->width == 640 && e->height == 480)) return 0;
        if (!renderer_.record(handle, &address, &t)) return 0;
    }
    const std::uint32_t created = renderer_.create(width, height, kind == ShadowKind::background ? 1u : 3u);
    if (!created) return 0;
    LockedPixels lock;
    // The copy below relies on this size and pitch; a smaller surface would be written past its
    // end.
    if (!renderer_.lock(created, 2, &lock) || !lock.rows || lock.width != width || lock.height != height ||
        static_cast<std::uint64_t>(lock.pitch) < static_cast<std::uint64_t>(width) * 4) {
        // Null rows mean that no lock is held; any other mismatch leaves one that must be undone
        // before the release.
        if (lock.rows) renderer_.unlock(created);
        renderer_.release(created);
        return 0;
    }
    bool opaque = true;
    auto* dst = const_cast<unsigned char*>(lock.rows);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const unsigned char*>(pixels) + static_cast<std::size_t>(y) * pitch;
        std::memcpy(dst + static_cast<std::size_t>(y) * lock.pitch, src, static_cast<std::size_t>(width) * 4);
        if (kind == ShadowKind::sprite && opaque)
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint32_t p;
                std::memcpy(&p, src + 4 * x, 4);
                // Alpha is the top byte, so a value below 0xFF000000 is not fully opaque. One such
                // pixel settles it, and later rows skip the scan.
                if (p < 0xFF000000u) { opaque = false; break; }
            }
    }
    renderer_.unlock(created);
    // The old texture goes only now, after the new one is filled, so an earlier failure leaves the
    // shadow usable. A swap keeps the count; only a first texture raises it.
    if (e->hd_texture) renderer_.release(e->hd_texture);
    else ++stats_.textures;
    e->hd_texture = created;
    e->proved_hd_palette = 0;
    e->kind = kind;
    if (kind == ShadowKind::sprite) {
        e->opaque = opaque ? 1 : 0;
        e->saved_flags = t.flags;
        e->saved_key = t.color_key;
        e->palette_hash = renderer_.palette_hash(t);
    }
    ++stats_.replacements;
    return 1;
}

bool ShadowRegistry::forget(std::uint32_t handle) {
    // The record need not be readable or usable any more: a texture the game frees must
    // lose its shadow whatever its record says, or a later texture at the same address
    // would meet a stale entry.
    const std::uint32_t address = renderer_.resolve(handle);
    // Address 0 finds nothing, since search refuses the value that marks free slots.
    ShadowEntry* e = find(address);
    if (!e) return false;
    drop_hd(*e);
    *e = ShadowEntry{};
    return true;
}

void ShadowRegistry::forget_all() {
    for (ShadowEntry& e : slots_) {
        if (e.hd_texture) renderer_.release(e.hd_texture);
        e = ShadowEntry{};
    }
    stats_.textures = 0;
}

unsigned ShadowRegistry::live_entries() const {
    unsigned n = 0;
    // Counts claimed slots, including those without an HD texture, so it can exceed the texture
    // count in the stats.
    for (const ShadowEntry& e : slots_) n += e.native ? 1 : 0;
    return n;
}
