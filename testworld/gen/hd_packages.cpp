/*
 * Turns one list of changed files into the bodies of two update packages. hdUpdateFiles makes the
 * list, pairing new bytes with the digest of the bytes they replace; hdInlineBody and
 * hdIndexPackage both start from packageHeader and append one record per file. The inline form
 * carries zlib streams in its records, the index form only points into an archive of raw deflate
 * data. Nothing marks the fields, so their order here is the format.
 */
#include "testworld/gen/hd_packages.h"

#include "testworld/gen/balancing.h"
#include "testworld/gen/hd_pack.h"

#include <lodepng.h>

namespace testworld {

namespace {

void u32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void str(Bytes& b, const std::string& s) {
    u32(b, static_cast<std::uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
void blob(Bytes& b, const Bytes& d) {
    u32(b, static_cast<std::uint32_t>(d.size()));
    b.insert(b.end(), d.begin(), d.end());
}

// A compression error gives an empty vector, which deflateOf passes on as empty.
Bytes zlibOf(const Bytes& bytes) {
    std::vector<unsigned char> out;
    LodePNGCompressSettings settings;
    lodepng_compress_settings_init(&settings);
    if (lodepng::compress(out, bytes.data(), bytes.size(), settings) != 0) return {};
    return Bytes(out.begin(), out.end());
}

// The raw deflate data inside a zlib stream (2-byte header, Adler-32 trailer).
Bytes deflateOf(const Bytes& bytes) {
    const Bytes z = zlibOf(bytes);
    // Six bytes are header and trailer alone; with fewer, the two iterators would cross.
    return z.size() > 6 ? Bytes(z.begin() + 2, z.end() - 4) : Bytes{};
}

}  // namespace

std::vector<HdUpdateFile> hdUpdateFiles(const World& world, const Bytes& shim1020) {
    // The old digests below fit only a base whose hdExtraFiles came from the same seed.
    const std::uint64_t seed = 1;
    std::vector<HdUpdateFile> files;
    files.push_back({"D3D_Dll.dll", sha256Hex(shim1020), *world.parts.at("shim-1.0.28")});
    for (const HdFile& f : hdExtraFiles(seed)) {
        if (f.path == "HDAssets\\sprites\\ball.tga" || f.path == "HDAssets\\sprites\\pfeil-links.tga")
            files.push_back({f.path, sha256Hex(*f.bytes), tgaImage(seed, f.path + " 1.0.28", 32, 32)});
        if (f.path == "HDAssets\\sprites.tsv") {
            Bytes next = *f.bytes;
            const std::string line = "# 1.0.28\n";
            next.insert(next.end(), line.begin(), line.end());
            files.push_back({f.path, sha256Hex(*f.bytes), next});
        }
    }
    files.push_back({"HDAssets\\sprites\\anzeige-1028.tga", "-",
                     tgaImage(seed, "HDAssets\\sprites\\anzeige-1028.tga", 16, 16)});
    return files;
}

Bytes packageHeader(const std::string& kind, const std::string& from, const std::string& to, std::uint32_t expiry,
                    std::uint32_t count) {
    // The six magic bytes stand bare, while the three strings after them each carry a 32-bit
    // length.
    Bytes b = {'R', '3', 'M', 'O', 'D', '1'};
    str(b, kind);
    str(b, from);
    str(b, to);
    u32(b, expiry);
    u32(b, count);
    return b;
}

Bytes hdInlineBody(const std::string& from, const std::string& to, std::uint32_t expiry,
                   const std::vector<HdUpdateFile>& files) {
    Bytes b = packageHeader("hd", from, to, expiry, static_cast<std::uint32_t>(files.size()));
    for (const HdUpdateFile& f : files) {
        str(b, f.path);
        str(b, f.oldSha);
        str(b, sha256Hex(f.bytes));
        // This is the unpacked size; blob then writes the packed length in front of the stream.
        u32(b, static_cast<std::uint32_t>(f.bytes.size()));
        blob(b, zlibOf(f.bytes));
    }
    return b;
}

HdIndexPackage hdIndexPackage(const std::string& to, std::uint32_t expiry, std::uint32_t archiveId,
                              const std::vector<HdUpdateFile>& files, const std::string& notAccepted) {
    const std::string member = "HD-Daten.bin";
    // The member's data begin after the 30-byte local header and the name.
    const std::uint32_t dataStart = static_cast<std::uint32_t>(30 + member.size());
    Bytes data;
    HdIndexPackage p;
    p.body = packageHeader("hd-index", "0.0", to, expiry, static_cast<std::uint32_t>(files.size()));
    for (const HdUpdateFile& f : files) {
        const Bytes raw = deflateOf(f.bytes);
        str(p.body, f.path);
        str(p.body, sha256Hex(f.bytes));
        u32(p.body, archiveId);
        // Taken before this file's data are appended, so it is where they begin: the name has 12
        // characters, which puts the first file at 42, and one of 100 packed bytes puts the second
        // at 142.
        u32(p.body, dataStart + static_cast<std::uint32_t>(data.size()));
        u32(p.body, static_cast<std::uint32_t>(raw.size()));
        u32(p.body, static_cast<std::uint32_t>(f.bytes.size()));
        const bool accepts = f.oldSha != "-" && f.path != notAccepted;
        // The number of accepted old digests, 0 or 1; a digest follows only after a 1.
        u32(p.body, accepts ? 1u : 0u);
        if (accepts) str(p.body, f.oldSha);
        data.insert(data.end(), raw.begin(), raw.end());
    }
    p.archive = modArchive(member, data);
    return p;
}

}  // namespace testworld
