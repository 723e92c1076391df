// D6.1's core: which profiles may be its source, the inputs proved by size and digest,
// the raw data archive read as a stream and the banner blocks.
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/d61_banners.h"
#include "launcher/content/d61_data.h"
#include "launcher/content/d61_source.h"
#include "launcher/profiles/profile.h"
#include "tests/launcher/content/pack_fixtures.h"
#include "tests/support/failure.h"
#include "tests/support/memory_seam.h"

#include <gtest/gtest.h>

#include <functional>

using namespace launcher;
using r3test::bytesOf;
using r3test::failureOf;

namespace {

// The tests compare these texts whole with what checkD61Source reports, so a change of wording
// there has to be repeated here. The rule table and the order check below share them.
const Text kNotGog = u"D6.1 ist nur für die deutsche GOG-Version 1.40 geprüft.";
const Text kNotPlain = u"Bitte ein normales Ausgangsprofil auswählen. D6.1 bekommt eine eigene Kopie.";
const Text kFxpOld = u"Bitte FXP vor dem Kombinieren auf 1.50 aktualisieren.";
const Text kBalancing = u"Ungeprüfte Balancing-Version.";

// The first argument is a copy, so the caller's buffer stays as it was and a buffer can even be
// appended to itself.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Bytes{}.data() may be null, which the hash's copy must not see.
std::string digestOf(const Bytes& b) { return b.empty() ? sha256Hex("", 0) : sha256Hex(b.data(), b.size()); }
// Takes size and digest from the same bytes, so a test can let the reader accept an archive made
// here instead of the one the build's table names.
d61::InputFact factOf(const Bytes& b) { return {b.size(), digestOf(b)}; }

}  // namespace

TEST(D61Source, EachRuleWithItsMessageInOrder) {
    struct Case {
        const char* what;
        // Changes a fresh default Profile, so each row names only what differs. The rows lean on
        // the defaults: the first changes nothing and passes, and "0.5.1 with count 22" sets only
        // the version because 22 is already the count.
        std::function<void(Profile&)> change;
        std::optional<Text> message;
    };
    // The accepted pairs are 0.5 with 22 options and 0.5.1 with 24; a mask of 0 switches that rule
    // off, whatever the version text says. For FXP, 1|4|16 = 21 passes, 33 = 32+1 has a bit
    // outside the known ones, and 2 lacks bit 1, which marks FXP as installed.
    const Case cases[] = {
        {"plain GOG profile with Balancing 0.5", [](Profile&) {}, std::nullopt},
        {"Balancing 0.5.1 with 24 options", [](Profile& p) { p.balancingVersion = u"0.5.1", p.balancingCount = 24; }, std::nullopt},
        {"no Balancing, any version text", [](Profile& p) { p.balancingMask = 0, p.balancingVersion = u"0.6"; }, std::nullopt},
        {"FXP 1.50 with options", [](Profile& p) { p.fxpFlags = 1 | 4 | 16, p.fxpVersion = u"1.50"; }, std::nullopt},
        {"RF/CD edition", [](Profile& p) { p.edition = 1; }, kNotGog},
        {"workshop profile", [](Profile& p) { p.workshop = true; }, kNotPlain},
        {"D6.1 profile", [](Profile& p) { p.d61 = p.workshop = true; }, kNotPlain},
        {"program of a D6.1 profile without the flag",
         [](Profile& p) { p.exeDigest = referenceDigest(kRefD61Exe); }, kNotPlain},
        {"FXP 1.47.1", [](Profile& p) { p.fxpFlags = 1, p.fxpVersion = u"1.47.1"; }, kFxpOld},
        {"FXP 1.50 with flags it does not know", [](Profile& p) { p.fxpFlags = 33, p.fxpVersion = u"1.50"; }, kFxpOld},
        {"FXP options without the installed bit", [](Profile& p) { p.fxpFlags = 2, p.fxpVersion = u"1.50"; }, kFxpOld},
        {"Balancing 0.5 with count 24", [](Profile& p) { p.balancingCount = 24; }, kBalancing},
        {"Balancing 0.5.1 with count 22", [](Profile& p) { p.balancingVersion = u"0.5.1"; }, kBalancing},
        {"Balancing of another version", [](Profile& p) { p.balancingVersion = u"0.6"; }, kBalancing},
    };
    // An empty reference digest would make the row that copies it into exeDigest test something
    // else, so the test stops here.
    ASSERT_FALSE(referenceDigest(kRefD61Exe).empty());
    for (const Case& c : cases) {
        Profile p;
        // Has the length of a SHA-256 in hex but differs from the D6.1 reference, so the digest
        // rule can fire only in the row that sets that reference.
        p.exeDigest = Text(64, u'a');
        c.change(p);
        EXPECT_EQ(failureOf([&] { checkD61Source(p); }), c.message) << c.what;
    }

    // All four faults at once: each rule hides the ones after it.
    Profile p;
    // The FXP flags are valid here and only the version is too old; the count 24 clashes with the
    // default version 0.5. Each fault can therefore be mended by one assignment.
    p.edition = 1, p.d61 = p.workshop = true, p.fxpFlags = 1, p.fxpVersion = u"1.47.1", p.balancingCount = 24;
    const Text order[] = {kNotGog, kNotPlain, kFxpOld, kBalancing};
    // mend[i] removes exactly the fault that order[i] reports. Both arrays have to keep the order
    // of the rules in checkD61Source, and a new rule needs an entry in each.
    const std::function<void()> mend[] = {[&] { p.edition = 0; }, [&] { p.d61 = p.workshop = false; },
                                          [&] { p.fxpVersion = u"1.50"; }, [&] { p.balancingCount = 22; }};
    for (int i = 0; i < 4; ++i) {
        // Checked before mending: at i = 0 all four faults are present and only the edition is
        // reported, at i = 3 only the option count is still wrong.
        EXPECT_EQ(failureOf([&] { checkD61Source(p); }), order[i]) << i;
        mend[i]();
    }
    // With the four faults mended nothing may be left, which shows that no further rule was hidden
    // behind them.
    EXPECT_EQ(failureOf([&] { checkD61Source(p); }), std::nullopt);
}

