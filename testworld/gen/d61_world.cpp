/*
 * Makes a reproducible set of inputs and expected outcomes for the D6.1 module: module data,
 * programs before and after it, a raw data archive, a banner container, damaged twins with their
 * refusals, and lookup tables. d61World drives it: d61ModuleData packs the records of
 * programRecords, recordsOf reads them back, layRecords puts them into programs, and the season
 * templates in the same data feed digests in the archive's table. Several outputs have a fixed
 * size or count, so helpers search for a fitting compression split or let one member fill the gap,
 * and throw when the sum does not come out.
 */
#include "testworld/gen/d61_world.h"

#include "builddata/build_data.h"
#include "testworld/gen/balancing.h"
#include "testworld/gen/hd_packages.h"
#include "testworld/gen/random.h"
#include "testworld/gen/world.h"

#include <bzlib.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace testworld {
namespace {

using Part = std::shared_ptr<const Bytes>;

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void add16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void add32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
Bytes le32(std::uint32_t v) {
    Bytes b;
    add32(b, v);
    return b;
}
Bytes textBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
Part shared(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }
std::string hexOf(const Bytes& b) { return build_data::hexText(b); }

// ---------------------------------------------------------------------------------------
// Compression with sizes the module fixes.

Bytes rawDeflate(const std::uint8_t* data, std::size_t size, int level) {
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(libdeflate_alloc_compressor(level),
                                                                                   libdeflate_free_compressor);
    Bytes out(libdeflate_deflate_compress_bound(c.get(), size) + 16);
    // libdeflate returns 0 when the output does not fit, which leaves `out` empty and leads to the
    // exception below.
    out.resize(libdeflate_deflate_compress(c.get(), data, size, out.data(), out.size()));
    if (out.empty()) throw std::runtime_error("raw deflate failed");
    return out;
}
Bytes rawDeflate(const Bytes& b, int level = 9) { return rawDeflate(b.data(), b.size(), level); }

// A whole zlib stream with header and checksum trailer, for the banner blocks, whose packed size
// is free. zlibOfExactSize is the variant for a fixed size.
Bytes zlibOf(const Bytes& b) {
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(libdeflate_alloc_compressor(9),
                                                                                   libdeflate_free_compressor);
    Bytes out(libdeflate_zlib_compress_bound(c.get(), b.size()) + 16);
    out.resize(libdeflate_zlib_compress(c.get(), b.data(), b.size(), out.data(), out.size()));
    return out;
}

Bytes bzip2Of(const Bytes& b) {
    // bzip2 output can exceed its input by 1% plus 600 bytes, so this buffer holds the worst case.
    Bytes out(b.size() + b.size() / 100 + 700);
    // Goes in as the capacity of the buffer and comes back as the packed length.
    unsigned int n = static_cast<unsigned int>(out.size());
    Bytes in = b;  // the library takes a non-const pointer
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &n, reinterpret_cast<char*>(in.data()),
                                 static_cast<unsigned int>(in.size()), 9, 0, 30) != BZ_OK)
        throw std::runtime_error("bzip2 failed");
    out.resize(n);
    return out;
}

// The checksum of the zlib trailer: a sums the bytes starting from 1, s sums the running values of
// a, both modulo 65521. The single byte 0x01 gives a = 2 and s = 2, so 0x00020002.
std::uint32_t adler32(const Bytes& b) {
    std::uint32_t a = 1, s = 0;
    for (std::uint8_t x : b) {
        a = (a + x) % 65521;
        s = (s + a) % 65521;
    }
    return s << 16 | a;
}

// A non-final stored block of data[0, k) and then raw deflate of data[k, n): total size as
// a function of k. Searches for the k that gives `size`.
Bytes splitDeflateAt(const Bytes& data, std::size_t size, std::size_t overhead, int level) {
    // The stored block is a zero byte (not final, type stored), the 16-bit length, its complement
    // and k plain bytes, so 5 bytes more than k. For k = 3 the head is 00 03 00 FC FF. A stored
    // block ends on a byte boundary, so the deflate stream can be appended as it is.
    auto build = [&](std::size_t k) {
        Bytes out{0x00};
        add16(out, static_cast<std::uint32_t>(k));
        add16(out, static_cast<std::uint32_t>(~k & 0xFFFF));
        out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(k));
        const Bytes rest = rawDeflate(data.data() + k, data.size() - k, level);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    const std::size_t want = size - overhead;
    // The length field of a stored block has 16 bits, so k cannot go beyond 65,535.
    const std::size_t maxK = std::min<std::size_t>(data.size(), 0xFFFF);
    // The total grows with k (stored bytes replace compressed ones): find where it first
    // reaches the wanted size, then look around it for an exact hit.
    std::size_t lo = 0, hi = maxK;
    // The bisection needs the wanted size between the sizes at both ends. A size out of reach
    // throws, while an empty result stands for a size within reach that no tried k hits.
    if (build(lo).size() > want || build(hi).size() < want)
        throw std::runtime_error("no split gives " + std::to_string(size) + " bytes for " + std::to_string(data.size()) +
                                 " (from " + std::to_string(build(lo).size() + overhead) + " to " +
                                 std::to_string(build(hi).size() + overhead) + ")");
    // mid replaces lo while its size is too small and hi otherwise, so hi ends on a k whose size
    // is at least the wanted one.
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (build(mid).size() < want ? lo : hi) = mid;
    }
    // The size does not grow evenly with k, since one more stored byte may or may not shorten the
    // compressed rest. Up to 399 steps on both sides of hi are tried, nearest first, and the lower
    // side stops at 0.
    for (std::size_t d = 0; d < 400; ++d)
        for (std::size_t k : {hi + d, hi - std::min(hi, d)})
            if (k <= maxK) {
                Bytes out = build(k);
                if (out.size() == want) return out;
            }
    return {};
}

// Compression levels differ in where their sizes step: one of them hits the size exactly.
Bytes splitDeflate(const Bytes& data, std::size_t size, std::size_t overhead) {
    // The first level with a hit wins, so this order is part of the output: changing it can change
    // the packed bytes and the digests taken of them.
    for (int level : {9, 6, 12, 8, 7, 10, 11, 5, 4}) {
        Bytes out = splitDeflateAt(data, size, overhead, level);
        if (!out.empty()) return out;
    }
    throw std::runtime_error("no split gives exactly " + std::to_string(size) + " bytes");
}

// ---------------------------------------------------------------------------------------
// The program records.

constexpr std::size_t kCoff = kPeHeaderOffset + 4;
constexpr std::size_t kOpt = kCoff + 20;
constexpr std::size_t kCodeRecord = 32;
// A code record fills 32 bytes of each 256-byte step, so 224 bytes of the program stay untouched
// between neighbours.
constexpr std::size_t kCodeStride = 0x100;
constexpr std::size_t kFlagAt = 16;  // in the D6.1 section: 1 with Balancing, 0 without

// The D6.1 section's place: behind Balancing's two sections, or right behind the game's
// one section without Balancing.
std::uint32_t sectionRva(bool balanced) { return kSectionEndRva + (balanced ? 0x6000 : 0); }
// The address that code uses at run time: image base, RVA of the section, offset in it. The RVA
// differs by 0x6000 between the two layouts, so the same place has two addresses and plainTarget
// must rewrite those in the code records.
std::uint32_t dataAddress(bool balanced, std::uint32_t at) { return kImageBase + sectionRva(balanced) + at; }

