/*
 * Tables of inputs and expected results pin down how decimal numbers, dotted versions, hex strings
 * and SHA-256 texts are read. Accepted inputs are compared by value. Refused ones go through
 * failureOf, which runs the call in a lambda and yields the failure text for comparison with
 * kInvalid. The version comparison builds on the same rules for valid text, with the empty text as
 * its one addition.
 */
#include "launcher/base/numbers.h"

#include "launcher/base/require.h"

#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <optional>

using namespace launcher;

namespace {

// Number, version and hex refusals are all compared with this one text, so giving one of the
// parsers a message of its own breaks these tests.
const Text kInvalid = u"Ungültige Versionsangaben";

using r3test::failureOf;

}  // namespace

// The maximum is inclusive: 7 passes with a maximum of 7, while 8 is refused. 4294967296 is one
// more than 32 bits hold and would wrap to 0, which fits under any maximum, so the range has to be
// checked before narrowing. Leading zeros, signs and blanks are refused, which leaves a number one
// spelling.
TEST(Numbers, ParseNumberTable) {
    struct Case {
        const char16_t* text;
        std::uint32_t max;
        std::optional<std::uint32_t> value;  // nullopt: must be refused
    } cases[] = {
        {u"0", 10, 0u},
        {u"7", 7, 7u},
        {u"4294967295", 4294967295u, 4294967295u},
        {u"99999", 99999, 99999u},
        {u"100000", 99999, std::nullopt},      // above the caller's maximum
        {u"8", 7, std::nullopt},               // fits in 32 bits, still above maximum
        {u"4294967296", 4294967295u, std::nullopt},  // beyond 32 bits: computed in 64
        {u"9999999999", 4294967295u, std::nullopt},
        {u"12345678901", 4294967295u, std::nullopt},  // 11 digits
        {u"007", 100, std::nullopt},
        {u"00", 100, std::nullopt},
        {u"", 100, std::nullopt},
        {u"-1", 100, std::nullopt},
        {u"+1", 100, std::nullopt},
        {u" 1", 100, std::nullopt},
        {u"1 ", 100, std::nullopt},
        {u"1a", 100, std::nullopt},
        {u"\uFF11", 100, std::nullopt},  // full-width digit one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        if (c.value) {
            EXPECT_EQ(parseNumber(c.text, c.max), *c.value);
        } else {
            EXPECT_EQ(failureOf([&] { parseNumber(c.text, c.max); }), kInvalid);
        }
    }
}

// A version has two to four parts of at most 99999, and parts left out become 0, so 0.5 reads as
// 0, 5, 0, 0. A single number is no version, and an empty part or a leading zero in any position
// refuses the whole text.
TEST(Numbers, ParseVersionTable) {
    struct Case {
        const char16_t* text;
        std::optional<Version> value;
    } cases[] = {
        {u"1.0.28.1", Version{1, 0, 28, 1}},
        {u"0.5", Version{0, 5, 0, 0}},
        {u"1.47.1", Version{1, 47, 1, 0}},
        {u"99999.99999.99999.99999", Version{99999, 99999, 99999, 99999}},  // exactly 23 characters
        {u"100000.1", std::nullopt},
        {u"1.2.3.4.5", std::nullopt},
        {u"1", std::nullopt},
        {u"1.", std::nullopt},
        {u".1", std::nullopt},
        {u"1..2", std::nullopt},
        {u"01.2", std::nullopt},
        {u"1.02", std::nullopt},
        {u"", std::nullopt},
        {u"1.2 ", std::nullopt},
        {u"1,2", std::nullopt},
        {u"-1.2", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.text));
        if (c.value) {
            EXPECT_EQ(parseVersion(c.text), *c.value);
        } else {
            EXPECT_EQ(failureOf([&] { parseVersion(c.text); }), kInvalid);
        }
    }
}

TEST(Numbers, VersionOrder) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool newer;
    } cases[] = {
        {u"1.50", u"1.47.1", true},
        {u"1.47.1", u"1.50", false},
        {u"1.0.28", u"1.0.28.0", false},
        {u"1.0.28.0", u"1.0.28", false},
        {u"1.0.28.1", u"1.0.28", true},
        {u"1.0.100", u"1.0.99", true},  // numeric, not text order
        {u"2.0", u"1.99999.99999.99999", true},
        {u"", u"1.0", false},           // no version is never newer
        {u"0.1", u"", true},            // anything beats nothing installed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.a) + " vs " + toUtf8(c.b));
        EXPECT_EQ(versionNewer(c.a, c.b), c.newer);
    }
    // A malformed text on either side is a failure, not a missing version; otherwise 1.0 would
    // count as newer than 1..0.
    EXPECT_EQ(failureOf([] { versionNewer(u"1.0", u"1..0"); }), kInvalid);
    EXPECT_EQ(failureOf([] { versionNewer(u"1", u"1.0"); }), kInvalid);
}

// The count is in bytes, so 3 asks for exactly six digits. The huge count at the end is half the
// range of size_t plus a little: doubled it wraps around to 2, the length of the text 00, so a
// check that multiplies first would accept it.
TEST(Numbers, ParseHexTable) {
    EXPECT_EQ(parseHex(std::string_view("00ff7a"), 3), (std::vector<std::uint8_t>{0x00, 0xFF, 0x7A}));
    EXPECT_EQ(parseHex(TextView(u"c0de"), 2), (std::vector<std::uint8_t>{0xC0, 0xDE}));
    EXPECT_TRUE(parseHex(std::string_view(""), 0).empty());
    struct Bad {
        const char* text;
        std::size_t count;
    } bad[] = {
        {"00FF", 2},   // upper case refused
        {"0f0", 2},    // odd length
        {"0f0", 1},
        {"0f", 2},     // too short for the count
        {"0f0f0f", 2}, // too long for the count
        {"0g", 1},
        {" 0", 1},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(failureOf([&] { parseHex(std::string_view(b.text), b.count); }), kInvalid);
        // The same text as UTF-16 goes through the other overload, which has to refuse the same
        // cases.
        EXPECT_EQ(failureOf([&] { parseHex(fromUtf8(b.text), b.count); }), kInvalid);
    }
    // A huge count must not overflow into a match with a short text.
    EXPECT_EQ(failureOf([] { parseHex(std::string_view("00"), static_cast<std::size_t>(-1) / 2 + 2); }), kInvalid);
}

TEST(Numbers, Sha256Text) {
    Text good(64, u'a');
    EXPECT_TRUE(isSha256Text(good));
    EXPECT_FALSE(isSha256Text(good.substr(1)));
    EXPECT_FALSE(isSha256Text(good + u"0"));
    // One upper-case letter in the middle is enough for a refusal, though the length is still 64.
    good[10] = u'A';
    EXPECT_FALSE(isSha256Text(good));
}
