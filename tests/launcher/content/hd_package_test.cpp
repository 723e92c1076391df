// HD packages in the core: the path rule, the index and inline readers' refusals, and the
// application over a game folder in memory (own files kept or stopping the update, the
// base state replaced, the shim bound to the record's digest, fetched data checked).
#include "launcher/base/name_case.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/hd_inventory.h"
#include "launcher/content/hd_package.h"
#include "launcher/content/mod_package.h"
#include "tests/support/failure.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <map>

using namespace launcher;
using namespace launcher::modules;

namespace {

// Runs the call and compares the failure's text in UTF-8, which gtest prints readably. The ASSERT
// leaves only this helper, so the calling test goes on with its next case.
template <class F>
void expectFailure(F&& f, const Text& want) {
    const auto got = r3test::failureOf(std::forward<F>(f));
    ASSERT_TRUE(got.has_value()) << "no failure, expected " << toUtf8(want);
    EXPECT_EQ(toUtf8(*got), toUtf8(want));
}

// Widens byte by byte, which is right for ASCII only. Paths and hex digests in these tests keep to
// that.
Text ascii(const std::string& s) { return Text(s.begin(), s.end()); }
Text shaOf(const std::string& s) { return ascii(sha256Hex(s.data(), s.size())); }
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes zlibOf(const std::string& s) {
    std::vector<unsigned char> out;
    LodePNGCompressSettings settings;
    lodepng_compress_settings_init(&settings);
    EXPECT_EQ(lodepng::compress(out, reinterpret_cast<const unsigned char*>(s.data()), s.size(), settings), 0u);
    return Bytes(out.begin(), out.end());
}
// The raw deflate data inside the zlib stream: what an index points at in a mod archive.
Bytes rawOf(const std::string& s) {
    const Bytes z = zlibOf(s);
    // A zlib stream wraps the deflate data in a 2-byte header and a 4-byte Adler-32 trailer.
    // Cutting off both leaves the form in which a zip archive stores a member.
    return Bytes(z.begin() + 2, z.end() - 4);
}

// A body's kind-specific part, written field by field.
struct Writer {
    Bytes b;
    // Writes the low byte first, so 7 becomes 07 00 00 00. Returning the writer lets a whole entry
    // be chained in field order.
    Writer& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Strings carry their byte count in front and no terminator, the same layout as blob.
    Writer& str(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Narrows each code unit to one byte, so it fits only ASCII text such as digests and the "-"
    // mark.
    Writer& str(const Text& t) { return str(std::string(t.begin(), t.end())); }
    Writer& blob(const Bytes& d) {
        u32(static_cast<std::uint32_t>(d.size()));
        b.insert(b.end(), d.begin(), d.end());
        return *this;
    }
};

// The defaults make a row that passes the reader: archive 7 is the one MemoryGame serves, and 30
// is the lowest offset allowed, the fixed length of a zip local file header. A test then spoils
// just the field it is about.
struct IndexRow {
    std::string path;
    Text sha;
    std::uint32_t archive, offset, stored, size;
    std::vector<Text> accepted;
    IndexRow(std::string p, Text s, std::uint32_t a = 7, std::uint32_t o = 30, std::uint32_t st = 1,
             std::uint32_t sz = 1, std::vector<Text> acc = {})
        : path(std::move(p)), sha(std::move(s)), archive(a), offset(o), stored(st), size(sz), accepted(std::move(acc)) {}
};
// The body holds no entry count. The reader gets it as a separate argument, so callers must pass
// rows.size() along with these bytes.
Bytes indexOf(const std::vector<IndexRow>& rows) {
    Writer w;
    for (const IndexRow& r : rows) {
        w.str(r.path).str(r.sha).u32(r.archive).u32(r.offset).u32(r.stored).u32(r.size);
        w.u32(static_cast<std::uint32_t>(r.accepted.size()));
        for (const Text& a : r.accepted) w.str(a);
    }
    return w.b;
}

std::vector<HdPlanEntry> readIndex(const Bytes& body, std::uint32_t count) {
    ByteCursor c(body);
    auto plan = readHdIndex(c, count);
    // Leftover bytes would mean that the writer and the reader disagree about the entry layout.
    EXPECT_EQ(c.remaining(), 0u);
    return plan;
}

// A game folder in memory, with a mod archive and the resources behind it.
struct MemoryGame {
    // Folded keys make the folder ignore letter case as Windows does: HDAssets\A.bmp and
    // hdassets\a.bmp are one file.
    std::map<Text, std::string> files;  // by folded path
    Bytes archive;                      // mod archive 7
    std::map<int, std::string> resources;
    // The counters let a test check that files which are kept or already new cost no download and
    // no write.
    int fetches = 0, writes = 0;
    int lastProgress = 0;

