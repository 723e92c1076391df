/*
 * Checks the in-memory readers from the smallest step to the largest: cursor reads and bounded
 * fields, then the zlib, raw deflate and bzip2 decoders, then the zip and block containers built
 * on such data. Inputs are assembled in memory by small helpers, and most tests run a table of
 * cases that differ from a good input in one detail. failureOf turns a thrown failure into an
 * optional message, so a refusal is compared by its exact text and an empty optional means
 * success. The last test measures that output limits also bound memory.
 */
#include "launcher/base/require.h"
#include "launcher/content/block_reader.h"
#include "launcher/content/readers.h"
#include "launcher/content/zip_member.h"
#include "tests/launcher/content/pack_fixtures.h"
#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <optional>
#ifndef _WIN32
#include <sys/resource.h>
#endif

using namespace launcher;
using r3test::failureOf;
using r3test::bytesOf;

namespace {

// The narrowing casts keep the low byte of each shifted value, so 0x04034B50 becomes 50 4B 03 04,
// the signature that opens a zip local header.
Bytes le32(std::uint32_t v) { return {Bytes::value_type(v), Bytes::value_type(v >> 8), Bytes::value_type(v >> 16), Bytes::value_type(v >> 24)}; }
// The first argument is taken by value, so the caller's bytes stay unchanged and calls can be
// nested.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const std::u16string kBadField = u"Ungültiges Datenfeld.";
const std::u16string kUnpack = u"Entpacken fehlgeschlagen.";

}  // namespace

TEST(ByteCursor, NumbersBytesAndTheirEnd) {
    Bytes b = cat(le32(0x04034B50), bytesOf("abc"));
    ByteCursor c(b);
    EXPECT_EQ(readU32(c), 0x04034B50u);
    EXPECT_EQ(readBytes(c, 0), Bytes{});
    // Three bytes are left behind the number, so asking for four must fail as a whole instead of
    // returning the three.
    EXPECT_EQ(failureOf([&] { readBytes(c, 4); }), kBadField);
    EXPECT_EQ(c.pos, 4u) << "a failed read must not move the cursor";
    EXPECT_EQ(readBytes(c, 3), bytesOf("abc"));
    // The cursor now stands at the end with nothing left, while the shorter buffer below fails
    // with part of a number present.
    EXPECT_EQ(failureOf([&] { readU32(c); }), kBadField);
    Bytes three = {1, 2, 3};
    ByteCursor shortCursor(three);
    EXPECT_EQ(failureOf([&] { readU32(shortCursor); }), kBadField);
}

TEST(ByteCursor, LengthPrefixedStrings) {
    struct Case {
        const char* what;
        Bytes input;
        std::optional<std::u16string> expected;  // nullopt: refused
    };
    // In Latin-1 0xFC is ü and 0xE4 is ä, and both have the same values as Unicode code points.
    Bytes high = {0xFC, 'b', 0xE4};
    Bytes of256(256, 'x'), of257(257, 'x');
    const Case cases[] = {
        {"empty", le32(0), u""},
        {"latin-1 bytes widen one to one", cat(le32(3), high), u"\u00FCb\u00E4"},
        {"256 bytes accepted", cat(le32(256), of256), std::u16string(256, u'x')},
        {"257 bytes refused", cat(le32(257), of257), std::nullopt},
        {"a 0 byte refused", cat(le32(3), Bytes{'a', 0, 'b'}), std::nullopt},
        {"count beyond the data", cat(le32(5), bytesOf("abc")), std::nullopt},
        {"huge count", cat(le32(0xFFFFFFFF), bytesOf("abc")), std::nullopt},
    };
    for (const Case& k : cases) {
        ByteCursor c(k.input);
        std::u16string got;
        auto err = failureOf([&] { got = readString(c); });
        if (k.expected) {
            EXPECT_FALSE(err) << k.what;
            EXPECT_EQ(got, *k.expected) << k.what;
            // Ending at the input's size shows that exactly the four count bytes and the counted
            // characters were consumed.
            EXPECT_EQ(c.pos, k.input.size()) << k.what;
        } else {
            // An empty optional differs from any text, so input that is wrongly accepted fails
            // here too.
            EXPECT_EQ(err, kBadField) << k.what;
        }
    }
}

