/*
 * Turns portraits.tsv and the images it names into sprite entries. load_portraits reads the file
 * within a size bound, lets parse_portrait_manifest accept or refuse it as a whole, and then loads
 * slot by slot: a refused manifest adds nothing, while an unusable image costs only its own face.
 * Slots tie the parts together, as they index the parsed lines and the expected hashes alike.
 */
#include "shim/assets/portrait_manifest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The manifest is 101 lines of at most 1023 bytes and their line ends: anything longer is
// refused before it is read whole.
constexpr std::size_t portrait_file_limit = (portrait_slots + 1) * (portrait_line_limit + 2);

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Lets unique_ptr hold the pixel buffer from read_sprite_image, which is released with std::free
// and not with delete.
struct pixels_free {
    void operator()(std::uint32_t* p) const { std::free(p); }
};

void log_event(const asset_log& log, const char* outcome, std::string_view name, std::string_view image) {
    if (log) log(sprite_event_line({outcome, std::string(name), std::string(image)}));
}

// A portrait image of the HD size with every pixel opaque, or null (with the log line of
// a readable image that is not opaque, or the PNG reader's reason).
std::vector<std::uint32_t>* read_portrait(const std::string& root, const std::string& image, const std::string& name,
                                         asset_files& files, const asset_log& log) {
    std::unique_ptr<asset_file> file = files.open(root + image);
    // An image that cannot be opened adds no line here; load_portraits reports the face once all
    // its candidates have failed.
    if (!file) return nullptr;
    const char* reason = nullptr;
    std::unique_ptr<std::uint32_t, pixels_free> px(
        read_sprite_image(*file, image, portrait_hd_width, portrait_hd_height, &reason));
    if (!px) {
        if (reason) log_event(log, reason, "", image);
        return nullptr;
    }
    const std::size_t n = std::size_t(portrait_hd_width) * portrait_hd_height;
    for (std::size_t i = 0; i < n; ++i) {
        // Alpha is the top byte of a pixel, and a single value below 0xFF refuses the image.
        if (px.get()[i] >> 24 != 0xFF) {
            log_event(log, "portrait-not-opaque", name, image);
            return nullptr;
        }
    }
    // The caller owns the new vector; load_portraits puts it into a unique_ptr at once. The copy
    // lets the malloc buffer go on return.
    return new std::vector<std::uint32_t>(px.get(), px.get() + n);
}

}  // namespace

int portrait_slot(std::string_view name) {
    constexpr std::string_view folder = "portraits/0";
    // The length is tested first, so the fixed positions read below exist.
    if (name.size() != 19 || name.substr(0, folder.size()) != folder || name.substr(15) != ".jpg") return -1;
    const char g = name[11], n1 = name[12], n2 = name[13], c = name[14];
    if (g < '1' || g > '4' || n1 != '0' || n2 < '1' || n2 > '5' || c < 'a' || c > 'f') return -1;
    const int group = g - '1';
    if (n2 == '1') return c == 'a' ? group * 25 : -1;
    // Number 01 takes place 0 of a group, and 02 to 05 take six letters each, which makes 1 + 4 *
    // 6 = 25. "portraits/0203b.jpg" gives 25 + 1 + 6 + 1 = 33.
    return group * 25 + (c - 'a') + 6 * (n2 - '2') + 1;
}

bool portrait_resource_name(unsigned id, std::string& out) {
    if (id < portrait_resource_first || id >= portrait_resource_first + portrait_slots) return false;
    // Reverses portrait_slot: id 4033 gives s = 33, d = 2 and r = 8, then e = 7, so number 7 / 6 +
    // 2 = 3 and letter 'b'.
    const unsigned s = id - portrait_resource_first, d = s / 25 + 1, r = s % 25;
    char text[32];
    if (r == 0) {
        std::snprintf(text, sizeof text, "portraits/%02u01a.jpg", d);
    } else {
        const unsigned e = r - 1;
        std::snprintf(text, sizeof text, "portraits/%02u%02u%c.jpg", d, e / 6 + 2, static_cast<char>('a' + e % 6));
    }
    out = text;
    return true;
}

