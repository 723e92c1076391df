// The HD base's tables and its platform-free rules: the tables agree with each other, the
// grouping of missing entries into range requests, the progress arithmetic at the real
// pack's sizes (whose products overflow 32 bits), the entry check and the cache names.
#include "launcher/content/hd_inventory.h"
#include "launcher/content/hd_pack.h"
#include "tests/support/failure.h"

#include <gtest/gtest.h>
#include <lodepng.h>

using namespace launcher;

namespace {

// The type is 32-bit unsigned, so a product such as 13 * MiB = 13,631,488 is worked out in 32 bits
// before it widens to a 64-bit offset. The tables below stay far under that range.
constexpr std::uint32_t MiB = 1024 * 1024;

// Packs with lodepng's default settings and returns the complete zlib stream, header and Adler-32
// trailer included. The check is an EXPECT because gtest's ASSERT macros need a function that
// returns void.
Bytes zlibOf(const std::string& s) {
    std::vector<unsigned char> out;
    LodePNGCompressSettings settings;
    lodepng_compress_settings_init(&settings);
    EXPECT_EQ(lodepng::compress(out, reinterpret_cast<const unsigned char*>(s.data()), s.size(), settings), 0u);
    return Bytes(out.begin(), out.end());
}

}  // namespace

TEST(HdTables, BuiltInTablesAgree) {
    const auto& inventory = hdInventory();
    const auto& resources = hdResourceFiles();
    EXPECT_EQ(hdTablesFault(inventory, resources), "");
    ASSERT_FALSE(resources.empty());
    // The renderer shim comes from the resources and is the digest a profile records.
    const HdResourceFile* shim = hdResourceFor(u"d3d_dll.DLL");
    // The query differs in letter case from the inventory's D3D_Dll.dll, so a hit shows that the
    // lookup ignores case. A null result must end the test here, since the next line reads through
    // the pointer.
    ASSERT_NE(shim, nullptr);
    EXPECT_EQ(shim->resource, 12);
    EXPECT_EQ(hdPackDigest().size(), 64u);
    // The remote pack leaves the resource files out; both sums follow from the table.
    const HdPackSizes sizes = hdPackSizes(inventory);
    std::uint64_t resourceStored = 0;
    // The resource share is added up again here, path by path, so that the expected total does not
    // lean on the sums hdPackSizes made itself.
    for (const HdRecord& r : inventory)
        if (hdResourceFor(r.path)) resourceStored += r.stored;
    // The 8 bytes count on the remote side only. They match the download lists further down, whose
    // first entry starts at offset 8.
    EXPECT_EQ(sizes.remotePack, 8 + sizes.localPack - resourceStored);
    // Upper case sorts before lower case in ordinal order.
    EXPECT_EQ(inventory.front().path, u"D3D_Dll.dll");
    // Paths are ordered by code unit: D is 0x44 and d is 0x64, so D3D_Dll.dll and ddraw.dll end up
    // at opposite ends of the table.
    EXPECT_EQ(inventory.back().path, u"ddraw.dll");
}

TEST(HdTables, FaultsAreFound) {
    const Text d(64, u'a');
    // The order is A (0x41), B (0x42), a (0x61). A.txt and a.txt may stand side by side, because
    // the order check compares exact spelling, while the resource b\C.TGA still finds B\c.tga.
    const std::vector<HdRecord> good = {{u"A.txt", d, 1, 1}, {u"B\\c.tga", d, 2, 2}, {u"a.txt", d, 3, 3}};
    // Apart from the good row, each row breaks one rule. The row with the repeated id leaves out
    // a.txt, which would be a second match for the resource A.txt once letter case is ignored.
    const struct {
        const char* what;
        std::vector<HdRecord> inventory;
        std::vector<HdResourceFile> resources;
        const char* fault;
    } cases[] = {
        {"good", good, {{u"b\\C.TGA", d, 13}}, ""},
        {"order", {good[1], good[0]}, {}, "out of order or duplicate: A.txt"},
        {"lower before upper", {good[2], good[0]}, {}, "out of order or duplicate: A.txt"},
        {"duplicate", {good[0], good[0]}, {}, "out of order or duplicate: A.txt"},
        {"empty file", {{u"A.txt", d, 0, 1}}, {}, "bad record A.txt"},
        {"resource not listed", good, {{u"x.tga", d, 13}}, "resource path not once in the inventory: x.tga"},
        {"resource id twice", {good[0], good[1]}, {{u"A.txt", d, 13}, {u"B\\c.tga", d, 13}}, "resource id twice: 13"},
    };
    // The whole message is compared. For an order fault it names the later record of the pair:
    // B\c.tga followed by A.txt reports A.txt.
    for (const auto& c : cases) EXPECT_EQ(hdTablesFault(c.inventory, c.resources), c.fault) << c.what;
    // The third field must be a digest, and the next input stops after two fields. Both are
    // refused with the same text, so a caller cannot tell the two apart.
    EXPECT_EQ(r3test::failureOf([] { parseHdInventory("a\t1\tnot-a-digest\t1\n"); }), u"Unbekannter HD-Paketstand.");
    EXPECT_EQ(r3test::failureOf([] { parseHdInventory("a\t1\n"); }), u"Unbekannter HD-Paketstand.");
}

