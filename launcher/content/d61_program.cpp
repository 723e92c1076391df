/*
 * Turns the program image in memory into its D6.1 state and proves it by SHA-256 before and after.
 * Sizes, digests and region tables are loaded from the build data once and passed along as
 * ProgramFacts. applyD61 verifies, applies the records, applies the byte edits if Balancing is
 * off, stores the PE checksum and verifies again. Records and season templates share one data
 * block: the templates start where the records stop.
 */
#include "launcher/content/d61_program.h"

#include "builddata/build_data.h"
#include "launcher/base/numbers.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/balancing05.h"
#include "launcher/install/editions.h"
#include "launcher/profiles/profile.h"

#include <charconv>
#include <optional>

namespace launcher::d61 {

namespace {

// Program header area: D6.1 rewrites it only in the balanced layout.
constexpr std::uint32_t kHeaderArea = 4096;

// The whole text must be one decimal number that fits 32 bits: "4096" gives 4096, while "4096x",
// "-1", "" and "4294967296" give nullopt.
std::optional<std::uint32_t> number(std::string_view s) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Little-endian; the caller must have shown that four bytes exist at `at`. The cast keeps a top
// byte of 0x80 or more out of the sign bit.
std::uint32_t u32At(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// Absent or unreadable rows leave zeros and empty strings here instead of failing;
// verifyD61Program later refuses a size of 0 or an empty digest.
ProgramFacts loadFacts() {
    ProgramFacts f;
    if (const build_data::Row* r = build_data::table("d61") ? build_data::table("d61")->find("program_sizes") : nullptr) {
        const auto a = number(r->field(1)), b = number(r->field(2)), c = number(r->field(3)), d = number(r->field(4));
        // First index: before or after D6.1; second: without or with Balancing. One bad number
        // drops all four.
        if (a && b && c && d) f.size[0][0] = *a, f.size[0][1] = *b, f.size[1][0] = *c, f.size[1][1] = *d;
    }
    if (auto v = build_data::value("d61", "checksum_offset")) f.checksumOffset = number(*v).value_or(0);
    if (auto v = build_data::value("d61", "program_after"); v && v->size() == 64) f.plainAfter = std::string(*v);
    if (const Edition* e = editionAt(0)) f.plainBefore = toUtf8(e->exeSha256);
    if (const build_data::Table* t = build_data::table("d61_regions")) {
        // The reference holds only until the next push_back, so each row looks its version up
        // anew.
        auto versionOf = [&](std::string_view v) -> BalancingRegions& {
            for (auto& b : f.balancing)
                if (b.version == fromUtf8(v)) return b;
            f.balancing.push_back({});
            f.balancing.back().version = fromUtf8(v);
            return f.balancing.back();
        };
        for (const build_data::Row& r : t->rows) {
            BalancingRegions& b = versionOf(r.field(1));
            if (r.key() == "count") {
                b.count = number(r.field(2)).value_or(0);
            } else if (r.key() == "region") {
                const auto o = number(r.field(2)), l = number(r.field(3)), n = number(r.field(4));
                if (o && l && n) b.regions.push_back({*o, *l, *n});
            } else if (r.key() == "option") {
                const auto n = number(r.field(2));
                if (n && *n < 32) {
                    if (b.off.size() <= *n) b.off.resize(*n + 1), b.on.resize(*n + 1);
                    b.off[*n] = std::string(r.field(3));
                    b.on[*n] = std::string(r.field(4));
                }
            } else if (r.key() == "base") {
                b.baseBefore = std::string(r.field(2));
                b.baseAfter = std::string(r.field(3));
            }
        }
    }
    return f;
}

Text shaMessage(std::string_view digest) {
    return Text(kProgramMismatch) + u" SHA " + fromUtf8(digest.substr(0, std::min<std::size_t>(12, digest.size())));
}

void requireDigest(const std::string& actualHex, std::string_view digest) {
    // Compared as the 32 bytes the hex stands for: upper-case digits in a table still match,
    // a malformed digest matches nothing.
    const std::optional<std::vector<std::uint8_t>> want = build_data::hexBytes(digest);
    const std::optional<std::vector<std::uint8_t>> have = build_data::hexBytes(actualHex);
    require(want && want->size() == 32 && have == want, shaMessage(digest));
}

std::string digestOf(const std::uint8_t* data, std::size_t size) {
    return size ? sha256Hex(data, size) : sha256Hex("", 0);
}

}  // namespace

const ProgramFacts& programFacts() {
    static const ProgramFacts facts = loadFacts();
    return facts;
}

void requireBytesSha256(const Bytes& bytes, std::string_view digest) {
    requireDigest(digestOf(bytes.data(), bytes.size()), digest);
}

// A balanced program has too many valid states for one digest each: 24 options allow 2^24 masks.
// So each option's bytes are cut out and hashed apart, and the rest is hashed with those bytes
// zeroed.
void verifyD61Program(const Profile& record, const Bytes& program, bool after, const ProgramFacts& facts) {
    const bool balanced = record.balancingMask != 0;
    require(record.edition == 0 && facts.size[after][balanced] != 0 && program.size() == facts.size[after][balanced],
            kProgramMismatch);
    if (!balanced) {
        requireBytesSha256(program, after ? facts.plainAfter : facts.plainBefore);
        return;
    }
    const BalancingRegions* table = nullptr;
    for (const BalancingRegions& b : facts.balancing)
        if (b.version == record.balancingVersion) table = &b;
    const bool known = table && ((table->version == u"0.5.1" && table->count == 24) ||
                                 (table->version == u"0.5" && table->count == 22));
    // With 24 options the mask may reach 0xFFFFFF; a higher bit would name an option without
    // digests. The equal sizes make on[k] and off[k] valid for every k below.
    require(known && record.balancingCount == table->count && record.balancingMask < (1u << table->count) &&
                table->off.size() == table->count && table->on.size() == table->count,
            kProgramMismatch);
    // Must run on the untouched program, since zeroing the regions below would change the sum.
    require(facts.checksumOffset + 4 <= program.size() &&
                u32At(program, facts.checksumOffset) == peImageChecksum(program, facts.checksumOffset),
            u"D6.1 PE-Prüfsumme falsch.");
    Bytes copy = program;
    std::vector<Bytes> options(table->count);
    for (const Region& r : table->regions) {
        require(r.option < table->count && r.offset <= copy.size() && r.length <= copy.size() - r.offset,
                kProgramMismatch);
        // Pieces of one option are joined in table order and its digest covers the joined bytes,
        // so the order of the region rows matters.
        options[r.option].insert(options[r.option].end(), copy.begin() + r.offset, copy.begin() + r.offset + r.length);
        std::fill(copy.begin() + r.offset, copy.begin() + r.offset + r.length, 0);
    }
    for (std::uint32_t k = 0; k < table->count; ++k) {
        const bool on = (record.balancingMask >> k) & 1;
        requireBytesSha256(options[k], on ? table->on[k] : table->off[k]);
    }
    // The checksum varies with the options chosen, so it is blanked to give one base digest for
    // every mask.
    std::fill(copy.begin() + facts.checksumOffset, copy.begin() + facts.checksumOffset + 4, 0);
    requireBytesSha256(copy, after ? table->baseAfter : table->baseBefore);
}

// Each record is a 4-byte offset, a 2-byte length, both low byte first, and that many bytes.
// Offsets refer to the balanced layout. Returns the position behind the last record.
std::size_t applyProgramRecords(Bytes& program, const Bytes& data, bool balancing, const ProgramFacts& facts) {
    const std::uint32_t end = facts.size[1][1];
    require(end != 0, kProgramMismatch);
    // Without Balancing its appendix (from the balanced program's end on) is missing, and
    // everything D6.1 places behind it sits that much lower.
    const std::uint32_t appendix = facts.size[0][1], shift = facts.size[1][1] - facts.size[1][0];
    require(facts.size[1][0] <= end && appendix >= shift, kProgramMismatch);
    program.resize(facts.size[1][balancing], 0);
    const std::uint8_t* start = data.data();
    const std::uint8_t* stop = data.data() + data.size();
    std::size_t at = 0;
    std::uint64_t bound = 0;
    // No count is stored: the list ends with the record that reaches the program's end exactly.
    // Ascending offsets and a length of at least 1 make bound grow each round.
    while (bound < end) {
        const Bytes head = readField(start, stop, at, 6);
        const std::uint32_t offset = head[0] | head[1] << 8 | head[2] << 16 | std::uint32_t(head[3]) << 24;
        const std::uint32_t length = head[4] | head[5] << 8;
        at += 6;
        require(offset < end && offset >= bound && length >= 1 && std::uint64_t(offset) + length <= end,
                kProgramMismatch);
        require(length <= data.size() - at, kProgramMismatch);
        // A skipped header record still advances at and bound below.
        if (balancing || offset >= kHeaderArea) {
            // With a shift of 0x6000, offset appendix + 0x10 lands at appendix - 0x5FF0. The
            // earlier test that appendix >= shift keeps this from wrapping below zero.
            const std::uint64_t target = !balancing && offset >= appendix ? offset - shift : offset;
            require(target + length <= program.size(), kProgramMismatch);
            std::copy(data.begin() + at, data.begin() + at + length, program.begin() + target);
        }
        at += length;
        bound = std::uint64_t(offset) + length;
    }
    return at;
}

// A missing table gives no edits; the second verifyD61Program in applyD61 then decides by the
// digest of the result.
std::vector<ByteEdit> byteEdits() {
    std::vector<ByteEdit> edits;
    const build_data::Table* t = build_data::table("d61_byte_edits");
    if (!t) return edits;
    for (const build_data::Row& r : t->rows) {
        const auto position = number(r.field(0));
        const auto expected = build_data::hexBytes(r.field(1)), replacement = build_data::hexBytes(r.field(2));
        // A row that does not parse must not drop an edit silently: it can never match.
        require(position && expected && expected->size() == 1 && replacement && replacement->size() == 1,
                kProgramMismatch);
        edits.push_back({*position, (*expected)[0], (*replacement)[0]});
    }
    return edits;
}

void applyByteEdits(Bytes& program, const std::vector<ByteEdit>& edits) {
    for (const ByteEdit& e : edits) {
        // A byte other than the expected one stops the edits, with earlier ones left in the
        // buffer; applyD61 writes the program to disk only after its final proof.
        require(e.position < program.size() && program[e.position] == e.expected, kProgramMismatch);
        program[e.position] = e.replacement;
    }
}

// Each template is a 2-byte length, low byte first, then its bytes: 34 12 in hex means 4660 bytes.
// A length of 0 gives an empty template.
std::vector<SeasonTemplate> readSeasonTemplates(const Bytes& data, std::size_t at) {
    std::vector<SeasonTemplate> out;
    for (const char16_t* name : {u"LigaRLNo.sav", u"LigaRLOs.sav", u"LigaRLSu.sav"}) {
        require(at <= data.size() && data.size() - at >= 2, u"Spielplan beschädigt.");
        const std::size_t count = data[at] | data[at + 1] << 8;
        at += 2;
        require(count <= data.size() - at, u"Spielplan beschädigt.");
        out.push_back({name, Bytes(data.begin() + at, data.begin() + at + count)});
        at += count;
    }
    // Leftover bytes fail too, so the block must be used up exactly.
    require(at == data.size(), u"Unerwartete Patchdaten.");
    return out;
}

}  // namespace launcher::d61
