// The world's HD update to 1.0.28 read by the launcher's core: its "hd" and "hd-index"
// packages take the world's 1.0.20 base to 1.0.28 (with the index's data fetched from its
// archive), a user's own picture is kept and an own table stops the update; the font test
// over the world's 1.0.28 and 1.0.28.1 shim builds.
#include "launcher/base/name_case.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/font_test.h"
#include "launcher/content/hd_package.h"
#include "launcher/content/mod_package.h"
#include "testworld/gen/hd_pack.h"
#include "testworld/gen/hd_packages.h"
#include "tests/support/failure.h"
#include "tests/support/memory_seam.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <map>

using namespace launcher;
using namespace launcher::modules;

namespace {

using r3test::world;
// A name the world does not hold throws from at(), so a mistyped part ends the test instead of
// passing as empty bytes.
const Bytes& part(const char* name) { return *world().parts.at(name); }
// Widens byte by byte without decoding, so it is right only for ASCII such as hex digests and the
// pack paths; a UTF-8 umlaut would come out as two wrong characters.
Text ascii(const std::string& s) { return Text(s.begin(), s.end()); }
Text shaOf(const Bytes& b) { return ascii(sha256Hex(b.data(), b.size())); }

// Turns the absence of a failure into a text of its own, so a comparison with an expected message
// fails readably when the call went through.
template <class F>
std::string failureOf(F&& f) {
    const auto got = r3test::failureOf(std::forward<F>(f));
    return got ? toUtf8(*got) : std::string("(no failure)");
}

// The world's 1.0.20 base as a game folder in memory.
struct BaseFolder {
    // Keyed by foldedName of the path. Each lookup and write has to fold first, since a raw path
    // may miss its entry.
    std::map<Text, Bytes> files;
    // Stays empty for the "hd" kind; applyIndex fills it before the plan is applied.
    Bytes archive;
    BaseFolder() {
        for (const testworld::HdFile& f : testworld::hdExtraFiles(1)) files[foldedName(ascii(f.path))] = *f.bytes;
        // Set after the extra files, so this shim wins over an entry of the same name.
        files[foldedName(u"D3D_Dll.dll")] = part("shim-1.0.20");
    }
    // Null when the file is absent. Otherwise the pointer leads into the map, so a later write to
    // the same path changes what it shows.
    const Bytes* get(const char16_t* path) const {
        auto it = files.find(foldedName(path));
        return it == files.end() ? nullptr : &it->second;
    }
    // The callbacks capture this: they work on the live map, which lets a test inspect the base
    // afterwards, and they must not be used once the BaseFolder is gone.
    HdFolder folder() {
        HdFolder f;
        f.digestOf = [this](TextView p) -> std::optional<Text> {
            auto it = files.find(foldedName(p));
            if (it == files.end()) return std::nullopt;
            return shaOf(it->second);
        };
        f.write = [this](TextView p, const Bytes& b, TextView sha) {
            // Checked before the map is touched, so bytes that do not match their announced digest
            // leave the previous file in place.
            require(shaOf(b) == sha, u"Prüfsumme stimmt nicht");
            files[foldedName(p)] = b;
        };
        // Offers no resource at all, so whatever the update writes has to come from the package or
        // its archive.
        f.resource = [](int) -> std::optional<Bytes> { return std::nullopt; };
        // The first argument is ignored because there is just one archive. The range must lie
        // inside it: offset 100 with length 20 gives bytes 100 to 119.
        f.part = [this](std::uint32_t, std::uint32_t offset, std::uint32_t length) {
            return Bytes(archive.begin() + offset, archive.begin() + offset + length);
        };
        return f;
    }
};

// Header and kind of an unsigned body (the envelope's check is the shell's).
PackageHeader readBody(const Bytes& body, const Text& installed, Bytes& kept, ByteCursor& cursor) {
    // Zeros fill the signature's place so that the body starts where the reader expects it; the
    // check passed below accepts whatever it is given.
    Bytes package(kPackageSignatureSize, 0);
    package.insert(package.end(), body.begin(), body.end());
    const PackageRules rules{false, false, installed, u"1.0.28", 1767225600};
    return readPackageHeader(package, rules, [](const std::string&, const Bytes&) { return true; }, kept, cursor);
}

// The header has to be read first: it moves the cursor to the entries and supplies their count.
HdApplied applyInline(BaseFolder& base, const Bytes& body) {
    Bytes kept;
    ByteCursor c;
    const PackageHeader h = readBody(body, u"1.0.20", kept, c);
    EXPECT_EQ(h.kind, u"hd");
    const auto entries = readHdInline(c, h.count);
    // Bytes left over would mean that the reader and the package's writer disagree about the
    // layout.
    EXPECT_EQ(c.remaining(), 0u);
    return applyHdInline(entries, base.folder(), shaOf(part("shim-1.0.20")));
}

HdApplied applyIndex(BaseFolder& base, const testworld::HdIndexPackage& p) {
    // Must come before applyHdPlan, because the folder's part callback cuts the file data out of
    // this copy.
    base.archive = p.archive;
    Bytes kept;
    ByteCursor c;
    const PackageHeader h = readBody(p.body, u"1.0.20", kept, c);
    EXPECT_EQ(h.kind, u"hd-index");
    const auto plan = readHdIndex(c, h.count);
    EXPECT_EQ(c.remaining(), 0u);
    return applyHdPlan(plan, base.folder(), shaOf(part("shim-1.0.20")));
}

}  // namespace

