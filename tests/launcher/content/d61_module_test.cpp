// D6.1 into a game folder on the in-memory file system (host, under the sanitizers): the
// module package, the pictures from both sources, the program and "Data.g4" in both layouts
// with the refusals of each step, and the checks of a finished folder and profile.
#include "launcher/base/require.h"
#include "launcher/content/d61_module.h"
#include "launcher/content/d61_program.h"
#include "tests/launcher/content/d61_module_fixture.h"
#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <optional>

using namespace launcher;
using namespace r3test::d61w;
using r3test::bytesOf;
using r3test::failureOf;

namespace {

const Text kGame = u"C:\\r3\\Spiel";
const Text kArchive = u"C:\\in\\RF-Rohfile.zip";
const Text kBannerExe = u"C:\\in\\R3_25-26.exe";
const Text kBannerFolder = u"C:\\in\\Banden";
const Text kMismatch = d61::kProgramMismatch;

// Each scene owns its World, so a case may change the tables or the archive without touching
// another case. The game lies in a folder below record.folder, and the profile check later works
// from the record alone, so both paths must keep fitting together.
struct Scene {
    World w;
    r3test::MemorySeam mem;
    Profile record;

    explicit Scene(std::uint32_t mask = 0) { reset(mask); }
    // Replaces the file system and the record but leaves the World as it is. Mask 0 gives the
    // plain program, another mask the balanced one with those options on. The record is made from
    // the same mask, so program and record agree until a case changes one of them.
    void reset(std::uint32_t mask) {
        mem = r3test::MemorySeam();
        mem.folder(kGame);
        mem.put(joinPath(kGame, u"rasenko3.exe"), asString(w.programFor(mask)));
        // Three files for the three outcomes of taking over coats of arms: own.bmp is also in the
        // archive and gets replaced, Heim.BMP is only here and is carried over in spite of its
        // upper-case ending, and notes.txt is left behind.
        mem.put(joinPath(kGame, u"Data.r3\\Wappen\\own.bmp"), "the game's own");
        mem.put(joinPath(kGame, u"Data.r3\\Wappen\\Heim.BMP"), "home club");
        mem.put(joinPath(kGame, u"Data.r3\\Wappen\\notes.txt"), "not a picture");
        mem.put(kArchive, asString(w.archive));
        mem.put(kBannerExe, asString(w.bannerProgram));
        for (std::size_t i = 0; i < w.banners.size(); ++i)
            mem.put(joinPath(kBannerFolder, w.tables.banners[i].name), asString(w.banners[i]));
        record = w.profile(mask);
        record.folder = u"C:\\r3";
    }
    // Gives the refusal's message, or nullopt on success. The call works on the scene's own file
    // system and record, so a success leaves both changed and the checks that follow can use them.
    // The tables come from the scene's World, which lets a case alter them first.
    std::optional<Text> apply(const Bytes& data) {
        return failureOf([&] { applyD61(mem, kGame, record, kArchive, data, {}, {}, w.tables); });
    }
    // A missing file yields a text and not a crash, so a failed comparison shows what was wrong
    // and the absence of a file can be expected like any content.
    std::string file(TextView rel) const {
        const auto* n = mem.find(joinPath(kGame, rel));
        return n ? n->bytes : std::string("(missing)");
    }
};

}  // namespace

