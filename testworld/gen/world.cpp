#include "testworld/gen/world.h"

#include "testworld/gen/portrait_build.h"
#include "testworld/gen/sprite_assets.h"

#include "builddata/build_data.h"

#include "testworld/gen/activesim_image.h"
#include "testworld/gen/balancing.h"
#include "testworld/gen/fxp_release.h"
#include "testworld/gen/game_files.h"
#include "testworld/gen/hd_images.h"
#include "testworld/gen/hd_pack.h"
#include "testworld/gen/mod_folders.h"
#include "testworld/gen/pe_image.h"
#include "testworld/gen/nav_engine.h"
#include "testworld/gen/lineup_build.h"
#include "testworld/gen/ui_engine.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace testworld {
namespace {

namespace fs = std::filesystem;
using Part = std::shared_ptr<const Bytes>;

// The two supported editions. Sizes are those of the real programs; everything else of
// the test world's programs is its own.
struct EditionSpec {
    const char* id;
    const char* shownAs;
    const char* tag;  // part-name prefix
    std::size_t exeSize;
};
const EditionSpec kEditions[] = {
    {"gog-1.40", "GOG 1.40", "gog", 4984899},
    {"cd-rf-1.40", "RF/CD 1.40", "cd", 4980803},
};
const char* const kShimBuilds[] = {"1.0.12", "1.0.13", "1.0.20", "1.0.28", "1.0.28.1"};
// The earlier launcher builds an installed launcher may be replaced from; the names are
// the build parts of the kept "Rasenko3-HD-0." + build + ".bak" files.
const char* const kEarlierLaunchers[] = {"1",     "2",     "3",     "4",           "5",
                                         "6",     "6.1",   "6.2",   "6.3",         "6.4",
                                         "6.5",   "6.6",   "6.7-test", "6.7-profile", "6.7-preview",
                                         "7",     "7.1-test", "7.1-linux", "7.2-test"};
constexpr std::size_t kLoosePartLimit = 1 << 20;

std::string hexOf(const Bytes& b) { return build_data::hexText(b); }

Bytes textBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

class Builder {
public:
    explicit Builder(const Options& o) : o_(o) {}

    // A part: generated unless the caller supplied a file for it.
    Part part(const std::string& name, Bytes generated) {
        auto over = o_.parts.find(name);
        Part p = std::make_shared<const Bytes>(over != o_.parts.end() ? over->second : std::move(generated));
        world.parts[name] = p;
        return p;
    }
    Part get(const std::string& name) const { return world.parts.at(name); }

    void file(const std::string& path, Part bytes, std::string standsFor) {
        addFolders(path);
        world.entries.push_back({Entry::Kind::File, path, std::move(bytes), {}, std::move(standsFor)});
    }
    void folder(const std::string& path, std::string standsFor) {
        addFolders(path + "/x");
        for (auto& e : world.entries)
            if (e.kind == Entry::Kind::Folder && e.path == path) e.standsFor = std::move(standsFor);
    }
    void link(const std::string& path, const std::string& target, std::string standsFor) {
        addFolders(path);
        world.entries.push_back({Entry::Kind::Link, path, nullptr, target, std::move(standsFor)});
    }

