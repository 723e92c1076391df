// The test-world generator: the layouts later parts of the system rely on (PE image,
// launch-copy bytes, event texts), determinism, and that the committed build-data tables
// are exactly what the generator makes (drift in either shows here).
#include "testworld/gen/balancing.h"
#include "testworld/gen/d61_world.h"
#include "testworld/gen/game_files.h"
#include "testworld/gen/pe_image.h"
#include "testworld/gen/world.h"
#include "testworld/gen/world_command.h"
#include "builddata/build_data.h"

#include <lodepng.h>

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

using namespace testworld;
namespace fs = std::filesystem;

namespace {

const World& defaultWorld() {
    static const World w = buildWorld(Options{});
    return w;
}

std::uint32_t u32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// The checksum computed a second way: all words summed wide, folded once at the end.
std::uint32_t referenceChecksum(Bytes b) {
    for (int i = 0; i < 4; ++i) b[392 + i] = 0;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 2) sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + b.size());
}

const Entry* entry(const World& w, const std::string& path) {
    for (const Entry& e : w.entries)
        if (e.path == path) return &e;
    return nullptr;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(TestWorld, CommittedBuildDataIsWhatTheGeneratorMakes) {
    for (const auto& [name, text] : defaultWorld().tables) {
        const fs::path committed = r3test::sourceDir() / "testworld" / "data" / (name + ".tsv");
        EXPECT_EQ(readText(committed), text)
            << committed << " differs from the generator's table: run `r3tool world OUT` and copy OUT/data/" << name
            << ".tsv (or fix the generator)";
    }
}

TEST(TestWorld, ProgramsAreWellFormedPe32Images) {
    struct Case {
        const char* part;
        std::size_t size;
    };
    for (const Case c : {Case{"exe-gog", 4984899}, Case{"exe-cd", 4980803}, Case{"exe-gog-modded", 4984899},
                         Case{"exe-cd-modded", 4980803}}) {
        SCOPED_TRACE(c.part);
        const Bytes& b = *defaultWorld().parts.at(c.part);
        ASSERT_EQ(b.size(), c.size);
        EXPECT_EQ(b[0], 'M');
        EXPECT_EQ(b[1], 'Z');
        ASSERT_EQ(u32(b, 0x3C), 0x130u);
        EXPECT_EQ(u32(b, 0x130), 0x00004550u);  // "PE\0\0"
        EXPECT_EQ(u16(b, 0x134), 0x014C);
        EXPECT_EQ(u16(b, 0x136), 1);
        const std::size_t opt = 0x148;
        EXPECT_EQ(u16(b, opt), 0x010B);
        EXPECT_EQ(u32(b, opt + 28), 0x400000u);
        EXPECT_EQ(u32(b, opt + 32), 0x1000u);
        EXPECT_EQ(u32(b, opt + 36), 0x1000u);
        EXPECT_EQ(u32(b, opt + 56), kImageEnd - 0x400000u);
        EXPECT_EQ(u32(b, opt + 60), 0x1000u);
        // The checksum field is at 392 and correct.
        EXPECT_EQ(opt + 64, 392u);
        EXPECT_EQ(u32(b, 392), referenceChecksum(b));
        // One section mapping the file at 0x400000 + offset, reaching the globals' end.
        const std::size_t sec = opt + 0xE0;
        EXPECT_EQ(u32(b, sec + 12), 0x1000u);                   // RVA
        EXPECT_EQ(u32(b, sec + 20), 0x1000u);                   // raw offset = RVA
        EXPECT_EQ(u32(b, sec + 16), (b.size() - 0x1000) / 0x1000 * 0x1000);  // raw size within the file
        EXPECT_EQ(0x1000u + u32(b, sec + 8), kImageEnd - 0x400000u);
        for (const BytePattern& p : launchPatterns())
            EXPECT_TRUE(std::equal(p.required.begin(), p.required.end(), b.begin() + p.offset)) << p.name;
        EXPECT_TRUE(b.size() >= kLaunchSizeMin && b.size() <= kLaunchSizeMax);
    }
    // The launch copy's old bytes are those of the real program's table.
    const auto& code = launchPatterns().front();
    EXPECT_EQ(code.offset, 57676u);
    EXPECT_EQ(code.written, (Bytes{0x8D, 0x0D, 0xFC, 0xFE, 0x84, 0x00}));
    EXPECT_NE(sha256Hex(*defaultWorld().parts.at("exe-gog")), sha256Hex(*defaultWorld().parts.at("exe-gog-modded")));
}

TEST(TestWorld, ChecksumEdgeCases) {
    // Odd length: the last byte counts as a word with high byte 0; carries wrap around.
    Bytes b(401, 0xFF);
    storePeChecksum(b);
    EXPECT_EQ(u32(b, 392), referenceChecksum(b));
    Bytes empty(396, 0);
    EXPECT_EQ(peChecksum(empty), 396u);
}

TEST(TestWorld, EventTextsAreChainEncoded) {
    for (bool fxp : {false, true}) {
        const Bytes file = eventTextFile(eventTexts(fxp));
        const std::uint32_t p = u32(file, 0);
        ASSERT_EQ(file.size(), 8 + p);
        // Storage by its definition: w = P, w ^= plain[j], stored[j] = w.
        Bytes plain;
        for (const auto& t : eventTexts(fxp)) {
            plain.insert(plain.end(), t.begin(), t.end());
            plain.push_back(0);
        }
        EXPECT_EQ(file[8], static_cast<std::uint8_t>(p ^ plain[0]));
        EXPECT_EQ(decodeEventPayload(file), plain);
    }
    EXPECT_NE(eventTextFile(eventTexts(false)), eventTextFile(eventTexts(true)));
}

TEST(TestWorld, DeterministicFromTheSeed) {
    const World again = buildWorld(Options{});
    EXPECT_EQ(manifestText(again), manifestText(defaultWorld()));
    Options other;
    other.seed = 2;
    const World w2 = buildWorld(other);
    EXPECT_NE(w2.tables.at("editions"), defaultWorld().tables.at("editions"));
}

// The workshop's mod folders: the identical and the replacing coat of arms against the
// installation's, the letter-case twins as two entries.
TEST(TestWorld, ModFoldersHoldWhatTheWorkshopIsTestedWith) {
    const World& w = defaultWorld();
    auto sha = [&](const std::string& path) {
        const Entry* e = entry(w, path);
        return e && e->bytes ? sha256Hex(*e->bytes) : std::string("(missing)");
    };
    const std::string arms = sha("installations/gog/Data.r3/Wappen/Verein01.bmp");
    EXPECT_EQ(sha("mods/vereinsmod/Data.r3/Wappen/Verein01.bmp"), arms);
    EXPECT_NE(sha("mods/vereinsmod/Data.r3/Wappen/Verein02.bmp"), sha("installations/gog/Data.r3/Wappen/Verein02.bmp"));
    EXPECT_NE(sha("mods/vereinsmod/Data.r3/Wappen/Verein02.bmp"), "(missing)");
    EXPECT_NE(sha("mods/gross-klein/Res/A.bmp"), sha("mods/gross-klein/Res/a.bmp"));
    EXPECT_NE(sha("mods/hd-schrift/HDAssets/fonts.tsv"), "(missing)");
    for (const char* refused : {"mods/programm/Data.r3/werkzeug.exe", "mods/bibliothek/Res/hook.dll",
                                "mods/spielstand/saves/Spielstand9.sav", "mods/lose-datei/Verein.bmp"})
        EXPECT_NE(sha(refused), "(missing)") << refused;
}

TEST(TestWorld, InstallationsHoldWhatTheirNamesSay) {
    const World& w = defaultWorld();
    auto sha = [&](const std::string& path) {
        const Entry* e = entry(w, path);
        return e && e->bytes ? sha256Hex(*e->bytes) : std::string("(missing)");
    };
    auto part = [&](const std::string& name) { return sha256Hex(*w.parts.at(name)); };
    const std::string i = "installations/";
    EXPECT_EQ(sha(i + "gog/rasenko3.exe"), part("exe-gog"));
    EXPECT_EQ(sha(i + "cd/rasenko3.exe"), part("exe-cd"));
    EXPECT_EQ(sha(i + "gog/D3D_Dll.dll"), part("renderer-gog"));
    EXPECT_EQ(sha(i + "cd/ddraw.dll"), "(missing)");
    EXPECT_EQ(sha(i + "gog-modded-with-original/rasenko3.original-v1.40.exe"), part("exe-gog"));
    EXPECT_EQ(sha(i + "gog-modded-with-original/rasenko3.exe"), part("exe-gog-modded"));
    EXPECT_EQ(sha(i + "cd-modded-with-backup/R3-Balancing-Backups/2023-05-01_1200/rasenko3.exe"), part("exe-cd"));
    EXPECT_EQ(sha(i + "gog-hd-1.0.12/D3D_Dll.dll"), part("shim-1.0.12"));
    EXPECT_EQ(sha(i + "gog-hd-1.0.12/R3REAL.dll"), part("renderer-gog"));
    EXPECT_EQ(sha(i + "cd-hd-1.0.13/R3REAL.dll"), part("renderer-cd"));
    EXPECT_EQ(sha(i + "gog-missing-misc/Data/misc.cpr"), "(missing)");
    EXPECT_NE(sha(i + "gog-wappen-case/Data.r3/Wappen/verein01.BMP"), "(missing)");
    for (const char* f : {"RASENKO 3.lnk", "unins000.exe", "saves/Spielstand1.sav", "Archives/grafik.cpr",
                          "deb/MeineDialoge.rch", "texte/ereignis.saq", "Data.r3/Wappen/Verein01.bmp"})
        EXPECT_NE(sha(i + "cd/" + f), "(missing)") << f;
    // The small parts lie loose for tests that assemble other states.
    EXPECT_EQ(sha("parts/rch-fxp-s"), part("rch-fxp-s"));
    EXPECT_EQ(entry(w, "parts/exe-gog"), nullptr);
}

TEST(TestWorld, PartsFromLaterStandInsReplaceTheGeneratedOnes) {
    Options o;
    o.parts["renderer-gog"] = Bytes{'M', 'Z', 1, 2, 3};
    o.added["R3Game.dll"] = Bytes{'M', 'Z', 9};
    const World w = buildWorld(o);
    const std::string digest = sha256Hex(o.parts["renderer-gog"]);
    EXPECT_NE(w.tables.at("editions").find(digest), std::string::npos);
    EXPECT_EQ(sha256Hex(*entry(w, "installations/gog-hd-1.0.20/R3REAL.dll")->bytes), digest);
    ASSERT_NE(entry(w, "installations/cd/R3Game.dll"), nullptr);
}

TEST(TestWorld, WritesOnlyIntoAnEmptyFolderOrOverAnEarlierWorld) {
    const fs::path out = fs::temp_directory_path() / ("r3-world-test-" + std::to_string(::getpid()));
    fs::remove_all(out);
    fs::create_directories(out / "foreign");
    EXPECT_NE(writeWorld(defaultWorld(), out), "");
    EXPECT_TRUE(fs::exists(out / "foreign"));  // a folder that is not ours is left alone
    fs::remove_all(out / "foreign");

    ASSERT_EQ(writeWorld(defaultWorld(), out), "");
    EXPECT_EQ(fs::file_size(out / "installations/gog/rasenko3.exe"), 4984899u);
    EXPECT_TRUE(fs::is_symlink(out / "links/via-link"));
    EXPECT_TRUE(fs::is_directory(out / "links/via-link/inner"));
    EXPECT_EQ(readText(out / "manifest.tsv"), manifestText(defaultWorld()));
    // A stale file of an earlier run disappears when the world is written again.
    std::ofstream(out / "installations/gog/stale.txt") << "x";
    ASSERT_EQ(writeWorld(defaultWorld(), out), "");
    EXPECT_FALSE(fs::exists(out / "installations/gog/stale.txt"));
    fs::remove_all(out);
}

TEST(TestWorld, AWriteThatStoppedHalfwayIsReplacedByTheNextOne) {
    const fs::path out = fs::temp_directory_path() / ("r3-world-halfway-" + std::to_string(::getpid()));
    fs::remove_all(out);
    ASSERT_EQ(writeWorld(defaultWorld(), out), "");
    // A file below a file cannot be written: the run stops after most of the world.
    World broken = defaultWorld();
    Entry bad;
    bad.path = "installations/gog/rasenko3.exe/unmöglich";
    bad.bytes = std::make_shared<const Bytes>(Bytes{1});
    broken.entries.push_back(bad);
    EXPECT_NE(writeWorld(broken, out), "");
    EXPECT_FALSE(fs::exists(out / "manifest.tsv"));  // it does not look whole

    EXPECT_EQ(writeWorld(defaultWorld(), out), "");
    EXPECT_EQ(readText(out / "manifest.tsv"), manifestText(defaultWorld()));
    // Nothing but the world itself stays behind.
    std::set<std::string> top;
    for (const auto& e : fs::directory_iterator(out)) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{"d61", "data", "fxp", "hdassets", "hdpack", "installations", "links", "manifest.tsv",
                                          "mods", "parts", "scene"}));
    fs::remove_all(out);
}

