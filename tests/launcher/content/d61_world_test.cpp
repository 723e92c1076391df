// The Bundesliga module D6.1 over the test world's own inputs: the launcher's core (built
// with the world's tables) accepts the raw data archive, the banner program and folder and
// the module data as the world makes them, lays the records into the world's programs with
// and without Balancing exactly as the world says, and refuses each twin with its message.
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/balancing05.h"
#include "launcher/content/d61_banners.h"
#include "launcher/content/d61_data.h"
#include "launcher/content/d61_program.h"
#include "launcher/content/d61_source.h"
#include "launcher/content/mod_package.h"
#include "launcher/profiles/profile.h"

#include "builddata/build_data.h"
#include "testworld/gen/balancing.h"
#include "testworld/gen/d61_world.h"
#include "tests/support/failure.h"
#include "tests/support/memory_seam.h"
#include "tests/support/test_env.h"
#include "tests/support/test_world.h"
#include "tools/r3tool/keys.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <map>

using namespace launcher;
using r3test::failureOf;

namespace {

using r3test::world;
using r3test::worldFile;
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }
std::string shaOf(const Bytes& b) { return sha256Hex(b.data(), b.size()); }
// Refers to the shared world's bytes, so a test that patches the program has to copy it first, as
// the callers below do.
const Bytes& gog() { return *world().parts.at("exe-gog"); }
const Bytes& moduleData() { return worldFile("d61/module/module-data.bin"); }

// Fills only the fields that tell which Balancing a profile has. A mask of 0 stands for none, and
// version and count then play no part in the choice.
Profile record(std::uint32_t mask, const char16_t* version, std::uint32_t count) {
    Profile p;
    p.edition = 0;
    p.balancingMask = mask;
    p.balancingVersion = version;
    p.balancingCount = count;
    return p;
}

// The season templates follow the program records in the module data, and applying the records is
// what yields the place where they end. The patched scratch copy is thrown away; the result is an
// offset into data, not into the program.
std::size_t recordsEnd(const Bytes& data) {
    Bytes scratch = gog();
    return d61::applyProgramRecords(scratch, data, true, d61::programFacts());
}

// The program as the launcher makes it: records, byte edits without Balancing, checksum.
Bytes launcherProgram(const Bytes& before, bool balanced) {
    // Works on a copy. The byte edits belong only to the program without Balancing, where they do
    // the work of the skipped header records; with Balancing those records are applied instead.
    Bytes p = before;
    d61::applyProgramRecords(p, moduleData(), balanced, d61::programFacts());
    if (!balanced) d61::applyByteEdits(p, d61::byteEdits());
    // Has to come last, since the sum covers the whole image and any later change would make it
    // wrong. 392 is the place of the checksum field itself, which the sum must leave out; the loop
    // then stores it there with the low byte first, so 0x004C1234 becomes 34 12 4C 00.
    const std::uint32_t sum = peImageChecksum(p, 392);
    for (int i = 0; i < 4; ++i) p[392 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    return p;
}

}  // namespace