// A place in the PE header with its bytes in both layouts. An empty vector means that the layout
// does not write this place: programRecords skips an empty `balanced`, plainTarget an empty
// `plain`.
struct HeaderField {
    std::size_t offset;
    Bytes balanced, plain;
};
// Table entries are 40 bytes long. With Balancing the new section is the fourth entry, at 3 * 40 =
// 120; without it the second, at 40, and its raw data lie kD61Shift lower in the file.
std::vector<HeaderField> headerFields() {
    return {
        {kCoff + 2, {4, 0}, {2, 0}},  // section count
        {kOpt + 56, le32(sectionRva(true) + kD61SectionSize), le32(sectionRva(false) + kD61SectionSize)},  // SizeOfImage
        // Balancing's sections take the table's second and third slot.
        {kSectionTableOffset + 120, sectionHeader(".r3d61", kD61SectionSize, sectionRva(true), kD61SectionSize, kD61SectionOffset), {}},
        {kSectionTableOffset + 40, {}, sectionHeader(".r3d61", kD61SectionSize, sectionRva(false), kD61SectionSize,
                                                     kD61SectionOffset - kD61Shift)},
    };
}

// How many code records (each holding one address of the section) and flag bytes bring
// the byte edits without Balancing to exactly 174.
struct EditCounts {
    std::size_t addresses = 0, flagBytes = 0;
};
// Counts the header bytes that change and fills up to 174 with addresses at two edits each, while
// one or two flag bytes settle the parity. If the header took 27 edits, 147 would remain: one flag
// byte and 73 addresses (27 + 1 + 146). With 28 it would be two flag bytes and 72 addresses (28 +
// 2 + 144).
EditCounts editCounts(const Bytes& gog) {
    std::size_t header = 0;
    // Compared with the GOG program's own header, because layRecords leaves the header alone when
    // there is no Balancing.
    for (const HeaderField& f : headerFields())
        for (std::size_t i = 0; i < f.plain.size(); ++i) header += gog.at(f.offset + i) != f.plain[i];
    if (header >= kD61ByteEdits) throw std::runtime_error("D6.1: header edits exceed the table");
    const std::size_t rest = kD61ByteEdits - header;
    EditCounts c;
    c.flagBytes = rest % 2 ? 1 : 2;
    // Moving an address by 0x6000 changes its second-lowest byte and, with a carry, the one above.
    // The count relies on that carry; byteEditsOf throws if the total turns out different.
    c.addresses = (rest - c.flagBytes) / 2;  // each address differs in two bytes
    return c;
}
// Offsets in the section, 16 bytes apart: 0x100, 0x110, 0x120. programRecords and plainTarget both
// take them from here, so record i names the same place in both layouts.
std::uint32_t codeAddressAt(std::size_t i) { return static_cast<std::uint32_t>(0x100 + i * 0x10); }

// Bytes for one place of the program. The offset is a file offset in the balanced layout;
// layRecords converts it for the other one.
struct Record {
    std::uint32_t offset;
    Bytes bytes;
};

// Puts the header fields first, then the code records, then the section, all with the addresses of
// the balanced layout. The section's record has to stay last, because recordsOf takes a record
// that reaches kD61BalancedEnd as the end of the list.
std::vector<Record> programRecords(const Bytes& gog, std::uint64_t seed) {
    std::vector<Record> out;
    for (const HeaderField& f : headerFields())
        if (!f.balanced.empty()) out.push_back({static_cast<std::uint32_t>(f.offset), f.balanced});
    std::sort(out.begin(), out.end(), [](const Record& a, const Record& b) { return a.offset < b.offset; });
    const EditCounts c = editCounts(gog);
    Random r(seed, "d61-code-records");
    for (std::size_t i = 0; i < c.addresses; ++i) {
        Bytes code = r.bytes(kCodeRecord);
        code[4] = 0xA1;  // mov eax,[address of the league table i]
        // The instruction's operand begins at byte 5 of the record; plainTarget overwrites the
        // same four bytes.
        put32(code, 5, dataAddress(true, codeAddressAt(i)));
        out.push_back({static_cast<std::uint32_t>(kD61CodeRegion + i * kCodeStride), std::move(code)});
    }
    // The section: a marker, the layout flag, then the league tables (text) and zeros.
    Bytes section(kD61SectionSize, 0);
    // Byte 6 of this marker is the 6 that d61World turns into 5 for its older build.
    std::memcpy(section.data(), "R3D61\0\x06\x01", 8);
    for (std::size_t i = 0; i < c.flagBytes; ++i) section[kFlagAt + i] = 1;
    std::string tables;
    const char* leagues[] = {"3. Liga", "Regionalliga Nord", "Regionalliga Nordost", "Regionalliga Sued"};
    Random t(seed, "d61-section");
    for (int l = 0; l < 4; ++l)
        for (int k = 1; k <= 20; ++k)
            tables += std::string(leagues[l]) + ";" + std::to_string(k) + ";Verein " + std::to_string(t.next() % 900 + 100) +
                      "\r\n";
    // Text that does not fit behind 0x400 is cut, so the copy cannot leave the section.
    std::memcpy(section.data() + 0x400, tables.data(), std::min<std::size_t>(tables.size(), kD61SectionSize - 0x400));
    out.push_back({kD61SectionOffset, std::move(section)});
    return out;
}

// Splits `total` into three sizes and gives the remainder to the last: 100 becomes 33, 33 and 34.
// A template is filled with whole 4-byte entries behind its 8-byte marker and then cut to size, so
// its last entry may be incomplete.
std::vector<Bytes> seasonTemplates(std::uint64_t seed, std::size_t total) {
    std::vector<Bytes> out;
    const char* names[] = {"Nord", "Nordost", "Sued"};
    const std::size_t sizes[] = {total / 3, total / 3, total - 2 * (total / 3)};
    for (int k = 0; k < 3; ++k) {
        Random r(seed, std::string("d61-template-") + names[k]);
        Bytes b;
        b.insert(b.end(), {'R', '3', 'S', 'P', 'L', 0x01, 0x00, 0x00});
        // Match days: match day, home club, away club, kick-off slot.
        for (std::size_t i = 0; b.size() < sizes[k]; ++i) {
            // Nine matches make a match day, and the days run from 1 to 38 before they start
            // again: i = 9 is the first match of day 2.
            const std::uint8_t day = static_cast<std::uint8_t>(1 + i / 9 % 38);
            // A round-robin schedule, with the occasional pairing moved by the league.
            const std::uint64_t v = r.next();
            // About one draw in sixteen picks the home club freely; otherwise it follows from the
            // match and the day. The away club is `day` places further on, modulo 18.
            const std::uint8_t home = static_cast<std::uint8_t>(v % 16 == 0 ? (v >> 8) % 18 : (i % 9 + day) % 18);
            b.insert(b.end(), {day, home, static_cast<std::uint8_t>((home + day) % 18), 0});
        }
        b.resize(sizes[k]);
        out.push_back(std::move(b));
    }
    return out;
}