    World world;
    const Options& o_;

private:
    void addFolders(const std::string& path) {
        for (std::size_t i = path.find('/'); i != std::string::npos; i = path.find('/', i + 1)) {
            std::string dir = path.substr(0, i);
            if (folders_.insert(dir).second) world.entries.push_back({Entry::Kind::Folder, dir, nullptr, {}, "folder"});
        }
    }
    std::set<std::string> folders_;
};

void makeParts(Builder& b, std::uint64_t seed) {
    std::uint32_t stamp = 0x3E1C4A00;
    for (const EditionSpec& e : kEditions) {
        const std::string t = e.tag;
        Part exe = b.part("exe-" + t, gameImage(e.exeSize, seed * 31 + e.exeSize, stamp += 0x1F3A5));
        b.part("exe-" + t + "-modded", handPatchedImage(*exe, seed + e.exeSize));
        if (t == "gog") b.part("exe-gog-ui-twin", uiEngineTwin(*exe));
        b.part("renderer-" + t, standInFile(seed, "renderer-" + t, "MZ\x90\0R3 renderer stand-in " + t, 96 * 1024));
    }
    // The match library and its two twins the shim must refuse (parts/ only; the tests that
    // play a match put one into their game folder).
    Part sim = b.part("activesim", activesimImage(seed));
    b.part("activesim-onebyte", activesimOneByteTwin(*sim));
    b.part("activesim-long", activesimLongTwin(*sim));
    b.part("ddraw-gog", standInFile(seed, "ddraw-gog", "MZ\x90\0GOG DirectDraw wrapper stand-in", 160 * 1024));
    b.part("ddraw-hd", standInFile(seed, "ddraw-hd", "MZ\x90\0HD DirectDraw layer stand-in", 200 * 1024));
    for (const char* v : kShimBuilds)
        b.part(std::string("shim-") + v, standInFile(seed, std::string("shim-") + v,
                                                     std::string("MZ\x90\0R3HD stand-in build ") + v, 128 * 1024));
    b.part("grafik.cpr", standInFile(seed, "grafik.cpr", "CPR\x01grafik", 256 * 1024));
    b.part("misc.cpr", standInFile(seed, "misc.cpr", "CPR\x01misc", 64 * 1024));
    b.part("rch", dialogFile(seed, DialogState::Plain));
    b.part("rch-fxp", dialogFile(seed, DialogState::Fxp));
    b.part("rch-fxp-s", dialogFile(seed, DialogState::FxpWithS));
    b.part("saq", eventTextFile(eventTexts(false)));
    b.part("saq-fxp", eventTextFile(eventTexts(true)));
    for (int i = 1; i <= 3; ++i)
        b.part("save-" + std::to_string(i),
               standInFile(seed, "save-" + std::to_string(i), "R3SAVE" + std::to_string(i), 12 * 1024));
    for (int i = 1; i <= 4; ++i) b.part("wappen-" + std::to_string(i), bitmap(seed, "wappen-" + std::to_string(i), 16, 16));
    b.part("wappen-case-twin", bitmap(seed, "wappen-case-twin", 16, 16));
    Bytes lnk = standInFile(seed, "lnk", "", 512);
    const std::uint8_t header[20] = {0x4C, 0, 0, 0, 0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    std::copy(std::begin(header), std::end(header), lnk.begin());
    b.part("lnk", std::move(lnk));
    b.part("unins000.exe", standInFile(seed, "unins000.exe", "MZ\x90\0uninstaller stand-in", 40 * 1024));
    b.part("unins000.dat", standInFile(seed, "unins000.dat", "Inno Setup Uninstall Log stand-in", 4 * 1024));
    b.part("gl.cfg", textBytes("DLL = d3d_dll.dll\r\nColorDepth = 16\r\nFullScreen = TRUE\r\n"
                               "BEGIN D3D\r\nforcefullscreen = TRUE\r\nEND\r\n"));
    b.part("r3hd.ini", textBytes("[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n"));
    b.part("hdassets-manifest", textBytes("# HD assets of an earlier HD installation (stand-in)\n"));
    for (const char* v : kEarlierLaunchers)
        b.part(std::string("launcher-0.") + v,
               standInFile(seed, std::string("launcher-0.") + v, std::string("MZ\x90\0launcher stand-in build 0.") + v,
                           8 * 1024));
}

struct InstallSpec {
    const EditionSpec* edition;
    std::string exePart;  // what sits as "rasenko3.exe"
    bool withMisc = true;
    const char* shim = nullptr;  // HD installed with this build
    bool caseTwin = false;
};

void installation(Builder& b, const std::string& name, const InstallSpec& s, const std::string& standsFor) {
    const std::string root = "installations/" + name + "/";
    const std::string t = s.edition->tag;
    const std::string ed = s.edition->shownAs;
    b.folder("installations/" + name, standsFor);
    b.file(root + "rasenko3.exe", b.get(s.exePart),
           s.exePart == "exe-" + t ? "program " + ed + " as sold" : "program " + ed + " changed by a mod installer");
    if (s.shim) {
        b.file(root + "D3D_Dll.dll", b.get(std::string("shim-") + s.shim), std::string("HD shim build ") + s.shim);
        b.file(root + "R3REAL.dll", b.get("renderer-" + t), "renderer " + ed + " kept under the HD name");
        b.file(root + "R3HD.ini", b.get("r3hd.ini"), "HD display settings");
        b.file(root + "HDAssets/manifest.tsv", b.get("hdassets-manifest"), "HD assets (stand-in)");
        if (t == "gog") b.file(root + "ddraw.dll", b.get("ddraw-hd"), "HD DirectDraw layer");
    } else {
        b.file(root + "D3D_Dll.dll", b.get("renderer-" + t), "renderer " + ed);
        if (t == "gog") b.file(root + "ddraw.dll", b.get("ddraw-gog"), "GOG DirectDraw wrapper");
    }
    b.file(root + "gl.cfg", b.get("gl.cfg"), "renderer configuration as installed");
    b.file(root + "Archives/grafik.cpr", b.get("grafik.cpr"), "graphics archive");
    if (s.withMisc) b.file(root + "Data/misc.cpr", b.get("misc.cpr"), "data archive");
    b.file(root + "deb/MeineDialoge.rch", b.get("rch"), "dialog file without FXP");
    b.file(root + "texte/ereignis.saq", b.get("saq"), "event texts without FXP");
    for (int i = 1; i <= 3; ++i)
        b.file(root + "saves/Spielstand" + std::to_string(i) + ".sav", b.get("save-" + std::to_string(i)), "save game");
    for (int i = 1; i <= 4; ++i)
        b.file(root + "Data.r3/Wappen/Verein0" + std::to_string(i) + ".bmp", b.get("wappen-" + std::to_string(i)),
               "coat of arms");
    if (s.caseTwin)
        b.file(root + "Data.r3/Wappen/verein01.BMP", b.get("wappen-case-twin"),
               "coat of arms differing from Verein01.bmp only in letter case");
    b.file(root + "RASENKO 3.lnk", b.get("lnk"), "shortcut of the installer");
    b.file(root + "unins000.exe", b.get("unins000.exe"), "uninstaller");
    b.file(root + "unins000.dat", b.get("unins000.dat"), "uninstaller log");
    for (const auto& [rel, bytes] : b.o_.added)
        b.file(root + rel, std::make_shared<const Bytes>(bytes), "added stand-in file");
}

void installations(Builder& b) {
    const EditionSpec& gog = kEditions[0];
    const EditionSpec& cd = kEditions[1];
    installation(b, "gog", {&gog, "exe-gog"}, "clean GOG 1.40 installation");
    installation(b, "cd", {&cd, "exe-cd"}, "clean RF/CD 1.40 installation");

    installation(b, "gog-modded-with-original", {&gog, "exe-gog-modded"},
                 "GOG 1.40 changed by a mod installer, original kept as rasenko3.original-v1.40.exe");
    b.file("installations/gog-modded-with-original/rasenko3.original-v1.40.exe", b.get("exe-gog"),
           "program GOG 1.40 as sold (backup)");

    installation(b, "cd-modded-with-backup", {&cd, "exe-cd-modded"},
                 "RF/CD 1.40 changed by a mod installer, original in R3-Balancing-Backups");
    b.file("installations/cd-modded-with-backup/R3-Balancing-Backups/2023-05-01_1200/rasenko3.exe", b.get("exe-cd"),
           "program RF/CD 1.40 as sold (backup)");

    installation(b, "modded-conflicting-backups", {&gog, "exe-gog-modded"},
                 "changed program with backups of both editions");
    b.file("installations/modded-conflicting-backups/R3-Balancing-Backups/2023-05-01_1200/rasenko3.exe",
           b.get("exe-gog"), "program GOG 1.40 as sold (backup)");
    b.file("installations/modded-conflicting-backups/R3-Balancing-Backups/2023-06-11_0930/rasenko3.exe",
           b.get("exe-cd"), "program RF/CD 1.40 as sold (backup)");

    installation(b, "gog-modded-no-original", {&gog, "exe-gog-modded"},
                 "GOG 1.40 changed by a mod installer, no original anywhere");

    installation(b, "gog-hd-1.0.12", {&gog, "exe-gog", true, "1.0.12"}, "GOG 1.40 with HD 1.0.12 installed");
    installation(b, "cd-hd-1.0.13", {&cd, "exe-cd", true, "1.0.13"}, "RF/CD 1.40 with HD 1.0.13 installed");
    installation(b, "gog-hd-1.0.20", {&gog, "exe-gog", true, "1.0.20"}, "GOG 1.40 with HD 1.0.20 installed");

    installation(b, "gog-missing-misc", {&gog, "exe-gog", false}, "GOG 1.40 without Data/misc.cpr");
    installation(b, "gog-wappen-case", {&gog, "exe-gog", true, nullptr, true},
                 "GOG 1.40 with two coats of arms differing in letter case (case-sensitive file system)");
}

void links(Builder& b) {
    b.file("links/real/inner/file.txt", std::make_shared<const Bytes>(textBytes("a plain file\n")), "plain file");
    b.link("links/via-link", "real", "symbolic link to the folder links/real");
}

// An HDAssets folder as the HD pack installs it, to be copied beside a game: one background
// in each image layout the shim reads, a broken twin for every refusal a file alone causes,
// a manifest line naming a missing file, and manifest lines refused at start-up.
// Returns the files it wrote, by their path below HDAssets ('/' separated).
std::vector<std::pair<std::string, Part>> hdAssets(Builder& b) {
    const std::string root = "hdassets/HDAssets/";
    std::vector<std::pair<std::string, Part>> made;
    b.folder("hdassets", "HD asset folders to copy beside a stand-in game");
    std::ostringstream m;
    m << "# HD backgrounds of the test world: texture name, image below HDAssets\n";
    struct Good {
        const char* name;
        const char* file;
        BmpLayout layout;
        bool png;
    };
    const Good good[] = {
        {"Bilder\\Hintergrund.tga", "hintergrund-24.bmp", BmpLayout::Bottom24, false},
        {"./Bilder/Hauptmenue.TGA", "hauptmenue-32-top-down.bmp", BmpLayout::TopDown32, false},
        {"Bilder\\Tabelle.tga", "tabelle-bitfields.bmp", BmpLayout::BitFields32, false},
        {"Bilder\\Kader.tga", "kader-bitfields-v5.bmp", BmpLayout::BitFieldsV5, false},
        {"Bilder\\Finanzen.tga", "finanzen-10-bit.bmp", BmpLayout::BitFields10, false},
        {"Bilder\\Stadion.tga", "stadion.png", BmpLayout::Bottom24, true},
    };
    for (const Good& g : good) {
        const std::vector<std::uint32_t> picture = backgroundPicture(g.file);
        Bytes bytes = g.png ? pngFile(picture, 1024, 768) : bmpFile(picture, g.layout);
        Part part = std::make_shared<const Bytes>(std::move(bytes));
        b.file(root + "backgrounds/" + g.file, part,
               std::string("HD background ") + g.file + " (picture: backgroundPicture of its file name)");
        made.emplace_back(std::string("backgrounds/") + g.file, part);
        m << g.name << '\t' << "backgrounds/" << g.file << '\n';
    }
    for (const BrokenImage& broken : brokenBackgrounds()) {
        Part part = std::make_shared<const Bytes>(broken.bytes);
        b.file(root + "backgrounds/" + broken.file, part, "broken HD background, refused with " + broken.reason);
        made.emplace_back("backgrounds/" + broken.file, part);
        m << "Kaputt\\" << broken.reason << ".tga\tbackgrounds/" << broken.file << '\n';
    }
    m << "Kaputt\\bmp-open-failed.tga\tbackgrounds/missing.bmp\n"
      << "# Refused when the manifest is read.\n"
      << "Bilder\\Hintergrund.tga\tbackgrounds/tabelle-bitfields.bmp\n"  // duplicate: the first line stays
      << "Kaputt\\parent.tga\t..\\x.bmp\n"
      << "Kaputt\\device.tga\tbackgrounds/con.bmp\n"
      << "Kaputt\\drive.tga\tc:/x.bmp\n"
      << "Kaputt\\empty-component.tga\ta//b.bmp\n"
      << "Kaputt\\two-tabs.tga\tbackgrounds/x.bmp\textra\n";
    const std::string text = m.str();
    Part manifest = std::make_shared<const Bytes>(textBytes(text));
    b.file(root + "manifest.tsv", manifest, "HD background manifest");
    made.emplace_back("manifest.tsv", manifest);
    return made;
}

// The stand-in game's own background textures, to copy into a game's working folder: the
// 640 x 480 TGA files its renderer loads by the names the HD manifest lists, and one the
// manifest does not name (a background the HD frame shows upscaled).
void sceneTextures(Builder& b) {
    b.folder("scene", "files of the stand-in game's menu session, to copy into a game folder");
    for (const char* file : {"Bilder/Hintergrund.tga", "Bilder/Hauptmenue.TGA", "Bilder/Tabelle.tga", "Bilder/Kader.tga",
                             "Bilder/Finanzen.tga", "Bilder/Stadion.tga", "Bilder/Training.tga"}) {
        Part part = std::make_shared<const Bytes>(tgaFile(nativeBackgroundPicture(file), 640, 480));
        b.file(std::string("scene/") + file, part,
               std::string("640 x 480 texture ") + file + " (picture: nativeBackgroundPicture of this path)");
    }
}

std::string header(const std::string& what, std::uint64_t seed);

// The HD base as the launcher installs it: the backgrounds above plus sprites, fonts,
// manifests, licences, the 1.0.20 shim and the DirectDraw layer; the remote pack the test
// server serves, two kept older launcher programs carrying a local pack (0.3 intact, 0.1
// with a damaged byte, so that taking the wrong one shows), the resource files the
// launcher embeds, and the tables the launcher compiles in.
void hdBase(Builder& b, std::uint64_t seed, const std::vector<std::pair<std::string, Part>>& assets) {
    std::vector<HdFile> files;
    for (const auto& [rel, part] : assets) {
        if (part->empty()) continue;  // a pack entry always decompresses to something
        std::string path = "HDAssets\\" + rel;
        std::replace(path.begin(), path.end(), '/', '\\');
        files.push_back({path, part, 0});
    }
    for (HdFile& f : hdExtraFiles(seed)) files.push_back(std::move(f));
    files.push_back({"D3D_Dll.dll", b.get("shim-1.0.20"), 12});
    files.push_back({"ddraw.dll", b.get("ddraw-hd"), 0});
    const HdPack pack = packHd(std::move(files));

    const std::string root = "hdpack/";
    b.folder("hdpack", "the HD base pack, its resources and kept older launcher programs");
    b.file(root + "HD-Basis-1.pack", std::make_shared<const Bytes>(pack.remote), "remote HD base pack HD-Basis-1.pack");
    // An older launcher program: a PE image behind which its installer carried the pack.
    const Bytes program = plainProgramImage(seed, "launcher-0.x", 64 * 1024);
    Bytes kept03 = program;
    kept03.insert(kept03.end(), pack.local.begin(), pack.local.end());
    b.file(root + "Rasenko3-HD-0.3.bak", std::make_shared<const Bytes>(std::move(kept03)),
           "kept launcher program 0.3 with the local HD pack at its end");
    Bytes kept01 = program;
    kept01.insert(kept01.end(), pack.local.begin(), pack.local.end());
    kept01[program.size() + pack.local.size() / 2] ^= 0x5A;
    b.file(root + "Rasenko3-HD-0.1.bak", std::make_shared<const Bytes>(std::move(kept01)),
           "kept launcher program 0.1 whose local HD pack has one damaged byte");

    std::ostringstream inv, res;
    inv << header("The HD inventory: every file of the HD base in ordinal order of its path.", seed)
        << "# path\tsize\tsha256\tstored (size of its zlib entry in the pack)\n";
    res << header("HD files carried as resources of the launcher program (resource id).", seed)
        << "# path\tsha256\tresource\n";
    for (std::size_t i = 0; i < pack.files.size(); ++i) {
        const HdFile& f = pack.files[i];
        const std::string digest = sha256Hex(*f.bytes);
        inv << f.path << '\t' << f.bytes->size() << '\t' << digest << '\t' << pack.entries[i].size() << '\n';
        if (f.resource != 0) {
            res << f.path << '\t' << digest << '\t' << f.resource << '\n';
            b.file(root + "resources/" + std::to_string(f.resource) + ".bin", f.bytes,
                   "launcher resource " + std::to_string(f.resource) + ": " + f.path);
        }
    }
    // The newest shim build the launcher carries for the font test (resource 9002).
    b.file(root + "resources/9002.bin", b.get("shim-1.0.28.1"), "launcher resource 9002: the shim build 1.0.28.1");
    b.world.tables["hd_inventory"] = inv.str();
    b.world.tables["hd_resources"] = res.str();
    std::ostringstream pk;
    pk << header("The local HD pack: SHA-256 of the entries of all inventory files in order.", seed)
       << "# key\tvalue\npack_digest\t" << sha256Hex(pack.local) << '\n';
    b.world.tables["hd_pack"] = pk.str();
}

std::string header(const std::string& what, std::uint64_t seed) {
    return "# " + what + "\n# Test-world values, generated by `r3tool world` (seed " + std::to_string(seed) +
           "); do not edit. A release supplies its own table.\n";
}

// The FXP releases on the test server, their twins and their table.
void fxpReleases(Builder& b, std::uint64_t seed) {
    std::vector<FxpRelease> releases;
    for (const char* v : {"1.50", "1.47.1"})
        releases.push_back(fxpRelease(v, *b.get("rch"), *b.get("rch-fxp"), *b.get("rch-fxp-s"), eventTexts(false),
                                      eventTexts(true)));
    b.folder("fxp", "the FXP project's releases as the code-hosting service serves them");
    for (FxpWorldFile& f : fxpWorldFiles(releases))
        b.file(f.path, std::make_shared<const Bytes>(std::move(f.bytes)), f.standsFor);
    b.world.tables["fxp"] = header("The supported FXP releases: their archives and the patch script in them.", seed) +
                            fxpTable(releases);
}

void tables(Builder& b, std::uint64_t seed) {
    auto sha = [&](const std::string& part) { return sha256Hex(*b.get(part)); };
    std::ostringstream ed;
    ed << header("Editions of the game recognised as original installations.", seed)
       << "# id\tindex\tshown_as\texe_size\texe_sha256\trenderer_sha256\tbalanced_exe_sha256 (complete Balancing 0.5)\n";
    std::ostringstream bal;
    bal << header("The built-in Balancing 0.5: per edition the original and complete-build digests, sizes, the\n"
                  "# appendix position and the patch records (option 22 = every build); the shared appendix.",
                  seed)
        << "# version\tversion\n# reference_mask\thex mask of every option\n# checksum_offset\tfile offset\n"
        << "# appendix\thex\n"
        << "# edition\tid\toriginal_sha256\tfull_sha256\toriginal_size\tresult_size\tappendix_position\tpatches\n"
        << "# patch\tedition id\toption\toffset\told_hex\tnew_hex\n"
        << "version\t0.5\nreference_mask\t" << std::hex << kBalancing05ReferenceMask << std::dec
        << "\nchecksum_offset\t" << kChecksumOffset << "\nappendix\t" << hexOf(balancingAppendix()) << '\n';
    int index = 0;
    for (const EditionSpec& e : kEditions) {
        const std::string t = e.tag;
        const Bytes& exe = *b.get("exe-" + t);
        const BalancingLayout layout = balancing05Layout(exe, index);
        const std::string full = sha256Hex(applyBalancing05(exe, layout, kBalancing05ReferenceMask));
        ed << e.id << '\t' << index << '\t' << e.shownAs << '\t' << exe.size() << '\t' << sha("exe-" + t) << '\t'
           << sha("renderer-" + t) << '\t' << full << '\n';
        bal << "edition\t" << e.id << '\t' << sha("exe-" + t) << '\t' << full << '\t' << layout.originalSize << '\t'
            << layout.resultSize << '\t' << layout.appendixPos << '\t' << layout.patches.size() << '\n';
        for (const BalancingPatch& p : layout.patches)
            bal << "patch\t" << e.id << '\t' << p.option << '\t' << p.offset << '\t' << hexOf(p.oldBytes) << '\t'
                << hexOf(p.newBytes) << '\n';
        ++index;
    }
    b.world.tables["editions"] = ed.str();
    b.world.tables["balancing05"] = bal.str();

    std::ostringstream sh;
    sh << header("Earlier HD shim builds: a D3D_Dll.dll with one of these digests means HD is installed.", seed)
       << "# version\tsha256\tsize\n";
    for (const char* v : kShimBuilds)
        sh << v << '\t' << sha(std::string("shim-") + v) << '\t' << b.get(std::string("shim-") + v)->size() << '\n';
    b.world.tables["shim_builds"] = sh.str();
    b.world.tables["portrait_build"] =
        portraitBuildTable(header("The supported game build's portraits, face selection table and the code the face fix proves.", seed));

    // The profile rules compare against the installed HD builds' shims; the league program
    // does not exist in the world yet, so its digest is that of a fixed stand-in text.
    std::ostringstream rd;
    rd << header("Reference SHA-256 digests the profile rules compare against.", seed) << "# key\tsha256\n"
       << "hd_1.0.13\t" << sha("shim-1.0.13") << '\n'
       << "hd_1.0.20\t" << sha("shim-1.0.20") << '\n'
       << "hd_1.0.28\t" << sha("shim-1.0.28") << '\n'
       << "hd_1.0.28.1\t" << sha("shim-1.0.28.1") << '\n'
       << "d61_exe\t" << sha256Hex(textBytes("league program stand-in\n")) << '\n';
    b.world.tables["reference_digests"] = rd.str();

    std::ostringstream fc;
    fc << header("Digests of game files in their known states, for the profile file check.", seed)
       << "# key\tsha256\tfile and state\n"
       << "rch_plain\t" << sha("rch") << "\tdeb/MeineDialoge.rch without FXP\n"
       << "rch_fxp\t" << sha("rch-fxp") << "\tdeb/MeineDialoge.rch with FXP, without option S\n"
       << "rch_fxp_s\t" << sha("rch-fxp-s") << "\tdeb/MeineDialoge.rch with FXP and option S\n"
       << "saq_plain\t" << sha("saq") << "\ttexte/ereignis.saq without FXP\n"
       << "saq_fxp\t" << sha("saq-fxp") << "\ttexte/ereignis.saq with FXP\n"
       << "ddraw_gog\t" << sha("ddraw-gog") << "\tddraw.dll of the GOG edition\n"
       << "ddraw_hd\t" << sha("ddraw-hd") << "\tddraw.dll of the HD files\n";
    b.world.tables["file_check"] = fc.str();

    std::ostringstream lp;
    lp << header("Launch copy of the game program: bytes checked and written at fixed file offsets.", seed)
       << "# name\toffset\trequired_hex\twritten_hex ('-': checked only)\n";
    for (const BytePattern& p : launchPatterns())
        lp << p.name << '\t' << p.offset << '\t' << hexOf(p.required) << '\t'
           << (p.written.empty() ? std::string("-") : hexOf(p.written)) << '\n';
    lp << "# The PE image checksum field and the accepted program sizes (inclusive).\n"
       << "checksum\t" << kChecksumOffset << "\t-\t-\n"
       << "size\t" << kLaunchSizeMin << '\t' << kLaunchSizeMax << "\t-\n";
    b.world.tables["launch_patch"] = lp.str();

    b.world.tables["game_checks"] = gameChecksTable(
        *b.get("exe-gog"), header("Code regions of the supported game build (1.40) the shim's comfort modules check.", seed)) +
                                     navChecksRows(*b.get("exe-gog"));

    std::ostringstream lb;
    lb << header("Earlier launcher builds that an installed launcher may be replaced from (kept as\n"
                 "# \"Rasenko3-HD-0.\" + build + \".bak\"); the world's stand-ins are parts/launcher-0.BUILD.",
                 seed)
       << "# sha256\tbuild\n";
    for (const char* v : kEarlierLaunchers) lb << sha(std::string("launcher-0.") + v) << '\t' << v << '\n';
    b.world.tables["launcher_builds"] = lb.str();
    b.world.tables["match_module"] =
        matchModuleTable(*b.get("activesim"), header("The match library the shim recognises (parts/activesim).", seed));
    b.world.tables["lineup_build"] = lineupBuildTable(
        *b.get("exe-gog"), header("What the line-up overlay checks and reads of the supported game build (1.40).", seed));
}

std::string writeBytes(const fs::path& p, const Bytes& bytes) {
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    o.close();
    return o ? std::string() : "cannot write " + p.string();
}

}  // namespace

std::string sha256Hex(const Bytes& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
    return hexOf(Bytes(md, md + n));
}

std::vector<std::string> partNames() {
    Options o;
    Builder b(o);
    makeParts(b, 1);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : b.world.parts) names.push_back(name);
    return names;
}