bool parse_portrait_manifest(std::string_view text, const std::vector<sprite_entry>& sprites,
                             const portrait_hashes& hashes, std::size_t root_length,
                             std::array<portrait_line, portrait_slots>& out) {
    if (text.find('\0') != std::string_view::npos) return false;
    bool taken[portrait_slots] = {};
    unsigned count = 0;
    bool header = true;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // A line end at the very end leaves `text` empty and ends the loop, so it does not count
        // as another line.
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > portrait_line_limit) return false;
        if (header) {
            if (line != portrait_header) return false;
            header = false;
            continue;
        }
        if (count == portrait_slots) return false;  // a 101st line, even an empty one

        std::string_view fields[5];
        std::size_t n = 0;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            // n goes on counting past the five stored fields, so a line with too many tabs is told
            // from a correct one.
            if (n < 5) fields[n] = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
            ++n;
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        const int slot = portrait_slot(fields[0]);
        // The slot is tested first because it indexes `taken`, which refuses a second line for the
        // same face.
        if (slot < 0 || n != 5 || taken[slot] || sprite_find(sprites, fields[0]) || !safe_sprite_path(fields[1]) ||
            fields[2] != "42" || fields[3] != "58")
            return false;
        std::uint64_t hash = 0;
        if (!parse_hash(fields[4], hash) || hash != hashes[static_cast<std::size_t>(slot)] ||
            root_length + fields[1].size() >= sprite_full_path_limit)
            return false;
        taken[slot] = true;
        out[static_cast<std::size_t>(slot)] = {std::string(fields[0]), std::string(fields[1])};
        ++count;
    }
    // An empty file never clears `header`. As repeated slots are refused, a count of 100 means
    // that every place of `out` is filled.
    return !header && count == portrait_slots;
}

unsigned load_portraits(const std::string& root, asset_files& files, const portrait_hashes& hashes,
                        std::vector<sprite_entry>& sprites, const asset_log& log) {
    if (root.empty() || root.size() > portrait_root_limit) return 0;
    const std::string manifest = root + "portraits.tsv";
    std::unique_ptr<asset_file> file = files.open(manifest);
    if (!file) return 0;

    std::string text;
    std::uint64_t size = 0;
    // Room for all 100 faces is required up front, so the appends below stay within the table
    // limit. The size is checked against 101 * 1025 = 103525 bytes before `text` is resized to it.
    bool read = sprites.size() <= sprite_table_limit - portrait_slots && file->size(size) &&
                size <= portrait_file_limit && file->seek(0);
    if (read) {
        text.resize(static_cast<std::size_t>(size));
        read = hd_read_exact(*file, text.data(), text.size());
    }
    file.reset();
    std::array<portrait_line, portrait_slots> lines;
    if (!read || !parse_portrait_manifest(text, sprites, hashes, root.size(), lines)) {
        log_event(log, "portraits-rejected", "", manifest);
        return 0;
    }

    unsigned loaded = 0;
    for (unsigned slot = 0; slot < portrait_slots; ++slot) {
        const portrait_line& line = lines[slot];
        // An image named ".tga" may also be given as ".png" beside it, which is preferred.
        std::vector<std::string> tries;
        // ".png" is as long as ".tga", so the path length the parser checked still holds.
        if (ends_with(line.image, ".tga")) tries.push_back(line.image.substr(0, line.image.size() - 4) + ".png");
        tries.push_back(line.image);
        std::unique_ptr<std::vector<std::uint32_t>> pixels;
        for (const std::string& image : tries) {
            pixels.reset(read_portrait(root, image, line.name, files, log));
            if (pixels) break;
        }
        if (!pixels) {
            log_event(log, "portrait-native-fallback", line.name, line.image);
            continue;
        }
        sprite_entry entry;
        entry.name = line.name;
        // The entry keeps the path from the manifest even when the ".png" beside it was read.
        entry.image = line.image;
        // Width and height are the native 42 x 58, although `pixels` holds 67 x 93.
        entry.width = portrait_width;
        entry.height = portrait_height;
        entry.hash = hashes[slot];
        entry.valid = true;
        entry.pixels = std::shared_ptr<const std::vector<std::uint32_t>>(pixels.release());
        sprites.push_back(std::move(entry));
        ++loaded;
    }
    log_event(log, loaded == portrait_slots ? "portraits-enabled" : loaded ? "portraits-partial" : "portraits-empty", "",
              manifest);
    return loaded;
}
