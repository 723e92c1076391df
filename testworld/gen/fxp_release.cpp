/*
 * Builds the parts of the FXP patch that must agree byte for byte: a region of program bytes, an
 * installer script whose lines give old and new bytes for that region, and ZIP archives holding
 * the script. The region comes from one fixed random stream, so writeFxpProgramBytes and
 * fxpRelease agree without passing data to each other. fxpRelease writes the script text, counts
 * its lines and packs it, keeping the position and length of the compressed script. fxpWorldFiles
 * takes the finished releases and derives damaged copies from them, and fxpTable records their
 * sizes, digests and counts as build data.
 */
#include "testworld/gen/fxp_release.h"

#include "testworld/gen/random.h"
#include "testworld/gen/world.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

namespace testworld {
namespace {

// The region's bytes do not follow the world's seed: both editions' programs (made from
// different seeds) carry the same ones, as the real programs share the code FXP fixes.
constexpr std::uint64_t kRegionSeed = 0x4658503135300001ull;
// Distance between the starts of two patched runs in the region. The last of 120 lines starts at
// 119 * 0x80 = 0x3B80 and is at most 16 bytes long, so the runs do not overlap and stay inside the
// region's 0x4000 bytes.
constexpr std::uint32_t kLineStride = 0x80;

// A new Random with the same seed and label restarts the stream, so repeated calls return equal
// bytes. The old bytes in the script match the program image because of this.
Bytes regionBytes() {
    Random r(kRegionSeed, "fxp-program");
    return r.bytes(kFxpProgramRegionSize);
}

std::string hex(const std::uint8_t* p, std::size_t n, bool upper = false) {
    static const char* lower = "0123456789abcdef";
    static const char* up = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += (upper ? up : lower)[p[i] >> 4];
        out += (upper ? up : lower)[p[i] & 15];
    }
    return out;
}
// The cast to unsigned bytes matters for umlauts: 0xE4 must index the digit table as 14 and 4, not
// as a negative number.
std::string hex(const std::string& s, bool upper = false) {
    return hex(reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), upper);
}

std::string offsetHex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// The bytes that differ between two states of the dialog file, as one run.
std::pair<std::size_t, std::size_t> changedRun(const Bytes& a, const Bytes& b) {
    // Equal bytes between the first and the last difference belong to the run, so one script line
    // covers it. The two states must differ in at least one byte. Differences at 0x1200 and
    // 0x1227, for example, give {0x1200, 40}.
    std::size_t first = a.size(), last = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) {
            first = std::min(first, i);
            last = i;
        }
    return {first, last - first + 1};
}

// Old and new bytes share the one length n, so a patch line replaces bytes in place and moves
// nothing behind them.
std::string byteLine(char group, std::size_t offset, const std::uint8_t* old, const std::uint8_t* now, std::size_t n,
                     bool upper) {
    return std::string("        @{ Gruppe = '") + group + "'; Offset = 0x" + offsetHex(static_cast<std::uint32_t>(offset)) +
           "; Alt = @('" + hex(old, n, upper) + "'); Neu = '" + hex(now, n, upper) + "' }\n";
}