TEST(D61Module, OpensOnlyTheSignedBundesligaPackage) {
    World w;
    const Bytes zlib = r3test::zlibOf(w.data);
    // The length is that of the compressed data and the limit that of the inflated data. Both are
    // fitted to this World exactly, so one byte more on either side is already too much.
    w.tables.moduleDataLength = static_cast<std::uint32_t>(zlib.size());
    w.tables.moduleDataLimit = static_cast<std::uint32_t>(w.data.size());
    // Folds the three outcomes into one text: the refusal's message, "ok" when the very bytes of
    // w.data come out, or "other data" when the package opens with something else. A wrong result
    // can therefore not pass for a good one.
    auto open = [&](const Bytes& archive) {
        std::optional<Bytes> out;
        std::optional<Text> error = failureOf([&] { out = openModulePackage(archive, World::signatureCheck, 1000, w.tables); });
        return error ? *error : (out == w.data ? u"ok" : u"other data");
    };
    EXPECT_EQ(open(World::moduleArchive(w.moduleBody(zlib))), u"ok");

    const Text broken = u"Unpassendes oder beschädigtes Mod-Paket.";
    Bytes trailing = w.moduleBody(zlib);
    trailing.push_back(0);
    Bytes badMagic = w.moduleBody(zlib);
    badMagic[5] = '2';
    // Inflates to one byte more than moduleDataLimit. It is used after the table, once
    // moduleDataLength has been set to its own compressed size, so that the length check lets it
    // through and the limit on the inflated data has to stop it.
    Bytes longer = r3test::zlibOf(join({w.data, {1}}));
    const Bytes body = w.moduleBody(zlib);
    struct Case {
        const char* what;
        Bytes archive;
        Text message;
    };
    // Each row spoils one property and leaves the others good, so the message belongs to that
    // property. Only the signature and the expiry have messages of their own. The row with 1000 in
    // the body is expired against the 1000 that open passes in, while rows with 2000000000 get as
    // far as the general message.
    const Case cases[] = {
        {"bad signature", World::moduleArchive(w.moduleBody(zlib), false), u"Signatur ungültig"},
        {"other member name", storedZip("Balancing.r3mod", join({Bytes(384, 'G'), w.moduleBody(zlib)})), broken},
        {"no archive", bytesOf("not a zip"), broken},
        {"magic", World::moduleArchive(badMagic), broken},
        {"kind", World::moduleArchive(w.moduleBody(zlib, 2000000000, "balancing")), broken},
        {"from", World::moduleArchive(w.moduleBody(zlib, 2000000000, "bundesliga", "0.5")), broken},
        {"to", World::moduleArchive(w.moduleBody(zlib, 2000000000, "bundesliga", "0.5.1", "6.2")), broken},
        {"expired", World::moduleArchive(w.moduleBody(zlib, 1000)), u"Update abgelaufen"},
        {"two blocks", World::moduleArchive(w.moduleBody(zlib, 2000000000, "bundesliga", "0.5.1", "6.1", 2)), broken},
        {"a byte after the data", World::moduleArchive(trailing), broken},
        {"another data length", World::moduleArchive(w.moduleBody(join({zlib, {0}}))), broken},
        {"body cut in the data", World::moduleArchive(Bytes(body.begin(), body.end() - 1)), broken},
    };
    for (const Case& c : cases) EXPECT_EQ(open(c.archive), c.message) << c.what;

    // Inflated past the limit: the reader's own message, nothing handed on.
    w.tables.moduleDataLength = static_cast<std::uint32_t>(longer.size());
    EXPECT_NE(open(World::moduleArchive(w.moduleBody(longer))), u"ok");
}

