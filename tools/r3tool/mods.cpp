/*
 * Builds the signed mod packages of the test world and the zip archives that carry them.
 * runModsCommand checks the arguments, builds the world once and takes the game programs and the
 * shim from it, then writes the Balancing packages, the Bundesliga module and the HD packages in
 * that order, stopping at the first failure and leaving earlier files in place. A package is a
 * signature followed by the body it covers. Most twins are signed correctly over an unsuitable
 * body, so that a check other than the signature has to refuse them; the tampered ones are altered
 * after signing.
 */
#include "tools/r3tool/mods.h"

#include "tools/r3tool/hd_mods.h"
#include "tools/r3tool/keys.h"
#include "testworld/gen/balancing.h"
#include "testworld/gen/d61_world.h"
#include "testworld/gen/world.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace r3tool {

const char* const kModsUsage =
    "  mods KEY.pem OUT               signed Balancing packages (OUT/*.r3mod) and mod archives\n"
    "                                 (OUT/mods-1/ID.zip) of the test world, with refused twins;\n"
    "                                 the Bundesliga module D6.1 (OUT/bundesliga/Bundesliga.r3mod, its\n"
    "                                 archive OUT/main/mods-1/6100001.zip and their twins);\n"
    "       [--part shim-1.0.20=FILE]  HD packages to 1.0.28 over the base with this shim\n";

namespace {

// Replaces an existing file and returns false when it cannot be opened, for example because its
// directory is missing.
bool write(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(o);
}

// The D6.1 module package "Bundesliga.r3mod" in its stored-member archive (served at
// "/kurvenwart/Rasenko3-HD-Assets/main/mods-1/6100001.zip"), and a signed twin for each
// refusal of the package and of its module data (the world's "d61/twins.tsv" lists them).
int writeBundesligaPackages(const std::string& key, const std::filesystem::path& out, const Bytes& gog) {
    // With an error_code, create_directories does not throw; if a directory is really missing, the
    // first write into it fails and ends the run.
    std::error_code ec;
    std::filesystem::create_directories(out / "bundesliga", ec);
    std::filesystem::create_directories(out / "main" / "mods-1", ec);
    constexpr std::uint32_t kLater = 4102444800u;  // 2100-01-01
    // Shared by the good package and the twins in the list below, which therefore differ in the
    // package around the data and not in the data itself.
    const Bytes good = testworld::zlibOfExactSize(testworld::d61ModuleData(gog, 1, "good"), testworld::kD61ZlibSize);
    struct Twin {
        // Becomes part of the file names; empty marks the genuine package.
        std::string name;
        Bytes body;
        bool tamper = false;
    };
    // Each twin departs from the first entry in one point: kind, from version, to version, expiry,
    // surplus bytes or signature.
    std::vector<Twin> twins = {
        {"", testworld::d61PackageBody("bundesliga", "0.5.1", "6.1", kLater, good)},
        {"wrong-kind", testworld::d61PackageBody("balancing", "0.5.1", "6.1", kLater, good)},
        {"wrong-from", testworld::d61PackageBody("bundesliga", "0.5", "6.1", kLater, good)},
        {"wrong-to", testworld::d61PackageBody("bundesliga", "0.5.1", "6.0", kLater, good)},
        {"expired", testworld::d61PackageBody("bundesliga", "0.5.1", "6.1", 1000000000u, good)},
        {"left-over-bytes", testworld::d61PackageBody("bundesliga", "0.5.1", "6.1", kLater, good, 1)},
        {"bad-signature", testworld::d61PackageBody("bundesliga", "0.5.1", "6.1", kLater, good), true},
    };
    // Here the package fields stay right and the module data inside varies. "good" is skipped
    // because the entry with the empty name already holds it.
    for (const std::string& v : testworld::d61ModuleDataVariants())
        if (v != "good")
            twins.push_back({v, testworld::d61PackageBody("bundesliga", "0.5.1", "6.1", kLater,
                                                          testworld::zlibOfExactSize(testworld::d61ModuleData(gog, 1, v),
                                                                                     testworld::kD61ZlibSize))});
    for (const Twin& t : twins) {
        Bytes sig;
        if (auto err = signBody(key, t.body, sig); !err.empty()) {
            std::fprintf(stderr, "r3tool: %s\n", err.c_str());
            return 1;
        }
        Bytes package = sig;
        package.insert(package.end(), t.body.begin(), t.body.end());
        // With a 384-byte signature this changes index 192.
        if (t.tamper) package[sig.size() / 2] ^= 0x01;  // the signature itself: the body stays whole
        // "expired" gives "Bundesliga.expired.r3mod" and "6100001.expired.zip"; the genuine
        // package gets no suffix.
        const std::string suffix = t.name.empty() ? "" : "." + t.name;
        const Bytes archive = testworld::modArchive("Bundesliga.r3mod", package);
        if (!write(out / "bundesliga" / ("Bundesliga" + suffix + ".r3mod"), package) ||
            !write(out / "bundesliga" / ("6100001" + suffix + ".zip"), archive))
            return 1;
        // Only the genuine archive goes to the served path; the twins stay in OUT/bundesliga.
        if (t.name.empty() && !write(out / "main" / "mods-1" / "6100001.zip", archive)) return 1;
    }
    return 0;
}

}  // namespace

