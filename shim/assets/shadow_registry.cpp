/*
 * Ties native textures to the HD textures drawn in their place. A handle is resolved to a record
 * address, looked up through the hash index and, when new, given a slot from the free stack.
 * Drawing goes through ensure, which builds on prepare and fills a missing HD texture from the
 * native pixels; replace also starts with prepare, then swaps in supplied pixels. An entry's
 * address, its index bucket and the free stack have to change together, which take_slot, free_slot
 * and clear_all see to. The texture count in the shared statistics follows creations and releases.
 */
#include "shim/assets/shadow_registry.h"

#include <cstring>

unsigned ShadowRegistry::bucket_of(std::uint32_t address) {
    // Fibonacci hashing: records lie 16 or more bytes apart, often at regular distances;
    // the multiplication spreads every bit of the address over the top bits taken.
    static_assert((index_buckets & (index_buckets - 1)) == 0, "a power of two");
    // The product wraps at 32 bits and the shift keeps its top 14, just enough for 16,384 buckets:
    // addresses 16 and 32 land in buckets 14557 and 12731. A larger capacity needs a smaller
    // shift, or the upper buckets are never a home.
    return static_cast<unsigned>((address * 2654435769u) >> 18) & (index_buckets - 1);
}

unsigned ShadowRegistry::bucket(std::uint32_t address) const {
    if (address == 0) return index_buckets;
    // Ends even for an absent address, because at most 8,192 of the 16,384 buckets are taken and
    // so an empty one follows every run.
    for (unsigned b = bucket_of(address);; b = (b + 1) & (index_buckets - 1)) {
        const unsigned s = index_[b];
        if (s == 0) return index_buckets;
        if (slots_[s - 1].native == address) return b;
    }
}

ShadowEntry* ShadowRegistry::find(std::uint32_t address) {
    const unsigned b = bucket(address);
    return b == index_buckets ? nullptr : &slots_[index_[b] - 1];
}

// The caller must have looked the address up first: a second entry for it would be hidden behind
// the first in the probe run.
ShadowEntry* ShadowRegistry::take_slot(std::uint32_t address) {
    if (free_count_ == 0 || address == 0) return nullptr;
    const unsigned s = free_[--free_count_];
    ShadowEntry& e = slots_[s];
    e = ShadowEntry{};
    e.native = address;
    unsigned b = bucket_of(address);
    while (index_[b]) b = (b + 1) & (index_buckets - 1);
    // Stored one higher than the slot number, so that slot 0 differs from an empty bucket.
    index_[b] = static_cast<std::uint16_t>(s + 1);
    return &e;
}

void ShadowRegistry::free_slot(ShadowEntry& e) {
    // Found before the entry is wiped, since the search compares the address held in the slot.
    unsigned hole = bucket(e.native);
    e = ShadowEntry{};
    free_[free_count_++] = static_cast<std::uint16_t>(&e - slots_);
    if (hole == index_buckets) return;
    // Backward-shift removal: each later entry of the run whose home bucket does not lie
    // cyclically in (hole, its bucket] moves into the hole.
    index_[hole] = 0;
    for (unsigned b = (hole + 1) & (index_buckets - 1); index_[b]; b = (b + 1) & (index_buckets - 1)) {
        const unsigned home = bucket_of(slots_[index_[b] - 1].native);
        // With the hole at 5 and an entry in bucket 7, home 6 stays, while home 4 or 5 moves, as
        // its search would stop at the hole. Past the table's end, with the hole at 16383 and the
        // entry in bucket 1, homes 0 and 1 stay and 16383 moves.
        const bool stays = hole < b ? (home > hole && home <= b) : (home > hole || home <= b);
        if (stays) continue;
        index_[hole] = index_[b];
        index_[b] = 0;
        hole = b;
    }
}

void ShadowRegistry::clear_all() {
    for (ShadowEntry& e : slots_) e = ShadowEntry{};
    std::memset(index_, 0, sizeof index_);
    // Slot 0 is taken first.
    free_count_ = shadow_capacity;
    for (unsigned i = 0; i < shadow_capacity; ++i) free_[i] = static_cast<std::uint16_t>(shadow_capacity - 1 - i);
}

void ShadowRegistry::drop_hd(ShadowEntry& e) {
    if (e.hd_texture) {
        renderer_.release(e.hd_texture);
        e.hd_texture = 0;
        // The test keeps the unsigned count from wrapping below zero.
        if (stats_.textures) --stats_.textures;
    }
    e.kind = ShadowKind::upsampled;
    e.proved_hd_palette = 0;
}

