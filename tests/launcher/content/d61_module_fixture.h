#pragma once
// A small D6.1 world made in memory: a plain program of the real layout sizes and a balanced
// one with Balancing "0.5.1" regions, module data with records in both layouts and the three
// season templates, a raw data archive with stored and deflated members, a banner program
// with zlib and bzip2 blocks, and the tables that prove them.
#include "launcher/base/paths.h"
#include "launcher/base/sha256.h"
#include "launcher/content/balancing05.h"
#include "launcher/content/d61_module.h"
#include "launcher/profiles/profile.h"
#include "tests/launcher/content/pack_fixtures.h"
#include "tests/support/memory_seam.h"

#include <cstdio>
#include <string>
#include <vector>

namespace r3test::d61w {

using launcher::Bytes;
using launcher::Text;

inline std::string digestOf(const Bytes& b) {
    return b.empty() ? launcher::sha256Hex("", 0) : launcher::sha256Hex(b.data(), b.size());
}
inline Text textDigest(const Bytes& b) { return launcher::fromUtf8(digestOf(b)); }
inline std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes le(std::uint64_t v, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}
inline Bytes record(std::uint32_t offset, const Bytes& bytes) { return join({le(offset, 4), le(bytes.size(), 2), bytes}); }
inline Bytes seasonTemplate(const Bytes& bytes) { return join({le(bytes.size(), 2), bytes}); }

// A stored ZIP member as the module archive carries it.
inline Bytes storedZip(std::string_view name, const Bytes& data) {
    return join({le(0x04034B50, 4), le(20, 2), le(0, 2), le(0, 2), le(0, 4), le(0, 4), le(data.size(), 4),
                 le(data.size(), 4), le(name.size(), 2), le(0, 2), Bytes(name.begin(), name.end()), data});
}
inline Bytes lengthString(std::string_view s) { return join({le(s.size(), 4), Bytes(s.begin(), s.end())}); }

struct World {
    // The real layout sizes, or (small) a layout scaled down for the tests that build many times.
    std::uint32_t kPlain = 4984899, kBalanced = 5013504, kPlainAfter = 4997120, kAfter = 5021696;
    std::uint32_t secondRegions = 4900000;
    launcher::d61::Tables tables;
    Bytes plain;      // the unchanged program
    Bytes balanced;   // Balancing 0.5.1 with every option off, before D6.1
    Bytes data;       // module data
    Bytes archive;    // the raw data archive
    Bytes bannerProgram;
    std::vector<Bytes> banners;  // in table order
    std::vector<Bytes> finalFiles;  // "Data.g4" files in table order, as D6.1 leaves them
    Bytes appendix = bytesOf("APPX"), mid = bytesOf("MI"), head = bytesOf("HDR"), last = {0xEE};
    std::vector<Bytes> templates = {bytesOf("template north"), bytesOf("template east"), bytesOf("template south")};
    static constexpr std::uint32_t kEditAt = 7000;

    std::uint32_t regionAt(std::uint32_t option, int second) const { return (second ? secondRegions : 20000) + option * 64; }
    static Bytes regionBytes(std::uint32_t option, bool on) { return pattern(8, option * 2 + on + 100); }