// A record is a 32-bit offset, a 16-bit length and the bytes. No record count is stored, and the
// bytes must stay below 65,536 for the length to fit.
void addRecord(Bytes& data, std::uint32_t offset, const Bytes& bytes) {
    add32(data, offset);
    add16(data, static_cast<std::uint32_t>(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
}

// Lays records into `program` as D6.1 does (the launcher's own code is what is tested;
// this is the world's second, independent account of it).
void layRecords(Bytes& program, const std::vector<Record>& records, bool balanced) {
    // The size is set first, because the bounds check and the copies below work on the resized
    // program.
    program.resize(balanced ? kD61BalancedEnd : kD61PlainEnd, 0);
    for (const Record& r : records) {
        // Records below 4096 are header fields that describe four sections, which does not fit a
        // program without Balancing. plainTarget writes the matching header instead.
        if (!balanced && r.offset < 4096) continue;
        // Code keeps its offset in both layouts. The section's data move down by kD61Shift, as
        // Balancing's two sections are not in the file.
        const std::uint32_t target = !balanced && r.offset >= kD61SectionOffset ? r.offset - kD61Shift : r.offset;
        if (target + r.bytes.size() > program.size()) throw std::runtime_error("D6.1 record outside the program");
        std::copy(r.bytes.begin(), r.bytes.end(), program.begin() + target);
    }
}

// Reads until a record ends at or past kD61BalancedEnd, which is the list's only end mark; the
// season templates follow it. data.at throws when the data stop before or inside a record's
// six-byte head.
std::vector<Record> recordsOf(const Bytes& data) {
    std::vector<Record> out;
    std::size_t at = 0;
    std::uint64_t bound = 0;
    while (bound < kD61BalancedEnd) {
        const std::uint32_t offset = data.at(at) | data.at(at + 1) << 8 | data.at(at + 2) << 16 | std::uint32_t(data.at(at + 3)) << 24;
        const std::uint32_t length = data.at(at + 4) | data.at(at + 5) << 8;
        at += 6;
        out.push_back({offset, Bytes(data.begin() + at, data.begin() + at + length)});
        at += length;
        // Added in 64 bits, so an offset near the top of the 32-bit range cannot wrap to a small
        // end and keep the loop going.
        bound = std::uint64_t(offset) + length;
    }
    return out;
}

// The unbalanced program D6.1 wants, from the program with the records laid in: the
// header of one more section, and the section's addresses as they are without Balancing.
Bytes plainTarget(const Bytes& laid, const Bytes& gog) {
    Bytes u = laid;
    for (const HeaderField& f : headerFields())
        if (!f.plain.empty()) std::copy(f.plain.begin(), f.plain.end(), u.begin() + f.offset);
    // Counted from the untouched GOG header, so the numbers match those programRecords used. The
    // header in `u` has been changed by now and would give other counts.
    const EditCounts c = editCounts(gog);
    for (std::size_t i = 0; i < c.addresses; ++i) put32(u, kD61CodeRegion + i * kCodeStride + 5, dataAddress(false, codeAddressAt(i)));
    // The records set these bytes to 1, so clearing them makes one edit per flag byte.
    for (std::size_t i = 0; i < c.flagBytes; ++i) u[kD61SectionOffset - kD61Shift + kFlagAt + i] = 0;
    return u;
}

// `expected` is the byte found after the module records are laid, not the one in the GOG program,
// so the edits belong after the records.
struct ByteEdit {
    std::uint32_t position;
    std::uint8_t expected, replacement;
};
// Finds the edits by comparing two programs: the records as laid without Balancing, and the same
// program with plainTarget's changes. The positions therefore rise. The checksum is not among
// them, since neither program has had it stored at this point.
std::vector<ByteEdit> byteEditsOf(const Bytes& gog, const Bytes& data) {
    Bytes laid = gog;
    layRecords(laid, recordsOf(data), false);
    const Bytes u = plainTarget(laid, gog);
    std::vector<ByteEdit> edits;
    for (std::size_t i = 0; i < u.size(); ++i)
        if (u[i] != laid[i]) edits.push_back({static_cast<std::uint32_t>(i), laid[i], u[i]});
    if (edits.size() != kD61ByteEdits) throw std::runtime_error("D6.1: byte edits are not 174");
    return edits;
}

// ---------------------------------------------------------------------------------------
// The raw data archive.

class Zip {
public:
    // Returns the offset of the member's data.
    std::uint32_t add(const std::string& name, const Bytes& content, bool deflate, const Bytes* exactData = nullptr) {
        // exactData is a deflate stream prepared elsewhere for the same content, so the CRC and
        // the unpacked size below still come from `content`. It has to be passed with `deflate`
        // set, which makes the method 8.
        const Bytes data = exactData ? *exactData : deflate ? rawDeflate(content) : content;
        const std::uint16_t method = data.size() == content.size() && !deflate ? 0 : 8;
        const std::uint32_t crc = libdeflate_crc32(0, content.data(), content.size());
        const std::uint32_t local = static_cast<std::uint32_t>(out.size());
        Bytes h(30, 0);
        put32(h, 0, 0x04034B50);
        put16(h, 4, 20);
        put16(h, 8, method);
        put16(h, 10, 0x6000);  // 12:00
        put16(h, 12, 0x5AE1);  // 2025-07-01
        put32(h, 14, crc);
        put32(h, 18, static_cast<std::uint32_t>(data.size()));
        put32(h, 22, static_cast<std::uint32_t>(content.size()));
        put16(h, 26, static_cast<std::uint16_t>(name.size()));
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), name.begin(), name.end());
        const std::uint32_t at = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), data.begin(), data.end());
        Bytes c(46, 0);
        put32(c, 0, 0x02014B50);
        put16(c, 4, 20);
        put16(c, 6, 20);
        // These 20 bytes have the same order in both headers. They sit two bytes later in the
        // central one, which has one more version field at its start.
        std::copy(h.begin() + 8, h.begin() + 28, c.begin() + 10);  // method .. name length
        // The DOS directory attribute, for names that end in a slash.
        if (!name.empty() && name.back() == '/') put32(c, 38, 0x10);
        put32(c, 42, local);
        central.insert(central.end(), c.begin(), c.end());
        central.insert(central.end(), name.begin(), name.end());
        ++count;
        return at;
    }
    // 22 is the end record without a comment, so this is the size finish() would give at this
    // moment. rawArchive uses it to work out how much room is left for LandDeut.sav.
    std::size_t sizeWithDirectory() const { return out.size() + central.size() + 22; }
    // Works on a copy and leaves the members as they are. The central directory begins where the
    // members end; the end record holds that offset, the directory's length and the entry count
    // twice, for this disk and in total.
    Bytes finish() {
        Bytes z = out;
        const std::uint32_t cd = static_cast<std::uint32_t>(z.size());
        z.insert(z.end(), central.begin(), central.end());
        Bytes e(22, 0);
        put32(e, 0, 0x06054B50);
        put16(e, 8, static_cast<std::uint16_t>(count));
        put16(e, 10, static_cast<std::uint16_t>(count));
        put32(e, 12, static_cast<std::uint32_t>(central.size()));
        put32(e, 16, cd);
        z.insert(z.end(), e.begin(), e.end());
        return z;
    }
    Bytes out, central;
    std::size_t count = 0;
};

// `sha` is the digest of the finished file, while offset, stored and size describe the member in
// the archive. For the edited files the digest and the size therefore belong to different
// contents.
struct DataRow {
    std::string path;
    std::string sha;
    std::uint32_t offset, stored, size;
};