ShadowEntry* ShadowRegistry::prepare(std::uint32_t handle) {
    const std::uint32_t address = renderer_.resolve(handle);
    ShadowEntry* e = find(address);
    // A full table takes no new texture: that needs no look at its record.
    if (!e && free_count_ == 0) return nullptr;
    NativeTexture t;
    if (!renderer_.record(address, &t, e != nullptr)) return nullptr;
    if (!e) e = take_slot(address);
    if (!e) return nullptr;
    // A sprite was installed for one particular set of flags, colour key and palette; when the
    // game changes any of them, the image is dropped and ensure goes back to upsampling.
    if (e->kind == ShadowKind::sprite &&
        (t.flags != e->saved_flags || t.color_key != e->saved_key || renderer_.palette_hash(t) != e->palette_hash))
        drop_hd(*e);
    if (e->hd_texture) {
        // An HD texture is kept only while the native size and pixel depth it was made for still
        // hold.
        if (e->width == t.width && e->height == t.height && e->bytes_per_pixel == t.bytes_per_pixel) return e;
        drop_hd(*e);
    }
    e->width = t.width;
    e->height = t.height;
    e->bytes_per_pixel = t.bytes_per_pixel;
    return e;
}

ShadowEntry* ShadowRegistry::ensure(std::uint32_t handle) {
    ShadowEntry* e = prepare(handle);
    if (!e) return nullptr;
    if (!e->hd_texture) {
        const std::uint32_t address = e->native;
        NativeTexture t;
        // Read again for the flags, because prepare hands back the entry and not its copy of the
        // record.
        if (!renderer_.record(address, &t, true)) return nullptr;
        const std::uint32_t created = renderer_.create(static_cast<std::uint32_t>(hd(static_cast<std::int32_t>(e->width))),
                                                       static_cast<std::uint32_t>(hd(static_cast<std::int32_t>(e->height))),
                                                       t.flags & 0xFF000027u);
        if (!created) return nullptr;
        e->hd_texture = created;
        e->kind = ShadowKind::upsampled;
        e->proved_hd_palette = 0;
        // Counted before the refill, so that drop_hd in the failure path takes the same one off
        // again.
        ++stats_.textures;
        if (!renderer_.screen_buffer(address) && !renderer_.refresh(*e)) {
            drop_hd(*e);
            return nullptr;
        }
    }
    // A failed palette sync refuses this draw only; the entry and its HD texture stay for the next
    // call.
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
    // The image must have exactly the HD size of the native texture; nothing is scaled here. A
    // refusal from here on leaves the entry made by prepare in the table.
    if (width != static_cast<std::uint32_t>(hd(static_cast<std::int32_t>(e->width))) ||
        height != static_cast<std::uint32_t>(hd(static_cast<std::int32_t>(e->height))))
        return 0;
    NativeTexture t;
    if (kind == ShadowKind::sprite) {
        // A full-screen picture is a background, never a sprite.
        if (e->width > 640 || e->height > 480 || (e->width == 640 && e->height == 480)) return 0;
        if (!renderer_.record(e->native, &t, true)) return 0;
    }
    const std::uint32_t created = renderer_.create(width, height, kind == ShadowKind::background ? 1u : 3u);
    if (!created) return 0;
    LockedPixels lock;
    if (!renderer_.lock(created, 2, &lock) || !lock.rows || lock.width != width || lock.height != height ||
        static_cast<std::uint64_t>(lock.pitch) < static_cast<std::uint64_t>(width) * 4) {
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
                // Below 0xFF000000 the top byte, alpha, is less than 255: 0xFEFFFFFF ends the
                // scan, 0xFF000000 does not.
                if (p < 0xFF000000u) { opaque = false; break; }
            }
    }
    renderer_.unlock(created);
    // The old texture goes only once the new one is filled, so a failed creation or lock leaves it
    // in use. The count rises only when there was none to replace.
    if (e->hd_texture) renderer_.release(e->hd_texture);
    else ++stats_.textures;
    e->hd_texture = created;
    e->proved_hd_palette = 0;
    e->kind = kind;
    if (kind == ShadowKind::sprite) {
        e->opaque = opaque ? 1 : 0;
        // The state that prepare compares on later calls to tell whether the sprite still fits.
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
    ShadowEntry* e = find(address);
    if (!e) return false;
    // Must come before free_slot, which wipes the entry and with it the only handle to the HD
    // texture.
    drop_hd(*e);
    free_slot(*e);
    return true;
}

void ShadowRegistry::forget_all() {
    for (ShadowEntry& e : slots_)
        if (e.hd_texture) renderer_.release(e.hd_texture);
    // Wipes the handles without releasing them, hence the loop before it.
    clear_all();
    stats_.textures = 0;
}