TEST(D61Module, BannersFromTheFolderOrTheProgram) {
    // Both sources must put the same bytes into Banden, whether copied from the folder or unpacked
    // from the program. The scene is made anew for each, so the second source can't profit from
    // pictures the first one left.
    for (const Text& source : {kBannerFolder, kBannerExe}) {
        Scene s;
        ASSERT_EQ(failureOf([&] { importBanners(s.mem, source, kGame, s.w.tables); }), std::nullopt) << toUtf8(source);
        for (std::size_t i = 0; i < s.w.banners.size(); ++i)
            EXPECT_EQ(s.file(u"Banden\\" + s.w.tables.banners[i].name), asString(s.w.banners[i]));
        EXPECT_EQ(failureOf([&] { checkD61Banners(s.mem, kGame, s.w.tables); }), std::nullopt);
        // An old picture in the way is replaced.
        s.mem.put(joinPath(kGame, u"Banden\\kom2.bmp"), "old");
        EXPECT_EQ(failureOf([&] { importBanners(s.mem, source, kGame, s.w.tables); }), std::nullopt);
        EXPECT_EQ(s.file(u"Banden\\kom2.bmp"), asString(s.w.banners[1]));
    }

    struct Case {
        const char* what;
        std::function<void(Scene&)> change;
        Text source;
        Text message;
    };
    // The cases capture this path by reference, so it has to be declared before the table and
    // outlive it. It is the third picture of the table, banners[2], which is why the case with
    // other bytes starts from that entry.
    const Text folderFile = joinPath(kBannerFolder, u"kom999.bmp");
    const Case cases[] = {
        {"a picture missing", [&](Scene& s) { s.mem.erase(folderFile); }, kBannerFolder,
         u"Falsche Dateigröße oder Lesefehler: " + folderFile},
        {"a picture of another size", [&](Scene& s) { s.mem.put(folderFile, "short"); }, kBannerFolder,
         u"Falsche Dateigröße oder Lesefehler: " + folderFile},
        {"a picture of the right size but other bytes",
         [&](Scene& s) {
             // Flipping one bit keeps the length, so the size check passes and the digest has to
             // find the change. The message shows which check spoke: the size message gives the
             // full path, the digest message only the file name.
             std::string b = asString(s.w.banners[2]);
             b[7] ^= 1;
             s.mem.put(folderFile, b);
         },
         kBannerFolder,
         u"Prüfsumme stimmt nicht: kom999.bmp\nBitte ein neues Profil aus einer sauberen Installation anlegen."},
        {"a picture that is a link", [&](Scene& s) { s.mem.link(folderFile, kBannerExe); }, kBannerFolder,
         u"Falsche Dateigröße oder Lesefehler: " + folderFile},
        {"another program",
         [&](Scene& s) {
             // Same length, one bit changed. Together with the longer program further down, it
             // shows that a wrong digest and a wrong size of the program end in the same message.
             std::string b = asString(s.w.bannerProgram);
             b[1] ^= 1;
             s.mem.put(kBannerExe, b);
         },
         kBannerExe, d61::kBannerProgramMismatch},
        {"a folder where a picture goes", [&](Scene& s) { s.mem.folder(joinPath(kGame, u"Banden\\kom2.bmp")); },
         kBannerExe, u"Datei im neuen Profil gesperrt."},
        {"a link where a picture goes", [&](Scene& s) { s.mem.link(joinPath(kGame, u"Banden\\kom1.bmp"), kArchive); },
         kBannerFolder, u"Datei im neuen Profil gesperrt."},
        {"a longer program", [&](Scene& s) { s.mem.put(kBannerExe, asString(s.w.bannerProgram) + "x"); }, kBannerExe,
         d61::kBannerProgramMismatch},
    };
    for (const Case& c : cases) {
        Scene s;
        c.change(s);
        EXPECT_EQ(failureOf([&] { importBanners(s.mem, c.source, kGame, s.w.tables); }), c.message) << c.what;
    }

    // A block that the table places wrong, in a program that is otherwise the checked one.
    Scene s;
    // Only the table of this scene changes. The program in the file system is untouched and still
    // passes as the checked one, so the failure has to come from unpacking the block.
    s.w.tables.banners[1].stored -= 5;
    EXPECT_EQ(failureOf([&] { importBanners(s.mem, kBannerExe, kGame, s.w.tables); }),
              u"RF-Bande konnte nicht entpackt werden.");
    // Picking a single picture stands for its whole folder, and the ending is recognised in upper
    // case too. A program is kept as the source itself.
    EXPECT_EQ(d61::bannerSourceOf(u"C:\\in\\Banden\\KOM1.BMP"), u"C:\\in\\Banden");
    EXPECT_EQ(d61::bannerSourceOf(u"C:\\in\\R3_25-26.exe"), u"C:\\in\\R3_25-26.exe");
}