TEST(WorldHdUpdate, BothKindsTakeTheBaseTo1028) {
    const auto files = testworld::hdUpdateFiles(world(), part("shim-1.0.20"));
    for (bool index : {false, true}) {
        SCOPED_TRACE(index ? "hd-index" : "hd");
        // A new base for each kind, so the second update also starts at 1.0.20 and not from the
        // first one's result.
        BaseFolder base;
        const HdApplied done =
            index ? applyIndex(base, testworld::hdIndexPackage("1.0.28", 4102444800u, 7321, files,
                                                               "HDAssets\\sprites\\pfeil-links.tga"))
                  : applyInline(base, testworld::hdInlineBody("1.0.20", "1.0.28", 4102444800u, files));
        EXPECT_EQ(done.hdDigest, shaOf(part("shim-1.0.28")));
        EXPECT_TRUE(done.kept.empty());
        for (const testworld::HdUpdateFile& f : files) {
            // The temporary Text lives until the end of this statement, long enough for get to
            // fold the path; the result points into the base, not into the temporary.
            const Bytes* now = base.get(ascii(f.path).c_str());
            ASSERT_NE(now, nullptr) << f.path;
            EXPECT_TRUE(*now == f.bytes) << f.path;
        }
    }
}

// The same foreign bytes are put in place of a picture and then of the table. The picture is
// reported in kept while the shim still moves on to 1.0.28; the table makes the whole call fail,
// with a different message for each kind.
TEST(WorldHdUpdate, OwnPictureKeptOwnTableStops) {
    const auto files = testworld::hdUpdateFiles(world(), part("shim-1.0.20"));
    const Bytes own = {'m', 'i', 'n', 'e'};
    for (bool index : {false, true}) {
        SCOPED_TRACE(index ? "hd-index" : "hd");
        auto apply = [&](BaseFolder& base) {
            return index ? applyIndex(base, testworld::hdIndexPackage("1.0.28", 4102444800u, 7321, files,
                                                                      "HDAssets\\sprites\\pfeil-links.tga"))
                         : applyInline(base, testworld::hdInlineBody("1.0.20", "1.0.28", 4102444800u, files));
        };
        BaseFolder picture;
        picture.files[foldedName(u"HDAssets\\sprites\\ball.tga")] = own;
        const HdApplied done = apply(picture);
        EXPECT_EQ(done.kept, std::vector<Text>{u"HDAssets\\sprites\\ball.tga"});
        EXPECT_TRUE(*picture.get(u"HDAssets\\sprites\\ball.tga") == own);
        EXPECT_EQ(done.hdDigest, shaOf(part("shim-1.0.28")));

        BaseFolder table;
        table.files[foldedName(u"HDAssets\\sprites.tsv")] = own;
        EXPECT_EQ(failureOf([&] { apply(table); }),
                  index ? "Eigene HD-Tabelle gefunden. Bitte die Zuordnung prüfen."
                        : "Eigene oder abweichende Datei gefunden. Update gestoppt, bisheriges Profil "
                          "unverändert.\nHDAssets\\sprites.tsv");
        EXPECT_TRUE(*table.get(u"HDAssets\\sprites.tsv") == own);
    }
}

