/*
 * Swaps the game's 640 x 480 backgrounds for larger images listed in a manifest. init sets the
 * root and the entries; texture then filters by name and size, finds the entry, gets its pixels
 * from image and hands them to the registry. image keeps decoded pictures, most recently used
 * first, and reuses one only while the file's identity is unchanged. The members are shared
 * without a lock, so calls must not overlap.
 */
#include "shim/assets/asset_override_core.h"

#include <algorithm>
#include <cstdio>

// For "C:\Game\game.exe" the cut is at index 7, which gives "C:\Game\HDAssets\" with 17 bytes.
// `root` is written even when the result is too long and false is returned.
bool hdassets_root(const std::string& exe_path, std::string& root) {
    const std::size_t cut = exe_path.find_last_of("/\\");
    if (cut == std::string::npos) return false;
    root = exe_path.substr(0, cut + 1) + "HDAssets\\";
    return root.size() <= asset_root_limit;
}

void background_overrides::log(const asset_event& e) const {
    if (log_) log_(asset_event_line(e));
}

unsigned background_overrides::init(const std::string& exe_path, asset_files& files, asset_log log) {
    cache_.clear();
    entries_.clear();
    candidates_.clear();
    root_.clear();
    log_ = std::move(log);

    // A local takes the result, so root_ stays empty when the path is refused.
    std::string root;
    if (!hdassets_root(exe_path, root)) return 0;
    root_ = root;

    const std::string manifest = root_ + "manifest.tsv";
    std::unique_ptr<asset_file> file = files.open(manifest);
    if (!file) {
        this->log({"manifest-missing", "", manifest});
        return 0;
    }
    manifest_parser parser(root_.size());
    char block[4096];
    // The rest of a file whose reading stopped is not read at all.
    while (!parser.stopped()) {
        std::size_t got = 0;
        // A read error ends the loop just like the end of the file; what was parsed up to there is
        // kept.
        if (!file->read(block, sizeof block, got) || got == 0) break;
        parser.feed(std::string_view(block, got));
    }
    parser.finish();
    file.reset();
    for (const asset_event& e : parser.events) this->log(e);
    if (log_ && parser.stopped()) log_(parser.bounds.stop_line("asset-"));
    entries_ = std::move(parser.entries);
    if (log_) {
        // The root is appended separately because it may have up to 247 bytes, far more than this
        // buffer holds.
        char summary[64];
        std::snprintf(summary, sizeof summary, "asset-manifest entries=%u root=", static_cast<unsigned>(entries_.size()));
        log_(summary + root_ + "\n");
    }
    return static_cast<unsigned>(entries_.size());
}

void background_overrides::drop_cached(const std::string& path) {
    cache_.erase(std::remove_if(cache_.begin(), cache_.end(), [&](const cached_image& c) { return c.path == path; }),
                 cache_.end());
}

// The returned pixels belong to the cache and can be freed by the next call or by init, so the
// caller must use them at once. `reason` is set on every null return.
const std::uint32_t* background_overrides::image(const std::string& path, asset_files& files, const char*& reason) {
    auto cached = std::find_if(cache_.begin(), cache_.end(), [&](const cached_image& c) { return c.path == path; });
    asset_file_identity first;
    std::unique_ptr<asset_file> file = files.open(path);
    if (!file || !file->identity(first)) {
        // A file that can no longer be opened leaves no stale image behind.
        drop_cached(path);
        reason = "bmp-open-failed";
        return nullptr;
    }
    if (cached != cache_.end()) {
        if (cached->identity == first) {
            // Moves the hit to the front and keeps the order of the rest: A, B, C with a hit on C
            // becomes C, A, B.
            std::rotate(cache_.begin(), cached, cached + 1);
            return cache_.front().pixels.get();
        }
        // The file has changed since it was decoded. Its old image goes before the new read, so a
        // failed read cannot leave it behind.
        cache_.erase(cached);
    }
    // Makes room before decoding, so the insert below never exceeds 16 images. The least recently
    // used one goes even if the decoding then fails.
    if (cache_.size() >= asset_cache_limit) cache_.pop_back();

    std::unique_ptr<std::uint32_t, pixels_free> pixels;
    const char* decode_reason = nullptr;
    std::uint8_t head[8];
    // The first 8 bytes choose the decoder, not the file name's extension; the second seek lets
    // that decoder start at byte 0.
    if (!file->seek(0) || !hd_read_exact(*file, head, sizeof head) || !file->seek(0)) {
        decode_reason = "image-read-failed";
    } else if (png_signature(head)) {
        pixels.reset(png_image_read(*file, hd_background_width, hd_background_height, true, &decode_reason));
    } else {
        pixels.reset(bmp_image_read(*file, &decode_reason));
    }

    // The launcher or an editor may replace the file while it is read: the identity is
    // taken again from the open file and from the path, and must still be the first one.
    asset_file_identity again, fresh;
    // The open handle shows a file rewritten in place. A file swapped under the same name shows
    // only through the path, because this handle still refers to the old one.
    bool same = file->identity(again) && again == first;
    file.reset();
    if (same) {
        std::unique_ptr<asset_file> reopened = files.open(path);
        same = reopened && reopened->identity(fresh) && fresh == first;
    }
    // Tested before the decoding result, since a file caught in the middle of a write may fail to
    // decode for that reason alone.
    if (!same) {
        reason = "bmp-changed-during-read";
        return nullptr;
    }
    if (!pixels) {
        reason = decode_reason ? decode_reason : "bmp-decode-failed";
        return nullptr;
    }
    cache_.insert(cache_.begin(), cached_image{path, first, std::move(pixels)});
    return cache_.front().pixels.get();
}

int background_overrides::texture(const char* name, std::uint32_t texture, asset_files& files,
                                  asset_registry& registry) {
    std::string normal;
    std::uint32_t width = 0, height = 0;
    // The order matters: a null name is never normalized, and the registry is asked only about
    // textures whose name passed. Everything turned away here is left untouched.
    if (!name || !normalize_background_name(name, normal) || texture == 0 ||
        !registry.texture_size(texture, width, height) || width != 640 || height != 480)
        return 0;
    const manifest_entry* entry = manifest_find(entries_, normal);
    if (!entry) {
        // An unlisted background is logged once per init, however often it loads. After 512
        // different names, further ones are not logged.
        if (candidates_.size() < asset_candidate_limit &&
            std::find(candidates_.begin(), candidates_.end(), normal) == candidates_.end()) {
            candidates_.push_back(normal);
            log({"candidate", normal, ""});
        }
        return 0;
    }
    const std::string replacement = entry->replacement;
    if (safe_relative_path(replacement) && !root_.empty() && root_.size() + replacement.size() <= asset_path_limit) {
        const char* reason = nullptr;
        if (const std::uint32_t* pixels = image(root_ + replacement, files, reason)) {
            // The pitch is in bytes: 1024 pixels of 4 bytes make 4096.
            const int applied = registry.replace_texture(texture, pixels, hd_background_width, hd_background_height,
                                                         hd_background_width * 4);
            log({applied ? "hit native=640x480 hd=1024x768" : "apply-failed", normal, replacement});
            return applied ? 1 : 0;
        }
        log({reason, "", replacement});
    }
    // The game's own background is shown instead, upscaled: no HD image of an earlier
    // load may stay in its shadow.
    registry.forget(texture);
    // Reached for a refused path and for an image that could not be had; the latter has already
    // logged its own reason above.
    log({"invalid-or-missing", normal, replacement});
    return 0;
}