TEST(TestWorld, CommandRefusesBadArgumentsBeforeWritingAnything) {
    const fs::path base = fs::temp_directory_path() / ("r3-world-args-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    const std::string file = (base / "input.bin").string();
    std::ofstream(file) << "x";
    const std::string out = (base / "out").string();
    const std::vector<std::vector<std::string>> refused = {
        {"--seed"},                        // no value
        {"--seed", ""},
        {"--seed", "12a"},
        {"--seed", "\xC3\xA4"},            // bytes above 127 are not digits either
        {"--seed", "1234567890123456789"},  // more than 18 digits
        {"--part", "no-such-part=" + file},
        {"--part", "renderer-gog=" + (base / "missing").string()},
        {"--add", "=" + file},
        {"--add", "R3Game.dll="},
        // Added files land inside every installation; none may climb out of it.
        {"--add", "/etc/x=" + file},
        {"--add", "../x=" + file},
        {"--add", "a/../../x=" + file},
        {"--add", "a/..=" + file},
        {"--add", "a\\x=" + file},
        {"--colour", "blue"},
    };
    for (const auto& extra : refused) {
        std::vector<std::string> args = {out};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_NE(runWorldCommand(args), 0) << extra.back();
        EXPECT_FALSE(fs::exists(out)) << extra.back();
    }
    EXPECT_NE(runWorldCommand({}), 0);
    fs::remove_all(base);
}

// Balancing 0.5 keeps to the filler the world reserves for it (plus the header records
// that add its two sections), no two records overlap, and the complete build is a PE
// image whose two new sections map the appendix.
TEST(TestWorld, BalancingRecordsStayInTheirRegionAndAddTwoSections) {
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        const Bytes& exe = *defaultWorld().parts.at(e == 0 ? "exe-gog" : "exe-cd");
        const BalancingLayout l = balancing05Layout(exe, e);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
        for (const BalancingPatch& p : l.patches) {
            const std::uint32_t end = p.offset + static_cast<std::uint32_t>(p.oldBytes.size());
            if (p.option == kBalancing05Always)
                EXPECT_LT(end, 0x1000u);
            else
                EXPECT_TRUE(p.offset >= kBalancingRegionStart && end <= kBalancingRegionEnd) << p.offset;
            spans.emplace_back(p.offset, end);
        }
        std::sort(spans.begin(), spans.end());
        for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);

        const Bytes full = applyBalancing05(exe, l, kBalancing05ReferenceMask);
        ASSERT_EQ(full.size(), l.resultSize);
        EXPECT_EQ(u16(full, 0x136), 3);
        const std::size_t sec = 0x228;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&full[sec + 40]), 6), ".r3bal");
        EXPECT_EQ(u32(full, sec + 40 + 20), l.appendixPos);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&full[sec + 80]), 6), ".r3cnt");
        EXPECT_EQ(u32(full, sec + 80 + 12), u32(full, sec + 40 + 12) + 0x4000);
        EXPECT_EQ(u32(full, 0x148 + 56), u32(full, sec + 80 + 12) + 0x2000);  // SizeOfImage
        EXPECT_EQ(u32(full, 392), referenceChecksum(full));
        EXPECT_TRUE(std::equal(balancingAppendix().begin(), balancingAppendix().end(), full.begin() + l.appendixPos));
    }
}

