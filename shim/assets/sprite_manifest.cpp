/*
 * Turns the bytes of a tab-separated sprite table into entries, and reads the images those entries
 * name. Bytes enter through feed, are cut into lines, and reach line(), which normalises the name,
 * reserves an entry and marks it valid only after every field has passed; finish must follow the
 * last feed to deliver an unfinished line. Refusals are collected as events and counted in the
 * bounds, which can stop the reading, while a voided table loses all its entries. The image
 * readers are separate from the parser and check a file against the size the caller expects.
 */
#include "shim/assets/sprite_manifest.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }
// Touches A to Z only and ignores the locale, so other bytes compare unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Expects lower case; safe_sprite_path refuses capitals by its character check anyway. "com1"
// matches, "com0" and "com10" do not.
bool device_stem(std::string_view s) {
    if (s == "con" || s == "prn" || s == "aux" || s == "nul") return true;
    return s.size() == 4 && (s.substr(0, 3) == "com" || s.substr(0, 3) == "lpt") && s[3] >= '1' && s[3] <= '9';
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// For example ".\UI\Icon.TGA" becomes "ui/icon.tga". The length limit counts what remains after
// the leading prefixes are gone. On failure `out` may hold a partial name, so it must not be used.
bool normalize_name(std::string_view name, std::string& out) {
    while (name.size() >= 2 && name[0] == '.' && is_separator(name[1])) name.remove_prefix(2);
    if (name.empty() || name.size() > sprite_name_limit) return false;
    out.clear();
    for (char c : name) {
        // Without the unsigned conversion, bytes from 0x80 up could be negative and be refused as
        // control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ':') return false;
        out += c == '\\' ? '/' : lower(c);
    }
    if (out.front() == '/' || out.back() == '/') return false;
    std::size_t start = 0;
    // A last component sets start to size + 1, which ends the loop; "a//b" yields an empty
    // component in the middle and fails.
    while (start <= out.size()) {
        std::size_t end = out.find('/', start);
        if (end == std::string::npos) end = out.size();
        const std::string_view component(out.data() + start, end - start);
        if (component.empty() || component == "." || component == "..") return false;
        start = end + 1;
    }
    return true;
}

int safe_sprite_path(std::string_view path) {
    constexpr std::string_view folder = "sprites/";
    if (path.size() >= sprite_image_path_limit || path.substr(0, folder.size()) != folder) return 0;
    std::string_view file = path.substr(folder.size());
    if (!ends_with(file, ".tga") && !ends_with(file, ".png")) return 0;
    const std::string_view stem = file.substr(0, file.size() - 4);
    if (stem.empty() || device_stem(stem)) return 0;
    // The set has neither "/" nor ".", so subfolders, ".." and double extensions are refused as
    // well.
    for (char c : stem)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return 0;
    return 1;
}

bool parse_dimension(std::string_view text, unsigned maximum, unsigned& out) {
    if (text.empty()) return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so a long number cannot overflow: with a maximum of 640, "641"
        // goes 6, 64, 641 and fails. Leading zeros pass, "064" being 64.
        if (v > maximum) return false;
    }
    if (v < 1) return false;
    out = static_cast<unsigned>(v);
    return true;
}

bool parse_hash(std::string_view text, std::uint64_t& out) {
    if (text.size() != 16) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        // Sixteen digits of four bits fill the 64 bits exactly, first digit highest.
        v = v << 4 | d;
    }
    out = v;
    return true;
}

bool is_font_name(std::string_view normalised) {
    const std::size_t slash = normalised.rfind('/');
    // Only the last component counts: "ui/bigfont.tga" is a font name, "fonts/icon.tga" is not.
    // The name must already be lower case.
    const std::string_view last = slash == std::string_view::npos ? normalised : normalised.substr(slash + 1);
    return last.find("font") != std::string_view::npos || last.find("mssans") != std::string_view::npos;
}

std::string sprite_event_line(const sprite_event& e) {
    return "sprite-" + e.outcome + " original=" + e.original + " replacement=" + e.image + "\n";
}