TEST(D61World, ChosenInputsAreTheCheckedFilesAndTheirTwinsAreNot) {
    r3test::MemorySeam files;
    files.put(u"C:\\RF\\rf.zip", str(worldFile("d61/RF-Rohfile 2026-27.zip")));
    files.put(u"C:\\RF\\R3_25-26.exe", str(worldFile("d61/R3_25-26.exe")));
    EXPECT_EQ(worldFile("d61/RF-Rohfile 2026-27.zip").size(), 2790668u);
    EXPECT_EQ(worldFile("d61/R3_25-26.exe").size(), 7329271u);
    // No failure means that size and digest both agree with the facts built into the launcher from
    // the world's tables.
    EXPECT_FALSE(failureOf([&] { checkRawArchive(files, u"C:\\RF\\rf.zip"); }).has_value());
    EXPECT_FALSE(failureOf([&] { checkBannerProgram(files, u"C:\\RF\\R3_25-26.exe"); }).has_value());
    // Each twin is tried as archive and as program, so that both checks have to refuse it with
    // their own message.
    for (const char* twin : {"one-byte-changed", "one-byte-short"}) {
        SCOPED_TRACE(twin);
        files.put(u"C:\\RF\\twin.zip", str(worldFile(std::string("d61/twins/RF-Rohfile 2026-27.") + twin + ".zip")));
        files.put(u"C:\\RF\\twin.exe", str(worldFile(std::string("d61/twins/R3_25-26.") + twin + ".exe")));
        EXPECT_EQ(failureOf([&] { checkRawArchive(files, u"C:\\RF\\twin.zip"); }), Text(d61::kRawArchiveMismatch));
        EXPECT_EQ(failureOf([&] { checkBannerProgram(files, u"C:\\RF\\twin.exe"); }), Text(d61::kBannerProgramMismatch));
        // The streamed reader proves the bytes it used as well.
        EXPECT_EQ(failureOf([&] { d61::readRawArchive(files, u"C:\\RF\\twin.zip", d61::dataTable(), [](auto&, auto&) {}); }),
                  Text(d61::kRawArchiveMismatch));
    }
}

TEST(D61World, RawArchiveDeliversThe877FilesOfDataG4) {
    r3test::MemorySeam files;
    files.put(u"C:\\RF\\rf.zip", str(worldFile("d61/RF-Rohfile 2026-27.zip")));
    const std::vector<d61::DataRow> rows = d61::dataTable();
    ASSERT_EQ(rows.size(), 877u);
    EXPECT_EQ(rows[0].path, u"AVereine.sav");
    // The numbers show a packed first member: 559 bytes in the archive for 2107 unpacked. Offset
    // 88 means that the archive starts with bytes that belong to no member.
    EXPECT_EQ(rows[0].offset, 88u);
    EXPECT_EQ(rows[0].stored, 559u);
    EXPECT_EQ(rows[0].size, 2107u);
    // Read before the archive is streamed, because the templates replace whole members while these
    // are being delivered.
    const std::vector<d61::SeasonTemplate> templates =
        d61::readSeasonTemplates(moduleData(), recordsEnd(moduleData()));
    std::size_t top = 0, wappen = 0, deflated = 0, edited = 0;
    // The sink plays the part of the installer: it swaps in a template of the same name or edits
    // LandDeut.sav, and only then compares digests.
    d61::readRawArchive(files, u"C:\\RF\\rf.zip", rows, [&](const d61::DataRow& row, const Bytes& got) {
        Bytes final = got;
        for (const d61::SeasonTemplate& t : templates)
            if (t.name == row.path) final = t.bytes, ++edited;
        // For this row the table mixes two states: size is the length in the archive, which the
        // reader needs, while sha256 belongs to the edited file, which is two bytes shorter.
        if (d61::isLandDeut(row.path)) {
            d61::editLandDeut(final, d61::landDeutEdits());
            EXPECT_EQ(final.size(), row.size - 2u);
            ++edited;
        }
        // The digest in the table is that of the finished file. Comparing the bytes as delivered
        // would fail for the members that are replaced or edited.
        EXPECT_EQ(shaOf(final), row.sha256) << toUtf8(row.path);
        (row.path.starts_with(u"Wappen/") ? wappen : top) += 1;
        // Stored and unpacked length differ only for deflated members, so this counts them; the
        // two bounds below then show that both kinds occur.
        deflated += row.stored != row.size;
    });
    // 75 files at the top and 802 under Wappen make up the 877 rows.
    EXPECT_EQ(top, 75u);
    EXPECT_EQ(wappen, 802u);
    // Three season templates and LandDeut.sav. A template whose name matched no row would go
    // unnoticed without this count.
    EXPECT_EQ(edited, 4u);
    EXPECT_GT(deflated, 0u);
    EXPECT_LT(deflated, 877u);  // stored members too

    // The archive's LandDeut.sav with other digits at one position.
    Bytes other = worldFile("d61/twins/LandDeut.other-digits.sav");
    EXPECT_EQ(failureOf([&] { d61::editLandDeut(other, d61::landDeutEdits()); }), u"Unerwartete Vereinszuordnung.");
}

