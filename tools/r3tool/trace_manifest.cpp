/*
 * Turns a trace log and a folder of HD images into the text of sprites.tsv. The command function
 * reads the log and the images into memory, buildSpriteManifest pairs them, and the result goes to
 * disk through a temporary file. The pairing itself touches no files: it parses the log into
 * unique textures, derives an image stem from each name, and test-decodes the image found before
 * writing its line. Whatever is dropped after parsing becomes a report line instead of stopping
 * the run.
 */
#include "tools/r3tool/trace_manifest.h"

#include "shim/assets/hd_image.h"
#include "shim/assets/sprite_manifest.h"
#include "shim/assets/texture_pixels.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace r3tool {

const char* const kManifestUsage =
    "  manifest TRACE_LOG HD_FOLDER OUT\n"
    "                                 sprites.tsv from the trace mode's sprite-candidate lines and the HD\n"
    "                                 images in HD_FOLDER named after the textures (buero/bilanz_gross.bmp:\n"
    "                                 buero-bilanz_gross.png or .tga); reports what matches nothing\n";

namespace {

// Empty fields are kept, so the field count can be checked strictly: "a\t\tb" gives "a", "" and
// "b", and an empty string gives one empty field.
std::vector<std::string> splitTabs(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = s.find('\t', start);
        out.push_back(s.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// A malformed candidate line is skipped without a word; only contradictions between well-formed
// lines reach `conflicts`, whose former contents are replaced.
std::vector<TracedTexture> tracedTextures(const std::string& log, std::vector<std::string>& conflicts) {
    std::vector<TracedTexture> out;
    std::set<std::string> conflicting;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        // The marker may stand anywhere in the line. Cutting from it drops any log prefix, so
        // field 0 is the marker itself and fields 1 to 4 are name, width, height and hash.
        const std::size_t mark = line.find("sprite-candidate\t");
        if (mark == std::string::npos) continue;
        const std::vector<std::string> f = splitTabs(line.substr(mark));
        TracedTexture t;
        std::uint64_t hash = 0;
        if (f.size() != 5 || !normalize_name(f[1], t.name) || !parse_dimension(f[2], sprite_width_max, t.width) ||
            !parse_dimension(f[3], sprite_height_max, t.height) || !parse_hash(f[4], hash))
            continue;
        t.hash = hash;
        bool known = false;
        // Each repeat is compared with the first occurrence. A conflicting name stays in `out`
        // until the whole log is read, otherwise a third line with that name would count as new.
        for (const TracedTexture& e : out) {
            if (e.name != t.name) continue;
            known = true;
            if (e.width != t.width || e.height != t.height || e.hash != t.hash) conflicting.insert(t.name);
        }
        if (!known) out.push_back(t);
    }
    std::vector<TracedTexture> kept;
    for (const TracedTexture& t : out)
        if (!conflicting.count(t.name)) kept.push_back(t);
    conflicts.assign(conflicting.begin(), conflicting.end());
    return kept;
}

std::string imageStem(const std::string& name) {
    std::string base = name;
    const std::size_t slash = base.rfind('/');
    const std::size_t dot = base.rfind('.');
    // The extension must go before the loop below, which would turn its dot into "_". A dot before
    // the last slash belongs to a folder and stays: "a.b/c" becomes "a_b-c".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    for (char& c : base) {
        if (c == '/') c = '-';
        else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) c = '_';
    }
    return base;
}

