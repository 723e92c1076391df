#include "tools/r3tool/mods.h"

#include "tools/r3tool/hd_mods.h"
#include "tools/r3tool/keys.h"
#include "testworld/gen/balancing.h"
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
    "       [--part shim-1.0.20=FILE]  HD packages to 1.0.28 over the base with this shim\n";

namespace {

bool write(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(o);
}

}  // namespace

int runModsCommand(const std::vector<std::string>& args) {
    if (args.size() != 2 && !(args.size() == 4 && args[2] == "--part" && args[3].rfind("shim-1.0.20=", 0) == 0)) {
        std::fputs(kModsUsage, stderr);
        return 2;
    }
    const std::string& key = args[0];
    const std::filesystem::path out = args[1];
    std::error_code ec;
    std::filesystem::create_directories(out / "mods-1", ec);
    const testworld::World world = testworld::buildWorld(testworld::Options{});
    const Bytes& gog = *world.parts.at("exe-gog");
    const Bytes& cd = *world.parts.at("exe-cd");
    Bytes shim1020 = *world.parts.at("shim-1.0.20");
    if (args.size() == 4) {
        std::ifstream in(args[3].substr(12), std::ios::binary);
        shim1020.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
    };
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
        if (p.tamper) package[sig.size() + body.size() / 2] ^= 0x01;
        made[p.name] = package;
        if (!write(out / (std::string(p.name) + ".r3mod"), package)) return 1;
    }
    // The archives the test server offers under release tag "mods-1".
    const struct {
        int id;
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
    };
    for (const auto& a : archives) {
        const Bytes extra = a.extra ? Bytes{0x55, 0x54, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00} : Bytes{};
        if (!write(out / "mods-1" / (std::to_string(a.id) + ".zip"),
                   testworld::modArchive(a.member, made.at(a.package), a.method, extra)))
            return 1;
    }
    return writeHdPackages(key, out, world, shim1020);
}

}  // namespace r3tool
