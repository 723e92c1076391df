// Fuzz targets of D6.1's readers (host). One file, one target per D61_TARGET:
//   d61_raw_archive  RawArchiveReader: byte 0 = row count (1-4) and byte 1 the piece size
//                    the archive is fed in; 13 bytes per row (offset, stored length, size as
//                    u32, a path picked from a list that holds escaping ones); the rest is
//                    the archive, whose own size and digest are the checked ones, so that
//                    a run can reach the end
//   d61_banners      readBannerContainer: byte 0 = row count (1-4), 13 bytes per row
//                    (offset, stored length, size, a name picked from a list); the rest is
//                    the container
// Every input must end in a result or a Failure; results must keep their bounds.
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/d61_banners.h"
#include "launcher/content/d61_data.h"

#include <algorithm>
#include <cstdlib>

using namespace launcher;

namespace {
std::uint32_t u32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
void check(bool c) {
    if (!c) std::abort();
}
constexpr std::size_t kRow = 13;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
#if D61_TARGET == 1
        static const char16_t* const kPaths[] = {u"AVereine.sav", u"Wappen/W0001.bmp", u"../rasenko3.exe",
                                                 u"Wappen\\..\\..\\x", u"C:x", u"x.", u""};
        if (size < 2) return 0;
        const std::size_t count = data[0] % 4 + 1, piece = std::size_t(data[1]) * 64 + 1;
        if (size < 2 + kRow * count) return 0;
        std::vector<d61::DataRow> rows;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = data + 2 + kRow * i;
            // Sizes up to 1 MiB keep a run's memory small; the bound itself is what is tested.
            rows.push_back({kPaths[e[12] % std::size(kPaths)], std::string(64, '0'), u32(e), u32(e + 4),
                            u32(e + 8) % (1u << 20)});
        }
        const std::uint8_t* archive = data + 2 + kRow * count;
        const std::size_t length = size - 2 - kRow * count;
        std::size_t next = 0, largest = 0;
        for (const auto& r : rows) largest = std::max<std::size_t>(largest, r.stored);
        d61::RawArchiveReader reader(rows, {length, length ? sha256Hex(archive, length) : sha256Hex("", 0)},
                                     [&](const d61::DataRow& r, const Bytes& b) {
                                         check(next < rows.size() && r.offset == rows[next].offset && r.path == rows[next].path && b.size() == r.size);
                                         ++next;
                                     });
        for (std::size_t at = 0; at < length; at += piece) {
            reader.feed(archive + at, std::min(piece, length - at));
            check(reader.peakBuffered() <= largest + piece);
        }
        reader.finish();
        check(next == rows.size());
#elif D61_TARGET == 2
        static const char16_t* const kNames[] = {u"kom1.bmp", u"Bande01.bmp", u"..\\x.bmp", u"kom1.exe", u"a/b.bmp"};
        if (size < 1) return 0;
        const std::size_t count = data[0] % 4 + 1;
        if (size < 1 + kRow * count) return 0;
        std::vector<BlockEntry> rows;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = data + 1 + kRow * i;
            rows.push_back({kNames[e[12] % std::size(kNames)], u32(e), u32(e + 4), u32(e + 8) % (1u << 20),
                            std::string(64, '0')});
        }
        std::size_t next = 0;
        d61::readBannerContainer(data + 1 + kRow * count, size - 1 - kRow * count, rows,
                                 [&](const BlockEntry& e, const Bytes& b) {
                                     check(next < rows.size() && &e == &rows[next] && b.size() == e.size);
                                     ++next;
                                 });
        check(next == rows.size());
#else
#error "D61_TARGET must be 1 or 2"
#endif
    } catch (const Failure&) {
    }
    return 0;
}