TEST(D61Module, AppliesInBothLayouts) {
    // The second mask is 0x800005, options 0, 2 and 23, so the first and the last of the 24
    // options are on with gaps between them. Mask 0 takes the plain layout, whose offsets and
    // sizes differ.
    for (std::uint32_t mask : {0u, 0u | 1u | 4u | 0x800000u}) {
        Scene s(mask);
        std::vector<int> progress;
        ASSERT_EQ(failureOf([&] {
                      applyD61(s.mem, kGame, s.record, kArchive, s.w.data, {}, [&](int p) { progress.push_back(p); },
                               s.w.tables);
                  }),
                  std::nullopt)
            << mask;
        const Bytes after = s.w.programAfter(mask);
        const std::string program = s.file(u"rasenko3.exe");
        ASSERT_EQ(program.size(), mask ? s.w.kAfter : s.w.kPlainAfter);
        EXPECT_TRUE(program == asString(after)) << "the program is the expected combination";
        if (mask == 0) {
            // The plain layout has no place for the record at offset 100, so the bytes there must
            // still be those of the program before the module. The appendix goes from 5013504 to
            // 4988928, which is 24576 or 0x6000 lower.
            EXPECT_EQ(program.substr(100, 3), asString(s.w.plain).substr(100, 3)) << "header record skipped";
            EXPECT_EQ(program.substr(4988928, 4), "APPX") << "appendix record moved down";
        } else {
            EXPECT_EQ(program.substr(100, 3), "HDR");
            EXPECT_EQ(program.substr(5013504, 4), "APPX");
        }
        // The record has to follow the program: applyD61 replaces the digest with that of the new
        // bytes and sets both flags. With the old digest, the file check at the end of this loop
        // would refuse the folder.
        EXPECT_EQ(s.record.exeDigest, textDigest(after));
        EXPECT_TRUE(s.record.d61 && s.record.workshop);
        EXPECT_EQ(s.record.lock, 7u);

        const auto members = s.w.members();
        for (std::size_t i = 0; i < members.size(); ++i) {
            // The table writes member paths with '/', as in the archive, while the in-memory file
            // system is addressed with '\\'. Without the exchange the lookup would miss files in
            // subfolders.
            Text rel = u"Data.g4\\" + members[i].path;
            for (char16_t& c : rel)
                if (c == u'/') c = u'\\';
            EXPECT_EQ(s.file(rel), asString(s.w.finalFiles[i])) << toUtf8(rel);
        }
        // This file is not copied as it is: the finished one is two bytes shorter than the
        // archived one. LigaRLSu.sav below doesn't come from the archive's bytes either but from
        // the last season template at the end of the module data.
        EXPECT_EQ(s.file(u"Data.g4\\LandDeut.sav").size(), members[1].archived.size() - 2);
        EXPECT_EQ(s.file(u"Data.g4\\LigaRLSu.sav"), "template south");
        EXPECT_EQ(s.file(u"Data.g4\\Wappen\\Heim.BMP"), "home club") << "the game's own coat of arms kept";
        EXPECT_EQ(s.file(u"Data.g4\\Wappen\\own.bmp"), "archive's coat of arms") << "the archive's wins";
        EXPECT_EQ(s.file(u"Data.g4\\Wappen\\notes.txt"), "(missing)");
        EXPECT_EQ(progress.back(), 100);
        // And the result checks clean.
        EXPECT_EQ(failureOf([&] { checkD61Files(s.mem, joinPath(kGame, u"rasenko3.exe"), &s.record, {}, s.w.tables); }),
                  std::nullopt);
    }
}

