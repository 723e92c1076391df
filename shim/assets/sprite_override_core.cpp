/*
 * Decides for each loaded texture whether it gets HD pixels: from a file named by a matching table
 * entry, from a portrait already in memory, or from the icon filter. init fills one table with
 * manifest entries and portraits; texture looks the normalized name up there and leaves hashing
 * and file reads until the cheaper tests have passed. A refusal returns 0 without replacing the
 * texture. Pointers from lineup_portrait point into the table, so they end with the next init.
 */
#include "shim/assets/sprite_override_core.h"

#include "shim/assets/icon_list.h"
#include "shim/assets/icon_upscale.h"
#include "shim/assets/texture_pixels.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// The pixels read_sprite returns are released with free, so their owner needs this deleter instead
// of the default delete.
struct pixels_free {
    void operator()(std::uint32_t* p) const { std::free(p); }
};
using owned_pixels = std::unique_ptr<std::uint32_t, pixels_free>;

// Each side may reach its maximum, but not both at once: 640 x 479 passes and 640 x 480 does not.
bool small_texture(std::uint32_t w, std::uint32_t h) {
    return w >= 1 && w <= sprite_width_max && h >= 1 && h <= sprite_height_max &&
           !(w == sprite_width_max && h == sprite_height_max);
}

}  // namespace

void sprite_overrides::log(const sprite_event& e) const {
    if (log_) log_(sprite_event_line(e));
}

unsigned sprite_overrides::init(const std::string& exe_path, bool trace, asset_files& files, asset_log log) {
    entries_.clear();
    traced_.clear();
    root_.clear();
    portraits_ = 0;
    trace_ = trace;
    log_ = std::move(log);

    std::string root;
    if (!hdassets_root(exe_path, root)) return 0;
    root_ = root;
    const std::string manifest = root_ + "sprites.tsv";
    std::unique_ptr<asset_file> file = files.open(manifest);
    if (!file) {
        // `this->` is needed because the parameter `log` hides the method, and that parameter has
        // already been moved from.
        this->log({"manifest-missing", "", manifest});
        portraits_ = load_portraits(root_, files, portrait_hashes_, entries_, log_);
        return portraits_;
    }
    sprite_manifest_parser parser(root_.size());
    char block[4096];
    // Blocks end every 4096 bytes whatever the text, so a line may be split between two feeds. A
    // read of 0 bytes is the normal end; a failed read is reported to the parser before finish.
    while (!parser.stopped()) {
        std::size_t got = 0;
        if (!file->read(block, sizeof block, got)) {
            parser.read_error();
            break;
        }
        if (got == 0) break;
        parser.feed(std::string_view(block, got));
    }
    parser.finish();
    file.reset();
    if (log_)
        for (const std::string& line : parser.log_lines()) log_(line);
    // A voided manifest turns the portraits off as well, although a missing one does not: this
    // return comes before they are loaded.
    if (parser.voided()) return 0;
    const unsigned valid = parser.valid_count();
    // The table also takes over refused entries, which texture needs to see, so its size can
    // exceed `valid`. The portraits must be loaded after this assignment, which would otherwise
    // overwrite them.
    entries_ = std::move(parser.entries);
    portraits_ = load_portraits(root_, files, portrait_hashes_, entries_, log_);
    if (log_) {
        char summary[64];
        std::snprintf(summary, sizeof summary, "sprite-manifest entries=%u root=", valid + portraits_);
        log_(summary + root_ + "\n");
    }
    return valid + portraits_;
}

// The caller owns the returned pixels. Null covers an unsuitable path, a file that does not open
// and an unusable image; texture logs them all as invalid-or-missing, after the reader's own
// reason if it gave one.
std::uint32_t* sprite_overrides::read_sprite(const sprite_entry& entry, asset_files& files) const {
    if (!safe_sprite_path(entry.image) || root_.size() + entry.image.size() >= sprite_full_path_limit) return nullptr;
    const std::string path = root_ + entry.image;
    std::unique_ptr<asset_file> file = files.open(path);
    if (!file) return nullptr;
    const char* reason = nullptr;
    // The image must have exactly the enlarged size: an entry of 42 x 58 needs 67 x 93, since (8 *
    // 42 + 2) / 5 = 67 and (8 * 58 + 2) / 5 = 93 in whole numbers.
    std::uint32_t* px = read_sprite_image(*file, entry.image, static_cast<unsigned>(hd(static_cast<int>(entry.width))),
                                          static_cast<unsigned>(hd(static_cast<int>(entry.height))), &reason);
    if (!px && reason) log({reason, "", entry.image});
    return px;
}

