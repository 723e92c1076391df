// D6.1's program edits: the module records in both layouts and the proof of a program,
// region by region, over a program made here with the real layout sizes.
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/balancing05.h"
#include "launcher/content/d61_program.h"
#include "launcher/profiles/profile.h"
#include "tests/launcher/content/pack_fixtures.h"
#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <functional>

using namespace launcher;
using r3test::failureOf;

namespace {

const Text kMismatch = d61::kProgramMismatch;
// The message expected for a failed digest comparison: it shows the first twelve characters of the
// digest that was required, not of the one found. That tells the cases below which region or
// program was being checked.
Text sha(std::string_view digest) { return kMismatch + u" SHA " + fromUtf8(digest.substr(0, 12)); }
// An empty vector may have a null data pointer, so the empty input is hashed through a literal
// instead.
std::string digestOf(const Bytes& b) { return b.empty() ? sha256Hex("", 0) : sha256Hex(b.data(), b.size()); }

// The first index is 0 before and 1 after D6.1, the second is 0 without and 1 with Balancing. So
// the plain program grows from 4984899 to 4997120 bytes and the balanced one from 5013504 to
// 5021696.
d61::ProgramFacts layout() {
    d61::ProgramFacts f;
    f.size[0][0] = 4984899, f.size[0][1] = 5013504, f.size[1][0] = 4997120, f.size[1][1] = 5021696;
    f.checksumOffset = 392;
    return f;
}

// A balanced program after D6.1 with Balancing 0.5.1: each option owns two regions whose
// bytes differ between off and on; the table's digests are made from the same bytes.
struct BalancedProgram {
    d61::ProgramFacts facts = layout();
    Bytes base = r3test::pattern(5021696, 11);

    // Eight bytes for one option in one state: the first four fill its region near 20000, the last
    // four the one near 4900000. The seed differs for each option and state, 100 and 101 for
    // option 0, 102 and 103 for option 1, so a swapped option or state changes the digest.
    static Bytes regionBytes(std::uint32_t option, bool on) { return r3test::pattern(8, option * 2 + on + 100); }

    // Builds the table from the bytes that with() later writes. An option's digest covers its two
    // regions joined in the order they are listed, so the order of the two push_back calls has to
    // match the halves of regionBytes.
    BalancedProgram() {
        d61::BalancingRegions b;
        b.version = u"0.5.1", b.count = 24;
        for (std::uint32_t k = 0; k < 24; ++k) {
            b.regions.push_back({20000 + k * 64, 4, k});
            b.regions.push_back({4900000 + k * 64, 4, k});
        }
        for (std::uint32_t k = 0; k < 24; ++k) {
            b.off.push_back(digestOf(regionBytes(k, false)));
            b.on.push_back(digestOf(regionBytes(k, true)));
        }
        // The digest of the rest is taken with all option regions and the four checksum bytes at
        // 392 set to zero. These are the parts that vary with the mask, so one digest serves every
        // combination of options.
        Bytes zeroed = base;
        for (const auto& r : b.regions) std::fill(zeroed.begin() + r.offset, zeroed.begin() + r.offset + r.length, 0);
        std::fill(zeroed.begin() + 392, zeroed.begin() + 396, 0);
        b.baseAfter = digestOf(zeroed);
        b.baseBefore = std::string(64, 'f');
        facts.balancing.push_back(b);
    }
    Bytes with(std::uint32_t mask) const {
        Bytes p = base;
        for (std::uint32_t k = 0; k < 24; ++k) {
            const Bytes r = regionBytes(k, (mask >> k) & 1);
            std::copy(r.begin(), r.begin() + 4, p.begin() + 20000 + k * 64);
            std::copy(r.begin() + 4, r.end(), p.begin() + 4900000 + k * 64);
        }
        // Stored last, because the PE checksum is computed over the whole file and any later write
        // would make it wrong.
        storePeImageChecksum(p, 392);
        return p;
    }
};

Profile balancedRecord(std::uint32_t mask) {
    Profile p;
    p.balancingVersion = u"0.5.1", p.balancingCount = 24, p.balancingMask = mask;
    return p;
}

}  // namespace

