#pragma once
// Background overrides: the game's 640 x 480 backgrounds, loaded by name, replaced by
// 1024 x 768 images from HDAssets chosen through manifest.tsv. The whole protocol lives
// here, platform-free; files, the texture registry and the detail log are reached through
// the seams below, which the shim backs with Win32 files and the registry of shadows, and
// the tests with files in memory.
#include "shim/assets/hd_image.h"
#include "shim/assets/manifest.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What identifies one version of a file: a replaced or touched file differs in one field.
struct asset_file_identity {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint64_t write_time = 0;
    bool operator==(const asset_file_identity& o) const {
        return volume == o.volume && index == o.index && size == o.size && write_time == o.write_time;
    }
    bool operator!=(const asset_file_identity& o) const { return !(*this == o); }
};

// An open file (closed when destroyed).
struct asset_file : hd_image_source {
    virtual bool identity(asset_file_identity& out) = 0;
};

struct asset_files {
    virtual ~asset_files() = default;
    // Opens `path` for reading, shared for reading, writing and deleting; null on failure.
    virtual std::unique_ptr<asset_file> open(const std::string& path) = 0;
};

// The three registry operations the overrides use (texture handles of the real renderer;
// non-zero on success).
struct asset_registry {
    virtual ~asset_registry() = default;
    virtual int texture_size(std::uint32_t texture, std::uint32_t& width, std::uint32_t& height) = 0;
    virtual int replace_texture(std::uint32_t texture, const std::uint32_t* pixels, std::uint32_t width,
                                std::uint32_t height, std::uint32_t pitch) = 0;
    virtual void forget(std::uint32_t texture) = 0;
};

// One detail-log line, with its line feed.
using asset_log = std::function<void(const std::string& line)>;

constexpr std::size_t asset_root_limit = 247;

// The HDAssets root: the folder of the game's program (`exe_path` cut after its last "/"
// or "\") followed by "HDAssets\", at most 247 bytes; false when there is none.
bool hdassets_root(const std::string& exe_path, std::string& root);
constexpr std::size_t asset_cache_limit = 16;
constexpr std::size_t asset_candidate_limit = 512;

class background_overrides {
public:
    // Forgets everything, finds the root beside `exe_path` and reads its manifest; returns
    // the number of entries.
    unsigned init(const std::string& exe_path, asset_files& files, asset_log log);
    // 1 when an HD background was installed into `texture` (loaded as `name`).
    int texture(const char* name, std::uint32_t texture, asset_files& files, asset_registry& registry);

    const std::string& root() const { return root_; }
    const std::vector<manifest_entry>& entries() const { return entries_; }
    std::size_t cached() const { return cache_.size(); }

private:
    struct pixels_free {
        void operator()(std::uint32_t* p) const { std::free(p); }
    };
    struct cached_image {
        std::string path;
        asset_file_identity identity;
        std::unique_ptr<std::uint32_t, pixels_free> pixels;
    };
    void log(const asset_event& e) const;
    void drop_cached(const std::string& path);
    // The decoded image for `path` (cached, or read and cached), or null with the reason.
    const std::uint32_t* image(const std::string& path, asset_files& files, const char*& reason);

    std::string root_;
    std::vector<manifest_entry> entries_;
    std::vector<std::string> candidates_;
    std::vector<cached_image> cache_;  // most recently used first
    asset_log log_;
};