TEST(D61Inputs, ProofNeedsExactSizeAndDigest) {
    const Bytes file = r3test::pattern(5000, 3);
    struct Case {
        const char* what;
        Bytes bytes;
        bool matches;
    };
    // Keeps the size, so only the digest can tell it from the file. Fed in pieces of 777, byte
    // 4321 lies in the sixth piece (3885 to 4661), which proves that the hash runs on past the
    // first update.
    Bytes changed = file;
    changed[4321] ^= 1;
    const Case cases[] = {
        {"the file", file, true},
        {"one byte changed", changed, false},
        {"one byte short", Bytes(file.begin(), file.end() - 1), false},
        {"one byte more", cat(file, {0}), false},
    };
    for (const Case& c : cases) {
        // The proof gathers size and hash over its update calls, so each case needs a new one, and
        // matches is asked only after the last piece. 5000 bytes make six pieces of 777 and one of
        // 338.
        d61::InputProof proof(factOf(file));
        // In uneven pieces, as the file seam delivers them.
        for (std::size_t at = 0; at < c.bytes.size(); at += 777)
            proof.update(c.bytes.data() + at, std::min<std::size_t>(777, c.bytes.size() - at));
        EXPECT_EQ(proof.matches(), c.matches) << c.what;
    }
    d61::InputProof noDigest({file.size(), ""});
    noDigest.update(file.data(), file.size());
    EXPECT_FALSE(noDigest.matches()) << "a build without the digest accepts no file";
}