    void put(const Text& path, const std::string& bytes) { files[foldedName(path)] = bytes; }
    // The pointer leads into the map. It stays valid until that file is erased, and a later put on
    // the same path changes the string behind it.
    const std::string* get(const Text& path) const {
        auto it = files.find(foldedName(path));
        return it == files.end() ? nullptr : &it->second;
    }
    // The callbacks capture this object by pointer, so the MemoryGame must outlive the folder it
    // hands out. A test may replace single callbacks afterwards.
    HdFolder folder() {
        HdFolder f;
        f.digestOf = [this](TextView p) -> std::optional<Text> {
            const std::string* b = get(Text(p));
            // An absent file gives no digest rather than a failure, which is how the update tells
            // a new file from a changed one.
            if (!b) return std::nullopt;
            return shaOf(*b);
        };
        f.write = [this](TextView p, const Bytes& bytes, TextView sha) {
            // Counted before the digest check, so a refused write counts as well. Nothing is
            // stored unless the bytes hash to the announced digest.
            ++writes;
            const std::string s(bytes.begin(), bytes.end());
            require(shaOf(s) == sha, u"Prüfsumme stimmt nicht");
            put(Text(p), s);
        };
        f.resource = [this](int id) -> std::optional<Bytes> {
            auto it = resources.find(id);
            if (it == resources.end()) return std::nullopt;
            return bytesOf(it->second);
        };
        f.part = [this](std::uint32_t id, std::uint32_t offset, std::uint32_t length) {
            ++fetches;
            require(id == 7, u"no such archive");
            // A range past the end is cut short and one that starts behind it gives no bytes, like
            // a truncated download. Noticing the missing bytes is left to the code under test.
            const std::size_t end = std::min<std::size_t>(archive.size(), std::size_t(offset) + length);
            return offset < archive.size() ? Bytes(archive.begin() + offset, archive.begin() + end) : Bytes{};
        };
        f.progress = [this](int p) { lastProgress = p; };
        return f;
    }
    // Appends the raw deflate data of `content` to the archive; returns its row.
    IndexRow add(const std::string& path, const std::string& content, std::vector<Text> accepted = {}) {
        // The padding keeps the first row at offset 30, because the reader refuses anything lower.
        if (archive.size() < 30) archive.resize(30, 0);
        const Bytes raw = rawOf(content);
        // The offset is the archive's size before the data is appended, so the row must be built
        // first. The folder's files are not touched: the row only describes what the update should
        // bring.
        IndexRow r{path, shaOf(content), 7, static_cast<std::uint32_t>(archive.size()),
                   static_cast<std::uint32_t>(raw.size()), static_cast<std::uint32_t>(content.size()),
                   std::move(accepted)};
        archive.insert(archive.end(), raw.begin(), raw.end());
        return r;
    }
};

// The two texts differ in content and length, so their digests differ. The old one stands for the
// shim that the profile record names.
const std::string kShimOld = "shim 1.0.20 bytes";
const std::string kShimNew = "shim 1.0.28 bytes, longer";

}  // namespace

TEST(HdPackagePath, AcceptsTheShimAndHdAssetsContentOnly) {
    // Forward slashes become backslashes and the spelling is otherwise kept, so
    // hdassets\Sprites\x.TGA comes back unchanged. The folder name may be in either case, but the
    // shim's name may not. Of the tables, sprites.tsv passes here and other.tsv does not, and
    // con.bmp is refused because con is a Windows device name.
    const struct {
        const char* raw;
        const char16_t* want;  // nullptr: refused
    } cases[] = {
        {"D3D_Dll.dll", u"D3D_Dll.dll"},
        {"HDAssets/backgrounds/a.bmp", u"HDAssets\\backgrounds\\a.bmp"},
        {"hdassets\\Sprites\\x.TGA", u"hdassets\\Sprites\\x.TGA"},
        {"HDAssets\\sprites.tsv", u"HDAssets\\sprites.tsv"},
        {"HDAssets\\fonts\\f.png", u"HDAssets\\fonts\\f.png"},
        {"d3d_dll.dll", nullptr},              // only the game's own spelling names the shim
        {"ddraw.dll", nullptr},                // a program the package may not bring
        {"HDAssets\\evil.dll", nullptr},
        {"HDAssets\\notes.txt", nullptr},
        {"HDAssets\\other.tsv", nullptr},
        {"HDAssets", nullptr},
        {"HDAssets\\", nullptr},
        {"HDAssets\\..\\rasenko3.exe", nullptr},
        {"HDAssets\\..\\x.bmp", nullptr},
        {"Data\\x.bmp", nullptr},
        {"\\HDAssets\\x.bmp", nullptr},
        {"C:\\HDAssets\\x.bmp", nullptr},
        {"HDAssets\\a:b.bmp", nullptr},
        {"HDAssets\\con.bmp", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const Text raw = ascii(c.raw);
        if (c.want) {
            EXPECT_EQ(hdPackagePath(raw), Text(c.want)) << c.raw;
        } else {
            expectFailure([&] { hdPackagePath(raw); }, kPackageBroken);
        }
    }
}

TEST(HdIndex, MalformedIndexesAreRefused) {
    const Text s(64, u'a');
    const IndexRow shim{"D3D_Dll.dll", s};
    const IndexRow pic{"HDAssets\\a.bmp", s};
    // Each copy from here on changes one thing in a valid picture row, so a refusal can only come
    // from that change.
    IndexRow noArchive = pic;
    noArchive.archive = 0;
    IndexRow lowOffset = pic;
    lowOffset.offset = 29;
    IndexRow wraps = pic;
    // 0xFFFFFFF0 + 0x20 is 0x100000010. In 32 bits the sum would wrap to 0x10 and look like a
    // small, valid end.
    wraps.offset = 0xFFFFFFF0u;
    wraps.stored = 0x20;
    IndexRow zeroSize = pic;
    zeroSize.size = 0;
    IndexRow hugeSize = pic;
    hugeSize.size = kMaxHdFileSize + 1;
    IndexRow zeroStored = pic;
    zeroStored.stored = 0;
    IndexRow badSha = pic;
    badSha.sha = Text(64, u'A');
    IndexRow tooManyAccepted = pic;
    tooManyAccepted.accepted.assign(257, s);
    IndexRow badAccepted = pic;
    // The mark "-" stands for no earlier file in the inline package's old digest. In the index's
    // accepted list it is refused.
    badAccepted.accepted = {u"-"};
    IndexRow twin = pic;
    // With the slash turned and the case folded this is HDAssets\a.bmp again. Two entries for one
    // file would make the result depend on their order.
    twin.path = "hdassets/A.BMP";
    const struct {
        const char* what;
        std::vector<IndexRow> rows;
    } cases[] = {
        {"no shim", {pic}},
        {"archive 0", {shim, noArchive}},
        {"offset inside the local header", {shim, lowOffset}},
        {"offset + stored past 4 GiB", {shim, wraps}},
        {"size 0", {shim, zeroSize}},
        {"size above 128 MiB", {shim, hugeSize}},
        {"stored 0", {shim, zeroStored}},
        {"upper-case digest", {shim, badSha}},
        {"257 accepted digests", {shim, tooManyAccepted}},
        {"accepted not a digest", {shim, badAccepted}},
        {"same path in other case", {shim, pic, twin}},
    };
    // The shim row is present in each case but the first, so the missing-shim rule cannot hide the
    // fault being tested.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes body = indexOf(c.rows);
        ByteCursor cursor(body);
        expectFailure([&] { readHdIndex(cursor, static_cast<std::uint32_t>(c.rows.size())); }, kPackageBroken);
    }
    // The count bounds, and a count larger than the entries that follow.
    const Bytes one = indexOf({shim});
    // No entries at all, one more than the body holds, and one above the upper bound: a wrong
    // count is refused like any other broken package.
    for (std::uint32_t count : {0u, 2u, kMaxHdEntries + 1}) {
        ByteCursor cursor(one);
        expectFailure([&] { readHdIndex(cursor, count); }, kPackageBroken);
    }
    // 256 accepted digests and the largest offset still fit.
    IndexRow edge = pic;
    edge.accepted.assign(256, s);
    // The entry ends at 0xFFFFFFFE + 1 = 0xFFFFFFFF, the last value that 32 bits hold.
    edge.offset = 0xFFFFFFFFu - 1;
    edge.stored = 1;
    EXPECT_EQ(readIndex(indexOf({shim, edge}), 2).back().accepted.size(), 256u);
}

TEST(HdIndex, SizesOfOnePackageStayWithinTwoGiB) {
    // 1 + 15 x 128 MiB + (128 MiB - 1) = exactly 2 GiB: accepted; one byte more is not.
    std::vector<IndexRow> rows{{"D3D_Dll.dll", Text(64, u'a')}};
    // Each row claims one stored byte. The limit is judged by the announced sizes alone, so the
    // test needs no real data.
    for (int i = 0; i < 16; ++i)
        rows.push_back({"HDAssets\\p" + std::to_string(i) + ".bmp", Text(64, u'a'), 7, 30, 1, kMaxHdFileSize});
    // Takes back the one byte the shim uses, which brings the sum to exactly 2,147,483,648.
    rows.back().size -= 1;
    EXPECT_EQ(readIndex(indexOf(rows), 17).size(), 17u);
    // Its size of 1 is valid in itself; only the package's total now goes over the limit.
    rows.push_back({"HDAssets\\q.bmp", Text(64, u'a'), 7, 30, 1, 1});
    const Bytes body = indexOf(rows);
    ByteCursor cursor(body);
    expectFailure([&] { readHdIndex(cursor, 18); }, kPackageBroken);
}

TEST(HdInline, MalformedEntriesAreRefused) {
    const Text s(64, u'b');
    const Bytes data = zlibOf("x");
    // An inline entry is path, old digest, new digest, unpacked size and the packed data with its
    // length. The data here is a valid stream for one byte, so each row fails by its named fault
    // alone. The row with the longer data announces 100 bytes and ends there.
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"old digest neither a digest nor -", Writer().str("HDAssets\\a.bmp").str("+").str(s).u32(1).blob(data).b},
        {"new digest -", Writer().str("HDAssets\\a.bmp").str("-").str("-").u32(1).blob(data).b},
        {"empty data", Writer().str("HDAssets\\a.bmp").str("-").str(s).u32(1).blob({}).b},
        {"size 0", Writer().str("HDAssets\\a.bmp").str("-").str(s).u32(0).blob(data).b},
        {"data longer than the body", Writer().str("HDAssets\\a.bmp").str("-").str(s).u32(1).u32(100).b},
        {"bad path", Writer().str("rasenko3.exe").str("-").str(s).u32(1).blob(data).b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteCursor cursor(c.body);
        expectFailure([&] { readHdInline(cursor, 1); }, kPackageBroken);
    }
}