Bytes textFile(std::uint64_t seed, const std::string& label, std::size_t size) {
    Random r(seed, label);
    std::string s = "; " + label + " (RF-Rohfile 2026/27)\r\n";
    // One draw after the other: the operands of + are not sequenced, and compilers take them
    // in different orders.
    while (s.size() < size) {
        const std::uint64_t club = r.next() % 1000, player = r.next() % 5000, age = r.next() % 100,
                            position = r.next() % 20;
        s += std::to_string(club) + ";" + "Spieler " + std::to_string(player) + ";" + std::to_string(age) + ";" +
             std::to_string(position) + "\r\n";
    }
    // The loop stops at or beyond the size, so this cuts to exactly `size` bytes, possibly inside
    // a row.
    s.resize(size);
    return textBytes(s);
}

Bytes bmpFile(std::uint64_t seed, const std::string& label, std::uint32_t w, std::uint32_t h, std::size_t pad,
              unsigned noiseBits) {
    // Pixel rows are padded to a multiple of four bytes: 9 pixels are 27 bytes and take 28. With
    // 79 rows, the 54-byte header and 2 pad bytes that gives 54 + 2,212 + 2 = 2,268.
    const std::uint32_t row = (w * 3 + 3) / 4 * 4;
    Bytes b(54 + row * h + pad, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, w);
    put32(b, 22, h);
    put16(b, 26, 1);
    put16(b, 28, 24);
    // The picture's size leaves out the pad bytes at the end, which the file size at offset 2
    // includes.
    put32(b, 34, row * h);
    Random r(seed, label);
    const std::uint8_t c0 = static_cast<std::uint8_t>(r.next()), c1 = static_cast<std::uint8_t>(r.next()),
                       c2 = static_cast<std::uint8_t>(r.next());
    // 3 noise bits give the mask 7, so a speck adds at most 7 to a colour value.
    const std::uint8_t mask = static_cast<std::uint8_t>((1u << noiseBits) - 1);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &b[54 + y * row + x * 3];
            // Drawn for every pixel, speck or not, so the stream stays in step with the pixels.
            // The bits from 24 up decide on a speck, lower ones colour it.
            const std::uint64_t v = r.next();
            // Areas of one colour with a speck here and there, as boards and emblems are.
            const bool speck = (v >> 24) % 8 == 0;
            p[0] = static_cast<std::uint8_t>(c0 + (x / 8) * 16 + (speck ? v & mask : 0));
            p[1] = static_cast<std::uint8_t>(c1 + (y / 8) * 24 + (speck ? (v >> 8) & mask : 0));
            p[2] = static_cast<std::uint8_t>(c2 + ((x / 8) ^ (y / 8)) * 8 + (speck ? (v >> 16) & mask : 0));
        }
    return b;
}

constexpr std::uint32_t kLandDeutHigh = 370649, kLandDeutLow = 178769;

struct RawArchive {
    Bytes zip;
    std::vector<DataRow> rows;
    Bytes landDeutMember;  // as the archive holds it (before the edit)
};

// Builds the archive twice: a probe without LandDeut.sav shows how many bytes the rest takes, then
// LandDeut.sav is made as long as the difference to kD61RawArchiveSize and the real archive is
// written. That works because a stored member adds its length byte for byte. The templates go into
// the digests of the rows, not into the archive.
RawArchive rawArchive(std::uint64_t seed, const std::vector<Bytes>& templates) {
    // The files of "Data.g4" in the archive's order (which is the table's).
    struct File {
        std::string path;
        Bytes content;
        bool deflate;
    };
    std::vector<File> top, wappen;
    {
        std::string clubs = "; AVereine.sav (RF-Rohfile 2026/27)\r\n";
        for (int i = 1; clubs.size() < 2107; ++i) clubs += "Verein " + std::to_string(i) + ";DEU;3. Liga;0;0;0\r\n";
        clubs.resize(2107);
        top.push_back({"AVereine.sav", textBytes(clubs), true});
    }
    const char* templateNames[] = {"LigaRLNo.sav", "LigaRLOs.sav", "LigaRLSu.sav"};
    for (const char* n : templateNames) top.push_back({n, textFile(seed, n, 3000), true});
    top.push_back({"LandDeut.sav", {}, false});  // sized below
    Random sizes(seed, "d61-data-sizes");
    // Five files are in the list already, so this adds 70. Every third of them is stored and the
    // others deflated, which brings both methods into the archive.
    for (int i = 1; top.size() < 75; ++i) {
        const char* kinds[] = {"Spieler", "Stadion", "Pokal", "Trainer", "Land"};
        const std::string name = std::string(kinds[i % 5]) + (i < 10 ? "0" : "") + std::to_string(i) + ".sav";
        top.push_back({name, textFile(seed, name, 1000 + sizes.next() % 20000), i % 3 != 0});
    }
    wappen.push_back({"Wappen/Verein01.bmp", bmpFile(seed, "Wappen/Verein01.bmp", 16, 16, 2, 2), true});
    // One emblem is in the list already, so i runs to 801. With the 75 files above that makes 877.
    for (int i = 1; wappen.size() < 802; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Wappen/W%04d.bmp", i);
        wappen.push_back({name, bmpFile(seed, name, 16, 16, 2, 2), i % 6 != 0});
    }
    // LandDeut.sav is stored unpacked and takes the bytes that make the archive exactly
    // its checked size.
    // The row the documentation shows: AVereine.sav at offset 88, stored 559 bytes.
    const Bytes clubs = rawDeflateOfExactSize(top[0].content, 559);
    Zip probe;
    probe.add("Data.g4/", {}, false);
    for (const File& f : top)
        if (f.path != "LandDeut.sav") probe.add("Data.g4/" + f.path, f.content, f.deflate, f.path == "AVereine.sav" ? &clubs : nullptr);
    for (const File& f : wappen) probe.add("Data.g4/" + f.path, f.content, f.deflate);
    const std::size_t landName = std::string("Data.g4/LandDeut.sav").size();
    // LandDeut.sav's name is written twice: 30 + 20 bytes in the local header and 46 + 20 in the
    // central directory, 116 in all.
    const std::size_t fixed = probe.sizeWithDirectory() + 30 + landName + 46 + landName;
    // The file must reach past the second digit at kLandDeutHigh, or the writes below would fall
    // outside it.
    if (fixed + kLandDeutHigh + 2 > kD61RawArchiveSize) throw std::runtime_error("D6.1: raw archive too full: " + std::to_string(fixed));
    Bytes land = textFile(seed, "LandDeut.sav", kD61RawArchiveSize - fixed);
    land[kLandDeutHigh] = '3', land[kLandDeutHigh + 1] = '7';  // u16 14,131
    land[kLandDeutLow] = '7', land[kLandDeutLow + 1] = '6';    // u16 13,879
    for (File& f : top)
        if (f.path == "LandDeut.sav") f.content = land;

    RawArchive a;
    a.landDeutMember = land;
    Zip zip;
    zip.add("Data.g4/", {}, false);
    auto addFile = [&](const File& f) {
        const Bytes* fixedData = f.path == "AVereine.sav" ? &clubs : nullptr;
        const std::uint32_t at = zip.add("Data.g4/" + f.path, f.content, f.deflate, fixedData);
        const std::uint32_t stored = static_cast<std::uint32_t>(zip.out.size() - at);
        // The file as D6.1 leaves it: the three templates come from the module data and
        // LandDeut.sav is edited. Only its digest is kept; the archive has the unedited content.
        Bytes final = f.content;
        for (int k = 0; k < 3; ++k)
            if (f.path == templateNames[k]) final = templates[k];
        if (f.path == "LandDeut.sav") {
            // The higher position goes first. An edit turns two digits into one "0" and removes a
            // byte, so starting at 178,769 would move the digits at 370,649 down by one.
            for (std::uint32_t p : {kLandDeutHigh, kLandDeutLow}) {
                final[p] = '0';
                final.erase(final.begin() + p + 1);
            }
        }
        a.rows.push_back({f.path, sha256Hex(final), at, stored, static_cast<std::uint32_t>(f.content.size())});
    };
    for (const File& f : top) addFile(f);
    for (const File& f : wappen) addFile(f);
    a.zip = zip.finish();
    // Catches a probe that no longer lists the same members as the final archive.
    if (a.zip.size() != kD61RawArchiveSize) throw std::runtime_error("D6.1: raw archive size");
    return a;
}