TEST(ReadField, BoundsWithoutOverflow) {
    Bytes b = bytesOf("0123456789");
    const std::uint8_t* s = b.data();
    const std::uint8_t* e = b.data() + b.size();
    EXPECT_EQ(readField(s, e, 2, 3), bytesOf("234"));
    // An empty field may start exactly at the end; starting one further, as {11, 0} below does, is
    // refused even for no bytes.
    EXPECT_EQ(readField(s, e, 10, 0), Bytes{});
    EXPECT_EQ(readField(s, e, 0, 10), b);
    // The last two pairs wrap around when added: 1 + SIZE_MAX is 0 and SIZE_MAX + 2 is 1. A check
    // of the form offset + n <= size would let both through, so the bound has to be tested without
    // that sum.
    struct { std::size_t offset, n; } refused[] = {{10, 1}, {11, 0}, {0, 11}, {9, 2}, {1, SIZE_MAX}, {SIZE_MAX, 2}};
    for (auto r : refused) EXPECT_EQ(failureOf([&] { readField(s, e, r.offset, r.n); }), kBadField) << r.offset << "+" << r.n;
}

TEST(InflateBounded, LimitsFormatsAndDamage) {
    Bytes p100 = r3test::pattern(100), p101 = r3test::pattern(101);
    Bytes damagedAdler = r3test::zlibOf(p100);
    // The last byte of a zlib stream belongs to its Adler-32, so the compressed data stays intact
    // and only the checksum can give the damage away.
    damagedAdler.back() ^= 1;
    Bytes truncated = r3test::zlibOf(p100);
    truncated.resize(truncated.size() / 2);
    // Bytes behind a stream: a zlib stream ends with its checksum, so anything after it is
    // a different stream; a raw member may be followed by its container's padding.
    Bytes zlibTrailing = r3test::zlibOf(p100);
    zlibTrailing.push_back(0);
    Bytes rawTrailing = r3test::deflateOf(p100);
    rawTrailing.insert(rawTrailing.end(), {0, 0, 0, 0});
    Bytes dictionary = r3test::zlibOf(p100);  // header asking for a preset dictionary
    dictionary[1] = 0x20;
    // The two header bytes, read as one big-endian number, must be a multiple of 31, or the stream
    // would be refused for its header check and not for the dictionary flag. With a first byte of
    // 0x78 the number is 0x7820 = 30752 = 31 * 992, and nothing is added; the outer % 31 turns the
    // 31 of that case into 0.
    dictionary[1] = static_cast<std::uint8_t>(dictionary[1] + (31 - ((dictionary[0] << 8 | dictionary[1]) % 31)) % 31);
    struct Case {
        const char* what;
        Bytes stream;
        InflateFormat format;
        std::size_t limit;
        bool ok;
    };
    // Empty output counts as a failure in both formats, and so does a limit of 0. Each accepted
    // case yields p100, which the loop relies on when it compares results.
    const Case cases[] = {
        {"zlib at the limit", r3test::zlibOf(p100), InflateFormat::zlib, 100, true},
        {"zlib one above", r3test::zlibOf(p101), InflateFormat::zlib, 100, false},
        {"zlib of nothing", r3test::zlibOf({}), InflateFormat::zlib, 100, false},
        {"raw at the limit", r3test::deflateOf(p100), InflateFormat::raw, 100, true},
        {"raw one above", r3test::deflateOf(p101), InflateFormat::raw, 100, false},
        {"raw of nothing", r3test::deflateOf({}), InflateFormat::raw, 100, false},
        {"raw stream read as zlib", r3test::deflateOf(p100), InflateFormat::zlib, 100, false},
        {"Adler-32 damaged", damagedAdler, InflateFormat::zlib, 100, false},
        {"truncated", truncated, InflateFormat::zlib, 100, false},
        {"no input", {}, InflateFormat::raw, 100, false},
        {"limit 0", r3test::zlibOf(p100), InflateFormat::zlib, 0, false},
        {"zlib with a byte behind it", zlibTrailing, InflateFormat::zlib, 100, false},
        {"raw with padding behind it", rawTrailing, InflateFormat::raw, 100, true},
        {"zlib with a preset dictionary", dictionary, InflateFormat::zlib, 100, false},
    };
    for (const Case& k : cases) {
        Bytes out;
        auto err = failureOf([&] { out = inflateBounded(k.stream.data(), k.stream.size(), k.format, k.limit); });
        if (k.ok) {
            EXPECT_FALSE(err) << k.what;
            EXPECT_EQ(out, p100) << k.what;
        } else {
            EXPECT_EQ(err, kUnpack) << k.what;
        }
        // The two other forms give the same answer.
        std::string text;
        // This form reports refusal through its return value, whereas inflateBounded throws.
        EXPECT_EQ(inflateBoundedInto(k.stream.data(), k.stream.size(), k.format, k.limit, text), k.ok) << k.what;
        if (k.ok) {
            EXPECT_EQ(Bytes(text.begin(), text.end()), p100) << k.what;
        }
        // The caller's buffer is written up to the limit and never past it.
        Bytes buffer(k.limit + 16, 0xA5);
        // The function is told only k.limit although the buffer is 16 bytes longer, so an overrun
        // would land in the 0xA5 bytes checked below. With limit 0 the whole buffer is that guard
        // zone.
        const std::optional<std::size_t> n = inflateBoundedTo(k.stream.data(), k.stream.size(), k.format, buffer.data(), k.limit);
        EXPECT_EQ(n.has_value(), k.ok) << k.what;
        if (k.ok) {
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + *n), p100) << k.what;
        }
        EXPECT_EQ(Bytes(buffer.end() - 16, buffer.end()), Bytes(16, 0xA5)) << k.what;
    }
}

