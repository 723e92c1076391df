/*
 * Turns the built-in banner table into block entries and lets readBlocks unpack them from the
 * container to the caller's sink. Names are checked when the table is parsed and again before any
 * block is read, because readBannerContainer takes its rows from the caller. Offsets and lengths
 * are merely parsed as numbers here; readBlocks holds them against the container.
 */
#include "launcher/content/d61_banners.h"

#include "builddata/build_data.h"
#include "launcher/base/name_case.h"
#include "launcher/base/require.h"

#include <charconv>
#include <optional>

namespace launcher::d61 {

namespace {

std::optional<std::uint32_t> number(std::string_view s) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Overflow, a sign or trailing characters give no value: 4294967296 is one too large, and "12
    // " stops before the space.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// The pictures are written into "Banden" under these names: letters and digits only,
// so that no row can name a file elsewhere.
bool plainPictureName(TextView name) {
    if (name.size() < 5 || !foldedName(name).ends_with(u".BMP")) return false;
    // The last four characters are the extension, already matched; a dot or backslash before it,
    // as in "..\a.bmp", is refused.
    for (char16_t c : name.substr(0, name.size() - 4))
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    return true;
}

}  // namespace

std::vector<BlockEntry> bannerTable() {
    std::vector<BlockEntry> rows;
    const build_data::Table* t = build_data::table("d61_banners");
    if (!t) return rows;
    rows.reserve(t->rows.size());
    for (const build_data::Row& r : t->rows) {
        BlockEntry e;
        e.name = fromUtf8(r.field(0));
        const auto offset = number(r.field(1)), stored = number(r.field(2)), size = number(r.field(3));
        e.sha256 = std::string(r.field(4));
        require(plainPictureName(e.name) && offset && stored && size && e.sha256.size() == 64,
                u"Ungültiger Bandenindex.");
        e.offset = *offset;
        e.stored = *stored;
        e.size = *size;
        rows.push_back(std::move(e));
    }
    return rows;
}

BlockMessages bannerMessages() {
    BlockMessages m;
    m.badIndex = u"Ungültiger Bandenindex.";
    m.cannotUnpack = u"RF-Bande konnte nicht entpackt werden.";
    m.incomplete = u"Unvollständige RF-Bande.";
    return m;
}

void readBannerContainer(const std::uint8_t* container, std::size_t length, const std::vector<BlockEntry>& rows,
                         const BlockSink& sink) {
    for (const BlockEntry& e : rows) require(plainPictureName(e.name), u"Ungültiger Bandenindex.");
    readBlocks(container, length, rows, bannerMessages(), sink);
}

}  // namespace launcher::d61
