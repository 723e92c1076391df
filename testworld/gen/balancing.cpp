/*
 * Builds patch layouts for a program, applies them under an option mask and serialises them into
 * package bodies and small archives. balancing05Layout makes the records; resultOf lays the
 * selected ones over a copy, appends the two sections and renews the checksum;
 * balancingPackageBody writes the same records out with digests of the programs they produce. The
 * made-up bytes come from labelled Random streams, so the order of draws is part of the output.
 */
#include "testworld/gen/balancing.h"

#include "builddata/build_data.h"
#include "testworld/gen/random.h"
#include "testworld/gen/world.h"

#include <cstdlib>
#include <cstring>

namespace testworld {
namespace {

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
Bytes le32(std::uint32_t v) {
    Bytes b(4);
    put32(b, 0, v);
    return b;
}
// There is no bounds check here: offset + n must not exceed the size of b.
Bytes at(const Bytes& b, std::size_t offset, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset), b.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

constexpr std::uint32_t kPage = 0x1000;
// The two added sections: ".r3bal" holds the rule code, ".r3cnt" the counters it keeps.
constexpr std::uint32_t kBalSectionSize = 0x4000;
constexpr std::uint32_t kCntSectionSize = 0x2000;
// Record slots in the reserved region; the first 200 belong to Balancing 0.5, the rest
// to the options only 24-option packages carry.
constexpr std::uint32_t kSlot = 0x800;
constexpr std::uint32_t kExtraSlotBase = 200;

// One record in slot `slot`: a few bytes at a deterministic place of the slot, whose new
// bytes differ from the old ones in every byte (so a derived mask is unambiguous).
BalancingPatch slotPatch(const Bytes& original, std::uint32_t slot, std::uint32_t option, Random& r) {
    // One draw gives both numbers: the place is v modulo 0x700 and the length 1 to 24. The
    // furthest end is 0x6FF + 24 = 0x717, inside the slot's 0x800 bytes, so records in different
    // slots cannot overlap.
    const std::uint64_t v = r.next();
    const std::uint32_t offset = kBalancingRegionStart + slot * kSlot + static_cast<std::uint32_t>(v % 0x700);
    const std::size_t n = 1 + (v >> 16) % 24;
    BalancingPatch p{option, offset, at(original, offset, n), r.bytes(n)};
    for (std::size_t i = 0; i < n; ++i)
        if (p.newBytes[i] == p.oldBytes[i]) p.newBytes[i] ^= 0x5A;
    return p;
}

// `always` is the option number that marks the unconditional records in the caller's numbering.
// With mask 0 nothing is applied, not even those records.
Bytes resultOf(const Bytes& original, const BalancingLayout& layout, const std::vector<BalancingPatch>& extra,
               std::uint32_t always, std::uint32_t mask) {
    if (mask == 0) return original;
    Bytes b = original;
    auto apply = [&](const BalancingPatch& p) {
        // The test against 32 keeps the shift defined. Mask 5 is binary 101, so options 0 and 2
        // are applied and option 1 is skipped.
        if (p.option == always || (p.option < 32 && (mask >> p.option & 1)))
            std::memcpy(&b[p.offset], p.newBytes.data(), p.newBytes.size());
    };
    // The layout marks its unconditional records with 22, which is a real option in a 24-option
    // package. They are renumbered to `always` here, while the extra records below keep 22 and 23
    // as mask bits.
    for (const BalancingPatch& p : layout.patches) apply(p.option == kBalancing05Always ? BalancingPatch{always, p.offset, p.oldBytes, p.newBytes} : p);
    for (const BalancingPatch& p : extra) apply(p);
    // Zeros fill the gap up to the page boundary and also the tail: the appendix has 23,509 bytes,
    // the two sections 24,576, so the last 1,067 stay zero.
    b.resize(layout.resultSize, 0);
    const Bytes& a = balancingAppendix();
    std::memcpy(&b[layout.appendixPos], a.data(), a.size());
    // The checksum covers the whole file, so it has to follow the last other change.
    storePeChecksum(b);
    return b;
}

void putString(Bytes& out, const std::string& s) {
    const Bytes n = le32(static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), n.begin(), n.end());
    out.insert(out.end(), s.begin(), s.end());
}
void putU32(Bytes& out, std::uint32_t v) {
    const Bytes n = le32(v);
    out.insert(out.end(), n.begin(), n.end());
}
void putBlob(Bytes& out, const Bytes& b) {
    putU32(out, static_cast<std::uint32_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
}

// CRC-32 bit by bit, as ZIP headers use it. 0 - (c & 1) is all ones when the low bit is set and
// zero otherwise, so the polynomial goes in without a branch.
std::uint32_t crc32(const Bytes& b) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::uint8_t x : b) {
        c ^= x;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

}  // namespace

// The name field has 8 bytes: a shorter name keeps zeros behind it, a longer one would lose its
// ninth byte and more to the virtual size.
Bytes sectionHeader(const char* name, std::uint32_t virtualSize, std::uint32_t rva, std::uint32_t rawSize,
                    std::uint32_t rawOffset) {
    Bytes h(40, 0);
    std::memcpy(h.data(), name, std::strlen(name));
    put32(h, 8, virtualSize);
    put32(h, 12, rva);
    put32(h, 16, rawSize);
    put32(h, 20, rawOffset);
    put32(h, 36, 0xC0000040);  // initialised data; read, write
    return h;
}

// Built once, so the reference stays valid. The markers overwrite random bytes at the start of the
// two sections' data.
const Bytes& balancingAppendix() {
    static const Bytes appendix = [] {
        Random r(1, "balancing-appendix");
        Bytes a = r.bytes(kBalancingAppendixSize);
        std::memcpy(a.data(), "R3BAL\0\x05\0", 8);
        std::memcpy(&a[kBalSectionSize], "R3CNT\0\x05\0", 8);
        return a;
    }();
    return appendix;
}

BalancingLayout balancing05Layout(const Bytes& original, int edition) {
    BalancingLayout l;
    l.originalSize = original.size();
    // Rounds up to whole pages: 5,000 gives 8,192, and a multiple of 4,096 stays as it is.
    l.appendixPos = (original.size() + kPage - 1) / kPage * kPage;
    l.resultSize = l.appendixPos + kBalSectionSize + kCntSectionSize;
    const std::size_t count = edition == 0 ? 149 : 150;

    // The records every build gets: two more sections in the table and an image that
    // reaches past them, so the loader maps the appendix.
    const std::size_t coff = kPeHeaderOffset + 4;
    const std::size_t opt = coff + 20;
    const std::uint32_t balRva = kSectionEndRva, cntRva = kSectionEndRva + kBalSectionSize;
    auto always = [&](std::size_t offset, Bytes now) {
        // now.size() is read before the move, because a braced list is evaluated from left to
        // right.
        l.patches.push_back({kBalancing05Always, static_cast<std::uint32_t>(offset), at(original, offset, now.size()),
                             std::move(now)});
    };
    always(coff + 2, {3, 0});
    always(opt + 56, le32(cntRva + kCntSectionSize));
    always(kSectionTableOffset + 40,
           sectionHeader(".r3bal", kBalSectionSize, balRva, kBalSectionSize, static_cast<std::uint32_t>(l.appendixPos)));
    always(kSectionTableOffset + 80, sectionHeader(".r3cnt", kCntSectionSize, cntRva, kCntSectionSize,
                                                   static_cast<std::uint32_t>(l.appendixPos + kBalSectionSize)));

    Random r(1 + static_cast<std::uint64_t>(edition), "balancing-0.5");
    // Edition 0 has 145 records left after the four unconditional ones: 6 per option and 13 over,
    // so options 0 to 12 get seven. Edition 1 has 146, so option 13 gets a seventh too.
    const std::size_t perOption = (count - l.patches.size()) / kBalancing05Options;
    const std::size_t extra = (count - l.patches.size()) % kBalancing05Options;
    std::uint32_t slot = 0;
    for (std::uint32_t option = 0; option < kBalancing05Options; ++option)
        for (std::size_t i = 0; i < perOption + (option < extra ? 1 : 0); ++i)
            l.patches.push_back(slotPatch(original, slot++, option, r));
    return l;
}

// Slots 200 to 209 lie past the 145 or 146 that the built-in records use. The seed is the
// program's size, so programs of different size get their own records.
std::vector<BalancingPatch> balancingExtraPatches(const Bytes& original) {
    Random r(original.size(), "balancing-extra-options");
    std::vector<BalancingPatch> out;
    std::uint32_t slot = kExtraSlotBase;
    for (std::uint32_t option : {22u, 23u})
        for (int i = 0; i < 5; ++i) out.push_back(slotPatch(original, slot++, option, r));
    return out;
}

Bytes applyBalancing05(const Bytes& original, const BalancingLayout& layout, std::uint32_t mask) {
    return resultOf(original, layout, {}, kBalancing05Always, mask);
}

// The position in the list serves as the option number in balancingPackageBody, so the table's row
// order matters. Without the table the list is empty.
std::vector<BalancingOption> balancingOptions() {
    std::vector<BalancingOption> out;
    if (const build_data::Table* t = build_data::table("balancing_options"))
        for (const build_data::Row& row : t->rows)
            out.push_back({std::string(row.key()), static_cast<std::uint32_t>(
                                                       std::strtoul(std::string(row.field(1)).c_str(), nullptr, 16))});
    return out;
}

Bytes balancingPackageResult(const Bytes& original, int edition, std::uint32_t optionCount, std::uint32_t mask) {
    const BalancingLayout l = balancing05Layout(original, edition);
    return resultOf(original, l, optionCount == 24 ? balancingExtraPatches(original) : std::vector<BalancingPatch>{},
                    optionCount, mask);
}

Bytes balancingPackageBody(const Bytes& gogOriginal, const Bytes& cdOriginal, const BalancingPackageSpec& spec) {
    Bytes out{'R', '3', 'M', 'O', 'D', '1'};
    putString(out, "balancing");
    putString(out, spec.from);
    putString(out, spec.to);
    putU32(out, spec.expiry);
    putU32(out, 2);
    const std::vector<BalancingOption> options = balancingOptions();
    // A shift by 32 is undefined for a 32-bit value, hence the separate case. 22 options give
    // 0x3FFFFF.
    const std::uint32_t all = spec.optionCount >= 32 ? 0xFFFFFFFFu : (1u << spec.optionCount) - 1;
    int edition = 0;
    // The order is the edition number: GOG must come first to get the 149-record layout.
    for (const Bytes* original : {&gogOriginal, &cdOriginal}) {
        const BalancingLayout l = balancing05Layout(*original, edition);
        putString(out, sha256Hex(*original));
        const Bytes full = balancingPackageResult(*original, edition, spec.optionCount, all);
        putString(out, sha256Hex(full));
        putU32(out, spec.optionCount);
        for (std::uint32_t i = 0; i < spec.optionCount && i < options.size(); ++i) {
            putString(out, options[i].key);
            putU32(out, options[i].needs);
        }
        putU32(out, static_cast<std::uint32_t>(kChecksumOffset));
        std::vector<BalancingPatch> patches = l.patches;
        // Renumbered before the extra records are added, so their real option 22 is not caught by
        // this test.
        for (BalancingPatch& p : patches)
            if (p.option == kBalancing05Always) p.option = spec.optionCount;
        if (spec.optionCount == 24)
            for (const BalancingPatch& p : balancingExtraPatches(*original)) patches.push_back(p);
        putU32(out, static_cast<std::uint32_t>(patches.size()));
        for (const BalancingPatch& p : patches) {
            putU32(out, p.option);
            putU32(out, p.offset);
            putBlob(out, p.oldBytes);
            putBlob(out, p.newBytes);
        }
        // Starts right at the original's end, so the padding before the page boundary is included.
        putBlob(out, at(full, original->size(), full.size() - original->size()));
        ++edition;
    }
    return out;
}

// Both size fields hold the member's length whatever `method` says. No central directory follows
// the entry.
Bytes modArchive(const std::string& name, const Bytes& member, std::uint16_t method, const Bytes& extra) {
    Bytes h(30, 0);
    put32(h, 0, 0x04034B50);
    put16(h, 4, 20);
    put16(h, 8, method);
    put16(h, 12, 0x5A21);  // 2025-01-01
    put32(h, 14, crc32(member));
    put32(h, 18, static_cast<std::uint32_t>(member.size()));
    put32(h, 22, static_cast<std::uint32_t>(member.size()));
    put16(h, 26, static_cast<std::uint16_t>(name.size()));
    put16(h, 28, static_cast<std::uint16_t>(extra.size()));
    h.insert(h.end(), name.begin(), name.end());
    h.insert(h.end(), extra.begin(), extra.end());
    h.insert(h.end(), member.begin(), member.end());
    return h;
}

}  // namespace testworld