TEST(D61Program, BalancedProgramProvedRegionByRegion) {
    const BalancedProgram w;
    const auto& t = w.facts.balancing[0];
    // One option, all 24, a mixed pattern, and the first together with the last.
    for (std::uint32_t mask : {0x1u, 0xFFFFFFu, 0xA5A5A5u, 0x800001u}) {
        EXPECT_EQ(failureOf([&] { d61::verifyD61Program(balancedRecord(mask), w.with(mask), true, w.facts); }),
                  std::nullopt)
            << std::hex << mask;
    }

    const std::uint32_t mask = 0xA5A5A5;  // option 1 off, option 0 on
    struct Case {
        const char* what;
        std::function<void(Profile&, Bytes&)> change;
        Text message;
    };
    // The edits store the PE checksum again, so that only a digest can fail. 4900000 + 64 is the
    // second region of option 1, which is off; 20001 lies in the first region of option 0, which
    // is on. With the mask flipped by 2 the record claims option 1 is on, so its "on" digest is
    // the one named. The rows with a wrong size, edition, version, count or mask end in the plain
    // message without a digest.
    const Case cases[] = {
        {"one byte in an option region that is off", [](Profile&, Bytes& p) { p[4900000 + 64] ^= 1, storePeImageChecksum(p, 392); }, sha(t.off[1])},
        {"one byte in an option region that is on", [](Profile&, Bytes& p) { p[20001] ^= 1, storePeImageChecksum(p, 392); }, sha(t.on[0])},
        {"the record's mask differs from the program", [](Profile& r, Bytes&) { r.balancingMask ^= 2; }, sha(t.on[1])},
        {"one byte outside every region", [](Profile&, Bytes& p) { p[3000000] ^= 1, storePeImageChecksum(p, 392); }, sha(t.baseAfter)},
        {"stored PE checksum off", [](Profile&, Bytes& p) { p[392] ^= 1; }, u"D6.1 PE-Prüfsumme falsch."},
        {"one byte short", [](Profile&, Bytes& p) { p.pop_back(); }, kMismatch},
        {"RF/CD edition", [](Profile& r, Bytes&) { r.edition = 1; }, kMismatch},
        {"Balancing 0.5 with this version's table missing", [](Profile& r, Bytes&) { r.balancingVersion = u"0.5", r.balancingCount = 22; }, kMismatch},
        {"count 22 for 0.5.1", [](Profile& r, Bytes&) { r.balancingCount = 22; }, kMismatch},
        {"mask beyond 24 options", [](Profile& r, Bytes&) { r.balancingMask |= 1u << 24; }, kMismatch},
    };
    for (const Case& c : cases) {
        Profile r = balancedRecord(mask);
        Bytes p = w.with(mask);
        c.change(r, p);
        EXPECT_EQ(failureOf([&] { d61::verifyD61Program(r, p, true, w.facts); }), c.message) << c.what;
    }
}

TEST(D61Program, WithoutBalancingTheWholeProgramsDigest) {
    d61::ProgramFacts f = layout();
    const Bytes before = r3test::pattern(4984899, 21), after = r3test::pattern(4997120, 22);
    f.plainBefore = digestOf(before);
    f.plainAfter = digestOf(after);
    Profile r;
    r.balancingMask = 0;
    EXPECT_EQ(failureOf([&] { d61::verifyD61Program(r, before, false, f); }), std::nullopt);
    EXPECT_EQ(failureOf([&] { d61::verifyD61Program(r, after, true, f); }), std::nullopt);
    // 4997120 bytes where 4984899 are expected: the size is refused before anything is hashed, so
    // the message carries no digest.
    EXPECT_EQ(failureOf([&] { d61::verifyD61Program(r, after, false, f); }), kMismatch) << "size of the other state";
    Bytes changed = after;
    changed[12345] ^= 1;
    EXPECT_EQ(failureOf([&] { d61::verifyD61Program(r, changed, true, f); }), sha(f.plainAfter));
    f.plainAfter.clear();
    EXPECT_EQ(failureOf([&] { d61::verifyD61Program(r, after, true, f); }), kMismatch + u" SHA ")
        << "a build without R2 proves no program";
}