TEST(D61Inputs, ChosenFilesRefusedWithTheirOwnMessages) {
    r3test::MemorySeam files;
    // The sizes are pinned because the files below are built around them: if the table changed,
    // "large" and "same-size" would still follow raw.size, but the world's real inputs would no
    // longer fit.
    const d61::InputFact raw = d61::inputFact("raw_archive"), banner = d61::inputFact("banner_program");
    EXPECT_EQ(raw.size, 2790668u);
    EXPECT_EQ(banner.size, 7329271u);
    files.put(u"C:\\RF\\small.zip", std::string(100, 'x'));
    files.put(u"C:\\RF\\large.zip", std::string(raw.size + 1, 'x'));
    files.put(u"C:\\RF\\same-size.zip", std::string(raw.size, 'x'));
    files.link(u"C:\\RF\\link.zip", u"C:\\RF\\same-size.zip");
    // Each path goes through both checks. Only for the raw archive does same-size.zip have the
    // right length, so there the digest has to refuse it; for the banner program it is simply too
    // short. A missing file gets the same message as a wrong one.
    for (const char16_t* path : {u"C:\\RF\\missing.zip", u"C:\\RF\\small.zip", u"C:\\RF\\large.zip",
                                 u"C:\\RF\\same-size.zip", u"C:\\RF\\link.zip"}) {
        EXPECT_EQ(failureOf([&] { checkRawArchive(files, path); }), Text(d61::kRawArchiveMismatch)) << toUtf8(path);
        EXPECT_EQ(failureOf([&] { checkBannerProgram(files, path); }), Text(d61::kBannerProgramMismatch))
            << toUtf8(path);
    }
}

namespace {

// A raw data archive: a header, members at known places (stored, deflated, empty) and
// gaps that belong to no member, as in the community's ZIP.
struct ArchiveFixture {
    Bytes archive;
    // Runs parallel to files: rows[i] describes the member whose unpacked bytes are files[i].
    // Members are only ever appended, so the offsets never fall, which the reader demands.
    std::vector<d61::DataRow> rows;
    std::vector<Bytes> files;

    // The current length seeds the pattern, so gaps at different places get different seeds.
    void gap(std::size_t n) { archive = cat(archive, r3test::pattern(n, static_cast<unsigned>(archive.size()))); }
    // The row has to be recorded before the data is appended, because archive.size() is then the
    // member's offset. The digest and the last number belong to the unpacked file, the number
    // before it to the bytes in the archive.
    void member(const char16_t* path, const Bytes& file, bool deflate) {
        const Bytes data = deflate ? r3test::deflateOf(file) : file;
        rows.push_back({path, digestOf(file), static_cast<std::uint32_t>(archive.size()),
                        static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(file.size())});
        files.push_back(file);
        archive = cat(archive, data);
    }
    // The first member lies at 88 and ends at 2195, the second begins at 2225 after a gap of 30.
    // The 50000-byte gap is longer than a 4096-byte piece, so some pieces hold no member at all,
    // and the last 12 bytes leave something to cut off behind the final member.
    static ArchiveFixture make() {
        ArchiveFixture f;
        f.gap(88);
        f.member(u"AVereine.sav", r3test::pattern(2107, 1), false);
        f.gap(30);
        Bytes text = bytesOf("Verein;Stadion;Liga\n");
        // 20 bytes of heading and 200 lines of 19 make 3820 bytes. The repetition makes the
        // deflated form far shorter, so stored and size clearly differ.
        for (int i = 0; i < 200; ++i) text = cat(text, bytesOf("FC Test;Testpark;3\n"));
        f.member(u"LandDeut.sav", text, true);
        // Takes no room in the archive, yet its row must still be delivered, with empty content.
        f.member(u"Leer.dat", {}, false);
        f.gap(50000);
        f.member(u"Wappen/W0001.bmp", r3test::pattern(9000, 2), true);
        f.gap(12);
        return f;
    }
};

struct Delivery {
    std::vector<Text> paths;
    std::vector<Bytes> files;
    // The sink holds a pointer to this Delivery, which must therefore outlive the reader. The
    // content is copied because it has to be compared after the reader has moved on.
    d61::DataSink sink() {
        return [this](const d61::DataRow& r, const Bytes& b) { paths.push_back(r.path), files.push_back(b); };
    }
};

// piece must not be 0, or the loop would never end. An empty archive leads to no feed call at all,
// so finish alone has to judge it.
void feedInPieces(d61::RawArchiveReader& reader, const Bytes& archive, std::size_t piece) {
    for (std::size_t at = 0; at < archive.size(); at += piece)
        reader.feed(archive.data() + at, std::min(piece, archive.size() - at));
}

}  // namespace