World buildWorld(const Options& options) {
    Builder b(options);
    makeParts(b, options.seed);
    installations(b);
    // Too large for a loose part, but tests start it in a game folder of their own.
    b.file("parts/exe-gog-ui-twin", b.get("exe-gog-ui-twin"),
           "program GOG 1.40 with one byte of the checked user-interface code changed");
    links(b);
    hdBase(b, options.seed, hdAssets(b));
    sceneTextures(b);
    for (WorldFile& f : spriteSceneFiles()) b.file(f.path, std::make_shared<const Bytes>(std::move(f.bytes)), f.standsFor);
    for (WorldFile& f : lineupSceneFiles()) b.file(f.path, std::make_shared<const Bytes>(std::move(f.bytes)), f.standsFor);
    fxpReleases(b, options.seed);
    for (ModFile& f : modFolderFiles(options.seed, *b.get("wappen-1")))
        b.file(f.path, std::make_shared<const Bytes>(std::move(f.bytes)), f.standsFor);
    // The small parts also on their own, for tests that assemble a game folder in a state
    // no installation has (FXP files, HD files, a foreign renderer).
    for (const auto& [name, bytes] : b.world.parts)
        if (bytes->size() < kLoosePartLimit) b.file("parts/" + name, bytes, "part " + name);
    tables(b, options.seed);
    return std::move(b.world);
}