// The HD pack files and the HD tables describe the same bytes: every entry of the remote
// pack sits at the offset the table's stored sizes give and unpacks to its record, the
// resource files are left out of it, the intact kept program's tail has the pack digest
// and the damaged one's has not.
TEST(TestWorld, HdPacksAgreeWithTheirTables) {
    const World& w = defaultWorld();
    const auto rows = [&](const char* name) { return build_data::parseRows(w.tables.at(name)); };
    std::set<std::string> resourcePaths;
    for (const auto& r : rows("hd_resources")) resourcePaths.insert(std::string(r.key()));
    const Bytes& remote = *entry(w, "hdpack/HD-Basis-1.pack")->bytes;
    const Bytes& kept03 = *entry(w, "hdpack/Rasenko3-HD-0.3.bak")->bytes;
    const Bytes& kept01 = *entry(w, "hdpack/Rasenko3-HD-0.1.bak")->bytes;
    std::size_t offset = 8, localTotal = 0, resources = 0;
    for (const auto& r : rows("hd_inventory")) {
        const std::size_t size = std::stoul(std::string(r.field(1))), stored = std::stoul(std::string(r.field(3)));
        localTotal += stored;
        if (resourcePaths.count(std::string(r.key()))) {
            ++resources;
            continue;
        }
        ASSERT_LE(offset + stored, remote.size()) << r.key();
        std::vector<unsigned char> out;
        LodePNGDecompressSettings settings;
        lodepng_decompress_settings_init(&settings);
        ASSERT_EQ(lodepng::decompress(out, &remote[offset], stored, settings), 0u) << r.key();
        EXPECT_EQ(out.size(), size) << r.key();
        EXPECT_EQ(sha256Hex(Bytes(out.begin(), out.end())), r.field(2)) << r.key();
        offset += stored;
    }
    EXPECT_EQ(offset, remote.size());
    EXPECT_EQ(resources, resourcePaths.size());
    const auto pack = rows("hd_pack");
    ASSERT_EQ(pack.size(), 1u);
    const std::string digest(pack.front().field(1));
    ASSERT_GT(kept03.size(), localTotal);
    EXPECT_EQ(sha256Hex(Bytes(kept03.end() - static_cast<std::ptrdiff_t>(localTotal), kept03.end())), digest);
    EXPECT_NE(sha256Hex(Bytes(kept01.end() - static_cast<std::ptrdiff_t>(localTotal), kept01.end())), digest);
    for (const auto& r : rows("hd_resources"))
        EXPECT_EQ(sha256Hex(*entry(w, "hdpack/resources/" + std::string(r.field(2)) + ".bin")->bytes), r.field(1));
}

