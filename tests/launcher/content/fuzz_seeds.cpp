// Writes the seed corpora of the reader and feed fuzz targets (tests/fuzz/corpus/...):
// small valid inputs of each format, deterministic, made with the libraries the
// launcher links.   fuzz_seeds CORPUS-ROOT
#include "launcher/content/balancing05.h"
#include "launcher/base/sha256.h"
#include "launcher/content/balancing_options.h"
#include "testworld/gen/balancing.h"
#include "testworld/gen/fxp_release.h"
#include "testworld/gen/game_files.h"
#include "testworld/gen/world.h"
#include "tests/launcher/content/pack_fixtures.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using launcher::Bytes;

namespace {
void write(const fs::path& dir, const std::string& name, const Bytes& b) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
Bytes le32(std::uint32_t v) { return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16), Bytes::value_type(v >> 24)}; }
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    fs::path root = argv[1];
    Bytes text = r3test::bytesOf("RASENKO 3 HD test world seed text, repeated repeated repeated.\n");
    Bytes mixed = cat(r3test::pattern(300, 5), text);

    // inflate: [format][limit lo][limit hi] stream
    write(root / "inflate", "zlib-text", cat({1, 0xFF, 0x00}, r3test::zlibOf(text)));
    write(root / "inflate", "raw-mixed", cat({0, 0xFF, 0x01}, r3test::deflateOf(mixed)));
    write(root / "inflate", "zlib-over-limit", cat({1, 0x10, 0x00}, r3test::zlibOf(mixed)));

    // zip_member: one stored member named 6100001.r3mod
    Bytes body = cat(r3test::bytesOf("R3MOD1"), r3test::pattern(40, 9));
    auto u16 = [](std::uint16_t v) { return Bytes{Bytes::value_type(v), Bytes::value_type(v >> 8)}; };
    Bytes header = cat(cat(cat(le32(0x04034B50), u16(10)), cat(u16(0), u16(0))), cat(le32(0), le32(0)));
    header = cat(cat(header, le32(static_cast<std::uint32_t>(body.size()))), le32(static_cast<std::uint32_t>(body.size())));
    header = cat(cat(header, u16(13)), u16(0));
    Bytes zip = cat(cat(header, r3test::bytesOf("6100001.r3mod")), body);
    write(root / "zip_member", "stored", zip);
    write(root / "zip_member", "with-central-directory", cat(zip, r3test::bytesOf("PK\x01\x02")));

    // read_blocks: [count-1] entries (offset, stored, size) container
    Bytes a = cat({1}, r3test::zlibOf(text)), b = cat({2}, r3test::bzipOf(mixed));
    Bytes container = cat(cat(r3test::bytesOf("BANNER"), a), b);
    Bytes table = {1};
    table = cat(cat(cat(table, le32(6)), le32(static_cast<std::uint32_t>(a.size()))), le32(static_cast<std::uint32_t>(text.size())));
    table = cat(cat(cat(table, le32(static_cast<std::uint32_t>(6 + a.size()))), le32(static_cast<std::uint32_t>(b.size()))),
                le32(static_cast<std::uint32_t>(mixed.size())));
    write(root / "read_blocks", "zlib-and-bzip2", cat(table, container));

    // byte_cursor: [op u32] then a string (odd op) or a field read (even op)
    Bytes cursor = cat(cat(le32(1), le32(5)), r3test::bytesOf("Bande"));
    cursor = cat(cat(cursor, le32(0x0300)), r3test::bytesOf("rest of the buffer"));
    write(root / "byte_cursor", "string-then-field", cursor);

    // feed: the ten lines; the signature is stubbed in the target, any 768 digits do.
    std::string feed = "R3HD-FAN-3\nserial 12\nlauncher 0.7.3\nhd 1.0.28.1\nbalancing 1.2\nligenreform D6.1\n"
                       "balancing-id 700001\nhd-id 0\npackage 1234 " + std::string(64, 'a') + " 4102444800\nsignature " +
                       std::string(768, '0') + "\n";
    write(root / "feed", "full", r3test::bytesOf(feed));
    std::string noPackage = feed;
    std::size_t value = noPackage.find("package ") + 8;
    noPackage.replace(value, noPackage.find('\n', value) - value, "-");
    write(root / "feed", "no-package", r3test::bytesOf(noPackage));
    write(root / "feed", "release", r3test::bytesOf(R"({"url":"x","tag_name": "v1.50","name":"FXP 1.50"})"));

    // mod_package: a package (signature stubbed in the target) with two Balancing blocks:
    // one for an unknown original, read for form to its end, and one for the GOG
    // original, which stops at the digest of the fresh original; and the same package in
    // a mod archive.
    auto str = [&](const std::string& t) { return cat(le32(static_cast<std::uint32_t>(t.size())), r3test::bytesOf(t)); };
    auto blob = [&](const Bytes& b) { return cat(le32(static_cast<std::uint32_t>(b.size())), b); };
    Bytes pkg = cat(Bytes(384, 0), r3test::bytesOf("R3MOD1"));
    pkg = cat(cat(cat(pkg, str("balancing")), cat(str("0.5"), str("0.6"))), cat(le32(4102444800u), le32(2)));
    const std::string gog = launcher::toUtf8(launcher::balancing05().editions.at(0).originalSha);
    for (const std::string& original : {std::string(64, '0'), gog}) {
        pkg = cat(cat(cat(pkg, str(original)), str(std::string(64, 'f'))), le32(22));
        for (std::size_t i = 0; i < 22; ++i)
            pkg = cat(cat(pkg, str(launcher::balancingOptions().at(i).key)), le32(launcher::balancingOptions()[i].needs));
        pkg = cat(cat(pkg, le32(392)), le32(2));
        pkg = cat(cat(cat(pkg, le32(3)), le32(0x120010)), cat(blob({1, 2, 3}), blob({4, 5, 6})));
        pkg = cat(cat(cat(pkg, le32(22)), le32(0x136)), cat(blob({1, 0}), blob({3, 0})));
        pkg = cat(pkg, blob(r3test::pattern(64, 3)));
    }
    write(root / "mod_package", "two-blocks", pkg);
    Bytes member = cat(cat(cat(le32(0x04034B50), u16(20)), cat(u16(0), u16(0))), cat(le32(0), le32(0)));
    member = cat(cat(member, le32(static_cast<std::uint32_t>(pkg.size()))), le32(static_cast<std::uint32_t>(pkg.size())));
    member = cat(cat(cat(member, u16(15)), u16(0)), r3test::bytesOf("Balancing.r3mod"));
    write(root / "mod_package", "archive", cat(member, pkg));
    // The test world's own Balancing package (signature stubbed): its GOG and RF/CD blocks
    // match the world's programs, so the target goes through the patch records to the
    // checksum of the result. The first signature byte picks the mask (none, all, some).
    const testworld::World world = testworld::buildWorld(testworld::Options{});
    const Bytes worldBody = testworld::balancingPackageBody(*world.parts.at("exe-gog"), *world.parts.at("exe-cd"),
                                                            testworld::BalancingPackageSpec{});
    const char* worldNames[3] = {"world-package", "world-package-all-options", "world-package-some-options"};
    for (std::uint8_t m = 0; m < 3; ++m) {
        Bytes signature(384, 0);
        signature[0] = m;
        write(root / "mod_package", worldNames[m], cat(signature, worldBody));
    }
    // fxp_tables: [option states] script; the world's two scripts and a small one per section.
    {
        using namespace testworld;
        const Bytes rch[3] = {dialogFile(1, DialogState::Plain), dialogFile(1, DialogState::Fxp),
                              dialogFile(1, DialogState::FxpWithS)};
        for (const char* v : {"1.50", "1.47.1"}) {
            const FxpRelease r = fxpRelease(v, rch[0], rch[1], rch[2], eventTexts(false), eventTexts(true));
            write(root / "fxp_tables", std::string("script-") + v, cat({0x41}, r3test::bytesOf(r.script)));
        }
        write(root / "fxp_tables", "small",
              cat({0x48}, r3test::bytesOf("$Exe = @{\n@{ Gruppe = 'S'; Offset = 0x10; Alt = @('1017'); Neu = 'aabb' }\n"
                                           "@{ Gruppe = 'E'; Offset = 0x0; Alt = @('00'); Neu = 'FF' }\n"
                                           "$Saq = @{\n@{ Nr = 2; Alt = '7a776569'; Neu = '7a776f' }\n")));
    }

    // hd_index: count 2, the shim and one picture, their raw deflate data behind the index
    // (the target fetches from its own input); the picture lists one accepted digest.
    {
        auto str = [](const std::string& v) { return cat(le32(static_cast<std::uint32_t>(v.size())), r3test::bytesOf(v)); };
        auto shaHex = [](const Bytes& b) { return launcher::sha256Hex(b.data(), b.size()); };
        const Bytes shim = r3test::bytesOf("a newer shim build"), picture = cat(r3test::pattern(200, 3), text);
        const Bytes shimData = r3test::deflateOf(shim), pictureData = r3test::deflateOf(picture);
        auto row = [&](const std::string& path, const Bytes& file, const Bytes& stored, std::uint32_t offset,
                       bool accepted) {
            Bytes r = cat(cat(str(path), str(shaHex(file))), le32(7));
            r = cat(cat(cat(cat(r, le32(offset)), le32(static_cast<std::uint32_t>(stored.size()))),
                        le32(static_cast<std::uint32_t>(file.size()))), le32(accepted ? 1 : 0));
            return accepted ? cat(r, str(std::string(64, 'a'))) : r;
        };
        const std::size_t head = 4 + row("D3D_Dll.dll", shim, shimData, 0, false).size() +
                                 row("HDAssets/backgrounds/a.bmp", picture, pictureData, 0, true).size();
        const auto shimAt = static_cast<std::uint32_t>(head);
        const auto pictureAt = static_cast<std::uint32_t>(head + shimData.size());
        Bytes index = cat(cat(le32(2), row("D3D_Dll.dll", shim, shimData, shimAt, false)),
                          row("HDAssets/backgrounds/a.bmp", picture, pictureData, pictureAt, true));
        write(root / "hd_index", "shim-and-picture", cat(cat(index, shimData), pictureData));
    }
    // d61_raw_archive: [count-1][piece/64] rows (offset, stored, size, path) archive; a
    // stored and a deflated member with a gap, fed in pieces of 65 bytes.
    {
        auto row = [&](std::uint32_t offset, std::size_t stored, std::size_t size, std::uint8_t path) {
            return cat(cat(cat(le32(offset), le32(static_cast<std::uint32_t>(stored))), le32(static_cast<std::uint32_t>(size))),
                       {path});
        };
        const Bytes plain = r3test::pattern(120, 7), packed = r3test::deflateOf(text);
        const Bytes archive = cat(cat(cat(r3test::bytesOf("PK\x03\x04"), plain), r3test::pattern(40, 8)), packed);
        Bytes rows = cat(row(4, plain.size(), plain.size(), 0),
                         row(static_cast<std::uint32_t>(164), packed.size(), text.size(), 1));
        write(root / "d61_raw_archive", "stored-and-deflated", cat(cat({1, 1}, rows), archive));
        write(root / "d61_raw_archive", "escaping-path", cat(cat({0, 0}, row(4, plain.size(), plain.size(), 2)), archive));
    }
    // d61_banners: [count-1] rows (offset, stored, size, name) container; a zlib and a bzip2 block.
    {
        auto row = [&](std::size_t offset, std::size_t stored, std::size_t size, std::uint8_t name) {
            return cat(cat(cat(le32(static_cast<std::uint32_t>(offset)), le32(static_cast<std::uint32_t>(stored))),
                           le32(static_cast<std::uint32_t>(size))),
                       {name});
        };
        const Bytes z = cat({1}, r3test::zlibOf(mixed)), bz = cat({2}, r3test::bzipOf(text));
        const Bytes container = cat(cat(r3test::bytesOf("MZ"), z), bz);
        Bytes rows = cat(row(2, z.size(), mixed.size(), 0), row(2 + z.size(), bz.size(), text.size(), 1));
        write(root / "d61_banners", "zlib-and-bzip2", cat(cat({1}, rows), container));
    }
    return 0;
}