TEST(D61Module, RefusalsOfEachStep) {
    World w;
    const Bytes& mid = w.mid;
    // An empty data means the scene's own good module data, and an empty change means an untouched
    // scene. Mask 0 runs a case against the plain program, 0xF against a balanced one.
    struct Case {
        const char* what;
        std::uint32_t mask;
        std::function<void(Scene&)> change;
        std::optional<Bytes> data;
        Text message;
    };
    // Makes a change that puts two other digits at offsets 40 and 41 of the second member and
    // builds the archive again. The expected message is about the digits and not about the
    // archive, so the rebuilt archive has to pass the archive check first.
    auto landDeut = [](const char* twoDigits) {
        return [twoDigits](Scene& s) {
            auto ms = s.w.members();
            ms[1].archived[40] = twoDigits[0], ms[1].archived[41] = twoDigits[1];
            s.w.makeArchive(ms);
            s.mem.put(kArchive, asString(s.w.archive));
        };
    };
    // Reading of records stops when one reaches the end of the program, so this record closes a
    // list. Without it the reader would go on into whatever follows and fail there, as the case
    // with a single record shows.
    const Bytes end = record(w.kAfter - 1, w.last);
    // The data rows fail at different depths. Records at 5000 and 5001 overlap, as the first
    // covers more than one byte. The row without room for the templates has complete records, then
    // a length of 200 followed by the five bytes of "short", so only the template reader can
    // object.
    const Case cases[] = {
        {"overlapping records", 0, {}, w.dataWith({record(5000, mid), record(5001, mid), end}), kMismatch},
        {"records going backwards", 0xF, {}, w.dataWith({record(6000, mid), record(5000, mid), end}), kMismatch},
        {"a record past the end", 0, {}, w.dataWith({record(w.kAfter - 1, mid)}), kMismatch},
        {"data ending before the records reach the end", 0xF, {}, join({record(5000, mid)}), u"Ungültiges Datenfeld."},
        {"no room for the templates", 0, {}, join({record(100, w.head), record(5000, mid), record(w.kBalanced, w.appendix), end, le(200, 2),
               bytesOf("short")}),
         u"Spielplan beschädigt."},
        {"bytes after the templates", 0, {}, join({w.data, {0}}), u"Unerwartete Patchdaten."},
        {"other digits in LandDeut.sav", 0, landDeut("38"), {}, u"Unerwartete Vereinszuordnung."},
        {"a game folder with Data.g4", 0, [](Scene& s) { s.mem.folder(joinPath(kGame, u"Data.g4")); }, {},
         u"Data.g4 muss neu angelegt werden."},
        {"another archive",
         0,
         [](Scene& s) {
             std::string a = asString(s.w.archive);
             a[3] ^= 1;
             s.mem.put(kArchive, a);
         },
         {}, d61::kRawArchiveMismatch},
        {"a program the record does not describe", 0,
         [](Scene& s) { s.record.exeDigest = fromUtf8(std::string(64, 'a')); }, {},
         u"Prüfsumme stimmt nicht: rasenko3.exe\nBitte ein neues Profil aus einer sauberen Installation anlegen."},
        {"a byte edit that does not find its byte", 0,
         [](Scene& s) { s.w.tables.byteEdits[0].expected ^= 1; }, {}, kMismatch},
        {"an unknown Balancing version", 0xF, [](Scene& s) { s.record.balancingVersion = u"0.6"; }, {}, kMismatch},
    };
    for (const Case& c : cases) {
        Scene s(c.mask);
        if (c.change) c.change(s);
        EXPECT_EQ(s.apply(c.data ? *c.data : s.w.data), c.message) << c.what;
    }

    // One byte changed in the region of an option that is off (the PE checksum made to fit
    // again, as a patching tool would): the region's digest names it.
    const std::uint32_t mask = 0x5;  // option 1 off
    // With mask 0x5 options 0 and 2 are on and option 1 is off, so the region of option 1 must
    // match its "off" digest. That digest's first twelve characters are what the message has to
    // show.
    Scene s(mask);
    Bytes changed = s.w.programFor(mask);
    changed[s.w.regionAt(1, 1) + 2] ^= 0x10;
    // Copied before the checksum is stored again, so the two programs share the changed region
    // byte and differ in the checksum field. This one is refused for its checksum, which shows
    // that the checksum is looked at before the regions.
    Bytes unfixed = changed;
    storePeImageChecksum(changed, 392);
    s.mem.put(joinPath(kGame, u"rasenko3.exe"), asString(changed));
    // The record must describe the changed program. Otherwise the comparison with the recorded
    // digest would refuse it first, and the check of the regions would not be reached.
    s.record.exeDigest = textDigest(changed);
    EXPECT_EQ(s.apply(s.w.data), kMismatch + u" SHA " + fromUtf8(s.w.tables.program.balancing[0].off[1].substr(0, 12)));
    // Left with its old checksum, the checksum is what is wrong.
    s.mem.put(joinPath(kGame, u"rasenko3.exe"), asString(unfixed));
    s.record.exeDigest = textDigest(unfixed);
    EXPECT_EQ(s.apply(s.w.data), u"D6.1 PE-Prüfsumme falsch.");
}