TEST(FontTest, PutsTheNewestShimIntoAProfileAt1028Only) {
    const Text game = u"C:\\P\\Spiel";
    const Text shim = game + u"\\D3D_Dll.dll";
    auto resource = [](int id) -> std::optional<Bytes> {
        // Any other id gets nothing, so the new shim can only arrive through kFontTestResource.
        if (id != kFontTestResource) return std::nullopt;
        return part("shim-1.0.28.1");
    };
    auto at1028 = [] {
        Profile p;
        p.hdMode = true;
        p.hdVersion = u"1.0.28";
        p.hdDigest = referenceDigest(kRefHd1028);
        return p;
    };
    // Ties the reference digest to the shim bytes the world built. If they differed, the cases
    // below could be refused for a reason other than the one they name.
    ASSERT_EQ(at1028().hdDigest, shaOf(part("shim-1.0.28")));
    {
        r3test::MemorySeam files;
        files.put(shim, std::string(part("shim-1.0.28").begin(), part("shim-1.0.28").end()));
        Profile p = at1028();
        fontTest(files, p, game, resource);
        EXPECT_EQ(p.hdVersion, u"1.0.28.1");
        EXPECT_EQ(p.hdDigest, shaOf(part("shim-1.0.28.1")));
        const Bytes& b = part("shim-1.0.28.1");
        EXPECT_EQ(files.find(shim)->bytes, std::string(b.begin(), b.end()));
    }
    // Cases that alter the profile's record expect this message; those that alter the shim on disk
    // expect the checksum one.
    const std::string needs = "Der Schrift-Test benötigt HD 1.0.28.";
    const std::string checksum =
        "Prüfsumme stimmt nicht: D3D_Dll.dll\nBitte ein neues Profil aus einer sauberen Installation anlegen.";
    const struct {
        const char* what;
        std::function<void(Profile&, r3test::MemorySeam&)> change;
        std::string message;
    } refusals[] = {
        {"HD off", [](Profile& p, r3test::MemorySeam&) { p.hdMode = false; }, needs},
        {"HD 1.0.20", [](Profile& p, r3test::MemorySeam&) { p.hdVersion = u"1.0.20"; }, needs},
        {"already 1.0.28.1",
         [](Profile& p, r3test::MemorySeam&) {
             // Version and digest change together, so the record is consistent and the refusal
             // comes from the version reached, not from a mismatch between the two.
             p.hdVersion = u"1.0.28.1";
             p.hdDigest = referenceDigest(kRefHd10281);
         },
         needs},
        {"1.0.28 with another shim recorded",
         [](Profile& p, r3test::MemorySeam&) { p.hdDigest = referenceDigest(kRefHd1020); }, needs},
        {"shim on disk not the recorded one",
         [&](Profile&, r3test::MemorySeam& f) { f.put(shim, "another shim"); }, checksum},
        {"shim missing", [&](Profile&, r3test::MemorySeam& f) { f.erase(shim); }, checksum},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        r3test::MemorySeam files;
        files.put(shim, std::string(part("shim-1.0.28").begin(), part("shim-1.0.28").end()));
        Profile p = at1028();
        r.change(p, files);
        // Copied after the change, so the comparison below shows what fontTest did to the record
        // and not what the case itself altered.
        const Profile before = p;
        EXPECT_EQ(failureOf([&] { fontTest(files, p, game, resource); }), r.message);
        EXPECT_EQ(p, before);
    }
}