TEST(D61RawArchive, MembersInTableOrderWhateverThePieces) {
    const ArchiveFixture f = ArchiveFixture::make();
    // Single bytes and sevens split members across many calls, 4096 can hold the end of one member
    // and the start of another, and the full length delivers them all in one call.
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096), f.archive.size()}) {
        Delivery got;
        d61::RawArchiveReader reader(f.rows, factOf(f.archive), got.sink());
        feedInPieces(reader, f.archive, piece);
        reader.finish();
        // Stops the test on a wrong count, since the loop below indexes the delivered lists by
        // row.
        ASSERT_EQ(got.files.size(), f.files.size()) << piece;
        for (std::size_t i = 0; i < f.rows.size(); ++i) {
            EXPECT_EQ(got.paths[i], f.rows[i].path);
            EXPECT_EQ(got.files[i], f.files[i]) << toUtf8(f.rows[i].path) << " in pieces of " << piece;
        }
        if (piece == 4096) {
            // Never the archive whole: at most the largest member and one piece beside it.
            std::size_t largest = 0;
            // Uses stored rather than size, because what has to be collected before unpacking is
            // the packed form.
            for (const auto& r : f.rows) largest = std::max<std::size_t>(largest, r.stored);
            EXPECT_LE(reader.peakBuffered(), largest + piece);
        }
    }
}

TEST(D61RawArchive, ArchiveThatIsNotTheCheckedFile) {
    const ArchiveFixture f = ArchiveFixture::make();
    Bytes changed = f.archive;
    changed[20000] ^= 0x40;  // in a gap: every member still unpacks
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Without its final 12 bytes the archive still contains every member whole, so the refusal can
    // come only from the proof over all bytes. Byte 1000 lies inside the first member, which runs
    // from 88 to 2194.
    const Case cases[] = {
        {"one byte changed outside the members", changed},
        {"cut off after the last member", Bytes(f.archive.begin(), f.archive.end() - 12)},
        {"one byte more", cat(f.archive, {0})},
        {"cut off inside a member", Bytes(f.archive.begin(), f.archive.begin() + 1000)},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        Delivery got;
        d61::RawArchiveReader reader(f.rows, factOf(f.archive), got.sink());
        // The refusal may come as late as finish. What the sink has received before finish returns
        // is therefore not yet proved to come from the right archive.
        EXPECT_EQ(failureOf([&] {
                      feedInPieces(reader, c.bytes, 4096);
                      reader.finish();
                  }),
                  Text(d61::kRawArchiveMismatch))
            << c.what;
    }
}

TEST(D61RawArchive, TableRowsAndMembersRefused) {
    const ArchiveFixture f = ArchiveFixture::make();
    const Text kRange = u"ZIP-Bereich ungültig.";
    struct Case {
        const char* what;
        std::function<void(std::vector<d61::DataRow>&)> change;
        Text message;
    };
    // A row has no field for the method: equal stored and size mean a plain copy, different ones
    // mean deflate. So raising size from 2107 to 3000 sends plain bytes to the inflater. A stored
    // length of 0 does not excuse an offset past the end, and swapping rows 0 and 1 puts offset
    // 2225 before 88.
    const Case cases[] = {
        {"member past the archive's end", [&](auto& r) { r[3].stored = static_cast<std::uint32_t>(f.archive.size()); }, kRange},
        {"offset past the end", [&](auto& r) { r[3].offset = static_cast<std::uint32_t>(f.archive.size() + 1), r[3].stored = 0; }, kRange},
        {"offset below the one before", [](auto& r) { std::swap(r[0], r[1]); }, kRange},
        {"deflated member shorter than its size", [](auto& r) { r[1].size += 1; }, u"RF-Dateigröße ungültig."},
        {"stored member read as deflate", [](auto& r) { r[0].size = 3000; }, u"Entpacken fehlgeschlagen."},
    };
    for (const Case& c : cases) {
        std::vector<d61::DataRow> rows = f.rows;
        c.change(rows);
        Delivery got;
        // The reader is built inside the lambda so that a refusal by its constructor is caught as
        // well as one from feed or finish.
        EXPECT_EQ(failureOf([&] {
                      d61::RawArchiveReader reader(rows, factOf(f.archive), got.sink());
                      feedInPieces(reader, f.archive, 4096);
                      reader.finish();
                  }),
                  c.message)
            << c.what;
    }
}