int runModsCommand(const std::vector<std::string>& args) {
    // Accepts KEY and OUT alone, or both followed by "--part" and a value that begins with
    // "shim-1.0.20="; rfind with position 0 is a prefix test.
    if (args.size() != 2 && !(args.size() == 4 && args[2] == "--part" && args[3].rfind("shim-1.0.20=", 0) == 0)) {
        std::fputs(kModsUsage, stderr);
        return 2;
    }
    const std::string& key = args[0];
    const std::filesystem::path out = args[1];
    std::error_code ec;
    // Needed by the archive loop below and by writeHdPackages, which does not create the
    // directory.
    std::filesystem::create_directories(out / "mods-1", ec);
    const testworld::World world = testworld::buildWorld(testworld::Options{});
    // References into `world`, which therefore has to outlive their use.
    const Bytes& gog = *world.parts.at("exe-gog");
    const Bytes& cd = *world.parts.at("exe-cd");
    // A copy, because --part may replace it; the part held by `world` stays as it was.
    Bytes shim1020 = *world.parts.at("shim-1.0.20");
    if (args.size() == 4) {
        // The prefix "shim-1.0.20=" is 12 characters long, so "shim-1.0.20=a.dll" yields "a.dll".
        std::ifstream in(args[3].substr(12), std::ios::binary);
        shim1020.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Covers a file that cannot be opened as well as an empty one, since both leave no bytes.
        if (shim1020.empty()) {
            std::fprintf(stderr, "r3tool: cannot read %s\n", args[3].substr(12).c_str());
            return 1;
        }
    }

    struct Package {
        const char* name;
        testworld::BalancingPackageSpec spec;
        bool tamper;
    };
    const Package packages[] = {
        {"balancing-0.6", {"0.5", "0.6", 4102444800u, 22}, false},
        {"balancing-0.7-24", {"0.5", "0.7", 4102444800u, 24}, false},
        {"balancing-0.6-tampered", {"0.5", "0.6", 4102444800u, 22}, true},
        {"balancing-0.6-expired", {"0.5", "0.6", 1000000000u, 22}, false},
        {"balancing-0.4-older", {"0.5", "0.4", 4102444800u, 22}, false},
        // The Balancing a D6.1 profile may combine with besides the built-in 0.5.
        {"balancing-0.5.1-24", {"0.5", "0.5.1", 4102444800u, 24}, false},
    };
    // Finished packages by name, kept so that several archives can carry the same bytes.
    std::map<std::string, Bytes> made;
    for (const Package& p : packages) {
        const Bytes body = testworld::balancingPackageBody(gog, cd, p.spec);
        Bytes sig;
        if (auto err = signBody(key, body, sig); !err.empty()) {
            std::fprintf(stderr, "r3tool: %s\n", err.c_str());
            return 1;
        }
        Bytes package = sig;
        package.insert(package.end(), body.begin(), body.end());
        // Altered before it is stored in `made`, so archive 7315 carries the changed bytes too. A
        // 1000-byte body after a 384-byte signature changes at index 884.
        if (p.tamper) package[sig.size() + body.size() / 2] ^= 0x01;
        made[p.name] = package;
        if (!write(out / (std::string(p.name) + ".r3mod"), package)) return 1;
    }
    // The archives the test server offers under release tag "mods-1".
    const struct {
        int id;
        // Must be a name from `packages`; made.at throws for an unknown one.
        const char* package;
        const char* member;
        std::uint16_t method;
        bool extra;
    } archives[] = {
        {7310, "balancing-0.6", "Balancing.r3mod", 0, false},
        {7311, "balancing-0.7-24", "Balancing.r3mod", 0, false},
        {7312, "balancing-0.6", "Balancing.r3mod", 8, false},
        {7313, "balancing-0.6", "Balancing.r3mod", 0, true},
        {7314, "balancing-0.6", "balancing.r3mod", 0, false},
        {7315, "balancing-0.6-tampered", "Balancing.r3mod", 0, false},
        {7316, "balancing-0.6-expired", "Balancing.r3mod", 0, false},
        {7317, "balancing-0.4-older", "Balancing.r3mod", 0, false},
        {7318, "balancing-0.5.1-24", "Balancing.r3mod", 0, false},
    };
    // 7312, 7313 and 7314 wrap the same package as 7310 and vary only the archive: another method,
    // an extra field, and a member name with a small b.
    for (const auto& a : archives) {
        const Bytes extra = a.extra ? Bytes{0x55, 0x54, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00} : Bytes{};
        if (!write(out / "mods-1" / (std::to_string(a.id) + ".zip"),
                   testworld::modArchive(a.member, made.at(a.package), a.method, extra)))
            return 1;
    }
    // Passes on the code of the first failing step, so the HD packages are not begun after a
    // failure.
    if (int rc = writeBundesligaPackages(key, out, gog); rc != 0) return rc;
    return writeHdPackages(key, out, world, shim1020);
}

}  // namespace r3tool