// Bitwise CRC-32 in the reflected form ZIP uses. The term 0u - (c & 1) is all ones when the lowest
// bit is set and 0 otherwise, so the polynomial is mixed in without a branch.
std::uint32_t crc32(const Bytes& b) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::uint8_t x : b) {
        c ^= x;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Appends the low byte first, as ZIP number fields are little-endian.
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One file for zipOf. With deflate false its bytes are stored as they are and can be found again
// in the archive.
struct Member {
    std::string name;
    Bytes plain;
    bool deflate;
};

// Raw deflate without a zlib or gzip wrapper, as ZIP method 8 needs it. The buffer first gets the
// worst-case size, so the compressor cannot run out of room, and is then cut to the length
// written.
Bytes rawDeflate(const Bytes& in) {
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(libdeflate_alloc_compressor(9),
                                                                                   libdeflate_free_compressor);
    Bytes out(libdeflate_deflate_compress_bound(c.get(), in.size()));
    out.resize(libdeflate_deflate_compress(c.get(), in.data(), in.size(), out.data(), out.size()));
    return out;
}

// A ZIP of the members in order; the data position of each member is reported.
Bytes zipOf(const std::vector<Member>& members, std::vector<std::size_t>& dataPos, std::vector<std::size_t>& stored) {
    // Directory entries collect in central while headers and data go to zip, because the directory
    // has to follow the last member. Results are pushed onto dataPos and stored, so their indexes
    // match the members only if both start empty.
    Bytes zip, central;
    for (const Member& m : members) {
        const Bytes data = m.deflate ? rawDeflate(m.plain) : m.plain;
        const std::uint32_t crc = crc32(m.plain);
        // Taken before the local header is written, because the directory entry must point at the
        // header and not at the data.
        const auto header = static_cast<std::uint32_t>(zip.size());
        put32(zip, 0x04034B50);
        put16(zip, 20);
        put16(zip, 0);
        put16(zip, m.deflate ? 8 : 0);
        // A fixed time and date keep the archive's digest the same on each run: 12 << 11 = 0x6000,
        // and (2025 - 1980) << 9 | 1 << 5 | 1 = 0x5A21.
        put16(zip, 0x6000);  // 12:00
        put16(zip, 0x5A21);  // 2025-01-01
        put32(zip, crc);
        put32(zip, static_cast<std::uint32_t>(data.size()));
        put32(zip, static_cast<std::uint32_t>(m.plain.size()));
        put16(zip, static_cast<std::uint16_t>(m.name.size()));
        put16(zip, 0);
        zip.insert(zip.end(), m.name.begin(), m.name.end());
        dataPos.push_back(zip.size());
        stored.push_back(data.size());
        zip.insert(zip.end(), data.begin(), data.end());

        put32(central, 0x02014B50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, m.deflate ? 8 : 0);
        put16(central, 0x6000);
        put16(central, 0x5A21);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(data.size()));
        put32(central, static_cast<std::uint32_t>(m.plain.size()));
        put16(central, static_cast<std::uint16_t>(m.name.size()));
        // Extra length, comment length, disk number and internal attributes; the 32-bit zero after
        // them is the external attributes.
        for (int i = 0; i < 4; ++i) put16(central, 0);
        put32(central, 0);
        put32(central, header);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    // Must be read before the directory is appended, since the end record gives the directory's
    // start.
    const auto centralAt = static_cast<std::uint32_t>(zip.size());
    zip.insert(zip.end(), central.begin(), central.end());
    put32(zip, 0x06054B50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<std::uint16_t>(members.size()));
    put16(zip, static_cast<std::uint16_t>(members.size()));
    put32(zip, static_cast<std::uint32_t>(central.size()));
    put32(zip, centralAt);
    put16(zip, 0);
    return zip;
}

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string readme(const std::string& version) {
    return "FXP " + version + " - Fehlerkorrekturen fuer RASENKO 3 (Testwelt)\r\n"
           "Installation: Install-FXP.ps1 im Spielordner ausfuehren.\r\n";
}

}  // namespace

// An image too short to hold the whole region is left unchanged, and nothing is reported.
void writeFxpProgramBytes(Bytes& image) {
    const Bytes r = regionBytes();
    if (image.size() >= kFxpProgramRegion + r.size()) std::memcpy(&image[kFxpProgramRegion], r.data(), r.size());
}

FxpRelease fxpRelease(const std::string& version, const Bytes& rchPlain, const Bytes& rchFxp, const Bytes& rchFxpS,
                      const std::vector<std::string>& plainTexts, const std::vector<std::string>& fxpTexts) {
    // Any version other than "1.47.1" gets the 1.50 shape, with 120 program lines and the S line
    // for the dialog file.
    const bool older = version == "1.47.1";
    FxpRelease out;
    out.version = version;
    out.exeLines = older ? 98 : 120;
    out.rchLines = older ? 1 : 2;

    std::ostringstream s;
    s << "# Rasenko3-Patch " << version << " - Installationsskript (Testwelt)\n"
      << "param([string]$Spielordner = (Get-Location).Path)\n"
      << "$Version = '" << version << "'\n\n"
      << "$Exe = @{\n    Datei = 'rasenko3.exe'\n    Patches = @(\n";
    // 1.50: B 40, L 25, A 15, S 15, W 15, E 10; 1.47.1 knows only B and L.
    const char* pattern = older ? "BBL" : "BBBBBBBBLLLLLAAASSSWWWEE";
    // The long pattern has 24 letters and repeats five times in 120 lines, so its 8 B become 40.
    // The short one fills 98 lines with 32 rounds and two more letters: 66 B and 32 L.
    const std::size_t period = std::strlen(pattern);
    const Bytes region = regionBytes();
    // The version is part of the label, so each release draws its new bytes from its own stream
    // while the old bytes are shared.
    Random r(kRegionSeed, "fxp-new-" + version);
    for (std::size_t i = 0; i < out.exeLines; ++i) {
        const std::size_t at = i * kLineStride;
        const std::size_t n = 1 + r.next() % 16;
        std::uint8_t now[16];
        // The | 1 makes the XOR value odd, so the lowest bit flips and no new byte equals its old
        // one: 0x40 with a random 0x06 becomes 0x40 ^ 0x07 = 0x47.
        for (std::size_t k = 0; k < n; ++k) now[k] = region[at + k] ^ static_cast<std::uint8_t>(r.next() | 1);
        // Hex digits in both cases, as the installer's authors wrote them.
        s << byteLine(pattern[i % period], kFxpProgramRegion + at, &region[at], now, n, i % 7 == 3);
    }
    s << "    )\n}\n\n$Rch = @{\n    Datei = 'deb\\MeineDialoge.rch'\n    Patches = @(\n";
    const auto [bAt, bLen] = changedRun(rchPlain, rchFxp);
    s << byteLine('B', bAt, &rchPlain[bAt], &rchFxp[bAt], bLen, false);
    if (!older) {
        // The S line takes its old bytes from the FXP state, so it is a step on top of B and not
        // an alternative to it.
        const auto [sAt, sLen] = changedRun(rchFxp, rchFxpS);
        s << byteLine('S', sAt, &rchFxp[sAt], &rchFxpS[sAt], sLen, false);
    }
    s << "    )\n}\n\n$Saq = @{\n    Datei = 'texte\\ereignis.saq'\n    Texte = @(\n";
    for (std::size_t i = 0; i < plainTexts.size() && i < fxpTexts.size(); ++i) {
        // Texts are paired by position and numbered from 1. With the two lists eventTexts gives,
        // 20 pairs differ and the last four are skipped.
        if (plainTexts[i] == fxpTexts[i]) continue;
        s << "        @{ Nr = " << i + 1 << "; Alt = '" << hex(plainTexts[i]) << "'; Neu = '" << hex(fxpTexts[i])
          << "' }\n";
        ++out.saqLines;
    }
    s << "    )\n}\n\n"
      << "function Install-Patch($Datei, $Patches) {\n"
      << "    $Bytes = [IO.File]::ReadAllBytes((Join-Path $Spielordner $Datei))\n"
      << "    foreach ($P in $Patches) { <# ... #> }\n"
      << "}\n"
      << "Install-Patch $Exe.Datei $Exe.Patches\n"
      << "Install-Patch $Rch.Datei $Rch.Patches\n";
    out.script = s.str();

    std::vector<std::size_t> pos, stored;
    const std::string folder = "Rasenko3-Patch-" + version + "/";
    // The order matters: the script is the second member, so index 1 below gives its position and
    // length. The read-me stays uncompressed, so fxpWorldFiles can change one of its letters at a
    // known offset.
    out.archive = zipOf({{folder + "LIESMICH.txt", textBytes(readme(version)), false},
                         {folder + "Install-FXP.ps1", textBytes(out.script), true}},
                        pos, stored);
    out.scriptPos = pos[1];
    out.compressed = stored[1];
    return out;
}