TEST(D61RawArchive, EntryNamesThatEscapeDataG4) {
    // Besides climbing out and absolute paths, the list has empty and single-dot parts, control
    // and wildcard characters, and names ending in a dot or space, which Windows drops, so that
    // two spellings could mean one file.
    for (const char16_t* bad : {u"../rasenko3.exe", u"Wappen/../../rasenko3.exe", u"..\\x.sav", u"\\Windows\\x.dll",
                                u"/x.sav", u"C:x.sav", u"C:\\x.sav", u"Wappen//W1.bmp", u"Wappen/", u"./x.sav",
                                u"x.sav.", u"x.sav ", u"\\\\server\\share\\x", u"x\x01.sav", u"x?.sav", u""}) {
        EXPECT_FALSE(d61::staysInDataFolder(bad)) << toUtf8(bad);
        const Bytes archive = bytesOf("abc");
        std::vector<d61::DataRow> rows = {{bad, std::string(64, '0'), 0, 3, 3}};
        Delivery got;
        // No byte is fed, so the constructor itself must refuse the name. Offset 0 and length 3
        // fit the three-byte archive, which leaves the name as the cause.
        EXPECT_EQ(failureOf([&] { d61::RawArchiveReader(rows, factOf(archive), got.sink()); }),
                  u"Ungültiger Dateiname in Data.g4: " + Text(bad));
    }
    // Both separators are allowed, and two dots inside a longer name are no step upwards.
    for (const char16_t* good : {u"AVereine.sav", u"Wappen/W0001.bmp", u"Wappen\\W0001.bmp", u"x..y.sav"})
        EXPECT_TRUE(d61::staysInDataFolder(good)) << toUtf8(good);
}

TEST(D61RawArchive, ReadThroughTheFileSeam) {
    // The build's table names the world's archive, which this test does not have: the
    // whole path through the seam must refuse and deliver nothing.
    r3test::MemorySeam files;
    const ArchiveFixture f = ArchiveFixture::make();
    files.put(u"C:\\RF\\rf.zip", std::string(f.archive.begin(), f.archive.end()));
    Delivery got;
    // The rows do fit this archive, so the refusal has to come from comparing it with the build's
    // own size and digest.
    EXPECT_EQ(failureOf([&] { d61::readRawArchive(files, u"C:\\RF\\rf.zip", f.rows, got.sink()); }),
              Text(d61::kRawArchiveMismatch));
    EXPECT_EQ(failureOf([&] { d61::readRawArchive(files, u"C:\\RF\\none.zip", f.rows, got.sink()); }),
              Text(d61::kRawArchiveMismatch));
}