ManifestResult buildSpriteManifest(const std::string& log,
                                   const std::vector<std::pair<std::string, std::vector<unsigned char>>>& images) {
    ManifestResult r;
    std::vector<std::string> conflicts;
    const std::vector<TracedTexture> traced = tracedTextures(log, conflicts);
    for (const std::string& c : conflicts)
        r.report.push_back("traced with different sizes or contents, left out: " + c);
    // The map points into `images`, so nothing is copied and `images` must outlive it. If a file
    // name came twice, the last one would win.
    std::map<std::string, const std::vector<unsigned char>*> byName;
    for (const auto& [file, bytes] : images) byName[file] = &bytes;
    std::set<std::string> used;
    r.text = "# sprites.tsv made by r3tool manifest from a trace: name, image, native width, height, hash\n";
    for (const TracedTexture& t : traced) {
        // Skipped before the lookup, so an image named after a font is not marked as used here.
        if (is_font_name(t.name)) continue;  // fonts have a manifest of their own
        const std::string stem = imageStem(t.name);
        const std::string* file = nullptr;
        std::string chosen;
        // The order sets the preference: with both files present the .png is chosen, but the .tga
        // is marked as used too, so it is not reported as matching nothing.
        for (const char* ext : {".png", ".tga"}) {
            auto it = byName.find(stem + ext);
            if (it == byName.end()) continue;
            used.insert(it->first);
            if (!file) {
                chosen = it->first;
                file = &it->first;
            }
        }
        if (!file) {
            r.report.push_back("no image for traced texture: " + t.name + " (" + stem + ".png or .tga)");
            continue;
        }
        const std::string path = "sprites/" + chosen;
        if (!safe_sprite_path(path)) {
            r.report.push_back("image name not allowed in HDAssets/sprites: " + chosen);
            continue;
        }
        const unsigned W = static_cast<unsigned>(hd(static_cast<int>(t.width)));
        const unsigned H = static_cast<unsigned>(hd(static_cast<int>(t.height)));
        hd_memory_source source(byName[chosen]->data(), byName[chosen]->size());
        const char* reason = nullptr;
        // The decode is only a test that the image reads at exactly W x H; the pixels are freed at
        // once and the manifest holds just the path.
        std::uint32_t* px = read_sprite_image(source, path, W, H, &reason);
        if (!px) {
            r.report.push_back("image refused for " + t.name + ": " + chosen + " (" + (reason ? reason : "not an uncompressed 32-bit TGA") +
                               ", must be " + std::to_string(W) + " x " + std::to_string(H) + ")");
            continue;
        }
        std::free(px);
        // With 32-bit unsigned the longest tail is 40 characters and a terminator: three tabs, two
        // numbers of up to 10 digits, 16 hex digits and a newline.
        char tail[64];
        std::snprintf(tail, sizeof tail, "\t%u\t%u\t%016llx\n", t.width, t.height, t.hash);
        r.text += t.name + "\t" + path + tail;
        ++r.entries;
    }
    // Refused images were marked as used above, so they appear once in the report, with their
    // reason.
    for (const auto& [file, bytes] : images)
        if (!used.count(file)) r.report.push_back("image matches no traced texture: " + file);
    return r;
}

// Returns 2 for a wrong argument count, 1 when reading, listing or writing fails, and 0 otherwise,
// even if no entry was made.
int runManifestCommand(const std::vector<std::string>& a) {
    if (a.size() != 3) {
        std::fputs(kManifestUsage, stderr);
        return 2;
    }
    std::ifstream in(a[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "r3tool: cannot read %s\n", a[0].c_str());
        return 1;
    }
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::pair<std::string, std::vector<unsigned char>>> images;
    std::error_code ec;
    // The directory order is unspecified, but it only affects the order of the unmatched-image
    // lines; entries follow the trace.
    for (const fs::directory_entry& e : fs::directory_iterator(a[1], ec)) {
        if (!e.is_regular_file()) continue;
        const std::string file = e.path().filename().string();
        if (!endsWith(file, ".png") && !endsWith(file, ".tga") && !endsWith(file, ".PNG") && !endsWith(file, ".TGA")) continue;
        std::ifstream img(e.path(), std::ios::binary);
        images.emplace_back(file, std::vector<unsigned char>((std::istreambuf_iterator<char>(img)), {}));
    }
    if (ec) {
        std::fprintf(stderr, "r3tool: cannot list %s: %s\n", a[1].c_str(), ec.message().c_str());
        return 1;
    }
    const ManifestResult r = buildSpriteManifest(log, images);
    // Written beside OUT and renamed, so a cut-off run leaves no half manifest.
    const std::string tmp = a[2] + ".r3tool-tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << r.text;
        // Flushing brings out errors from data still buffered, before the rename can replace OUT.
        // The enclosing block closes the stream first.
        if (!out.flush()) {
            std::fprintf(stderr, "r3tool: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    fs::rename(tmp, a[2], ec);
    if (ec) {
        // The removal overwrites `ec`, so the message below gives no cause.
        fs::remove(tmp, ec);
        std::fprintf(stderr, "r3tool: cannot write %s\n", a[2].c_str());
        return 1;
    }
    for (const std::string& line : r.report) std::printf("%s\n", line.c_str());
    std::printf("%u entries written to %s\n", r.entries, a[2].c_str());
    return 0;
}

}  // namespace r3tool