int sprite_overrides::upscale_icon(std::uint32_t texture, unsigned width, unsigned height, const std::string& name,
                                   sprite_registry& registry) const {
    // Checked first because both buffers are sized from these values. The allocations do not
    // throw: when memory runs out the icon simply stays native.
    if (width < 1 || width > icon_filter_width_max || height < 1 || height > icon_filter_height_max) return 0;
    const unsigned W = static_cast<unsigned>(hd(static_cast<int>(width)));
    const unsigned H = static_cast<unsigned>(hd(static_cast<int>(height)));
    std::unique_ptr<std::uint32_t[]> native(new (std::nothrow) std::uint32_t[std::size_t(width) * height]);
    std::unique_ptr<std::uint32_t[]> out(new (std::nothrow) std::uint32_t[std::size_t(W) * H]);
    if (!native || !out || !registry.read_icon(texture, native.get(), width, height)) return 0;
    int result = 0;
    if (upscale_icon_pixels(native.get(), width, height, out.get()))
        result = registry.replace_sprite_texture(texture, out.get(), W, H, W * 4) ? 1 : 0;
    if (trace_) log({result ? "filtered" : "filter-fallback", name, "runtime"});
    return result;
}

// A record is the whole combination, so the same name with other contents is logged again. Once
// 1024 records exist, nothing new is logged.
void sprite_overrides::trace_candidate(unsigned width, const std::string& name, unsigned height, std::uint64_t hash) {
    if (traced_.size() >= sprite_trace_limit) return;
    for (const trace_record& r : traced_)
        if (r.width == width && r.height == height && r.hash == hash && r.name == name) return;
    traced_.push_back({width, height, hash, name});
    if (log_) {
        char tail[48];
        // The longest tail is 3 tabs, two numbers of 10 digits, 16 hash digits, a newline and the
        // terminator: 41 bytes of the 48.
        std::snprintf(tail, sizeof tail, "\t%u\t%u\t%016" PRIx64 "\n", width, height, hash);
        log_("sprite-candidate\t" + name + tail);
    }
}

int sprite_overrides::texture(const char* raw, std::uint32_t texture, asset_files& files, sprite_registry& registry) {
    std::string name;
    if (!raw || !texture || !normalize_name(raw, name)) return 0;
    const sprite_entry* entry = sprite_find(entries_, name);
    const icon_entry* icon = nullptr;
    if (entry) {
        if (!entry->valid && !trace_) return 0;
        if (!entry->valid) entry = nullptr;  // traced only
    } else {
        icon = icon_find(name);
        if (!icon && !trace_) return 0;
    }
    // An entry refused at start-up hides its name from the icon list too: icon stays null.
    std::uint32_t w = 0, h = 0;
    if (!registry.texture_size(texture, w, h) || !small_texture(w, h)) return 0;
    // This comes before the trace, so font textures are not listed as candidates either.
    if (is_font_name(name)) return 0;
    const bool icon_size = icon && icon->width == w && icon->height == h;
    // Without the trace, an icon is filtered at once: no hash is needed for it.
    if (!trace_ && !entry) return icon_size ? upscale_icon(texture, w, h, name, registry) : 0;

    std::uint64_t hash = 0;
    // This texture has palette indices but no palette, and the RGBA hash needs one for 8-bit
    // pixels. Its hash is therefore taken over the raw indices.
    const bool marker = w == 7 && h == 7 && name == "tralager/punkt.bmp";
    if (!(marker ? registry.camp_marker_hash(texture, hash) : registry.native_rgba_hash(texture, hash))) {
        log({"source-hash-unavailable", name, ""});
        return 0;
    }
    if (trace_) trace_candidate(w, name, h, hash);
    if (!entry) return icon_size ? upscale_icon(texture, w, h, name, registry) : 0;

    if (w != entry->width || h != entry->height) {
        log({"source-size-mismatch", name, entry->image});
        return 0;
    }
    if (hash != entry->hash) {
        // Both hashes are logged so that the entry can be compared with what the game really
        // loaded.
        if (log_) {
            char line[80];
            std::snprintf(line, sizeof line, "sprite-identity expected=%016" PRIx64 " actual=%016" PRIx64 "\n",
                          entry->hash, hash);
            log_(line);
        }
        log({"source-mismatch", name, entry->image});
        return 0;
    }
    // A portrait's pixels were read at start-up; every other sprite is read from disk now.
    owned_pixels px(entry->pixels ? nullptr : read_sprite(*entry, files));
    const std::uint32_t* pixels = entry->pixels ? entry->pixels->data() : px.get();
    if (!pixels) {
        log({"invalid-or-missing", name, entry->image});
        return 0;
    }
    const unsigned W = static_cast<unsigned>(hd(static_cast<int>(w)));
    const unsigned H = static_cast<unsigned>(hd(static_cast<int>(h)));
    const int ok = registry.replace_sprite_texture(texture, pixels, W, H, W * 4);
    log({ok ? "hit" : "apply-failed", name, entry->image});
    return ok ? 1 : 0;
}

const std::uint32_t* sprite_overrides::lineup_portrait(unsigned id) const {
    std::string name;
    if (!portraits_ || !portrait_resource_name(id, name)) return nullptr;
    const sprite_entry* entry = sprite_find(entries_, name);
    return entry && entry->pixels ? entry->pixels->data() : nullptr;
}