TEST(D61Banners, BlocksOfTheProgramInTableOrder) {
    const Bytes kom1 = r3test::pattern(24630, 4), bande = r3test::pattern(2268, 5);
    // A block is one method byte, 1 for zlib or 2 for bzip2, followed by the packed data. The
    // stored length in the table includes that byte.
    const Bytes a = cat({1}, r3test::zlibOf(kom1)), b = cat({2}, r3test::bzipOf(bande));
    const Bytes container = cat(cat(cat(bytesOf("MZ"), r3test::pattern(500, 6)), a), b);
    // Two bytes "MZ" and 500 of filler put the first block at 502; the second follows directly and
    // ends with the container.
    const std::uint32_t at = 502, atB = static_cast<std::uint32_t>(502 + a.size());
    const std::vector<BlockEntry> rows = {{u"kom1.bmp", at, static_cast<std::uint32_t>(a.size()), 24630, ""},
                                          {u"Bande01.bmp", atB, static_cast<std::uint32_t>(b.size()), 2268, ""}};
    std::vector<Bytes> got;
    d61::readBannerContainer(container.data(), container.size(), rows,
                             [&](const BlockEntry&, const Bytes& bytes) { got.push_back(bytes); });
    EXPECT_EQ(got, (std::vector<Bytes>{kom1, bande}));

    struct Case {
        const char* what;
        std::function<void(std::vector<BlockEntry>&, Bytes&)> change;
        Text message;
    };
    // Since the second block ends exactly at the container's end, one more byte is already out of
    // range. A stored length of 1 would be a method byte without data. The last two rows unpack
    // properly but give one byte less than the table says.
    const Case cases[] = {
        {"block past the end", [](auto& r, Bytes&) { r[1].stored += 1; }, u"Ungültiger Bandenindex."},
        {"block of one byte", [](auto& r, Bytes&) { r[0].stored = 1; }, u"Ungültiger Bandenindex."},
        {"name that leaves Banden", [](auto& r, Bytes&) { r[1].name = u"..\\rasenko3.bmp"; }, u"Ungültiger Bandenindex."},
        {"method byte 3", [&](auto&, Bytes& c) { c[at] = 3; }, u"Unbekannte Kompression."},
        {"bzip2 block damaged", [&](auto&, Bytes& c) { c[atB + 20] ^= 0xFF; }, u"RF-Bande konnte nicht entpackt werden."},
        {"bzip2 block yields less", [](auto& r, Bytes&) { r[1].size += 1; }, u"Unvollständige RF-Bande."},
        {"zlib block yields less", [](auto& r, Bytes&) { r[0].size += 1; }, u"Unvollständige RF-Bande."},
    };
    // Rows and container are both copied, because a case may damage either of them.
    for (const Case& c : cases) {
        std::vector<BlockEntry> r = rows;
        Bytes bytes = container;
        c.change(r, bytes);
        EXPECT_EQ(failureOf([&] { d61::readBannerContainer(bytes.data(), bytes.size(), r, [](auto&, auto&) {}); }),
                  c.message)
            << c.what;
    }
}

TEST(D61RawArchive, LandDeutLosesOneDigitAtEachPosition) {
    const std::vector<d61::LandDeutEdit> edits = d61::landDeutEdits();
    ASSERT_EQ(edits.size(), 2u);
    Bytes file = r3test::pattern(400000, 9);
    auto put = [&](Bytes& f, std::size_t at, const char* two) { f[at] = two[0], f[at + 1] = two[1]; };
    // The two characters are read as a little-endian number: '3' is 0x33 and '7' is 0x37, which
    // gives 0x3733 = 14131. In the same way "76" gives 0x3637 = 13879.
    put(file, 370649, "37");  // 14,131 as u16
    put(file, 178769, "76");  // 13,879
    // Each pair of digits becomes a single '0', so the file shrinks by two bytes. The higher
    // position goes first: erasing at the lower one before it would move the pair from 370649 to
    // 370648.
    Bytes want = file;
    want[370649] = '0';
    want.erase(want.begin() + 370650);
    want[178769] = '0';
    want.erase(want.begin() + 178770);
    Bytes edited = file;
    d61::editLandDeut(edited, edits);
    EXPECT_EQ(edited.size(), file.size() - 2);
    EXPECT_EQ(edited, want) << "each position as it was in the archive's file";

    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
    };
    // A file of 370650 bytes still has the first digit at 370649 but not the second, so the check
    // has to cover both bytes before reading them.
    const Case cases[] = {
        {"other digits at the higher position", [&](Bytes& f) { put(f, 370649, "38"); }},
        {"other digits at the lower position", [&](Bytes& f) { put(f, 178769, "77"); }},
        {"file ending inside the higher number", [](Bytes& f) { f.resize(370650); }},
        {"file ending before it", [](Bytes& f) { f.resize(1000); }},
    };
    for (const Case& c : cases) {
        Bytes f = file;
        c.change(f);
        EXPECT_EQ(failureOf([&] { d61::editLandDeut(f, edits); }), u"Unerwartete Vereinszuordnung.") << c.what;
    }
    Bytes f = file;
    // An empty list of edits is refused and not taken as nothing to do, which would pass on the
    // file unedited.
    EXPECT_EQ(failureOf([&] { d61::editLandDeut(f, {}); }), u"Unerwartete Vereinszuordnung.")
        << "a build without the positions";
    // Letter case does not matter, but the file has to lie at the top of the data folder; the same
    // name under Wappen is another file.
    EXPECT_TRUE(d61::isLandDeut(u"LANDDEUT.SAV"));
    EXPECT_FALSE(d61::isLandDeut(u"Wappen/LandDeut.sav"));
}