// ---------------------------------------------------------------------------------------
// The banner program.

struct Banner {
    std::string name;
    Bytes picture;
    // Both stay 0 until bannerProgram has placed the picture.
    std::uint32_t offset = 0, stored = 0;
};

std::vector<Banner> banners(std::uint64_t seed) {
    std::vector<Banner> out;
    // 480 numbered pictures, two single ones and 36 of the Bande series make 518. The order of
    // this list is also the order in the container and in the table.
    for (int i = 1; i <= 480; ++i) out.push_back({"kom" + std::to_string(i) + ".bmp", {}});
    out.push_back({"kom700.bmp", {}});
    out.push_back({"kom999.bmp", {}});
    for (int i = 1; i <= 36; ++i) out.push_back({std::string("Bande") + (i < 10 ? "0" : "") + std::to_string(i) + ".bmp", {}});
    for (Banner& b : out) {
        if (b.name == "kom999.bmp")
            b.picture = bmpFile(seed, b.name, 64, 48, 2, 3);  // 9,272 bytes
        else if (b.name.rfind("Bande", 0) == 0)
            b.picture = bmpFile(seed, b.name, 9, 79, 2, 3);  // 2,268 bytes
        else
            b.picture = bmpFile(seed, b.name, 128, 64, 0, 3);  // 24,630 bytes
    }
    return out;
}

// Fills the program with random bytes and lays the pictures into it from 0x1000 on, in list order.
// It writes each block's place back into `rows`, so the banner table can be written only after
// this call.
Bytes bannerProgram(std::uint64_t seed, std::vector<Banner>& rows) {
    Random r(seed, "R3_25-26.exe");
    Bytes exe = r.bytes(kD61BannerProgramSize);
    exe[0] = 'M';
    exe[1] = 'Z';
    std::size_t at = 0x1000;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Banner& b = rows[i];
        // Every fourth picture is packed with bzip2. kom999.bmp has index 481, which the rule
        // would give to zlib, so it is named separately.
        const bool bz = b.name == "kom999.bmp" || i % 4 == 3;
        // The method byte is part of the block: `offset` points at it and `stored` counts it.
        Bytes block{static_cast<std::uint8_t>(bz ? 2 : 1)};
        const Bytes packed = bz ? bzip2Of(b.picture) : zlibOf(b.picture);
        block.insert(block.end(), packed.begin(), packed.end());
        at += r.next() % 64;  // the program's own bytes between the pictures
        if (at + block.size() > exe.size()) throw std::runtime_error("D6.1: banner program too small");
        std::copy(block.begin(), block.end(), exe.begin() + static_cast<std::ptrdiff_t>(at));
        b.offset = static_cast<std::uint32_t>(at);
        b.stored = static_cast<std::uint32_t>(block.size());
        at += block.size();
    }
    return exe;
}

// ---------------------------------------------------------------------------------------
// Balancing regions.

struct Regions {
    std::string version;
    std::uint32_t count;
    std::vector<std::array<std::uint32_t, 3>> rows;  // offset, length, option
};

// The records of each option lie in consecutive slots; the first two of the first
// `merges` options form one region each (the bytes between them are the same in every
// state), so 145 records of "0.5" give 134 regions and 155 of "0.5.1" 141.
Regions regionsOf(const std::string& version, std::uint32_t count, const std::vector<BalancingPatch>& patches,
                  std::size_t wanted) {
    Regions g{version, count, {}};
    std::vector<BalancingPatch> p;
    // The unconditional records carry the option count as their option (22 for "0.5", 24 for
    // "0.5.1"), so this test drops them.
    for (const BalancingPatch& x : patches)
        if (x.option < count) p.push_back(x);
    std::stable_sort(p.begin(), p.end(), [](const BalancingPatch& a, const BalancingPatch& b) { return a.offset < b.offset; });
    // 145 records for 134 regions need 11 joins, 155 for 141 need 14. If too few neighbours can be
    // joined, the count check at the end throws.
    std::size_t merges = p.size() - wanted;
    std::vector<bool> merged(count, false);
    for (std::size_t i = 0; i < p.size(); ++i) {
        std::uint32_t start = p[i].offset, end = p[i].offset + static_cast<std::uint32_t>(p[i].newBytes.size());
        // A joined region runs from the start of the first record to the end of the second, gap
        // included. The extra step of i uses up the second record, and the mark keeps a later pair
        // of the same option from joining too.
        if (merges > 0 && i + 1 < p.size() && p[i + 1].option == p[i].option && !merged[p[i].option]) {
            merged[p[i].option] = true;
            --merges;
            ++i;
            end = p[i].offset + static_cast<std::uint32_t>(p[i].newBytes.size());
        }
        g.rows.push_back({start, end - start, p[i].option});
    }
    if (g.rows.size() != wanted) throw std::runtime_error("D6.1: region count");
    return g;
}

// Joins the bytes of the option's regions in table order and hashes them once, so the order of the
// rows is part of the digest.
std::string regionDigest(const Bytes& program, const Regions& g, std::uint32_t option) {
    Bytes buf;
    for (const auto& r : g.rows)
        if (r[2] == option) buf.insert(buf.end(), program.begin() + r[0], program.begin() + r[0] + r[1]);
    return sha256Hex(buf);
}

// Takes the program by value because it blanks parts of it. With the regions and the checksum
// zeroed, the rest does not depend on which options are on, so one digest serves all non-zero
// masks of a version.
std::string baseDigest(Bytes program, const Regions& g) {
    for (const auto& r : g.rows) std::fill(program.begin() + r[0], program.begin() + r[0] + r[1], 0);
    std::fill(program.begin() + kChecksumOffset, program.begin() + kChecksumOffset + 4, 0);
    return sha256Hex(program);
}

}  // namespace

Bytes rawDeflateOfExactSize(const Bytes& data, std::size_t size) { return splitDeflate(data, size, 0); }

// Writes the zlib wrapper by hand: two header bytes, the deflate data and the Adler-32 with its
// high byte first, so 6 bytes more than the data. Sizes below 6 are refused because the unsigned
// subtraction in splitDeflateAt would wrap.
Bytes zlibOfExactSize(const Bytes& data, std::size_t size) {
    if (size < 6) throw std::runtime_error("zlib size");
    Bytes out{0x78, 0xDA};
    const Bytes body = splitDeflate(data, size, 6);
    out.insert(out.end(), body.begin(), body.end());
    const std::uint32_t a = adler32(data);
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(a >> (8 * i)));
    return out;
}

std::vector<std::string> d61ModuleDataVariants() {
    return {"good", "overlap", "past-end", "ends-early", "left-over", "template-short"};
}