TEST(D61Module, FileCheckProgressAndRefusals) {
    // 877 small files, as many as the real table has.
    World w;
    d61::Tables t = w.tables;
    r3test::MemorySeam mem;
    const Text program = joinPath(kGame, u"rasenko3.exe");
    mem.put(program, asString(w.plainAfter));
    t.data.clear();
    for (int k = 0; k < 877; ++k) {
        // The first 75 rows lie directly in Data.g4 and the rest in Wappen, so that both depths
        // are read. Each file holds its own number, and "file 500" and "file 501" have the same
        // length, which leaves it to the digest to tell them apart.
        d61::DataRow row;
        row.path = (k < 75 ? u"" : u"Wappen/") + (u"f" + decimal(k) + u".sav");
        const Bytes bytes = bytesOf("file " + std::to_string(k));
        row.sha256 = digestOf(bytes);
        t.data.push_back(row);
        Text rel = row.path;
        for (char16_t& c : rel)
            if (c == u'/') c = u'\\';
        mem.put(joinPath(joinPath(kGame, u"Data.g4"), rel), asString(bytes));
    }
    Profile record = w.profile(0);
    record.d61 = true, record.workshop = true, record.exeDigest = textDigest(w.plainAfter);
    std::vector<int> seen;
    ASSERT_EQ(failureOf([&] { checkD61Files(mem, program, &record, [&](int p) { seen.push_back(p); }, t); }),
              std::nullopt);
    // One report for each file, in rising order. The values fit k * 100 / 876 rounded down: 438
    // gives exactly 50, 437 gives 49.88 and so 49, and the last index gives 100.
    ASSERT_EQ(seen.size(), 877u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[438], 50);
    EXPECT_EQ(seen[437], 49);
    EXPECT_EQ(seen[876], 100);
    // Without a record the program must be R1 or R2 (here R2).
    EXPECT_EQ(failureOf([&] { checkD61Files(mem, program, nullptr, {}, t); }), std::nullopt);

    const Text unknown = u"Unbekannter D6.1-Stand. Bei kombinierten Profilen im Vereinsheim prüfen.";
    struct Case {
        const char* what;
        std::function<void(Profile&, r3test::MemorySeam&)> change;
        bool withRecord;
        Text message;
    };
    const Text file500 = joinPath(kGame, u"Data.g4\\Wappen\\f500.sav");
    // The first four rows fail on the program and its record, the others on the data files. A
    // missing file, changed bytes, a link and a folder all give the same message, which names the
    // path as the table writes it, with '/'.
    const Case cases[] = {
        {"not flagged and not R1", [](Profile& r, r3test::MemorySeam&) { r.d61 = false; }, true, unknown},
        {"another digest recorded", [](Profile& r, r3test::MemorySeam&) { r.exeDigest[0] ^= 1; }, true, unknown},
        {"the balanced size for a plain record", [](Profile& r, r3test::MemorySeam&) { r.balancingMask = 1; }, true,
         unknown},
        {"neither R1 nor R2", [&](Profile&, r3test::MemorySeam& m) { m.put(program, "x"); }, false, unknown},
        {"a data file missing", [&](Profile&, r3test::MemorySeam& m) { m.erase(file500); }, true,
         u"D6.1 · Datei fehlt oder weicht ab: Data.g4/Wappen/f500.sav"},
        {"a data file changed", [&](Profile&, r3test::MemorySeam& m) { m.put(file500, "file 501"); }, true,
         u"D6.1 · Datei fehlt oder weicht ab: Data.g4/Wappen/f500.sav"},
        {"a data file that is a link", [&](Profile&, r3test::MemorySeam& m) { m.link(file500, program); }, true,
         u"D6.1 · Datei fehlt oder weicht ab: Data.g4/Wappen/f500.sav"},
        {"a folder instead of a data file",
         [&](Profile&, r3test::MemorySeam& m) {
             // The file has to go before a folder can stand at the same path.
             m.erase(file500);
             m.folder(file500);
         },
         true, u"D6.1 · Datei fehlt oder weicht ab: Data.g4/Wappen/f500.sav"},
        // The files are read in batches: the first failure in table order is the one named,
        // in the same batch as a later one or in the batch before it.
        {"a changed file before a missing one",
         [&](Profile&, r3test::MemorySeam& m) {
             // Three files are bad, rows 500, 501 and 876. The message must name row 500, although
             // a missing file can be noticed sooner than a wrong digest.
             m.put(file500, "file 501");
             m.erase(joinPath(kGame, u"Data.g4\\Wappen\\f501.sav"));
             m.erase(joinPath(kGame, u"Data.g4\\Wappen\\f876.sav"));
         },
         true, u"D6.1 · Datei fehlt oder weicht ab: Data.g4/Wappen/f500.sav"},
        {"a missing file before a folder that is a link",
         [&](Profile&, r3test::MemorySeam& m) {
             // Row 70 lies outside Wappen and comes before the rows inside it, which start at 75.
             // Its absence must be named even though the whole folder behind the later rows has
             // become a link.
             m.erase(joinPath(kGame, u"Data.g4\\f70.sav"));
             m.erase(joinPath(kGame, u"Data.g4\\Wappen"));
             m.link(joinPath(kGame, u"Data.g4\\Wappen"), program);
         },
         true, u"D6.1 · Datei fehlt oder weicht ab: Data.g4/f70.sav"},
    };
    for (const Case& c : cases) {
        // Record and file system are copied for each case, so every case starts from the state
        // that passed above. The tables are shared, as no case changes them.
        Profile r = record;
        r3test::MemorySeam m = mem;
        c.change(r, m);
        EXPECT_EQ(failureOf([&] { checkD61Files(m, program, c.withRecord ? &r : nullptr, {}, t); }), c.message) << c.what;
    }
    // A record that carries no d61 flag but R1 as its program counts as D6.1.
    Profile unflagged = record;
    unflagged.d61 = false;
    // The same record without its flag was refused in the table above. Making its digest the R1
    // digest is the only difference, so R1 alone is what lets it through.
    t.r1 = unflagged.exeDigest;
    EXPECT_EQ(failureOf([&] { checkD61Files(mem, program, &unflagged, {}, t); }), std::nullopt);
}