TEST(D61World, DataTableWhosePathEscapesDataG4IsRefused) {
    std::vector<d61::DataRow> rows;
    const std::string text = str(worldFile("d61/twins/d61_data.escaping.tsv"));  // the rows point into it
    // The columns are path, digest, offset, stored length and unpacked length. They are parsed by
    // hand here because d61::dataTable gives only the table built into the launcher.
    for (const build_data::Row& r : build_data::parseRows(text)) {
        d61::DataRow row;
        row.path = fromUtf8(r.field(0));
        row.sha256 = std::string(r.field(1));
        row.offset = static_cast<std::uint32_t>(std::stoul(std::string(r.field(2))));
        row.stored = static_cast<std::uint32_t>(std::stoul(std::string(r.field(3))));
        row.size = static_cast<std::uint32_t>(std::stoul(std::string(r.field(4))));
        rows.push_back(row);
    }
    // The twin has as many rows as the good table, so the refusal cannot be put down to a table
    // cut short.
    ASSERT_EQ(rows.size(), 877u);
    // The constructor alone has to refuse, before any archive byte is fed, and its message names
    // the offending path.
    EXPECT_EQ(failureOf([&] { d61::RawArchiveReader(rows, d61::inputFact("raw_archive"), [](auto&, auto&) {}); }),
              u"Ungültiger Dateiname in Data.g4: ../rasenko3.exe");
}

TEST(D61World, BannerProgramAndFolderHoldThe518Pictures) {
    const Bytes& exe = worldFile("d61/R3_25-26.exe");
    const std::vector<BlockEntry> rows = d61::bannerTable();
    // Rows 0 to 481 are the kom pictures and rows 482 to 517 the 36 Bande pictures, together 518.
    // The names checked below pin the places where the table changes from one run to the next.
    ASSERT_EQ(rows.size(), 518u);
    EXPECT_EQ(rows[0].name, u"kom1.bmp");
    EXPECT_EQ(rows[480].name, u"kom700.bmp");
    EXPECT_EQ(rows[481].name, u"kom999.bmp");
    EXPECT_EQ(rows[482].name, u"Bande01.bmp");
    EXPECT_EQ(rows[517].name, u"Bande36.bmp");
    std::map<std::uint32_t, int> sizes;
    std::map<std::uint8_t, int> methods;
    std::size_t seen = 0;
    d61::readBannerContainer(exe.data(), exe.size(), rows, [&](const BlockEntry& e, const Bytes& picture) {
        EXPECT_EQ(shaOf(picture), e.sha256) << toUtf8(e.name);
        EXPECT_EQ(picture, worldFile("d61/banners/" + toUtf8(e.name))) << "the unpacked folder holds the same picture";
        ++sizes[e.size];
        // The first byte of a block in the program is its method, so this counts zlib (1) and
        // bzip2 (2) blocks. Both must occur, or one of the two unpackers would go untested here.
        ++methods[exe[e.offset]];
        ++seen;
    });
    EXPECT_EQ(seen, 518u);
    // 36 + 1 + 481 again gives 518, so no picture has a size outside these three.
    EXPECT_EQ(sizes, (std::map<std::uint32_t, int>{{2268, 36}, {9272, 1}, {24630, 481}}));
    EXPECT_GT(methods[1], 0);
    EXPECT_GT(methods[2], 0);
    // The folder twins: one picture missing, one a byte short; all others as in the folder.
    std::size_t missing = 0, wrong = 0;
    for (const BlockEntry& e : rows) {
        const std::string name = toUtf8(e.name);
        bool found = false;
        // Searches the world's entries for each name in the table. A picture that is not found
        // counts as missing in the first twin; in the second only the length is compared, not the
        // content.
        for (const testworld::Entry& w : world().entries) {
            if (w.path == "d61/twins/banners-missing-kom240/" + name) found = true;
            if (w.path == "d61/twins/banners-wrong-size-Bande36/" + name && w.bytes->size() != e.size) ++wrong;
        }
        missing += !found;
    }
    // Exactly one each: a twin with two faults would no longer show which of them the launcher
    // refuses.
    EXPECT_EQ(missing, 1u);
    EXPECT_EQ(wrong, 1u);
}