TEST(BunzipExact, ExactShortLongAndBroken) {
    Bytes plain = r3test::pattern(5000, 7);
    Bytes packed = r3test::bzipOf(plain);
    EXPECT_EQ(bunzipExact(packed.data(), packed.size(), 5000), plain);
    // Shorter output is handed back for the caller's "incomplete" check, longer is refused.
    auto shorter = bunzipExact(packed.data(), packed.size(), 6000);
    ASSERT_TRUE(shorter);
    EXPECT_EQ(shorter->size(), 5000u);
    // One byte less than the real 5000 is enough for refusal, so the size acts as a hard upper
    // limit.
    EXPECT_FALSE(bunzipExact(packed.data(), packed.size(), 4999));
    Bytes broken = packed;
    broken[broken.size() / 2] ^= 0x55;
    EXPECT_FALSE(bunzipExact(broken.data(), broken.size(), 5000));
    // A bzip2 stream closes with a six-byte end mark and a four-byte checksum. Cutting ten bytes
    // leaves the data block whole, yet the stream must be refused as unfinished.
    EXPECT_FALSE(bunzipExact(packed.data(), packed.size() - 10, 5000));
    EXPECT_FALSE(bunzipExact(packed.data(), packed.size(), 0));
}

namespace {

// Builds the 30 fixed bytes of a zip local header and appends the name. A nonzero extra only
// declares a length: no extra bytes are written, which suffices for a reader that refuses the
// field outright.
Bytes localHeader(std::string_view name, std::uint32_t compressed, std::uint32_t size, std::uint16_t flags = 0,
                  std::uint16_t method = 0, std::uint16_t extra = 0) {
    auto u16 = [](std::uint16_t v) { return Bytes{Bytes::value_type(v), Bytes::value_type(v >> 8)}; };
    Bytes h = le32(0x04034B50);
    h = cat(h, u16(10));
    h = cat(h, u16(flags));
    h = cat(h, u16(method));
    h = cat(h, le32(0));  // time and date
    h = cat(h, le32(0));  // CRC-32 (the callers prove the member by SHA-256)
    h = cat(h, le32(compressed));
    h = cat(h, le32(size));
    h = cat(h, u16(static_cast<std::uint16_t>(name.size())));
    h = cat(h, u16(extra));
    return cat(h, bytesOf(name));
}

}  // namespace

