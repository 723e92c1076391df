/*
 * Parses the built-in table of patches once, builds a patched program from an original's bytes and
 * checks the result before reporting success. The original is identified by size and SHA-256, the
 * selected records are applied to a copy, the appendix is placed behind it and the image checksum
 * is written last. The finished bytes are then read back for the options they carry, and building
 * from those options must give the same bytes. A table that fails to parse holds no editions, so
 * an original is then reported as unknown.
 */
#include "launcher/content/balancing05.h"

#include "builddata/build_data.h"
#include "launcher/base/sha256.h"
#include "launcher/content/balancing_options.h"

#include <charconv>
#include <cstring>
#include <new>

namespace launcher {
namespace {

// The whole field must be used up: "12x" is refused because parsing stops at the x, and so is
// "0x1F" in base 16, where no prefix is read.
template <class T>
bool number(std::string_view s, T& out, int base = 10) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return ec == std::errc() && p == s.data() + s.size();
}

Text ascii(std::string_view s) { return Text(s.begin(), s.end()); }

bool sha(std::string_view s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

Balancing05 load() {
    Balancing05 b;
    const build_data::Table* t = build_data::table("balancing05");
    if (!t) return {};
    // Runs parallel to b.editions: entry i is the patch count that edition announced, compared at
    // the end so that a lost or extra record voids the table.
    std::vector<std::size_t> expectedPatches;
    for (const build_data::Row& r : t->rows) {
        const std::string_view k = r.key();
        if (k == "version") {
            b.version = ascii(r.field(1));
        } else if (k == "reference_mask") {
            if (!number(r.field(1), b.referenceMask, 16)) return {};
        } else if (k == "checksum_offset") {
            if (!number(r.field(1), b.checksumOffset)) return {};
        } else if (k == "appendix") {
            auto bytes = build_data::hexBytes(r.field(1));
            if (!bytes || bytes->empty()) return {};
            b.appendix = std::move(*bytes);
        } else if (k == "edition") {
            Balancing05Edition e;
            std::size_t count = 0;
            e.id = std::string(r.field(1));
            if (!sha(r.field(2)) || !sha(r.field(3)) || !number(r.field(4), e.originalSize) ||
                !number(r.field(5), e.resultSize) || !number(r.field(6), e.appendixPos) || !number(r.field(7), count))
                return {};
            e.originalSha = ascii(r.field(2));
            e.fullSha = ascii(r.field(3));
            b.editions.push_back(std::move(e));
            expectedPatches.push_back(count);
        } else if (k == "patch") {
            Balancing05Edition* e = nullptr;
            // Looks only among editions already read, so an edition row must stand before its
            // patch rows.
            for (auto& x : b.editions)
                if (x.id == r.field(1)) e = &x;
            Balancing05Patch p;
            auto oldBytes = build_data::hexBytes(r.field(4));
            auto newBytes = build_data::hexBytes(r.field(5));
            if (!e || !number(r.field(2), p.option) || p.option > kBalancing05Always || !number(r.field(3), p.offset) ||
                !oldBytes || !newBytes || oldBytes->empty() || oldBytes->size() != newBytes->size())
                return {};
            p.oldBytes = std::move(*oldBytes);
            p.newBytes = std::move(*newBytes);
            e->patches.push_back(std::move(p));
        }
    }
    for (std::size_t i = 0; i < b.editions.size(); ++i)
        if (b.editions[i].patches.size() != expectedPatches[i]) return {};
    return b;
}

const Text kMismatch = u"Die Profilkopie entspricht nicht der gewählten Konfiguration.";

bool selects(const Balancing05Patch& p, std::uint32_t mask) {
    return p.option == kBalancing05Always || (mask >> p.option & 1);
}

// Applies `mask` to a copy of `original` (already identified as edition `e`). Returns
// the error text, empty on success.
Text apply(const Balancing05& table, const Balancing05Edition& e, const Bytes& original, std::uint32_t mask,
           Bytes& out) {
    out = original;
    // Mask 0 means the untouched original: not even the kBalancing05Always records, the appendix
    // or the checksum are applied.
    if (mask == 0) return {};
    const std::size_t cs = table.checksumOffset;
    // Each size is tested before something is subtracted from it, so no difference wraps. Together
    // the limits make resultSize at least the original's size: for 1000 original bytes and a
    // 100-byte appendix at 1024, it must be 1124 or more.
    if (e.appendixPos < original.size() || table.appendix.size() > e.resultSize ||
        e.appendixPos > e.resultSize - table.appendix.size() || original.size() < 4 || cs > original.size() - 4)
        return u"Ungültige Sektionsdaten im Testwerkzeug.";
    for (const Balancing05Patch& p : e.patches) {
        if (!selects(p, mask)) continue;
        const std::size_t n = p.oldBytes.size();
        // The old bytes are compared with the copy as patched so far, so records that overlap
        // depend on their table order.
        if (p.offset > out.size() || n > out.size() - p.offset ||
            std::memcmp(&out[p.offset], p.oldBytes.data(), n) != 0)
            return u"Die erwarteten Originalbytes stimmen nicht überein.";
        std::memcpy(&out[p.offset], p.newBytes.data(), n);
    }
    // The file never shrinks here; a gap between the original's end and the appendix is filled
    // with zeros.
    out.resize(e.resultSize, 0);
    std::memcpy(&out[e.appendixPos], table.appendix.data(), table.appendix.size());
    // This comes last because the checksum covers the patches, the padding and the appendix.
    storePeImageChecksum(out, cs);
    return {};
}

Text shaOf(const Bytes& b) { return ascii(sha256Hex(b.data(), b.size())); }

}  // namespace

const Balancing05& balancing05() {
    static const Balancing05 table = [] {
        Balancing05 t = load();
        return t.ok() ? t : Balancing05{};
    }();
    return table;
}

std::uint32_t peImageChecksum(const Bytes& file, std::size_t checksumOffset) {
    std::uint32_t sum = 0;
    const std::size_t n = file.size();
    // The field's own bytes count as zero, which is skipping them.
    auto byteAt = [&](std::size_t i) -> std::uint32_t {
        return i >= checksumOffset && i - checksumOffset < 4 ? 0 : file[i];
    };
    for (std::size_t i = 0; i < n; i += 2) {
        std::uint32_t word = byteAt(i);
        if (i + 1 < n) word |= byteAt(i + 1) << 8;
        sum += word;
        // Folding after each word keeps sum within 16 bits: 0xFFFF + 0x0002 = 0x10001 becomes
        // 0x0001 + 1 = 0x0002.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return (sum & 0xFFFF) + static_cast<std::uint32_t>(n);
}

// Four bytes must exist at checksumOffset, which apply() checks before calling; they are written
// lowest byte first.
void storePeImageChecksum(Bytes& file, std::size_t checksumOffset) {
    const std::uint32_t c = peImageChecksum(file, checksumOffset);
    for (int i = 0; i < 4; ++i) file[checksumOffset + i] = static_cast<std::uint8_t>(c >> (8 * i));
}

std::uint32_t derivedBalancing05Mask(const Bytes& program, int edition) {
    const Balancing05& table = balancing05();
    if (edition < 0 || static_cast<std::size_t>(edition) >= table.editions.size()) return 0;
    std::uint32_t mask = 0;
    for (const Balancing05Patch& p : table.editions[edition].patches) {
        // Records applied with every nonzero mask say nothing about a choice, and a record that
        // changes nothing would also match an untouched original.
        if (p.option >= kBalancing05Options || p.oldBytes == p.newBytes) continue;
        const std::size_t n = p.newBytes.size();
        if (p.offset <= program.size() && n <= program.size() - p.offset &&
            std::memcmp(&program[p.offset], p.newBytes.data(), n) == 0)
            mask |= 1u << p.option;
    }
    return mask;
}

Text buildBalancing05FromBytes(const Bytes& original, int edition, std::uint32_t mask, Bytes& out) {
    try {
        const Balancing05& table = balancing05();
        const Text digest = shaOf(original);
        int found = -1;
        for (std::size_t i = 0; i < table.editions.size(); ++i)
            if (table.editions[i].originalSize == original.size() && table.editions[i].originalSha == digest)
                found = static_cast<int>(i);
        if (found < 0)
            return u"Unbekannte Originaldatei. Benötigt wird die unveränderte deutsche GOG- oder RF/CD-EXE 1.40.";
        // 0x400000 is bit 22, so only the option bits 0 to 21 may be set.
        if (found != edition || mask >= 0x400000) return kMismatch;
        const Balancing05Edition& e = table.editions[found];
        if (Text err = apply(table, e, original, mask, out); !err.empty()) return err;
        const Text result = shaOf(out);
        // The table has digests for just two masks; other choices rest on the checks below.
        if ((mask == table.referenceMask && result != e.fullSha) || (mask == 0 && result != e.originalSha))
            return u"Die Prüfsumme der erzeugten Testkopie weicht vom Referenzwert ab.";

        // The result must say which options it carries, those must be complete, and the
        // same choice must give the same bytes again.
        const std::uint32_t derived = derivedBalancing05Mask(out, edition);
        if (!balancingMaskClosed(derived, kBalancing05Options) || derived != mask) return kMismatch;
        Bytes again;
        // This run starts from original again, so out must be a different object: otherwise it
        // would begin with the already patched bytes.
        if (!apply(table, e, original, derived, again).empty() || again != out) return kMismatch;
        return {};
    } catch (const std::bad_alloc&) {
        out.clear();
        return u"Arbeitsspeicher reicht nicht aus.";
    }
}

}  // namespace launcher