TEST(D61World, ProgramsWithAndWithoutBalancingAreWhatTheWorldWrote) {
    const d61::ProgramFacts& facts = d61::programFacts();
    EXPECT_EQ(d61::byteEdits().size(), 174u);
    // One set of facts for each Balancing version that D6.1 accepts, 0.5 and 0.5.1.
    ASSERT_EQ(facts.balancing.size(), 2u);

    // Without Balancing: the header records are skipped (the byte edits do their part), the
    // section from 0x4C8000 lands 0x6000 lower.
    Bytes laid = gog();
    d61::applyProgramRecords(laid, moduleData(), false, facts);
    // 4997120 is 0x4C4000, so the section that starts at 0x4C2000 takes up 0x2000 bytes. With
    // Balancing it starts at 0x4C8000 and has the same length.
    EXPECT_EQ(laid.size(), 4997120u);
    EXPECT_EQ(laid[0x136], gog()[0x136]) << "header record skipped";
    EXPECT_EQ(std::string(laid.begin() + 0x4C2000, laid.begin() + 0x4C2005), "R3D61");
    const Profile plain = record(0, u"0.5", 22);
    // The last argument tells which state is expected: false for the program before D6.1 is laid
    // in, true for the finished one.
    EXPECT_FALSE(failureOf([&] { d61::verifyD61Program(plain, gog(), false); }).has_value());
    const Bytes r2 = launcherProgram(gog(), false);
    // Comparing with the world's file checks the launcher's way of building the program against a
    // second one; the digest below then ties that file to the facts verifyD61Program uses.
    EXPECT_EQ(r2, worldFile("d61/programs/rasenko3-d61.exe"));
    EXPECT_EQ(shaOf(r2), facts.plainAfter);
    EXPECT_FALSE(failureOf([&] { d61::verifyD61Program(plain, r2, true); }).has_value());
    // R1, the older build, is a D6.1 program but not R2.
    EXPECT_EQ(shaOf(worldFile("d61/programs/rasenko3-d61-r1.exe")), toUtf8(referenceDigest(kRefD61Exe)));
    EXPECT_NE(shaOf(worldFile("d61/programs/rasenko3-d61-r1.exe")), facts.plainAfter);

    // With Balancing: every record where it is, 5,021,696 bytes, proved region by region.
    const struct {
        const char16_t* version;
        std::uint32_t count, mask;
        const char* suffix;
    } cases[] = {{u"0.5", 22, 0x2C5A1D, "0.5"}, {u"0.5.1", 24, 0x9A5C3B, "0.5.1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        const Profile r = record(c.mask, c.version, c.count);
        // The starting program is 5013504 bytes, which is 0x4C8000. The D6.1 section is therefore
        // added right at its end, and 0x2000 more bytes give the 5021696 checked below.
        const Bytes& before = worldFile(std::string("d61/programs/rasenko3-balancing-") + c.suffix + ".exe");
        EXPECT_EQ(before.size(), 5013504u);
        EXPECT_FALSE(failureOf([&] { d61::verifyD61Program(r, before, false); }).has_value());
        const Bytes after = launcherProgram(before, true);
        EXPECT_EQ(after.size(), 5021696u);
        EXPECT_EQ(after, worldFile(std::string("d61/programs/rasenko3-d61-balancing-") + c.suffix + ".exe"));
        EXPECT_EQ(after[0x136], 4) << "header record applied: a fourth section";
        EXPECT_EQ(std::string(after.begin() + 0x4C8000, after.begin() + 0x4C8005), "R3D61");
        EXPECT_FALSE(failureOf([&] { d61::verifyD61Program(r, after, true); }).has_value());
        // Another mask is another program.
        EXPECT_TRUE(failureOf([&] { d61::verifyD61Program(record(c.mask ^ 1, c.version, c.count), after, true); }));
    }
    const Profile r051 = record(0x9A5C3B, u"0.5.1", 24);
    const std::optional<Text> offByte = failureOf([&] {
        d61::verifyD61Program(r051, worldFile("d61/twins/rasenko3-d61-balancing-0.5.1.off-option-byte.exe"), true);
    });
    ASSERT_TRUE(offByte.has_value());
    // Only the start is compared, since the message goes on with details after " SHA ".
    EXPECT_TRUE(offByte->starts_with(Text(d61::kProgramMismatch) + u" SHA ")) << toUtf8(*offByte);
    // A wrong checksum gets its own message and must not be reported as a differing region.
    EXPECT_EQ(failureOf([&] {
                  d61::verifyD61Program(r051, worldFile("d61/twins/rasenko3-d61-balancing-0.5.1.checksum.exe"), true);
              }),
              u"D6.1 PE-Prüfsumme falsch.");
}

TEST(D61World, ModuleDataAndItsTwins) {
    const Bytes& data = moduleData();
    EXPECT_EQ(data.size(), 25829u);
    const Bytes& z = worldFile("d61/module/module-data.zlib");
    EXPECT_EQ(z.size(), 7332u);
    // The limit of 25829 is exactly the unpacked length, so the data just fits; one byte more in
    // the module data would need a new limit.
    EXPECT_EQ(inflateBounded(z.data(), z.size(), InflateFormat::zlib, 25829), data);
    EXPECT_EQ(d61::readSeasonTemplates(data, recordsEnd(data)).size(), 3u);

    // The two faults in where a record writes share the program's message, while data that ends
    // too soon, data left over and a short template each have their own.
    const std::pair<const char*, const char16_t*> twins[] = {
        {"overlap", d61::kProgramMismatch},          {"past-end", d61::kProgramMismatch},
        {"ends-early", u"Ungültiges Datenfeld."},    {"left-over", u"Unerwartete Patchdaten."},
        {"template-short", u"Spielplan beschädigt."},
    };
    for (const auto& [name, message] : twins) {
        SCOPED_TRACE(name);
        const Bytes& t = worldFile(std::string("d61/twins/module-data.") + name + ".bin");
        EXPECT_LE(t.size(), 25829u);
        // Packed to the same 7332 bytes as the good data, so a twin cannot be recognised by its
        // compressed length and has to be refused for its content.
        const Bytes zt = testworld::zlibOfExactSize(t, 7332);
        EXPECT_EQ(inflateBounded(zt.data(), zt.size(), InflateFormat::zlib, 25829), t);
        // Both steps run inside the lambda because a fault may lie in the records or in the
        // templates behind them. The run with Balancing comes first, and the one without is
        // reached only if that passes. Each starts from a new copy of the program, since the
        // records write into it.
        EXPECT_EQ(failureOf([&] {
                      for (bool balanced : {true, false}) {
                          Bytes p = gog();
                          const std::size_t end = d61::applyProgramRecords(p, t, balanced, d61::programFacts());
                          d61::readSeasonTemplates(t, end);
                      }
                  }),
                  Text(message));
    }
}

// The packages `r3tool mods` signs: the module archive the server offers and one twin per
// refusal, each signed with the world's key (but the one whose signature is bad) and
// differing from the good package in exactly its own field.
TEST(D61World, SignedModulePackageAndItsTwins) {
    // The process number keeps test runs going on at the same time out of each other's folder; a
    // folder left behind under the same number is removed before use.
    const std::filesystem::path out = std::filesystem::temp_directory_path() / ("r3-d61-mods-" + std::to_string(::getpid()));
    std::filesystem::remove_all(out);
    const std::string command = (r3test::binaryDir() / "bin" / "r3tool").string() + " mods '" +
                                (r3test::sourceDir() / "testworld/keys/test-signing-key.pem").string() + "' '" + out.string() + "'";
    // Everything below reads what the tool writes, so the test cannot go on if it fails.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    // The public key comes from the launcher's own build data, so a good signature here is one
    // that the launcher accepts too.
    const auto blob = build_data::hexBytes(*build_data::value("keys", "launcher_public_key"));
    struct Body {
        bool signedOk = false;
        std::string magic, kind, from, to;
        std::uint32_t expiry = 0, count = 0;
        Bytes data;
        std::size_t trailing = 0;
    };
    // A package is 384 bytes of signature followed by the signed body: a magic of six characters,
    // three texts with their lengths in front, expiry, count, and the data with its length. The
    // fields have no fixed places, so they have to be read in this order.
    const auto parse = [&](const Bytes& package) {
        Body b;
        const Bytes sig(package.begin(), package.begin() + 384), body(package.begin() + 384, package.end());
        bool ok = false;
        // Valid only if the call reports no error and also sets ok; an empty error text alone does
        // not prove the signature.
        b.signedOk = r3tool::verifyBody(*blob, body, sig, ok).empty() && ok;
        std::size_t at = 0;
        // Reads four bytes, lowest first, and moves at past them. The top byte is made unsigned
        // before the shift, because a value from 0x80 up would not fit a signed int once shifted
        // by 24.
        const auto u32 = [&] {
            const std::uint32_t v = body[at] | body[at + 1] << 8 | body[at + 2] << 16 | std::uint32_t(body[at + 3]) << 24;
            at += 4;
            return v;
        };
        // u32 has already moved at past the length, and at then moves past the text itself, so the
        // characters lie between at - n and at.
        const auto text = [&] {
            const std::uint32_t n = u32();
            at += n;
            return std::string(body.begin() + at - n, body.begin() + at);
        };
        b.magic = std::string(body.begin(), body.begin() + 6);
        at = 6;
        // The comma operator runs these strictly from left to right, which matters because each
        // call moves the shared position.
        b.kind = text(), b.from = text(), b.to = text();
        b.expiry = u32(), b.count = u32();
        const std::uint32_t n = u32();
        b.data.assign(body.begin() + at, body.begin() + at + n);
        // Bytes behind the data are still covered by the signature, so a good signature does not
        // rule them out and they have to be counted separately.
        b.trailing = body.size() - at - n;
        return b;
    };
    const Bytes archive = read(out / "main" / "mods-1" / "6100001.zip");
    EXPECT_LE(archive.size(), 65536u);
    // In a ZIP file the local header is 30 bytes long and the name follows it. "Bundesliga.r3mod"
    // has 16 characters, so the data begins at 46. Byte 8 of the header holds the method, where 0
    // means stored.
    EXPECT_EQ(std::string(archive.begin() + 30, archive.begin() + 46), "Bundesliga.r3mod");
    EXPECT_EQ(archive[8], 0) << "stored member";
    const Body good = parse(read(out / "bundesliga" / "Bundesliga.r3mod"));
    EXPECT_TRUE(good.signedOk);
    EXPECT_EQ(good.magic, "R3MOD1");
    EXPECT_EQ(good.kind + " " + good.from + " " + good.to, "bundesliga 0.5.1 6.1");
    EXPECT_GT(good.expiry, 1767225600u);  // later than 2026
    EXPECT_EQ(good.count, 1u);
    EXPECT_EQ(good.data, worldFile("d61/module/module-data.zlib"));
    EXPECT_EQ(good.trailing, 0u);

    for (const char* twin : {"wrong-kind", "wrong-from", "wrong-to", "expired", "left-over-bytes", "bad-signature", "overlap",
                             "past-end", "ends-early", "left-over", "template-short"}) {
        SCOPED_TRACE(twin);
        const std::string t = twin;
        const Bytes package = read(out / "bundesliga" / ("Bundesliga." + t + ".r3mod"));
        const Bytes zip = read(out / "bundesliga" / ("6100001." + t + ".zip"));
        // Compares up to the end of the archive, so nothing may follow the package there.
        EXPECT_EQ(Bytes(zip.begin() + 46, zip.end()), package) << "the archive stores the package";
        const Body b = parse(package);
        // Each check from here to the trailing bytes expects a deviation for one twin only and the
        // good value for all others. A twin with a second fault would fail here, although the
        // launcher might refuse it for the wrong reason.
        EXPECT_EQ(b.signedOk, t != "bad-signature");
        EXPECT_EQ(b.kind, t == "wrong-kind" ? "balancing" : "bundesliga");
        EXPECT_EQ(b.from, t == "wrong-from" ? "0.5" : "0.5.1");
        EXPECT_EQ(b.to, t == "wrong-to" ? "6.0" : "6.1");
        EXPECT_EQ(b.expiry < 1767225600u, t == "expired");
        EXPECT_EQ(b.trailing, t == "left-over-bytes" ? 1u : 0u);
        EXPECT_EQ(b.data.size(), 7332u);
        const Bytes inflated = inflateBounded(b.data.data(), b.data.size(), InflateFormat::zlib, 25829);
        // These five have a good signature and good header fields; their fault shows only after
        // unpacking. They must hold the same bytes as the module data twins, while the other
        // packages carry the good data.
        const bool dataTwin = t == "overlap" || t == "past-end" || t == "ends-early" || t == "left-over" || t == "template-short";
        EXPECT_EQ(inflated, dataTwin ? worldFile("d61/twins/module-data." + t + ".bin") : moduleData());
    }
    std::filesystem::remove_all(out);
}

// The D6.1 combination with Balancing 0.5.1 starts from what the launcher's own Balancing
// makes of the package `r3tool mods` signs as "balancing-0.5.1-24" (archive 7318).
TEST(D61World, Balancing051ProgramIsWhatThePackageMakes) {
    // Builds the body that leads from 0.5 to 0.5.1 with 24 options. It takes both the GOG and the
    // CD program as input.
    const Bytes body = testworld::balancingPackageBody(gog(), *world().parts.at("exe-cd"),
                                                       testworld::BalancingPackageSpec{"0.5", "0.5.1", 4102444800u, 24});
    Bytes package;
    // signBody returns an error text, empty on success, and leaves the signature in package. The
    // body is appended after it, which gives the order the reader expects.
    ASSERT_EQ(r3tool::signBody((r3test::sourceDir() / "testworld/keys/test-signing-key.pem").string(), body, package), "");
    package.insert(package.end(), body.begin(), body.end());
    const auto blob = build_data::hexBytes(*build_data::value("keys", "launcher_public_key"));
    const modules::PackageRules rules{true, false, u"0.5", u"", 1767225600};
    // The mask is the one the combination test uses for 0.5.1. With another mask the resulting
    // program would differ from the world's file.
    const modules::BalancingTarget target{0, 0x9A5C3B, [] { return gog(); }};
    const modules::BalancingPackage got = modules::readBalancingPackage(
        package, rules,
        [&](const std::string& b, const Bytes& s) {
            // The reader hands over the body as a string, while verifyBody wants Bytes, hence the
            // copy. As above, an empty error and ok are both required.
            bool ok = false;
            return r3tool::verifyBody(*blob, Bytes(b.begin(), b.end()), s, ok).empty() && ok;
        },
        target);
    EXPECT_EQ(got.header.to, u"0.5.1");
    EXPECT_EQ(got.outcome.optionCount, 24u);
    // This file is the starting program for 0.5.1 in the combination test, so the chain from
    // signed package to finished D6.1 program has no gap.
    EXPECT_EQ(got.outcome.program, worldFile("d61/programs/rasenko3-balancing-0.5.1.exe"));
}