TEST(D61Program, BytesDigestComparedAsBytes) {
    const Bytes b = r3test::bytesOf("D6.1");
    std::string upper = digestOf(b);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The digest is given in upper case and still matches, so hex letters may come in either case.
    EXPECT_EQ(failureOf([&] { d61::requireBytesSha256(b, upper); }), std::nullopt);
    const std::string other = digestOf(r3test::bytesOf("D6.2"));
    EXPECT_EQ(failureOf([&] { d61::requireBytesSha256(b, other); }), sha(other));
}

namespace {
// One module record: offset in four bytes and length in two, both with the low byte first, then
// the bytes. record(5000, {4, 5}) becomes 88 13 00 00 02 00 04 05 in hex.
Bytes record(std::uint32_t offset, const Bytes& bytes) {
    Bytes r = {Bytes::value_type(offset), Bytes::value_type(offset >> 8), Bytes::value_type(offset >> 16),
               Bytes::value_type(offset >> 24), Bytes::value_type(bytes.size()), Bytes::value_type(bytes.size() >> 8)};
    r.insert(r.end(), bytes.begin(), bytes.end());
    return r;
}
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
}  // namespace

TEST(D61Program, RecordsInBothLayouts) {
    const d61::ProgramFacts f = layout();
    const Bytes head = {1, 2, 3}, mid = {4, 5}, appendix = {6, 7, 8, 9}, last = {0xEE};
    // All offsets are those of the balanced layout; the plain program uses the same data. The last
    // record covers byte 5021695, the final one of 5021696, and so ends the records. What follows
    // belongs to the templates.
    const Bytes data = join({record(100, head), record(5000, mid), record(5013504, appendix), record(5021695, last),
                             r3test::bytesOf("templates")});
    for (bool balancing : {true, false}) {
        Bytes program = r3test::pattern(balancing ? 5013504 : 4984899, 3);
        const Bytes original = program;
        // The result is the position behind the last record, which is where readSeasonTemplates
        // has to start. Here it is nine bytes before the end, the length of "templates".
        EXPECT_EQ(d61::applyProgramRecords(program, data, balancing, f), data.size() - 9);
        ASSERT_EQ(program.size(), balancing ? 5021696u : 4997120u);
        auto at = [&](std::size_t pos, std::size_t n) { return Bytes(program.begin() + pos, program.begin() + pos + n); };
        EXPECT_EQ(at(5000, 2), mid);
        if (balancing) {
            EXPECT_EQ(at(100, 3), head);
            EXPECT_EQ(at(5013504, 4), appendix);
            EXPECT_EQ(at(5021695, 1), last);
        } else {
            // In the plain layout the record at 100 is read but not written, the one at 5000 stays
            // in place, and the two high ones move down by 24576: 5021695 becomes 4997119, the
            // last byte of the smaller program.
            EXPECT_EQ(at(100, 3), Bytes(original.begin() + 100, original.begin() + 103)) << "header area skipped";
            EXPECT_EQ(at(4988928, 4), appendix) << "moved down by 0x6000";
            EXPECT_EQ(at(4997119, 1), last);
            EXPECT_EQ(at(4984899, 100), Bytes(100, 0)) << "the grown part starts as zeros";
        }
    }

    struct Case {
        const char* what;
        Bytes data;
        Text message;
    };
    // The record announces six bytes from 5021690 and would end exactly at the end of the program,
    // but only five are there. Its position is therefore good, and the missing byte is the only
    // reason to refuse it.
    Bytes cut = record(5021690, Bytes(6, 1));
    cut.pop_back();
    // The limits are exact: a record of two bytes at 5021695 reaches one byte too far, and one at
    // 5021696 starts where nothing is left. Data that stops before the next record begins has its
    // own message, unlike data that stops inside a record's bytes.
    const Case cases[] = {
        {"overlapping records", join({record(5000, mid), record(5001, mid), record(5021695, last)}), kMismatch},
        {"going backwards", join({record(6000, mid), record(5000, mid), record(5021695, last)}), kMismatch},
        {"reaching past the end", join({record(5021695, mid)}), kMismatch},
        {"starting at the end", join({record(5000, mid), record(5021696, last)}), kMismatch},
        {"empty record", join({record(5000, {}), record(5021695, last)}), kMismatch},
        {"bytes cut short", cut, kMismatch},
        {"data ends before the records reach the end", join({record(5000, mid)}), u"Ungültiges Datenfeld."},
    };
    for (const Case& c : cases) {
        // The refusals must not depend on the layout, though the offsets are given for the larger
        // program.
        for (bool balancing : {true, false}) {
            Bytes program(balancing ? 5013504 : 4984899, 0);
            EXPECT_EQ(failureOf([&] { d61::applyProgramRecords(program, c.data, balancing, f); }), c.message)
                << c.what << (balancing ? " (Balancing)" : "");
        }
    }
}