TEST(StoredZipMember, OnlyTheExpectedStoredFirstMember) {
    const std::u16string bad = u"Unpassendes oder beschädigtes Mod-Paket.";
    // The rule accepts this one name and sizes from 4 to 64 bytes; the cases below try 3 and 65.
    const ZipMemberRule rule{"6100001.r3mod", 4, 64};
    Bytes data = bytesOf("R3MOD1-body");
    // 11 is the length of R3MOD1-body, and a stored member has equal compressed and plain sizes.
    Bytes good = cat(localHeader(rule.name, 11, 11), data);
    Bytes trailing = cat(good, bytesOf("PK\x01\x02 central directory is ignored"));
    Bytes wrongSig = good;
    wrongSig[0] = 'Q';
    struct Case {
        const char* what;
        Bytes archive;
        bool ok;
    };
    // Flag 8 would put the sizes behind the data, and method 8 is deflate. The cuts are chosen by
    // position: 29 bytes stop one short of the fixed header, 33 leave three of the name's 13
    // letters.
    const Case cases[] = {
        {"plain", good, true},
        {"further bytes ignored", trailing, true},
        {"bad signature", wrongSig, false},
        {"flag set", cat(localHeader(rule.name, 11, 11, 8), data), false},
        {"deflated", cat(localHeader(rule.name, 11, 11, 0, 8), data), false},
        {"sizes differ", cat(localHeader(rule.name, 11, 12), data), false},
        {"other name", cat(localHeader("6100002.r3mod", 11, 11), data), false},
        {"name prefix", cat(localHeader("6100001.r3mo", 11, 11), data), false},
        {"extra field", cat(localHeader(rule.name, 11, 11, 0, 0, 4), data), false},
        {"data cut short", cat(localHeader(rule.name, 11, 11), bytesOf("R3MOD1")), false},
        {"below minimum", cat(localHeader(rule.name, 3, 3), bytesOf("abc")), false},
        {"above maximum", cat(localHeader(rule.name, 65, 65), Bytes(65, 'a')), false},
        {"header cut", Bytes(good.begin(), good.begin() + 29), false},
        {"name cut", Bytes(good.begin(), good.begin() + 33), false},
    };
    for (const Case& k : cases) {
        Bytes got;
        // The refusal text is passed in by the caller, so all refused cases must return exactly
        // that text.
        auto err = failureOf([&] { got = storedZipMember(k.archive.data(), k.archive.size(), rule, bad); });
        if (k.ok) {
            EXPECT_FALSE(err) << k.what;
            EXPECT_EQ(got, data) << k.what;
        } else {
            EXPECT_EQ(err, bad) << k.what;
        }
    }
}

TEST(FixedMember, InflatesAtItsPlaceToTheExactSize) {
    const std::u16string mismatch = u"Der FXP-Patch passt nicht zu diesen Dateien. Das bisherige Profil bleibt erhalten.";
    Bytes plain = r3test::pattern(300, 3);
    Bytes raw = r3test::deflateOf(plain);
    Bytes container = cat(cat(bytesOf("HEAD"), raw), bytesOf("TAIL"));
    // Only offset, packed length and expected size vary between the checks; the container, with
    // four foreign bytes on either side of the stream, stays the same.
    auto at = [&](std::size_t off, std::size_t len, std::size_t size) {
        return fixedMember(container.data(), container.size(), off, len, size, mismatch);
    };
    EXPECT_EQ(at(4, raw.size(), 300), plain);
    // The size is both limit and exact demand. With 301 the stream inflates within the limit but
    // ends one byte short, which gives the caller's message; with 299 the inflater itself stops at
    // the limit and reports its own.
    EXPECT_EQ(failureOf([&] { at(4, raw.size(), 301); }), mismatch);
    EXPECT_EQ(failureOf([&] { at(4, raw.size(), 299); }), kUnpack);
    // The range still lies inside the container, taking in one byte of TAIL, so the failure comes
    // from decoding at the wrong place and not from the bounds check.
    EXPECT_EQ(failureOf([&] { at(5, raw.size(), 300); }), kUnpack);
    // Three bytes starting two before the end run one byte over, which is caught before any
    // inflating.
    EXPECT_EQ(failureOf([&] { at(container.size() - 2, 3, 300); }), kBadField);
}