    // The module data with other records.
    Bytes dataWith(const std::vector<Bytes>& records) const {
        Bytes out;
        for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
        for (const Bytes& t : templates) {
            const Bytes s = seasonTemplate(t);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }

    // The balanced program with the options of `mask` on, before or after D6.1.
    Bytes withMask(std::uint32_t mask, bool after) const {
        Bytes p = after ? balancedAfter : balanced;
        for (std::uint32_t k = 0; k < 24; ++k) {
            const Bytes r = regionBytes(k, (mask >> k) & 1);
            std::copy(r.begin(), r.begin() + 4, p.begin() + regionAt(k, 0));
            std::copy(r.begin() + 4, r.end(), p.begin() + regionAt(k, 1));
        }
        launcher::storePeImageChecksum(p, 392);
        return p;
    }
    Bytes plainAfter, balancedAfter;

    // The data members: name, final bytes, whether stored deflated, and the bytes in the
    // archive before the edits.
    struct Member {
        Text path;
        Bytes archived;
        bool deflated;
    };
    std::vector<Member> members() const {
        Bytes land = pattern(60, 5);
        land[10] = '7', land[11] = '6';   // 13,879 at 10
        land[40] = '3', land[41] = '7';   // 14,131 at 40
        return {
            {u"AVereine.sav", pattern(300, 1), true},
            {u"LandDeut.sav", land, false},
            {u"LigaRLNo.sav", bytesOf("archived north"), false},
            {u"LigaRLOs.sav", bytesOf("archived east"), true},
            {u"LigaRLSu.sav", bytesOf("archived south"), false},
            {u"Wappen/own.bmp", bytesOf("archive's coat of arms"), false},
            {u"Wappen/v1.bmp", pattern(500, 9), true},
        };
    }

    // The archive from the members (after a gap, as the real one has headers between them),
    // with the tables' rows and the final files.
    void makeArchive(const std::vector<Member>& ms) {
        archive = bytesOf("PK-header");
        tables.data.clear();
        finalFiles.clear();
        for (const Member& m : ms) {
            const Bytes stored = m.deflated ? deflateOf(m.archived) : m.archived;
            launcher::d61::DataRow row;
            row.path = m.path;
            row.offset = static_cast<std::uint32_t>(archive.size());
            row.stored = static_cast<std::uint32_t>(stored.size());
            row.size = static_cast<std::uint32_t>(m.archived.size());
            archive.insert(archive.end(), stored.begin(), stored.end());
            archive.insert(archive.end(), 7, 0x55);
            Bytes final = m.archived;
            if (m.path == u"LigaRLNo.sav") final = templates[0];
            if (m.path == u"LigaRLOs.sav") final = templates[1];
            if (m.path == u"LigaRLSu.sav") final = templates[2];
            if (m.path == u"LandDeut.sav") {
                final[40] = '0', final.erase(final.begin() + 41);
                final[10] = '0', final.erase(final.begin() + 11);
            }
            row.sha256 = digestOf(final);
            tables.data.push_back(row);
            finalFiles.push_back(final);
        }
        tables.rawArchive = {archive.size(), digestOf(archive)};
    }

    explicit World(bool small = false) {
        using namespace launcher::d61;
        if (small) kPlain = 40000, kBalanced = 60000, kAfter = 70000, kPlainAfter = 70000 - 0x6000, secondRegions = 50000;
        ProgramFacts& f = tables.program;
        f.size[0][0] = kPlain, f.size[0][1] = kBalanced, f.size[1][0] = kPlainAfter, f.size[1][1] = kAfter;
        f.checksumOffset = 392;

        // The plain program and what D6.1 makes of it: the header record skipped, the
        // appendix record moved down by 0x6000, one byte edit, the checksum.
        plain = pattern(kPlain, 3);
        tables.byteEdits = {{kEditAt, plain[kEditAt], static_cast<std::uint8_t>(plain[kEditAt] ^ 0xFF)}};
        data = dataWith({record(100, head), record(5000, mid), record(kBalanced, appendix), record(kAfter - 1, last)});
        plainAfter = plain;
        plainAfter.resize(kPlainAfter, 0);
        std::copy(mid.begin(), mid.end(), plainAfter.begin() + 5000);
        std::copy(appendix.begin(), appendix.end(), plainAfter.begin() + (kBalanced - 0x6000));
        plainAfter[kPlainAfter - 1] = last[0];
        plainAfter[kEditAt] ^= 0xFF;
        launcher::storePeImageChecksum(plainAfter, 392);
        f.plainBefore = digestOf(plain);
        f.plainAfter = digestOf(plainAfter);

        // The balanced program: every record where it says, no byte edits.
        balanced = pattern(kBalanced, 4);
        balancedAfter = balanced;
        balancedAfter.resize(kAfter, 0);
        std::copy(head.begin(), head.end(), balancedAfter.begin() + 100);
        std::copy(mid.begin(), mid.end(), balancedAfter.begin() + 5000);
        std::copy(appendix.begin(), appendix.end(), balancedAfter.begin() + kBalanced);
        balancedAfter[kAfter - 1] = last[0];
        BalancingRegions b;
        b.version = u"0.5.1", b.count = 24;
        for (std::uint32_t k = 0; k < 24; ++k) {
            b.regions.push_back({regionAt(k, 0), 4, k});
            b.regions.push_back({regionAt(k, 1), 4, k});
            b.off.push_back(digestOf(regionBytes(k, false)));
            b.on.push_back(digestOf(regionBytes(k, true)));
        }
        auto zeroed = [&](Bytes p) {
            for (const Region& r : b.regions) std::fill(p.begin() + r.offset, p.begin() + r.offset + r.length, 0);
            std::fill(p.begin() + 392, p.begin() + 396, 0);
            return digestOf(p);
        };
        b.baseBefore = zeroed(balanced);
        b.baseAfter = zeroed(balancedAfter);
        f.balancing.push_back(b);

        tables.landDeut = {{40, 14131}, {10, 13879}};
        makeArchive(members());

        // Banners: zlib and bzip2 blocks at their places in a program with other bytes around.
        bannerProgram = bytesOf("MZ banner program");
        const char16_t* names[] = {u"kom1.bmp", u"kom2.bmp", u"kom999.bmp", u"Bande01.bmp"};
        for (int i = 0; i < 4; ++i) {
            const Bytes pic = pattern(200 + 50 * i, 20 + i);
            const Bytes block = i % 2 ? join({{2}, bzipOf(pic)}) : join({{1}, zlibOf(pic)});
            launcher::BlockEntry e;
            e.name = names[i];
            e.offset = static_cast<std::uint32_t>(bannerProgram.size());
            e.stored = static_cast<std::uint32_t>(block.size());
            e.size = static_cast<std::uint32_t>(pic.size());
            e.sha256 = digestOf(pic);
            bannerProgram.insert(bannerProgram.end(), block.begin(), block.end());
            bannerProgram.insert(bannerProgram.end(), 3, 0);
            tables.banners.push_back(e);
            banners.push_back(pic);
        }
        tables.bannerProgram = {bannerProgram.size(), digestOf(bannerProgram)};
        tables.r1 = launcher::fromUtf8(std::string(64, 'e'));
    }

    // The real shape (the benchmark): 877 data files, 75 of them at the top, the rest below
    // "Wappen", half of them deflated, and 518 pictures of the real sizes in zlib and bzip2
    // blocks; the bytes are text-like, so that they pack about as well as the real ones.
    static Bytes textLike(std::size_t n, unsigned seed) {
        Bytes b = pattern(n, seed);
        for (auto& c : b) c = static_cast<std::uint8_t>('a' + c % 12);
        return b;
    }
    void realShape() {
        std::vector<Member> ms = members();
        for (std::size_t k = ms.size(); k < 877; ++k) {
            const Text path = k < 75 ? u"Datei" + launcher::decimal(k) + u".sav" : u"Wappen/w" + launcher::decimal(k) + u".bmp";
            ms.push_back({path, textLike(2000 + (k * 7919) % 12000, static_cast<unsigned>(k)), k % 2 == 0});
        }
        makeArchive(ms);
        bannerProgram = bytesOf("MZ banner program");
        tables.banners.clear();
        banners.clear();
        for (std::size_t i = 0; i < 518; ++i) {
            const Text name = i < 480   ? u"kom" + launcher::decimal(i + 1) + u".bmp"
                              : i == 480 ? Text(u"kom700.bmp")
                              : i == 481 ? Text(u"kom999.bmp")
                                         : u"Bande" + Text(i - 481 < 10 ? u"0" : u"") + launcher::decimal(i - 481) + u".bmp";
            const std::size_t size = i < 481 ? 24630 : i == 481 ? 9272 : 2268;
            const Bytes pic = textLike(size, static_cast<unsigned>(1000 + i));
            const Bytes block = i % 4 == 3 ? join({{2}, bzipOf(pic)}) : join({{1}, zlibOf(pic)});
            launcher::BlockEntry e;
            e.name = name;
            e.offset = static_cast<std::uint32_t>(bannerProgram.size());
            e.stored = static_cast<std::uint32_t>(block.size());
            e.size = static_cast<std::uint32_t>(pic.size());
            e.sha256 = digestOf(pic);
            bannerProgram.insert(bannerProgram.end(), block.begin(), block.end());
            tables.banners.push_back(e);
            banners.push_back(pic);
        }
        tables.bannerProgram = {bannerProgram.size(), digestOf(bannerProgram)};
    }

    // An FXP 1.50 patch script whose 120 "$Exe" lines (group B) lie where neither D6.1 nor
    // Balancing touch the program, with the bytes those places hold in `program`.
    static constexpr std::uint32_t kFxpAt = 30000;
    static std::string fxpScript(const Bytes& program) {
        static const char* hex = "0123456789abcdef";
        auto h = [&](std::uint8_t a, std::uint8_t b) {
            return std::string{hex[a >> 4], hex[a & 15], hex[b >> 4], hex[b & 15]};
        };
        std::string s = "$Exe = @{\n";
        for (std::uint32_t i = 0; i < 120; ++i) {
            const std::uint32_t at = kFxpAt + i * 16;
            char offset[16];
            std::snprintf(offset, sizeof offset, "%X", at);
            s += "@{ Gruppe = 'B'; Offset = 0x" + std::string(offset) + "; Alt = @('" + h(program[at], program[at + 1]) +
                 "'); Neu = '" + h(program[at] ^ 0x5A, program[at + 1] ^ 0xA5) + "' }\n";
        }
        return s + "}\n$Rch = @{\n}\n";
    }
    // `program` with those lines installed.
    static Bytes withFxp(Bytes program) {
        for (std::uint32_t i = 0; i < 120; ++i) {
            const std::uint32_t at = kFxpAt + i * 16;
            program[at] ^= 0x5A, program[at + 1] ^= 0xA5;
        }
        return program;
    }

    // A plain or balanced record for a program in this world.
    launcher::Profile profile(std::uint32_t mask) const {
        launcher::Profile p;
        p.name = u"Quelle";
        p.edition = 0;
        p.hdMode = false;
        p.balancingMask = mask;
        if (mask != 0) p.balancingVersion = u"0.5.1", p.balancingCount = 24;
        p.exeDigest = textDigest(mask ? withMask(mask, false) : plain);
        return p;
    }
    Bytes programFor(std::uint32_t mask) const { return mask ? withMask(mask, false) : plain; }
    Bytes programAfter(std::uint32_t mask) const { return mask ? withMask(mask, true) : plainAfter; }

    // The module archive with `body` signed by a check that accepts "good".
    static Bytes moduleArchive(const Bytes& body, bool goodSignature = true) {
        Bytes package(384, goodSignature ? 'G' : 'B');
        package.insert(package.end(), body.begin(), body.end());
        return storedZip("Bundesliga.r3mod", package);
    }
    static bool signatureCheck(const std::string&, const Bytes& signature) { return signature[0] == 'G'; }
    Bytes moduleBody(const Bytes& zlib, std::uint32_t expiry = 2000000000, std::string_view kind = "bundesliga",
                     std::string_view from = "0.5.1", std::string_view to = "6.1", std::uint32_t count = 1) const {
        return join({bytesOf("R3MOD1"), lengthString(kind), lengthString(from), lengthString(to), le(expiry, 4),
                     le(count, 4), le(zlib.size(), 4), zlib});
    }
};

}  // namespace r3test::d61w