std::vector<FxpWorldFile> fxpWorldFiles(const std::vector<FxpRelease>& releases) {
    std::vector<FxpWorldFile> files;
    files.push_back({"fxp/releases-latest.json",
                     textBytes("{\n  \"url\": \"https://api.github.com/repos/fxp-rasenko3/R3-Rework/releases/1\",\n"
                               "  \"tag_name\": \"v1.50\",\n  \"name\": \"FXP 1.50\"\n}\n"),
                     "answer of the releases query: the newest FXP release is v1.50"});
    for (const FxpRelease& r : releases) {
        const std::string name = "Rasenko3-Patch-" + r.version;
        files.push_back({"fxp/" + name + ".zip", r.archive, "FXP release archive " + r.version});
        if (r.version != "1.50") continue;
        Bytes wrong = r.archive;
        wrong[r.scriptPos + r.compressed / 2] ^= 0x01;
        files.push_back({"fxp/twins/" + name + ".wrong-digest.zip", wrong,
                         "FXP 1.50 archive with one byte of its script changed (right size, wrong digest)"});
        // The same size and a script that still unpacks: only the digest tells it apart.
        Bytes readmeChanged = r.archive;
        // The read-me is the first member, so its text starts after 30 header bytes and the 32
        // bytes of its name, at offset 62. The flip turns the F of "FXP" into f.
        readmeChanged[30 + (std::string("Rasenko3-Patch-1.50/LIESMICH.txt")).size()] ^= 0x20;
        files.push_back({"fxp/twins/" + name + ".right-size.zip", readmeChanged,
                         "FXP 1.50 archive with a changed read-me (right size, wrong digest, script intact)"});
        // A ZIP's end record stands at its very end, so the half that is kept has none.
        files.push_back({"fxp/twins/" + name + ".truncated.zip", Bytes(r.archive.begin(), r.archive.begin() + r.archive.size() / 2),
                         "FXP 1.50 archive cut to half its size"});
    }
    return files;
}

std::string fxpTable(const std::vector<FxpRelease>& releases) {
    std::ostringstream t;
    // The column names and the values streamed below must stay in the same order.
    t << "# version\tarchive_size\tarchive_sha256\tscript_position\tcompressed_length\tscript_length\texe_lines"
         "\trch_lines\tsaq_lines\n";
    for (const FxpRelease& r : releases)
        t << r.version << '\t' << r.archive.size() << '\t' << sha256Hex(r.archive) << '\t' << r.scriptPos << '\t'
          << r.compressed << '\t' << r.script.size() << '\t' << r.exeLines << '\t' << r.rchLines << '\t' << r.saqLines
          << '\n';
    return t.str();
}

}  // namespace testworld
