/*
 * Signs a set of HD update bodies and writes each one as signature followed by body, the good
 * packages beside twins that depart from them in one respect. The inline bodies share one file
 * list, while the index body has its data in a separate archive that is written last. The target
 * directories must exist beforehand, because nothing here creates them; runModsCommand makes
 * OUT/mods-1 before it calls in.
 */
#include "tools/r3tool/hd_mods.h"

#include "testworld/gen/balancing.h"
#include "testworld/gen/hd_packages.h"
#include "tools/r3tool/keys.h"

#include <cstdio>
#include <fstream>

namespace r3tool {

namespace {

// Replaces an existing file; when the directory is missing the stream fails to open and the result
// is false.
bool write(const std::filesystem::path& p, const testworld::Bytes& b) {
    std::ofstream o(p, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(o);
}

}  // namespace

int writeHdPackages(const std::string& key, const std::filesystem::path& out, const testworld::World& world,
                    const testworld::Bytes& shim1020) {
    using testworld::Bytes;
    constexpr std::uint32_t kExpiry = 4102444800u;  // 2100-01-01
    const auto files = testworld::hdUpdateFiles(world, shim1020);
    // The shim twin expects no shim where the profile has one: the update must stop.
    std::vector<testworld::HdUpdateFile> shimTwin;
    // Entries other than D3D_Dll.dll keep their old hash, so this one expectation is all that
    // differs from the good package.
    for (const auto& f : files)
        shimTwin.push_back({f.path, f.path == "D3D_Dll.dll" ? std::string(1, '-') : f.oldSha, f.bytes});
    // The number 7321 must match the name under which index.archive is written at the end.
    const testworld::HdIndexPackage index =
        testworld::hdIndexPackage("1.0.28", kExpiry, 7321, files, "HDAssets\\sprites\\pfeil-links.tga");
    struct Package {
        const char* name;
        Bytes body;
        bool tamper;
    };
    const Package packages[] = {
        {"hd-1.0.28", testworld::hdInlineBody("1.0.20", "1.0.28", kExpiry, files), false},
        {"hd-1.0.28-tampered", testworld::hdInlineBody("1.0.20", "1.0.28", kExpiry, files), true},
        {"hd-1.0.28-shim-twin", testworld::hdInlineBody("1.0.20", "1.0.28", kExpiry, shimTwin), false},
        {"hd-1.0.28-expired", testworld::hdInlineBody("1.0.20", "1.0.28", 1000000000u, files), false},
        {"hd-index-1.0.28", index.body, false},
    };
    const struct {
        int id;
        const char* package;
    } archives[] = {{7320, "hd-1.0.28"}, {7322, "hd-index-1.0.28"}};
    for (const Package& p : packages) {
        Bytes sig;
        if (auto err = signBody(key, p.body, sig); !err.empty()) {
            std::fprintf(stderr, "r3tool: %s\n", err.c_str());
            return 1;
        }
        Bytes package = sig;
        package.insert(package.end(), p.body.begin(), p.body.end());
        // Flipped after signing, so the signature no longer fits: with a 384-byte signature and a
        // 1000-byte body, index 884 changes.
        if (p.tamper) package[sig.size() + p.body.size() / 2] ^= 0x01;
        if (!write(out / (std::string(p.name) + ".r3mod"), package)) return 1;
        // Packages without an entry in archives, such as the twins, are written as .r3mod only.
        for (const auto& a : archives)
            if (std::string(a.package) == p.name &&
                !write(out / "mods-1" / (std::to_string(a.id) + ".zip"), testworld::modArchive("HD.r3mod", package)))
                return 1;
    }
    // The index's data, fetched in byte ranges.
    if (!write(out / "mods-1" / "7321.zip", index.archive)) return 1;
    return 0;
}

}  // namespace r3tool