TEST(D61Module, ProfileCheckWithAndWithoutTheDigestFile) {
    Scene s;
    // The profile check looks at the pictures as well as the program and Data.g4, so both steps
    // are needed for a folder that passes. The apply step also sets the workshop flag in the
    // record, on which the picture check depends.
    ASSERT_EQ(failureOf([&] { importBanners(s.mem, kBannerExe, kGame, s.w.tables); }), std::nullopt);
    ASSERT_EQ(s.apply(s.w.data), std::nullopt);
    Profile& r = s.record;
    const Text banden = joinPath(kGame, u"Banden");
    EXPECT_EQ(failureOf([&] { checkD61Profile(s.mem, r, {}, s.w.tables); }), std::nullopt);

    // Without the digest file the banner table decides; without workshop nothing does.
    s.mem.put(joinPath(banden, u"kom2.bmp"), "changed");
    EXPECT_EQ(failureOf([&] { checkD61Profile(s.mem, r, {}, s.w.tables); }),
              u"Prüfsumme stimmt nicht: kom2.bmp\nBitte ein neues Profil aus einer sauberen Installation anlegen.");
    // A copy, because r must keep its workshop flag for the rest of the test. The changed kom2.bmp
    // is still in place, so passing here means that the pictures were not compared.
    Profile plain = r;
    plain.workshop = false;
    EXPECT_EQ(failureOf([&] { checkD61Profile(s.mem, plain, {}, s.w.tables); }), std::nullopt);

    // The digest file names its 477 pictures; the table's are then not asked.
    Text list;
    // Writes each named picture and adds its digest in the same order, with no separator and no
    // name: the position alone ties a digest to its picture. The new bytes do not match the banner
    // table, so a pass can only come from the digest file.
    for (const Text& name : d61::bannerDigestNames()) {
        const std::string bytes = "picture " + toUtf8(name);
        s.mem.put(joinPath(banden, name), bytes);
        list += fromUtf8(digestOf(bytesOf(bytes)));
    }
    ASSERT_EQ(d61::bannerDigestNames().size(), 477u);
    // The "kom" names take the places up to 440, which leaves 36 of the 477 for the "Bande" names
    // from 441 on. The order matters because it decides which digest belongs to which file.
    EXPECT_EQ(d61::bannerDigestNames()[440], u"kom999.bmp");
    EXPECT_EQ(d61::bannerDigestNames()[441], u"Bande01.bmp");
    std::string listBytes;
    // The file holds UTF-16 with the low byte first and no byte order mark. 477 digests of 64
    // characters at two bytes each make 61056 bytes.
    for (char16_t c : list) listBytes += char(c & 0xFF), listBytes += char(c >> 8);
    ASSERT_EQ(listBytes.size(), 61056u);
    const Text listFile = joinPath(r.folder, u"D61-Banden.sha256");
    s.mem.put(listFile, listBytes);
    const auto before = s.mem.find(listFile)->bytes;
    EXPECT_EQ(failureOf([&] { checkD61Profile(s.mem, r, {}, s.w.tables); }), std::nullopt);
    EXPECT_EQ(s.mem.find(listFile)->bytes, before) << "read, never written";

    s.mem.put(joinPath(banden, u"Bande36.bmp"), "repainted");
    EXPECT_EQ(failureOf([&] { checkD61Profile(s.mem, r, {}, s.w.tables); }),
              u"Die Banden haben sich seit dem Import geändert.");
    // One character less, 61054 bytes. Bande36.bmp is still repainted at this point, yet the
    // message is about the list, so the size of the list is checked before any picture is compared
    // with it.
    s.mem.put(listFile, listBytes.substr(2));
    EXPECT_EQ(failureOf([&] { checkD61Profile(s.mem, r, {}, s.w.tables); }),
              u"Falsche Dateigröße oder Lesefehler: " + listFile);
}