// Packs the program records and then three templates, each behind a 16-bit length. Except in
// "ends-early" the templates take the room left up to kD61ModuleDataSize, so a twin has the size
// of the good data and differs by its one fault. A variant name not tested for here gives the good
// data.
Bytes d61ModuleData(const Bytes& gogProgram, std::uint64_t seed, const std::string& variant) {
    std::vector<Record> records = programRecords(gogProgram, seed);
    if (variant == "overlap") {
        // The second code record begins inside the first.
        for (std::size_t i = 0; i + 1 < records.size(); ++i)
            if (records[i].offset == kD61CodeRegion) {
                // The first record is 32 bytes long, so the second begins 31 bytes into it and
                // they share one byte.
                records[i + 1].offset = records[i].offset + static_cast<std::uint32_t>(records[i].bytes.size()) - 1;
                break;
            }
    } else if (variant == "past-end") {
        records.back().bytes.push_back(0);  // ends one byte past 5,021,696
    } else if (variant == "ends-early") {
        // The section's record stops 256 bytes short and nothing follows: the data end
        // where the next record should begin.
        records.back().bytes.resize(kD61SectionSize - 0x100);
    }
    Bytes data;
    for (const Record& r : records) addRecord(data, r.offset, r.bytes);
    if (variant == "ends-early") return data;
    const std::size_t left = variant == "left-over" ? 3 : 0;
    // The 6 bytes are the three length fields.
    const std::size_t templates = kD61ModuleDataSize - data.size() - 6 - left;
    // The longer last record has taken one byte from the templates. Asking for that byte here and
    // dropping it from the last template keeps the first two as they are in the good data, while
    // the total size still fits.
    std::vector<Bytes> t = seasonTemplates(seed, templates + (variant == "past-end" ? 1 : 0));
    if (variant == "past-end") t.back().pop_back();
    for (std::size_t k = 0; k < t.size(); ++k) {
        // In "template-short" the third length claims one byte more than the data hold.
        add16(data, static_cast<std::uint32_t>(t[k].size() + (variant == "template-short" && k == 2 ? 1 : 0)));
        data.insert(data.end(), t[k].begin(), t[k].end());
    }
    for (std::size_t i = 0; i < left; ++i) data.push_back(0xEE);
    return data;
}

// The length field counts the zlib data alone. The `trailing` zeros come after it, which is how a
// package with bytes left over is made.
Bytes d61PackageBody(const std::string& kind, const std::string& from, const std::string& to, std::uint32_t expiry,
                     const Bytes& zlibData, std::size_t trailing) {
    Bytes b = packageHeader(kind, from, to, expiry, 1);
    add32(b, static_cast<std::uint32_t>(zlibData.size()));
    b.insert(b.end(), zlibData.begin(), zlibData.end());
    b.insert(b.end(), trailing, 0);
    return b;
}

// Without Balancing `program` has to be the untouched GOG program, because plainTarget takes its
// counts from that header. With Balancing the records need no conversion, as they are written for
// that layout. The checksum is stored last in both cases.
Bytes d61Program(const Bytes& program, bool balanced, const Bytes& moduleData) {
    Bytes p = program;
    layRecords(p, recordsOf(moduleData), balanced);
    if (!balanced) {
        Bytes gog = program;
        p = plainTarget(p, gog);
    }
    storePeChecksum(p);
    return p;
}