TEST(ReadBlocks, TableEntriesInOrder) {
    BlockMessages msg;
    msg.cannotUnpack = u"Banner nicht entpackbar.";
    msg.incomplete = u"Banner unvollständig.";
    Bytes a = r3test::pattern(700, 1), b = r3test::pattern(900, 2);
    Bytes blockA = cat(Bytes{1}, r3test::zlibOf(a));
    Bytes blockB = cat(Bytes{2}, r3test::bzipOf(b));
    Bytes container = cat(cat(bytesOf("BANNER"), blockA), blockB);
    std::uint32_t offA = 6, offB = static_cast<std::uint32_t>(6 + blockA.size());
    std::uint32_t lenA = static_cast<std::uint32_t>(blockA.size()), lenB = static_cast<std::uint32_t>(blockB.size());
    std::uint32_t total = static_cast<std::uint32_t>(container.size());
    // The digest is a fixed text that is not computed from the data, and the good run below still
    // succeeds: readBlocks does not compare digests itself.
    auto entry = [](const char16_t* name, std::uint32_t off, std::uint32_t len, std::uint32_t size) {
        return BlockEntry{name, off, len, size, std::string(64, '0')};
    };
    Bytes method3 = container;
    // Only the method byte of block B changes, so block A is still unpacked and handed on first.
    method3[offB] = 3;

    std::vector<Text> written;
    // Clears the list before each run, then records the names in the order the callback receives
    // them. The callback compares the bytes itself, so a wrong block fails even when no error is
    // thrown.
    auto run = [&](const Bytes& c, std::vector<BlockEntry> entries) {
        written.clear();
        return failureOf([&] {
            readBlocks(c.data(), c.size(), entries, msg, [&](const BlockEntry& e, const Bytes& got) {
                EXPECT_EQ(got, e.name == u"a.bmp" ? a : b);
                written.push_back(e.name);
            });
        });
    };
    EXPECT_FALSE(run(container, {entry(u"a.bmp", offA, lenA, 700), entry(u"b.bmp", offB, lenB, 900)}));
    EXPECT_EQ(written, (std::vector<Text>{u"a.bmp", u"b.bmp"}));

    struct Case {
        const char* what;
        const Bytes* container;
        BlockEntry second;
        std::u16string message;
    };
    // A stored length of 1 holds just the method byte and no stream. Block B is the last one, so
    // lenB + 1 leaves the container by one byte. With 0xFFFFFFFF a 32-bit sum of offset and length
    // would wrap to offB - 1 and look valid.
    const Case cases[] = {
        {"method 3", &method3, entry(u"b.bmp", offB, lenB, 900), u"Unbekannte Kompression."},
        {"offset at the end", &container, entry(u"b.bmp", total, 1, 900), msg.badIndex},
        {"stored length 1", &container, entry(u"b.bmp", offB, 1, 900), msg.badIndex},
        {"runs past the end", &container, entry(u"b.bmp", offB, lenB + 1, 900), msg.badIndex},
        {"huge stored length", &container, entry(u"b.bmp", offB, 0xFFFFFFFF, 900), msg.badIndex},
        {"bzip2 larger than size", &container, entry(u"b.bmp", offB, lenB, 899), msg.cannotUnpack},
        {"bzip2 smaller than size", &container, entry(u"b.bmp", offB, lenB, 901), msg.incomplete},
        {"bzip2 cut", &container, entry(u"b.bmp", offB, lenB - 20, 900), msg.cannotUnpack},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(run(*k.container, {entry(u"a.bmp", offA, lenA, 700), k.second}), k.message) << k.what;
        // The entry before the faulty one was already handed on, as the staged change expects.
        EXPECT_EQ(written, std::vector<Text>{u"a.bmp"}) << k.what;
    }
    // For zlib blocks too much output surfaces as the inflater's own text, not as msg.cannotUnpack
    // as with bzip2. Too little output gives msg.incomplete for both methods.
    EXPECT_EQ(run(container, {entry(u"a.bmp", offA, lenA, 699)}), kUnpack);
    EXPECT_EQ(run(container, {entry(u"a.bmp", offA, lenA, 701)}), msg.incomplete);
}