// Also returns entries that were refused, so the caller has to test `valid` before using the
// image.
const sprite_entry* sprite_find(const std::vector<sprite_entry>& entries, std::string_view name) {
    for (const sprite_entry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

unsigned sprite_manifest_parser::valid_count() const {
    unsigned n = 0;
    for (const sprite_entry& e : entries) n += e.valid ? 1 : 0;
    return n;
}

std::vector<std::string> sprite_manifest_parser::log_lines() const {
    std::vector<std::string> out;
    out.reserve(events.size() + 1);
    for (const sprite_event& e : events) out.push_back(sprite_event_line(e));
    // A voided table already has its own event, so the stop line is left out.
    if (!voided_ && bounds.stopped()) out.push_back(bounds.stop_line("sprite-"));
    return out;
}

void sprite_manifest_parser::refuse(sprite_event event) {
    events.push_back(std::move(event));
    bounds.refused();
}

void sprite_manifest_parser::void_table() {
    // Acts once, so that a read error after an overfull table adds no second event. Earlier events
    // are kept.
    if (voided_) return;
    voided_ = true;
    entries.clear();
    lines_.clear();
    events.push_back({"manifest-limit-or-read-error", "", ""});
}

void sprite_manifest_parser::read_error() { void_table(); }

void sprite_manifest_parser::feed(std::string_view bytes) {
    lines_.feed(bytes, bounds, [this] { return stopped(); },
                [this](std::string_view text, bool overlong) { line(text, overlong); });
}

void sprite_manifest_parser::finish() {
    lines_.finish([this] { return stopped(); }, [this](std::string_view text, bool overlong) { line(text, overlong); });
}

void sprite_manifest_parser::line(std::string_view text, bool overlong) {
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Editors on Windows like to start a text file with a byte-order mark.
    if (first_line_ && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Cleared before the comment test, so a blank or comment line at the top also uses up the
    // first-line state.
    first_line_ = false;
    if (text.empty() || text[0] == '#') return;

    std::string_view fields[6];
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t tab = text.find('\t', start);
        if (count < 6) fields[count] = text.substr(start, tab == std::string_view::npos ? tab : tab - start);
        // Counts on past the six stored fields, so that a line with too many fails the test for
        // exactly five. Fields that are missing stay empty.
        ++count;
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    std::string name;
    if (!normalize_name(fields[0], name)) {
        refuse({"manifest-invalid-name", "", ""});
        return;
    }
    for (sprite_entry& e : entries) {
        if (e.name == name) {
            // Voids the earlier entry but keeps it, so a third line with the same name is caught
            // here too.
            e.valid = false;
            refuse({"manifest-duplicate", name, ""});
            return;
        }
    }
    // Comes after the duplicate search, so a repeated name in a full table is refused by itself,
    // while a new 1,025th name voids everything.
    if (entries.size() >= sprite_table_limit) {
        bounds.table_full();
        void_table();
        return;
    }
    // Added as invalid before the other fields are checked; a refused line then still occupies its
    // name.
    entries.push_back({name, "", 0, 0, 0, false, nullptr});
    sprite_entry& e = entries.back();
    unsigned width = 0, height = 0;
    std::uint64_t hash = 0;
    // The width and height limits apply singly and together: 640 x 479 passes, 640 x 480 does not.
    const bool ok = !overlong && count == 5 && safe_sprite_path(fields[1]) &&
                    parse_dimension(fields[2], sprite_width_max, width) &&
                    parse_dimension(fields[3], sprite_height_max, height) &&
                    !(width == sprite_width_max && height == sprite_height_max) && !is_font_name(name) &&
                    parse_hash(fields[4], hash) && root_length_ + fields[1].size() < sprite_full_path_limit;
    if (!ok) {
        refuse({"manifest-rejected", name, ""});
        return;
    }
    e.image = std::string(fields[1]);
    e.width = width;
    e.height = height;
    e.hash = hash;
    e.valid = true;
}

std::uint32_t* tga_image_read(hd_image_source& file, unsigned width, unsigned height) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return nullptr;
    // Computed in 64 bits; the largest accepted size, 8192 x 8192, takes 268,435,456 bytes.
    const std::uint64_t pixel_bytes = std::uint64_t(width) * height * 4;
    std::uint64_t size = 0;
    // The length must be exact before anything is read, so that a header claiming a huge
    // picture is refused without a buffer for it.
    if (!file.size(size) || size != 18 + pixel_bytes || !file.seek(0)) return nullptr;
    std::uint8_t h[18];
    if (!hd_read_exact(file, h, sizeof h)) return nullptr;
    const std::uint8_t expect[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(h, expect, sizeof expect) != 0) return nullptr;
    // Sizes are stored low byte first: 0x80 and 0x02 make 640. The last byte, 0x28, stands for 8
    // alpha bits and a first row at the top, so the rows need no flipping.
    if ((h[12] | h[13] << 8) != static_cast<int>(width) || (h[14] | h[15] << 8) != static_cast<int>(height) ||
        h[16] != 32 || h[17] != 0x28)
        return nullptr;
    auto* px = static_cast<std::uint32_t*>(std::malloc(static_cast<std::size_t>(pixel_bytes)));
    if (!px) return nullptr;
    if (!hd_read_exact(file, px, static_cast<std::size_t>(pixel_bytes))) {
        std::free(px);
        return nullptr;
    }
    return px;
}

std::uint32_t* read_sprite_image(hd_image_source& file, std::string_view path, unsigned width, unsigned height,
                                 const char** reason) {
    // Cleared first, so a null result with no reason means a refused TGA.
    if (reason) *reason = nullptr;
    if (ends_with(path, ".png")) {
        std::uint32_t* px = png_image_read(file, width, height, false, reason);
        // Supplies a general reason when the PNG reader gave none, so a failed PNG always has one.
        if (!px && reason && !*reason) *reason = "png-decode-failed";
        return px;
    }
    return tga_image_read(file, width, height);
}