TEST(HdIndexApply, ReplacesWhatMayBeReplacedAndKeepsOwnPictures) {
    MemoryGame g;
    // A file the inventory knows, still at its 1.0.20 state: replaced though the index
    // does not list that digest.
    const HdRecord* base = nullptr;
    // Takes the first HDAssets file that is neither a table nor built into the program. A table
    // would be the wrong choice, because a table that differs stops the update instead of being
    // kept or replaced.
    for (const HdRecord& r : hdInventory())
        if (!hdResourceFor(r.path) && r.path.find(u".tsv") == Text::npos && r.path.rfind(u"HDAssets\\", 0) == 0) {
            base = &r;
            break;
        }
    ASSERT_NE(base, nullptr);
    const std::string basePath(base->path.begin(), base->path.end());
    // The test sets the base file's bytes by digest: a stand-in whose digest is the
    // record's would need the world's bytes, so the folder answers that digest for it.
    HdFolder f = g.folder();
    // A copy of the original callback. The replacement below needs it for the other files and
    // would call itself without end if it used f.digestOf.
    const auto plainDigest = f.digestOf;
    f.digestOf = [&](TextView p) -> std::optional<Text> {
        if (sameNameIgnoringCase(p, base->path) && g.get(base->path) && *g.get(base->path) == "base state")
            return base->sha256;
        return plainDigest(p);
    };
    g.put(u"D3D_Dll.dll", kShimOld);
    g.put(base->path, "base state");
    g.put(u"HDAssets\\accepted.bmp", "old picture v1");
    g.put(u"HDAssets\\own.bmp", "the user's own picture");
    g.put(u"HDAssets\\same.bmp", "already new");

    // One row for each outcome: the shim, a file at its base state, a listed old digest, a picture
    // that matches nothing, a file already up to date, and one that is absent.
    const std::vector<IndexRow> rows = {
        g.add("D3D_Dll.dll", kShimNew),
        g.add(basePath, "newer base file"),
        g.add("HDAssets/accepted.bmp", "new picture v2", {shaOf("old picture v1")}),
        g.add("HDAssets\\own.bmp", "our picture", {shaOf("old picture v1")}),
        g.add("HDAssets\\same.bmp", "already new"),
        g.add("HDAssets\\fresh\\absent.tga", "a new sprite"),
    };
    const auto plan = readIndex(indexOf(rows), static_cast<std::uint32_t>(rows.size()));
    // The last argument is the shim digest from the profile's record. The shim in the folder must
    // match it before it may be replaced.
    const HdApplied done = applyHdPlan(plan, f, shaOf(kShimOld));

    EXPECT_EQ(*g.get(u"D3D_Dll.dll"), kShimNew);
    EXPECT_EQ(done.hdDigest, shaOf(kShimNew));
    EXPECT_EQ(*g.get(base->path), "newer base file");
    EXPECT_EQ(*g.get(u"HDAssets\\accepted.bmp"), "new picture v2");
    EXPECT_EQ(*g.get(u"HDAssets\\own.bmp"), "the user's own picture");
    EXPECT_EQ(*g.get(u"HDAssets\\fresh\\absent.tga"), "a new sprite");
    // Only the picture that matched no known digest is reported. The file that was already new is
    // also left alone, but it is not the user's own and so does not appear.
    EXPECT_EQ(done.kept, std::vector<Text>{u"HDAssets\\own.bmp"});
    // The four are the shim, the base file, the accepted picture and the absent sprite.
    EXPECT_EQ(g.fetches, 4);  // nothing fetched for the file already new or the own one
    EXPECT_EQ(g.lastProgress, 97);
}