namespace {

// A deflate stream that expands about 20,000-fold: one fixed-Huffman block of a literal
// followed by `pairs` copies of (length 258, distance 1).
Bytes deflateBomb(std::size_t pairs) {
    Bytes out;
    std::uint32_t acc = 0;
    int bits = 0;
    auto put = [&](std::uint32_t value, int n) {  // LSB first, as deflate packs its fields
        // At most seven bits wait in acc between calls and no field here is longer than eight, so
        // the 32-bit accumulator cannot overflow.
        acc |= value << bits;
        bits += n;
        while (bits >= 8) {
            out.push_back(static_cast<std::uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    auto code = [&](std::uint32_t c, int n) {  // Huffman codes go most significant bit first
        std::uint32_t r = 0;
        // Reverses the n bits, because put sends the lowest bit first: 0x30 is 00110000 and
        // becomes 00001100, or 0x0C.
        for (int i = 0; i < n; ++i) r |= ((c >> i) & 1) << (n - 1 - i);
        put(r, n);
    };
    put(1, 1);                                // final block
    put(1, 2);                                // fixed Huffman codes
    code(0x30, 8);                            // literal 0
    for (std::size_t i = 0; i < pairs; ++i) {
        // Fixed codes for symbols 280 to 287 run from 0xC0 to 0xC7, which makes 285 0xC5. It takes
        // no extra bits, so each pair costs 8 + 5 = 13 bits and yields 258 bytes.
        code(0xC5, 8);                        // length symbol 285: 258 bytes
        code(0, 5);                           // distance code 0: distance 1
    }
    code(0, 7);                               // end of block
    // Seven zero bits push out a last partial byte. If the stream already ended on a byte
    // boundary, they stay in acc and nothing is added.
    put(0, 7);
    return out;
}

}  // namespace

TEST(InflateBounded, SmallBombStopsAtTheLimit) {
    const std::size_t pairs = 4u << 20;  // about 1 GiB when inflated, 6.5 MB packed
    Bytes raw = deflateBomb(pairs);
    // A valid zlib header: 0x7801 is 30721 = 31 * 991. The four bytes appended below fill the
    // place of the checksum.
    Bytes zlib = {0x78, 0x01};
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    zlib.insert(zlib.end(), {0, 0, 0, 0});
    // The stream itself is sound: a small one of the same shape inflates completely.
    Bytes small = deflateBomb(10);
    // One literal and ten copies of 258 bytes make 2581 zeros, which is also the limit, so the
    // small stream fits exactly.
    EXPECT_EQ(inflateBounded(small.data(), small.size(), InflateFormat::raw, 1 + 2580), Bytes(2581, 0));
    for (const Bytes* stream : {&raw, &zlib}) {
        auto err = failureOf([&] {
            // The limit is 1 MiB, about a thousandth of what the stream would produce, so the
            // refusal must come long before its end.
            inflateBounded(stream->data(), stream->size(), stream == &raw ? InflateFormat::raw : InflateFormat::zlib, 1 << 20);
        });
        EXPECT_EQ(err, kUnpack);
    }
#ifndef _WIN32
    // The peak memory of the process grows by about the limit, never by the bomb's size.
    rusage before{}, after{};
    // ru_maxrss is a high-water mark that never falls. The packed streams are already in memory at
    // this point, so the difference covers only what the call adds.
    getrusage(RUSAGE_SELF, &before);
    failureOf([&] { inflateBounded(raw.data(), raw.size(), InflateFormat::raw, 8 << 20); });
    getrusage(RUSAGE_SELF, &after);
    // Linux counts ru_maxrss in KiB, so the bound is 64 MiB: room above the 8 MiB limit, yet far
    // below the roughly 1 GiB of full output.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB";
#endif
}