TEST(D61Program, SeasonTemplatesEndTheModuleData) {
    // A template is a length in two bytes, low byte first, and then that many bytes. It carries no
    // name; the reader gives the names by position.
    auto tpl = [](std::size_t n, unsigned seed) {
        Bytes b = {Bytes::value_type(n), Bytes::value_type(n >> 8)};
        Bytes body = r3test::pattern(n, seed);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    const Bytes records = record(5021695, {1});
    // The middle template is empty, which is allowed and must not shift the third. The last has
    // 70000 % 65536 = 4464 bytes, so both bytes of its length are in use.
    const Bytes data = join({records, tpl(300, 1), tpl(0, 2), tpl(70000 % 65536, 3)});
    const auto t = d61::readSeasonTemplates(data, records.size());
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].name, u"LigaRLNo.sav");
    EXPECT_EQ(t[1].name, u"LigaRLOs.sav");
    EXPECT_EQ(t[2].name, u"LigaRLSu.sav");
    EXPECT_EQ(t[0].bytes, r3test::pattern(300, 1));
    EXPECT_TRUE(t[1].bytes.empty());
    EXPECT_EQ(t[2].bytes.size(), 70000u % 65536);

    Bytes longer = data;
    longer.push_back(0);
    EXPECT_EQ(failureOf([&] { d61::readSeasonTemplates(longer, records.size()); }), u"Unerwartete Patchdaten.");
    // The cuts take one byte or five from the last template, or leave a single byte behind the
    // records, half of the first length field. All three must be noticed before a read runs past
    // the data.
    for (std::size_t cut : {std::size_t(1), std::size_t(5), data.size() - records.size() - 1}) {
        const Bytes shorter(data.begin(), data.end() - static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(failureOf([&] { d61::readSeasonTemplates(shorter, records.size()); }), u"Spielplan beschädigt.")
            << cut;
    }
}

TEST(D61Program, ByteEditsNeedTheExpectedByte) {
    Bytes program = {0x10, 0x20, 0x30};
    d61::applyByteEdits(program, {{0, 0x10, 0xAA}, {2, 0x30, 0xBB}});
    EXPECT_EQ(program, (Bytes{0xAA, 0x20, 0xBB}));
    // An edit is offset, expected byte and new byte. The first one expects 0x21 where 0x20 stands,
    // the second points at offset 3 of a program of three bytes. Both are refused with the same
    // message.
    for (const d61::ByteEdit& bad : {d61::ByteEdit{1, 0x21, 0}, d61::ByteEdit{3, 0, 0}}) {
        Bytes p = program;
        EXPECT_EQ(failureOf([&] { d61::applyByteEdits(p, {bad}); }), kMismatch);
    }
}