std::string manifestText(const World& world) {
    std::ostringstream m;
    m << "# Everything the test-world generator wrote.\n# path\tsize\tsha256\tstands_for\n";
    std::map<const Bytes*, std::string> digests;
    for (const Entry& e : world.entries) {
        if (e.kind == Entry::Kind::Folder) continue;
        if (e.kind == Entry::Kind::Link) {
            m << e.path << "\t-\t-\t" << e.standsFor << " (-> " << e.linkTarget << ")\n";
            continue;
        }
        auto [it, fresh] = digests.try_emplace(e.bytes.get());
        if (fresh) it->second = sha256Hex(*e.bytes);
        m << e.path << '\t' << e.bytes->size() << '\t' << it->second << '\t' << e.standsFor << '\n';
    }
    for (const auto& [name, text] : world.tables)
        m << "data/" << name << ".tsv\t" << text.size() << '\t' << sha256Hex(Bytes(text.begin(), text.end()))
          << "\tbuild-data table\n";
    return m.str();
}

std::string writeWorld(const World& world, const fs::path& out) {
    std::error_code ec;
    // Present only while a world is written: a run that stopped halfway left no manifest,
    // and without this mark the next run would take its remains for somebody else's files
    // and refuse to replace them.
    const fs::path unfinished = out / "unfinished-world";
    if (fs::exists(out, ec)) {
        if (!fs::is_directory(out, ec)) return out.string() + " is not a folder";
        const bool earlierWorld = fs::exists(out / "manifest.tsv", ec) || fs::exists(unfinished, ec);
        if (!earlierWorld && !fs::is_empty(out, ec))
            return out.string() + " is neither empty nor an earlier test world; not touching it";
    }
    fs::create_directories(out, ec);
    if (ec) return "cannot create " + out.string() + ": " + ec.message();
    if (auto err = writeBytes(unfinished, {}); !err.empty()) return err;
    // Only what this generator writes is removed, never anything else in `out`. The
    // manifest goes first, so an interrupted run never leaves a world that looks whole.
    fs::remove(out / "manifest.tsv", ec);
    for (const char* child : {"installations", "links", "parts", "data", "hdassets", "hdpack", "scene", "fxp", "mods"}) {
        fs::remove_all(out / child, ec);
        if (ec) return "cannot remove " + (out / child).string() + ": " + ec.message();
    }
    fs::create_directories(out / "data", ec);
    if (ec) return "cannot create " + out.string() + ": " + ec.message();
    for (const Entry& e : world.entries) {
        const fs::path p = out / fs::path(e.path);
        switch (e.kind) {
            case Entry::Kind::Folder:
                fs::create_directories(p, ec);
                if (ec) return "cannot create " + p.string() + ": " + ec.message();
                break;
            case Entry::Kind::Link:
                fs::create_directory_symlink(e.linkTarget, p, ec);
                if (ec) return "cannot link " + p.string() + ": " + ec.message();
                break;
            case Entry::Kind::File:
                if (auto err = writeBytes(p, *e.bytes); !err.empty()) return err;
                break;
        }
    }
    for (const auto& [name, text] : world.tables)
        if (auto err = writeBytes(out / "data" / (name + ".tsv"), Bytes(text.begin(), text.end())); !err.empty())
            return err;
    const std::string m = manifestText(world);
    if (auto err = writeBytes(out / "manifest.tsv", Bytes(m.begin(), m.end())); !err.empty()) return err;
    fs::remove(unfinished, ec);
    return ec ? "cannot remove " + unfinished.string() + ": " + ec.message() : std::string();
}

}  // namespace testworld