// The order of the steps matters: the module data come first, because the programs, the byte edits
// and the archive's digests derive from them; bannerProgram has to run before the banner table is
// written; and `twins` collects refusals along the way, so its file is added after the last of
// them.
D61World d61World(const Bytes& gog, std::uint64_t seed, const std::function<std::string(const std::string&)>& header) {
    D61World w;
    auto file = [&](const std::string& path, Part bytes, const std::string& standsFor) {
        w.files.push_back({path, std::move(bytes), standsFor});
    };
    std::ostringstream twins;
    twins << "# The D6.1 twins of this world: path below the world's folder, what the launcher answers.\n"
          << "# Module packages (written by `r3tool mods` below its OUT folder) are listed with OUT/.\n"
          << "# path\texpected refusal\n";

    // The module data and its twins.
    const Bytes data = d61ModuleData(gog, seed, "good");
    if (data.size() != kD61ModuleDataSize) throw std::runtime_error("D6.1: module data size");
    file("d61/module/module-data.bin", shared(data), "D6.1 module data (inflated): program records and three season templates");
    file("d61/module/module-data.zlib", shared(zlibOfExactSize(data, kD61ZlibSize)), "D6.1 module data as the package carries it");
    const std::pair<const char*, const char*> dataTwins[] = {
        {"overlap", "Die EXE passt nicht zur Mod-Auswahl. Das bisherige Profil bleibt erhalten."},
        {"past-end", "Die EXE passt nicht zur Mod-Auswahl. Das bisherige Profil bleibt erhalten."},
        {"ends-early", "Ungültiges Datenfeld."},
        {"left-over", "Unerwartete Patchdaten."},
        {"template-short", "Spielplan beschädigt."},
    };
    // Each data twin is listed twice with the same refusal: as the plain file and as the signed
    // package that carries it.
    for (const auto& [v, refusal] : dataTwins) {
        const std::string path = std::string("d61/twins/module-data.") + v + ".bin";
        file(path, shared(d61ModuleData(gog, seed, v)), std::string("D6.1 module data twin: ") + v);
        twins << path << '\t' << refusal << '\n';
        twins << "OUT/bundesliga/Bundesliga." << v << ".r3mod\t" << refusal << " (signed package with that data)\n";
    }
    twins << "OUT/bundesliga/Bundesliga.wrong-kind.r3mod\tUnpassendes oder beschädigtes Mod-Paket.\n"
          << "OUT/bundesliga/Bundesliga.wrong-from.r3mod\tUnpassendes oder beschädigtes Mod-Paket.\n"
          << "OUT/bundesliga/Bundesliga.wrong-to.r3mod\tUnpassendes oder beschädigtes Mod-Paket.\n"
          << "OUT/bundesliga/Bundesliga.left-over-bytes.r3mod\tUnpassendes oder beschädigtes Mod-Paket.\n"
          << "OUT/bundesliga/Bundesliga.expired.r3mod\tUpdate abgelaufen\n"
          << "OUT/bundesliga/Bundesliga.bad-signature.r3mod\tSignatur ungültig\n"
          << "OUT/bundesliga/6100001.NAME.zip\tthe archive of each twin package NAME above\n";

    // The programs.
    const std::vector<ByteEdit> edits = byteEditsOf(gog, data);
    const Bytes plainAfter = d61Program(gog, false, data);
    Bytes legacy = plainAfter;  // an older module build: its section says version 5
    // Byte 6 of the section's marker, at its place in the layout without Balancing.
    legacy[kD61SectionOffset - kD61Shift + 6] = 0x05;
    storePeChecksum(legacy);
    w.r1 = sha256Hex(legacy);
    file("d61/programs/rasenko3-d61.exe", shared(plainAfter), "GOG 1.40 program after D6.1 without Balancing (R2)");
    file("d61/programs/rasenko3-d61-r1.exe", shared(legacy),
         "GOG 1.40 program of an older D6.1 build (R1: a D6.1 profile that carries no d61 flag)");

    const BalancingLayout layout = balancing05Layout(gog, 0);
    std::vector<BalancingPatch> all051 = layout.patches;
    // Renumbered before the extra records are added; afterwards their option 22 would be taken for
    // an unconditional record.
    for (BalancingPatch& p : all051)
        if (p.option == kBalancing05Always) p.option = 24;  // the records every 24-option build gets
    for (const BalancingPatch& p : balancingExtraPatches(gog)) all051.push_back(p);
    const Regions r05 = regionsOf("0.5", 22, layout.patches, 134);
    const Regions r051 = regionsOf("0.5.1", 24, all051, 141);
    // Both masks have options on and off. The last digit of 0x9A5C3B is B, binary 1011, so option
    // 2 is off, as the first twin below needs.
    constexpr std::uint32_t kMask05 = 0x2C5A1D, kMask051 = 0x9A5C3B;
    const Bytes before05 = applyBalancing05(gog, layout, kMask05);
    const Bytes before051 = balancingPackageResult(gog, 0, 24, kMask051);
    const Bytes after05 = d61Program(before05, true, data);
    const Bytes after051 = d61Program(before051, true, data);
    file("d61/programs/rasenko3-balancing-0.5.exe", shared(before05), "GOG 1.40 with Balancing 0.5, mask 2c5a1d, before D6.1");
    file("d61/programs/rasenko3-balancing-0.5.1.exe", shared(before051),
         "GOG 1.40 with Balancing 0.5.1 (24 options), mask 9a5c3b, before D6.1");
    file("d61/programs/rasenko3-d61-balancing-0.5.exe", shared(after05), "GOG 1.40 with Balancing 0.5, mask 2c5a1d, after D6.1");
    file("d61/programs/rasenko3-d61-balancing-0.5.1.exe", shared(after051),
         "GOG 1.40 with Balancing 0.5.1, mask 9a5c3b, after D6.1");
    {
        // One byte of a region whose option (2) is off, with a checksum that still fits.
        Bytes t = after051;
        for (const auto& r : r051.rows)
            if (r[2] == 2) {
                // One changed bit in the first region of option 2 is enough. The checksum is
                // stored again afterwards, so the region's digest has to give this file away.
                t[r[0]] ^= 0x01;
                break;
            }
        storePeChecksum(t);
        const std::string path = "d61/twins/rasenko3-d61-balancing-0.5.1.off-option-byte.exe";
        file(path, shared(std::move(t)), "D6.1 with Balancing 0.5.1 (mask 9a5c3b): one byte changed in a region of option 2 (off)");
        twins << path << "\tDie EXE passt nicht zur Mod-Auswahl. Das bisherige Profil bleibt erhalten. SHA "
              << regionDigest(before051, r051, 2).substr(0, 12) << '\n';
        Bytes c = after051;
        // The opposite case: the regions fit and the checksum field alone is wrong.
        c[kChecksumOffset] ^= 0x01;
        const std::string cpath = "d61/twins/rasenko3-d61-balancing-0.5.1.checksum.exe";
        file(cpath, shared(std::move(c)), "D6.1 with Balancing 0.5.1: PE checksum field one off");
        twins << cpath << "\tD6.1 PE-Prüfsumme falsch.\n";
    }

    // The raw data archive.
    std::vector<Bytes> templates;
    {
        std::size_t at = 0;
        // Skips each record's six head bytes and its data, which leads to the length field of the
        // first template.
        for (const Record& r : recordsOf(data)) at += 6 + r.bytes.size();
        for (int k = 0; k < 3; ++k) {
            const std::size_t n = data[at] | data[at + 1] << 8;
            templates.emplace_back(data.begin() + at + 2, data.begin() + at + 2 + n);
            at += 2 + n;
        }
    }
    RawArchive raw = rawArchive(seed, templates);
    const Part zip = shared(raw.zip);
    file("d61/RF-Rohfile 2026-27.zip", zip, "the community's raw data archive RF-Rohfile 2026/27 (877 files of Data.g4)");
    {
        Bytes changed = raw.zip;
        // Keeps the size, so this twin can be told apart by its content alone; the next one
        // differs in size as well.
        changed[raw.zip.size() / 2] ^= 0x01;
        file("d61/twins/RF-Rohfile 2026-27.one-byte-changed.zip", shared(std::move(changed)), "raw data archive, one byte changed");
        Bytes shorter(raw.zip.begin(), raw.zip.end() - 1);
        file("d61/twins/RF-Rohfile 2026-27.one-byte-short.zip", shared(std::move(shorter)), "raw data archive, one byte short");
        const char* m =
            "Die ZIP stimmt nicht mit dem geprüften RF-Rohfile 2026/27 überein. Bitte die unveränderte ZIP aus dem "
            "RF-Mitgliederbereich wählen.";
        twins << "d61/twins/RF-Rohfile 2026-27.one-byte-changed.zip\t" << m << '\n'
              << "d61/twins/RF-Rohfile 2026-27.one-byte-short.zip\t" << m << '\n';
        Bytes land = raw.landDeutMember;
        // Position and length stay the same, so the twin differs only in the value read at
        // 370,649.
        land[kLandDeutHigh + 1] = '8';
        file("d61/twins/LandDeut.other-digits.sav", shared(std::move(land)),
             "LandDeut.sav as the archive holds it, with \"38\" at 370,649");
        twins << "d61/twins/LandDeut.other-digits.sav\tUnerwartete Vereinszuordnung.\n";
        file("d61/parts/LandDeut.archive.sav", shared(raw.landDeutMember), "LandDeut.sav as the archive holds it (before the edit)");
    }

    // The banner program and its folder.
    std::vector<Banner> rows = banners(seed);
    // Fills in the offsets and stored sizes of `rows`, which the banner table below reads.
    const Part exe = shared(bannerProgram(seed, rows));
    file("d61/R3_25-26.exe", exe, "the community program R3_25-26.exe (read only as a container of 518 banner blocks)");
    for (const Banner& b : rows) file("d61/banners/" + b.name, shared(b.picture), "banner picture " + b.name);
    {
        Bytes changed = *exe;
        changed[exe->size() - 100] ^= 0x01;
        file("d61/twins/R3_25-26.one-byte-changed.exe", shared(std::move(changed)), "banner program, one byte changed");
        Bytes shorter(exe->begin(), exe->end() - 1);
        file("d61/twins/R3_25-26.one-byte-short.exe", shared(std::move(shorter)), "banner program, one byte short");
        const char* m = "Bitte die unveränderte R3_25-26.exe der Rasenko-Freunde als Bandenquelle wählen.";
        twins << "d61/twins/R3_25-26.one-byte-changed.exe\t" << m << '\n' << "d61/twins/R3_25-26.one-byte-short.exe\t" << m << '\n';
        // Fills two folders in one pass: the first lacks kom240.bmp, the second has all pictures
        // but a Bande36.bmp cut by one byte. The other pictures are copied whole, so each folder
        // has a single fault.
        for (const Banner& b : rows) {
            if (b.name != "kom240.bmp")
                file("d61/twins/banners-missing-kom240/" + b.name, shared(b.picture), "banner picture " + b.name);
            Bytes p = b.picture;
            if (b.name == "Bande36.bmp") p.pop_back();
            file("d61/twins/banners-wrong-size-Bande36/" + b.name, shared(std::move(p)),
                 b.name == "Bande36.bmp" ? "banner picture Bande36.bmp, one byte short" : "banner picture " + b.name);
        }
        twins << "d61/twins/banners-missing-kom240/kom1.bmp\tthe file primitive's message for the missing kom240.bmp\n"
              << "d61/twins/banners-wrong-size-Bande36/kom1.bmp\tthe file primitive's message for Bande36.bmp (2,267 bytes)\n";
    }
    {
        // "D61-Banden.sha256" as a D6.1 profile folder may hold it: the digests of 477 of the
        // pictures (kom1 .. kom440, kom999, Bande01 .. Bande36) as UTF-16LE text.
        std::map<std::string, std::string> digest;
        for (const Banner& b : rows) digest[b.name] = sha256Hex(b.picture);
        std::string text;
        // 1 to 440 are the kom pictures, 441 is kom999 and 442 to 477 are Bande01 to Bande36. 477
        // digests of 64 digits at two bytes each make the 61,056 bytes.
        for (int i = 1; i <= 477; ++i) {
            const std::string name = i <= 440   ? "kom" + std::to_string(i)
                                     : i == 441 ? std::string("kom999")
                                                : std::string("Bande") + (i - 441 < 10 ? "0" : "") + std::to_string(i - 441);
            // at() throws for a name that is not in the map, where [] would add an empty digest
            // and shorten the text.
            text += digest.at(name + ".bmp");
        }
        Bytes utf16;
        for (char ch : text) utf16.insert(utf16.end(), {static_cast<std::uint8_t>(ch), 0});
        file("d61/profile/D61-Banden.sha256", shared(utf16), "the banner digests a D6.1 profile folder may hold (61,056 bytes)");
        // 100 digests of 64 digits at two bytes each come before this one, so index 12,800 is the
        // first digit of the 101st. The new value is a hex digit too, so the text stays well
        // formed.
        utf16[2 * 64 * 100] = utf16[2 * 64 * 100] == '0' ? '1' : '0';  // one digit of kom101's digest
        file("d61/twins/D61-Banden.sha256", shared(std::move(utf16)), "the banner digests with one digit of kom101.bmp's changed");
        twins << "d61/twins/D61-Banden.sha256\tDie Banden haben sich seit dem Import geändert.\n";
    }
    // A data table whose second row names a file outside "Data.g4".
    std::ostringstream dt, dtEscaping;
    dt << header("The 877 files of D6.1's Data.g4 in the raw data archive, in archive order: the SHA-256 of the\n"
                 "# final file (LandDeut.sav and the three templates edited), member data offset, stored, size.")
       << "# path\tsha256\toffset\tstored\tsize\n";
    // Both tables get the same rows, except that the second row of the escaping one has another
    // path. That copy is written without the header lines.
    for (std::size_t i = 0; i < raw.rows.size(); ++i) {
        const DataRow& r = raw.rows[i];
        const std::string line = '\t' + r.sha + '\t' + std::to_string(r.offset) + '\t' + std::to_string(r.stored) + '\t' +
                                 std::to_string(r.size) + '\n';
        dt << r.path << line;
        dtEscaping << (i == 1 ? std::string("../rasenko3.exe") : r.path) << line;
    }
    const std::string escaping = dtEscaping.str();
    file("d61/twins/d61_data.escaping.tsv", shared(textBytes(escaping)),
         "the data table with a second row whose path escapes Data.g4");
    twins << "d61/twins/d61_data.escaping.tsv\tUngültiger Dateiname in Data.g4: ../rasenko3.exe\n";
    twins << "installations/gog-with-data-g4/rasenko3.exe\tData.g4 muss neu angelegt werden. (a new profile with D6.1 "
             "from this installation)\n";
    file("d61/twins.tsv", shared(textBytes(twins.str())), "list of the D6.1 twins and the refusal each one gets");

    // The tables.
    std::ostringstream d;
    d << header("The Bundesliga module D6.1: the two inputs the user picks from disk (size, SHA-256), the\n"
                "# program layout, R2 and the club positions of LandDeut.sav.")
      << "# key\tsize\tsha256\n"
      << "raw_archive\t" << raw.zip.size() << '\t' << sha256Hex(raw.zip) << '\n'
      << "banner_program\t" << exe->size() << '\t' << sha256Hex(*exe) << '\n'
      << "# program_sizes\tbefore\tbalanced before\tafter\tbalanced after (the GOG 1.40 program's layout)\n"
      << "program_sizes\t" << gog.size() << '\t' << before05.size() << '\t' << plainAfter.size() << '\t' << after05.size() << '\n'
      << "checksum_offset\t" << kChecksumOffset << '\n'
      << "# program_after\tSHA-256 of the program after D6.1 without Balancing (R2)\n"
      << "program_after\t" << sha256Hex(plainAfter) << '\n'
      << "# land_deut\tposition\texpected u16\t... (\"LandDeut.sav\": two-digit club positions that become \"0\")\n"
      << "land_deut\t" << kLandDeutHigh << "\t14131\t" << kLandDeutLow << "\t13879\n";
    w.tables["d61"] = d.str();
    w.tables["d61_data"] = dt.str();

    std::ostringstream bt;
    bt << header("The 518 banner pictures of D6.1 in R3_25-26.exe, in table order: block offset, stored (method\n"
                 "# byte and compressed data; 1 zlib, 2 bzip2), size, SHA-256.")
       << "# name\toffset\tstored\tsize\tsha256\n";
    for (const Banner& b : rows)
        bt << b.name << '\t' << b.offset << '\t' << b.stored << '\t' << b.picture.size() << '\t' << sha256Hex(b.picture) << '\n';
    w.tables["d61_banners"] = bt.str();

    std::ostringstream be;
    be << header("D6.1's program byte edits for profiles without Balancing (after the module records).")
       << "# position\texpected hex\tnew hex\n";
    for (const ByteEdit& e : edits)
        be << e.position << '\t' << hexOf(Bytes{e.expected}) << '\t' << hexOf(Bytes{e.replacement}) << '\n';
    w.tables["d61_byte_edits"] = be.str();

    std::ostringstream rg;
    rg << header("Balancing regions for D6.1's program check, per Balancing version: the option count, the\n"
                 "# regions (offset, length, option), per option the digest of its regions' bytes off and on, and\n"
                 "# the program with all regions and the checksum field zeroed before and after D6.1.")
       << "# count\tversion\toptions\n# region\tversion\toffset\tlength\toption\n# option\tversion\toption\toff\ton\n"
       << "# base\tversion\tbefore\tafter\n";
    // Per version the program with all options on, for the "on" digests, and the program with the
    // chosen mask before and after D6.1, for the base digests. The all-on masks are 0x3FFFFF and
    // 0xFFFFFF.
    const struct {
        const Regions* g;
        Bytes allOn, before, after;
    } versions[] = {
        {&r05, applyBalancing05(gog, layout, (1u << 22) - 1), before05, after05},
        {&r051, balancingPackageResult(gog, 0, 24, (1u << 24) - 1), before051, after051},
    };
    for (const auto& v : versions) {
        rg << "count\t" << v.g->version << '\t' << v.g->count << '\n';
        for (const auto& r : v.g->rows) rg << "region\t" << v.g->version << '\t' << r[0] << '\t' << r[1] << '\t' << r[2] << '\n';
        // An option that is off leaves the original's bytes in place, so the GOG program itself
        // gives the "off" digest.
        for (std::uint32_t k = 0; k < v.g->count; ++k)
            rg << "option\t" << v.g->version << '\t' << k << '\t' << regionDigest(gog, *v.g, k) << '\t'
               << regionDigest(v.allOn, *v.g, k) << '\n';
        // D6.1 adds its section and changes header fields outside the regions, so the digests
        // before and after it differ and both are listed.
        rg << "base\t" << v.g->version << '\t' << baseDigest(v.before, *v.g) << '\t' << baseDigest(v.after, *v.g) << '\n';
    }
    w.tables["d61_regions"] = rg.str();
    return w;
}

}  // namespace testworld
