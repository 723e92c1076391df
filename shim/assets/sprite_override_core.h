#pragma once
// Sprite overrides: small textures (up to 640 x 480, never exactly 640 x 480) take an HD
// image named in sprites.tsv only when name, native size and native content hash all
// match; the 644 known icons without such an entry are enlarged by the bicubic filter. A
// trace mode logs name, size and hash of every small texture the game loads, which is how
// manifest entries are made. Platform-free: files through `asset_files`, the registry of
// shadows through `sprite_registry`, log lines through `asset_log`.
#include "shim/assets/asset_override_core.h"
#include "shim/assets/portrait_manifest.h"
#include "shim/assets/sprite_manifest.h"

#include <cstdint>
#include <string>
#include <vector>

// The registry operations the sprite overrides use (non-zero on success).
struct sprite_registry {
    virtual ~sprite_registry() = default;
    virtual int texture_size(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height) = 0;
    virtual int native_rgba_hash(std::uint32_t texture, std::uint64_t& hash) = 0;
    virtual int camp_marker_hash(std::uint32_t texture, std::uint64_t& hash) = 0;
    virtual int read_icon(std::uint32_t texture, std::uint32_t* pixels, std::uint32_t width, std::uint32_t height) = 0;
    virtual int replace_sprite_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t pitch) = 0;
};

constexpr std::size_t sprite_trace_limit = 1024;

class sprite_overrides {
public:
    // The expected hashes of the supported build's portraits (before init); without them no
    // portrait manifest can match.
    void set_portrait_hashes(const portrait_hashes& hashes) { portrait_hashes_ = hashes; }
    // Forgets everything, finds the root beside `exe_path` and reads sprites.tsv, then the
    // portraits; returns the number of valid entries plus the portraits loaded. `trace` is
    // the trace mode (R3HD_SPRITE_TRACE=1).
    unsigned init(const std::string& exe_path, bool trace, asset_files& files, asset_log log);
    // 1 when an HD sprite or an upscaled icon was installed into `texture` (loaded as `name`).
    int texture(const char* name, std::uint32_t texture, asset_files& files, sprite_registry& registry);

    const std::string& root() const { return root_; }
    const std::vector<sprite_entry>& entries() const { return entries_; }
    bool trace() const { return trace_; }
    bool portraits_enabled() const { return portraits_ > 0; }
    // The HD pixels (67 x 93) of portrait resource `id` (4000..4099) while portraits are on.
    const std::uint32_t* lineup_portrait(unsigned id) const;

private:
    struct trace_record {
        unsigned width, height;
        std::uint64_t hash;
        std::string name;
    };
    void log(const sprite_event& e) const;
    int upscale_icon(std::uint32_t texture, unsigned width, unsigned height, const std::string& name,
                     sprite_registry& registry) const;
    void trace_candidate(unsigned width, const std::string& name, unsigned height, std::uint64_t hash);
    std::uint32_t* read_sprite(const sprite_entry& entry, asset_files& files) const;

    std::string root_;
    std::vector<sprite_entry> entries_;
    std::vector<trace_record> traced_;
    bool trace_ = false;
    unsigned portraits_ = 0;
    portrait_hashes portrait_hashes_{};
    asset_log log_;
};