// D6.1's programs differ from the ones they were made from only in the header, in the
// filler reserved for D6.1's code records and behind the original's end: no code region,
// table, Balancing or FXP byte of the game is touched.
TEST(TestWorld, D61ProgramsChangeOnlyTheirOwnBytes) {
    const World& w = defaultWorld();
    const auto file = [&](const std::string& path) -> const Bytes& { return *entry(w, path)->bytes; };
    const struct {
        const Bytes& before;
        const Bytes& after;
    } cases[] = {
        {*w.parts.at("exe-gog"), file("d61/programs/rasenko3-d61.exe")},
        {file("d61/programs/rasenko3-balancing-0.5.1.exe"), file("d61/programs/rasenko3-d61-balancing-0.5.1.exe")},
        {file("d61/programs/rasenko3-balancing-0.5.exe"), file("d61/programs/rasenko3-d61-balancing-0.5.exe")},
    };
    for (const auto& c : cases) {
        std::size_t header = 0, code = 0;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            if (c.before[i] == c.after[i]) continue;
            const bool inHeader = i < 4096, inCode = i >= kD61CodeRegion && i < kD61CodeRegion + 0x10000;
            ASSERT_TRUE(inHeader || inCode) << "byte " << i << " changed";
            header += inHeader;
            code += inCode;
        }
        EXPECT_GT(header, 4u);  // more than the checksum
        EXPECT_GT(code, 0u);
        EXPECT_EQ(c.after.size(), c.before.size() == 4984899 ? 4997120u : 5021696u);
        EXPECT_EQ(u32(c.after, 392), referenceChecksum(c.after));
    }
    // The module records: ascending, some in the header area, some from 0x4C8000 on, the
    // last ending at 5,021,696; then the three templates and nothing more.
    const Bytes& data = file("d61/module/module-data.bin");
    EXPECT_EQ(data.size(), kD61ModuleDataSize);
    std::size_t at = 0, low = 0, high = 0;
    std::uint64_t bound = 0;
    while (bound < kD61BalancedEnd) {
        const std::uint32_t offset = u32(data, at), length = u16(data, at + 4);
        ASSERT_GE(offset, bound);
        low += offset < 4096;
        high += offset >= 0x4C8000;
        bound = std::uint64_t(offset) + length;
        at += 6 + length;
    }
    EXPECT_EQ(bound, kD61BalancedEnd);
    EXPECT_GT(low, 0u);
    EXPECT_GT(high, 0u);
    for (int k = 0; k < 3; ++k) at += 2 + u16(data, at);
    EXPECT_EQ(at, data.size());
}