TEST(HdPack, DownloadGroups) {
    using Sizes = std::vector<std::pair<std::uint64_t, std::uint32_t>>;  // offset, stored
    // Neighbours join a group while their bytes touch and the sum stays within 12 MiB. 5 + 5 gives
    // 10, and another 4 would make 14, so it opens a new group. With a cached entry between, the
    // first piece ends at 108 and the next starts at 158, so the gap splits them. An entry above
    // the limit travels alone.
    const struct {
        const char* what;
        Sizes list;
        std::vector<std::uint64_t> totals;
    } cases[] = {
        {"5, 5, 4 MiB in a row", {{8, 5 * MiB}, {8 + 5 * MiB, 5 * MiB}, {8 + 10 * MiB, 4 * MiB}}, {10 * MiB, 4 * MiB}},
        {"a cached entry between", {{8, 100}, {8 + 100 + 50, 70}}, {100, 70}},
        {"one entry above the limit", {{8, 13 * MiB}, {8 + 13 * MiB, 1}}, {13 * MiB, 1}},
        {"exactly the limit", {{8, 6 * MiB}, {8 + 6 * MiB, 6 * MiB}}, {12 * MiB}},
        {"one byte over", {{8, 6 * MiB}, {8 + 6 * MiB, 6 * MiB + 1}}, {6 * MiB, 6 * MiB + 1}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<HdMissing> list;
        for (std::size_t i = 0; i < c.list.size(); ++i) list.push_back({i, c.list[i].first, c.list[i].second});
        std::vector<std::uint64_t> totals;
        std::size_t covered = 0;
        for (const HdGroup& g : hdDownloadGroups(list)) {
            // Each group must start where the one before it ended, so no missing entry is skipped
            // or requested twice.
            EXPECT_EQ(g.first, covered) << c.what;
            EXPECT_EQ(g.offset, list[g.first].offset) << c.what;
            covered += g.count;
            totals.push_back(g.total);
        }
        // Catches a tail left without a group. For the empty list there are no groups, and both
        // sides are 0.
        EXPECT_EQ(covered, list.size()) << c.what;
        EXPECT_EQ(totals, c.totals) << c.what;
    }
    std::vector<HdMissing> small;
    for (std::size_t i = 0; i < 500; ++i) small.push_back({i, 8 + i * 40000, 40000});
    const auto groups = hdDownloadGroups(small);
    // 12 MiB is 12,582,912 bytes. 314 entries make 12,560,000 and a 315th would make 12,600,000,
    // so the second group gets the remaining 186.
    ASSERT_EQ(groups.size(), 2u);  // 20 MB in 12 MiB pieces
    EXPECT_EQ(groups[0].total, 314u * 40000);
}

TEST(HdPack, ProgressInSixtyFourBits) {
    // The real pack's sizes: 42 x 313,039,208 and 28 x 312,846,190 need more than 32 bits.
    const std::uint64_t local = 313039208, remote = 312846190;
    // The local pack moves the bar from 54 to 96, which is 42 points. At the end 42 x 313,039,208
    // = 13,147,646,736, about three times what 32 bits hold; at half the bytes 21 points are
    // added, giving 75.
    EXPECT_EQ(hdLocalProgress(0, local), 54);
    EXPECT_EQ(hdLocalProgress(local / 2, local), 75);
    EXPECT_EQ(hdLocalProgress(local, local), 96);

    // The base is the current value held between 54 and 90. In these rows the span is a third of
    // the way from there to 96, rounded down: 42 / 3 = 14, 26 / 3 = 8, 6 / 3 = 2.
    const struct {
        int current, base, span;
    } plans[] = {{0, 54, 14}, {54, 54, 14}, {70, 70, 8}, {90, 90, 2}, {100, 90, 2}};
    for (const auto& p : plans) {
        const HdProgressPlan plan = hdProgressPlan(p.current);
        EXPECT_EQ(plan.base, p.base) << p.current;
        EXPECT_EQ(plan.span, p.span) << p.current;
    }
    const HdProgressPlan plan = hdProgressPlan(54);
    EXPECT_EQ(hdWalkProgress(plan, 0, 603), 54);
    EXPECT_EQ(hdWalkProgress(plan, 603, 603), 68);
    // The download takes over at base + span = 68, where the walk ended, and covers the remaining
    // 28 points, so the bar does not jump back between the two phases.
    EXPECT_EQ(hdDownloadProgress(plan, 0, remote), 68);
    EXPECT_EQ(hdDownloadProgress(plan, remote / 2, remote), 82);
    EXPECT_EQ(hdDownloadProgress(plan, remote, remote), 96);
    // With nothing to download the total is 0. The result stays at the start value, and there must
    // be no division by that total.
    EXPECT_EQ(hdDownloadProgress(plan, 0, 0), 68);
}

TEST(HdPack, EntryMustGiveExactlyItsSize) {
    const std::string text(5000, 'x');
    const Bytes z = zlibOf(text);
    const auto whole = inflateHdEntry(z.data(), z.size(), 5000);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(std::string(whole->begin(), whole->end()), text);
    EXPECT_FALSE(inflateHdEntry(z.data(), z.size(), 4999));  // longer than the record says
    EXPECT_FALSE(inflateHdEntry(z.data(), z.size(), 5001));  // shorter
    Bytes damaged = z;
    // The last four bytes of a zlib stream are its checksum. The deflate data before them is
    // intact and still gives 5000 bytes, so only the checksum can reveal this damage.
    damaged.back() ^= 1;  // Adler-32
    EXPECT_FALSE(inflateHdEntry(damaged.data(), damaged.size(), 5000));
    EXPECT_FALSE(inflateHdEntry(z.data(), z.size() / 2, 5000));
    // The variant that reuses its output: the same verdicts, and a longer earlier entry
    // leaves nothing behind in a shorter one.
    std::string out(9000, 'y');
    EXPECT_TRUE(inflateHdEntryInto(z.data(), z.size(), 5000, out));
    EXPECT_EQ(out, text);
    // After a refusal only the verdict is checked, not what the output string holds then.
    for (std::uint32_t size : {4999u, 5001u}) EXPECT_FALSE(inflateHdEntryInto(z.data(), z.size(), size, out)) << size;
    EXPECT_FALSE(inflateHdEntryInto(damaged.data(), damaged.size(), 5000, out));
    EXPECT_FALSE(inflateHdEntryInto(z.data(), z.size() / 2, 5000, out));
}

TEST(HdPack, NamesAndTexts) {
    EXPECT_EQ(hdCacheName(u"ab12"), u"ab12.z");
    // The second number needs more than 32 bits (4,294,967,296 is the limit), so a narrower type
    // would show up in the name.
    EXPECT_EQ(hdCacheTempName(u"ab12", 4242, 987654321012ull), u"ab12.z.part-4242-987654321012");
    // Only our own temporary names are cleared from the cache.
    const Text digest(64, u'a');
    // The accepted form is 64 lower-case hex digits, .z.part-, a number, a dash and a second
    // number, with nothing before or after. The row with mein in front shows that a matching tail
    // is not enough.
    const std::pair<Text, bool> temps[] = {
        {hdCacheTempName(digest, 4242, 987654321012ull), true},
        {digest + u".z.part-1-0", true},
        {hdCacheName(digest), false},
        {digest + u".z.part-1", false},
        {digest + u".z.part-1-", false},
        {digest + u".z.part-1-2x", false},
        {Text(63, u'a') + u".z.part-1-2", false},
        {Text(64, u'A') + u".z.part-1-2", false},
        {u"mein" + digest + u".z.part-1-2", false},
    };
    for (const auto& [name, ours] : temps) EXPECT_EQ(isHdCacheTempName(name), ours) << toUtf8(name);
    EXPECT_EQ(hdDisplayIni(0), "[Display]\r\nMode=windowed\r\n");
    EXPECT_EQ(hdDisplayIni(1), "[Display]\r\nMode=fullscreen_4_3\r\n");
    EXPECT_EQ(hdDisplayIni(2), "[Display]\r\nMode=fullscreen_stretched\r\n");
    for (const char16_t* p : {u"a\\b.tga", u"B.BMP", u"x.Tga"}) EXPECT_TRUE(isHdImagePath(p));
    // Only .bmp and .tga count, in either letter case. The name bmp without a dot has no
    // extension, and a .png is not an image path here.
    for (const char16_t* p : {u"HDAssets\\fonts.tsv", u"ddraw.dll", u"bmp", u"a.png"}) EXPECT_FALSE(isHdImagePath(p));
}

namespace {

// PE headers with sections at (raw offset, raw size); SizeOfHeaders 0x400.
Bytes peHead(std::vector<std::pair<std::uint32_t, std::uint32_t>> sections, std::uint16_t optional = 224) {
    Bytes h(0x400, 0);
    // PE fields are little-endian, so the low byte goes first.
    auto put16 = [&](std::size_t at, std::uint32_t v) { h[at] = v & 0xFF, h[at + 1] = (v >> 8) & 0xFF; };
    auto put32 = [&](std::size_t at, std::uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    h[0] = 'M', h[1] = 'Z';
    // Offset 60 of the DOS header points to the PE signature, here at 0x80. The section count, the
    // optional header's size and the optional header itself follow at 0x86, 0x94 and 0x98.
    put32(60, 0x80);
    put32(0x80, 0x4550);
    put16(0x86, static_cast<std::uint32_t>(sections.size()));
    put16(0x94, optional);
    put32(0x98 + 60, 0x400);
    // Section headers are 40 bytes each and start right after the optional header. With 224 bytes
    // that is 0x98 + 0xE0 = 0x178. The raw size (+16) comes before the raw offset (+20), the
    // reverse of the pairs passed in.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        put32(0x98 + optional + 40 * i + 16, sections[i].second);
        put32(0x98 + optional + 40 * i + 20, sections[i].first);
    }
    return h;
}

Bytes cutTo(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

}  // namespace

// The own program counts as a pack carrier only by what lies behind its image, so the end
// of the image must come from the section table, whatever order the sections have.
TEST(HdPack, ProgramImageEnd) {
    // The end is the largest offset + size over sections with raw data, and at least the header
    // size: 0x9000 + 0x3000 = 0xC000 wins although it is listed first. The cut at 0x100 falls
    // before the section table at 0x178, and a 16-byte optional header is too short to hold the
    // header size at its offset 60.
    const struct {
        const char* what;
        Bytes head;
        std::optional<std::uint64_t> end;
    } cases[] = {
        {"sections in order", peHead({{0x400, 0x1000}, {0x1400, 0x200}}), 0x1600},
        {"last section first", peHead({{0x9000, 0x3000}, {0x400, 0x200}}), 0xC000},
        {"no raw data beyond the headers", peHead({{0, 0}}), 0x400},
        {"an empty section keeps its offset out", peHead({{0x400, 0x200}, {0x7000, 0}}), 0x600},
        {"not MZ", Bytes(0x400, 0), std::nullopt},
        {"table cut off", cutTo(peHead({{0x400, 0x200}}), 0x100), std::nullopt},
        {"optional header too short", peHead({{0x400, 0x200}}, 16), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(peImageEnd(c.head.data(), c.head.size()), c.end) << c.what;
    Bytes wrongSignature = peHead({{0x400, 0x200}});
    wrongSignature[0x80] = 'N';
    EXPECT_EQ(peImageEnd(wrongSignature.data(), wrongSignature.size()), std::nullopt);
}