TEST(HdIndexApply, StopsAtOwnTablesWrongShimsAndBadData) {
    const struct {
        const char* what;
        // Changes the prepared game and rows before the update runs. When it is called, the shim
        // is in place and its new data is already in the archive.
        std::function<void(MemoryGame&, std::vector<IndexRow>&)> arrange;
        const char16_t* message;
    } cases[] = {
        {"own sprites.tsv",
         [](MemoryGame& g, std::vector<IndexRow>& rows) {
             // The table's digest is not among the accepted ones. A picture in that position would
             // be kept, but a table assigns the pictures, so the update cannot go on beside a
             // foreign one.
             g.put(u"HDAssets\\sprites.tsv", "my own table");
             rows.push_back(g.add("HDAssets\\sprites.tsv", "their table", {shaOf("older table")}));
         },
         kOwnHdTable},
        {"shim other than the record's",
         [](MemoryGame& g, std::vector<IndexRow>&) { g.put(u"D3D_Dll.dll", "someone else's shim"); }, kPackageBroken},
        {"shim missing", [](MemoryGame& g, std::vector<IndexRow>&) { g.files.erase(foldedName(u"D3D_Dll.dll")); },
         kPackageBroken},
        {"fetch short",
         [](MemoryGame& g, std::vector<IndexRow>& rows) {
             rows.push_back(g.add("HDAssets\\x.bmp", "pixels pixels pixels"));
             // The entry added last owns the archive's final byte, so its range comes back one
             // byte short while the shim's data stays whole.
             g.archive.pop_back();
         },
         kPackageBroken},
        {"data that does not inflate",
         [](MemoryGame& g, std::vector<IndexRow>& rows) {
             rows.push_back(g.add("HDAssets\\x.bmp", "pixels pixels pixels"));
             g.archive.back() ^= 0xFF;
             // The low three bits of the first deflate byte hold the block's type. With 0xFF they
             // select the reserved type 3, which no inflater accepts.
             g.archive[rows.back().offset] = 0xFF;
         },
         kPackageBroken},
        {"inflates to another size",
         [](MemoryGame& g, std::vector<IndexRow>& rows) {
             rows.push_back(g.add("HDAssets\\x.bmp", "pixels pixels pixels"));
             // The text has 20 bytes and the row now says 19. The stream itself is intact, so only
             // the size comparison can refuse it.
             rows.back().size -= 1;
         },
         kPackageBroken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryGame g;
        g.put(u"D3D_Dll.dll", kShimOld);
        std::vector<IndexRow> rows = {g.add("D3D_Dll.dll", kShimNew)};
        c.arrange(g, rows);
        // The entry that stops the update comes last, after the shim was written.
        std::rotate(rows.begin(), rows.begin() + 1, rows.end());
        const auto plan = readIndex(indexOf(rows), static_cast<std::uint32_t>(rows.size()));
        expectFailure([&] { applyHdPlan(plan, g.folder(), shaOf(kShimOld)); }, c.message);
    }
}

TEST(HdInlineApply, OldDigestDecidesAndOwnFilesAreKeptOrStop) {
    auto entry = [](const std::string& path, const Text& oldSha, const std::string& content) {
        // The member b is copied out before the temporary Writer is destroyed at the end of the
        // statement.
        return Writer().str(path).str(oldSha).str(shaOf(content)).u32(static_cast<std::uint32_t>(content.size()))
            .blob(zlibOf(content)).b;
    };
    // Joins the entries into one body and passes their number as the count, since an inline body
    // does not carry it either.
    auto read = [](const std::vector<Bytes>& parts) {
        Bytes body;
        for (const Bytes& p : parts) body.insert(body.end(), p.begin(), p.end());
        ByteCursor c(body);
        auto e = readHdInline(c, static_cast<std::uint32_t>(parts.size()));
        EXPECT_EQ(c.remaining(), 0u);
        return e;
    };

    MemoryGame g;
    g.put(u"D3D_Dll.dll", kShimOld);
    g.put(u"HDAssets\\a.bmp", "picture v1");
    g.put(u"HDAssets\\mine.bmp", "my picture");   // "-" expected: the user's own
    g.put(u"HDAssets\\b.bmp", "already new");
    const auto entries = read({entry("D3D_Dll.dll", shaOf(kShimOld), kShimNew),
                               entry("HDAssets\\a.bmp", shaOf("picture v1"), "picture v2"),
                               entry("HDAssets\\mine.bmp", u"-", "our picture"),
                               entry("HDAssets\\b.bmp", shaOf("something"), "already new"),
                               entry("HDAssets\\new\\c.tga", u"-", "a new sprite")});
    // An inline package brings its data along, so unlike the index it has no use for the folder's
    // part callback.
    const HdApplied done = applyHdInline(entries, g.folder(), shaOf(kShimOld));
    EXPECT_EQ(*g.get(u"D3D_Dll.dll"), kShimNew);
    EXPECT_EQ(done.hdDigest, shaOf(kShimNew));
    EXPECT_EQ(*g.get(u"HDAssets\\a.bmp"), "picture v2");
    EXPECT_EQ(*g.get(u"HDAssets\\mine.bmp"), "my picture");
    EXPECT_EQ(*g.get(u"HDAssets\\new\\c.tga"), "a new sprite");
    EXPECT_EQ(done.kept, std::vector<Text>{u"HDAssets\\mine.bmp"});
    // The shim, a.bmp and new\c.tga. For b.bmp the expected old digest does not match, yet it is
    // neither written nor reported, because its content is already the new one.
    EXPECT_EQ(g.writes, 3);

    // In the second row the package's old digest fits the file, but the profile's record names
    // another shim. Both must agree, so a package cannot vouch for a foreign shim by itself.
    const struct {
        const char* what;
        std::string path, present;
        Text oldSha;
    } stops[] = {
        {"shim where none was expected", "D3D_Dll.dll", kShimOld, u"-"},
        {"shim that is not the record's", "D3D_Dll.dll", "other shim", shaOf("other shim")},
        {"own table", "HDAssets\\fonts.tsv", "my fonts", shaOf("their old fonts")},
        {"own table where none was expected", "HDAssets\\manifest.tsv", "my manifest", u"-"},
    };
    for (const auto& s : stops) {
        SCOPED_TRACE(s.what);
        MemoryGame h;
        h.put(u"D3D_Dll.dll", kShimOld);
        // In the shim rows this overwrites the shim put just before; in the table rows it adds a
        // second file.
        h.put(ascii(s.path), s.present);
        const auto e = read({entry(s.path, s.oldSha, "new content")});
        expectFailure([&] { applyHdInline(e, h.folder(), shaOf(kShimOld)); },
                      Text(kOwnOrOther) + ascii(s.path));
        // The refusal must come before the write, so the file still has the content it started
        // with.
        EXPECT_EQ(*h.get(ascii(s.path)), s.present);
    }
    // A stream that inflates to another size than announced.
    MemoryGame h;
    h.put(u"D3D_Dll.dll", kShimOld);
    // The digest is right for abc, but the entry announces 2 bytes and the stream gives 3. The
    // size alone has to stop it, and the picture must not appear in the folder.
    Bytes bad = Writer().str("HDAssets\\a.bmp").str("-").str(shaOf("abc")).u32(2).blob(zlibOf("abc")).b;
    ByteCursor c(bad);
    const auto e = readHdInline(c, 1);
    expectFailure([&] { applyHdInline(e, h.folder(), shaOf(kShimOld)); }, kPackageBroken);
    EXPECT_EQ(h.get(u"HDAssets\\a.bmp"), nullptr);
}

TEST(HdBuiltInStep, BringsTheResourceFilesWithoutAnyFetch) {
    MemoryGame g;
    const auto plan = builtInHdPlan();
    // One entry for each built-in file, so the two tables cannot drift apart unnoticed.
    ASSERT_EQ(plan.size(), hdResourceFiles().size());
    // The resources' bytes are stood in by the folder: its digest check is what counts.
    HdFolder f = g.folder();
    std::map<Text, Text> written;
    f.write = [&](TextView p, const Bytes& bytes, TextView sha) {
        ++g.writes;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "resource");
        written[Text(p)] = Text(sha);
    };
    f.resource = [](int) -> std::optional<Bytes> { return bytesOf("resource"); };
    // Any request for a part of an archive fails the test, which proves that the step works
    // offline.
    f.part = [&](std::uint32_t, std::uint32_t, std::uint32_t) -> Bytes {
        ADD_FAILURE() << "the built-in step downloads nothing";
        return {};
    };
    const Text shim113 = shaOf("shim 1.0.13");
    g.put(u"D3D_Dll.dll", "shim 1.0.13");
    const HdApplied done = applyHdPlan(plan, f, shim113);
    EXPECT_EQ(done.hdDigest, hdResourceFor(u"D3D_Dll.dll")->sha256);
    // The folder holds nothing but the old shim, so no entry can be skipped as already new and
    // each path has to be written once.
    EXPECT_EQ(written.size(), plan.size());
    EXPECT_TRUE(done.kept.empty());
    // A resource the program lacks is a broken installation, not a silent skip.
    f.resource = [](int) -> std::optional<Bytes> { return std::nullopt; };
    // The write above left the game unchanged, so the 1.0.13 shim is still in place and the same
    // plan can start again. This time it fails on the missing resource.
    expectFailure([&] { applyHdPlan(plan, f, shim113); }, kPackageBroken);
}