// The raw data archive is a ZIP any tool opens: its directory names the 877 files below
// "Data.g4/" (and the folder itself); every twin the list names is in the world.
TEST(TestWorld, D61ArchiveIsAZipAndEveryTwinExists) {
    const World& w = defaultWorld();
    const Bytes& zip = *entry(w, "d61/RF-Rohfile 2026-27.zip")->bytes;
    ASSERT_EQ(zip.size(), kD61RawArchiveSize);
    const std::size_t eocd = zip.size() - 22;
    ASSERT_EQ(u32(zip, eocd), 0x06054B50u);
    EXPECT_EQ(u16(zip, eocd + 10), 878);
    std::size_t at = u32(zip, eocd + 16), below = 0;
    for (int i = 0; i < 878; ++i) {
        ASSERT_EQ(u32(zip, at), 0x02014B50u);
        const std::string name(zip.begin() + at + 46, zip.begin() + at + 46 + u16(zip, at + 28));
        below += name.rfind("Data.g4/", 0) == 0;
        at += 46 + u16(zip, at + 28);
    }
    EXPECT_EQ(below, 878u);
    EXPECT_EQ(at, eocd);

    const std::string list(entry(w, "d61/twins.tsv")->bytes->begin(), entry(w, "d61/twins.tsv")->bytes->end());
    std::size_t named = 0;
    for (const build_data::Row& r : build_data::parseRows(list)) {
        if (r.key().rfind("OUT/", 0) == 0) continue;  // written by `r3tool mods`
        EXPECT_NE(entry(w, std::string(r.key())), nullptr) << r.key();
        ++named;
    }
    EXPECT_GE(named, 15u);
}
