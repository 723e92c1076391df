// The feed's format and the rules around it, with a stand-in signature: a keyed checksum
// of the body that changes with every byte. The real RSA check runs under Wine
// (signature_test.cpp) against feeds signed by r3tool.
#include "launcher/base/require.h"
#include "launcher/updates/feed.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace launcher;
using namespace launcher::updates;

namespace {

// Checks how a feed is parsed and how its serial, package and version are judged, along with the
// release tag and the status label. `signedFeed` joins body lines and appends a signature from
// `standInSignature`, which `kStandIn` recomputes inside `parseFeed`; `thrownBy` turns a refusal
// into its message. Tests for line rules sign the altered body again, while tests for the
// signature alter a feed after signing. The two messages thus show which stage refused it:
// envelope first, then signature, then the single lines.
std::vector<std::uint8_t> standInSignature(const std::string& body) {
    std::vector<std::uint8_t> sig(kSignatureBytes);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < sig.size(); ++i) {
        for (unsigned char c : body) h = (h ^ c) * 1099511628211ull;
        h ^= i;
        sig[i] = static_cast<std::uint8_t>(h >> 29);
    }
    return sig;
}

// Comparing the vectors covers their length too, so a signature of the wrong size can never match.
const SignatureCheck kStandIn = [](const std::string& body, const std::vector<std::uint8_t>& sig) {
    return sig == standInSignature(body);
};

std::string hexOf(const std::vector<std::uint8_t>& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    // Writes the high half first, so 0x2f becomes "2f". The digits are lower case because the feed
    // format refuses capitals.
    for (auto c : b) s += {d[c >> 4], d[c & 15]};
    return s;
}

// Has the right shape for a SHA-256 in hex, 64 lower-case digits, which is all that the parser can
// check.
const std::string kSha(64, 'a');

// The nine body lines in their required order; the tests below replace lines by index, with 0 for
// the format tag and 8 for the package. The expiry is above 2^31-1 but below 2^32, so a signed
// 32-bit field could not hold it.
std::vector<std::string> goodLines() {
    return {"R3HD-FAN-3",      "serial 12",      "launcher 0.7.3", "hd 1.0.28.1",
            "balancing 1.2",   "ligenreform D6.1", "balancing-id 700001", "hd-id 0",
            "package 123456 " + kSha + " 4102444800"};
}

// The signature covers each body line with its line end, whereas the signature line always ends in
// LF. A body with CR LF is therefore signed correctly and can only be refused for its line ends.
std::string signedFeed(const std::vector<std::string>& lines, const std::string& eol = "\n") {
    std::string body;
    for (const auto& l : lines) body += l + eol;
    return body + "signature " + hexOf(standInSignature(body)) + "\n";
}

// Gives the message of the refusal, or nothing when the feed is accepted. An exception of another
// type passes through and fails the test.
std::optional<std::u16string> thrownBy(const std::string& text) {
    try {
        parseFeed(text, kStandIn);
    } catch (const Failure& e) {
        return e.text;
    }
    return std::nullopt;
}

const std::u16string kInvalid = u"Ungültige Versionsangaben";
const std::u16string kBadSig = u"Signatur ungültig";

}  // namespace

TEST(Feed, ParsesAllTenLines) {
    std::string text = signedFeed(goodLines());
    Feed f = parseFeed(text, kStandIn);
    EXPECT_EQ(f.text, text);
    EXPECT_EQ(f.serial, 12u);
    EXPECT_EQ(f.launcher, u"0.7.3");
    EXPECT_EQ(f.hd, u"1.0.28.1");
    EXPECT_EQ(f.balancing, u"1.2");
    // The "D" of "D6.1" is required in the feed but is not part of the stored version.
    EXPECT_EQ(f.ligenreform, u"6.1");
    EXPECT_EQ(f.balancingId, 700001u);
    // An id may be 0, unlike the serial, for which 0 is refused.
    EXPECT_EQ(f.hdId, 0u);
    EXPECT_EQ(f.packageSize, 123456u);
    EXPECT_EQ(f.packageSha256, fromUtf8(kSha));
    EXPECT_EQ(f.packageExpiry, 4102444800);

    auto noPackage = goodLines();
    // A dash means that no package is on offer. It is read as size 0, an empty hash and expiry 0.
    noPackage[8] = "package -";
    Feed n = parseFeed(signedFeed(noPackage), kStandIn);
    EXPECT_EQ(n.packageSize, 0u);
    EXPECT_TRUE(n.packageSha256.empty());
    EXPECT_EQ(n.packageExpiry, 0);
}

TEST(Feed, RefusesMalformedLinesEvenWhenSigned) {
    // Each case changes one line of the good feed and signs the result again.
    const std::map<std::string, std::pair<int, std::string>> cases = {
        {"format tag with suffix", {0, "R3HD-FAN-3 "}},
        {"older format tag", {0, "R3HD-FAN-2"}},
        {"serial 0", {1, "serial 0"}},
        {"serial with leading zero", {1, "serial 007"}},
        {"serial above 2^31-1", {1, "serial 2147483648"}},
        {"serial key in capitals", {1, "Serial 12"}},
        {"launcher not a version", {2, "launcher 7"}},
        {"version ending in a dot", {3, "hd 1.0."}},
        {"ligenreform without D", {5, "ligenreform 6.1"}},
        {"id above 2^31-1", {6, "balancing-id 2147483648"}},
        {"negative id", {7, "hd-id -1"}},
        {"package size 0", {8, "package 0 " + kSha + " 5"}},
        {"package above 1 GiB", {8, "package 1073741825 " + kSha + " 5"}},
        {"package hash in capitals", {8, "package 5 " + std::string(64, 'A') + " 5"}},
        {"package hash short", {8, "package 5 " + std::string(63, 'a') + " 5"}},
        {"package expiry above 2^32-1", {8, "package 5 " + kSha + " 4294967296"}},
        {"package trailing blank", {8, "package 5 " + kSha + " 5 "}},
        {"package double blank", {8, "package 5  " + kSha + " 5"}},
        {"package two tokens", {8, "package 5 " + kSha}},
        {"package four tokens", {8, "package 5 " + kSha + " 5 5"}},
        {"package empty", {8, "package "}},
    };
    for (const auto& [what, change] : cases) {
        auto lines = goodLines();
        lines[change.first] = change.second;
        // The signature fits the altered body, so the refusal must come from the line rules.
        // Limits are tried one step beyond: 2147483648 is 2^31, 1073741825 is 1 GiB plus one byte,
        // and 4294967296 is 2^32.
        EXPECT_EQ(thrownBy(signedFeed(lines)), kInvalid) << what;
    }
    auto extra = goodLines();
    extra.push_back("extra 1");
    EXPECT_EQ(thrownBy(signedFeed(extra)), kInvalid) << "a tenth body line";
    auto missing = goodLines();
    missing.pop_back();
    EXPECT_EQ(thrownBy(signedFeed(missing)), kInvalid) << "eight body lines";
    EXPECT_EQ(thrownBy(signedFeed(goodLines(), "\r\n")), kInvalid) << "CR LF line ends";
}

TEST(Feed, EnvelopeAndSignature) {
    std::string good = signedFeed(goodLines());
    std::string upper = good;
    // Starts behind the ten characters of "signature " and stops before the final LF, so only the
    // hex digits change.
    for (std::size_t i = good.find("signature ") + 10; i + 1 < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    // Guards the case itself: a signature without any letter would stay the same and would then be
    // accepted.
    ASSERT_NE(upper, good);
    std::string noFinalLf = good.substr(0, good.size() - 1);
    std::string shortSig = good;
    // Removes the last two hex digits and keeps the LF behind them, so the line still ends
    // properly but is one byte short.
    shortSig.erase(shortSig.size() - 3, 2);
    std::string afterSig = good + "x\n";
    std::string tooLong = good;
    // Puts the blanks at the end of the last body line, so the feed keeps its lines. The old
    // signature no longer fits, yet the expected message is not the one for signatures: the size
    // is checked first.
    tooLong.insert(good.find("\nsignature "), std::string(kMaxFeedBytes, ' '));
    struct Case {
        const char* what;
        std::string text;
        std::u16string message;
    };
    const Case cases[] = {
        {"upper-case signature hex", upper, kInvalid},
        {"no final LF", noFinalLf, kInvalid},
        {"signature two digits short", shortSig, kInvalid},
        {"a line after the signature", afterSig, kInvalid},
        {"more than 4096 bytes", tooLong, kInvalid},
        {"no signature line", good.substr(0, good.find("signature ")), kInvalid},
        {"empty", "", kInvalid},
    };
    for (const Case& k : cases) EXPECT_EQ(thrownBy(k.text), k.message) << k.what;

    // One changed byte anywhere in lines 1-9, even one that keeps the feed well formed.
    std::size_t bodyEnd = good.find("signature ");
    for (std::size_t i = 0; i < bodyEnd; ++i) {
        std::string t = good;
        // Turns "serial 12" into "serial 22", which is still a valid line, and flips one bit in
        // other characters, such as "a" to "A". Line ends stay, since changing them would break
        // the envelope, and the next line skips them.
        t[i] = t[i] == '1' ? '2' : (t[i] == '\n' ? '\n' : static_cast<char>(t[i] ^ 0x20));
        if (t == good) continue;
        // Many of these bodies are malformed as well, but the signature message must win: no line
        // is judged before the signature holds.
        EXPECT_EQ(thrownBy(t), kBadSig) << "byte " << i;
    }
    // A verifier that throws or is missing counts as a mismatch.
    EXPECT_THROW(parseFeed(good, nullptr), Failure);
    try {
        // Throws an int, which `parseFeed` has to turn into its own failure instead of letting it
        // out to the caller.
        parseFeed(good, [](const std::string&, const std::vector<std::uint8_t>&) -> bool { throw 1; });
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(e.text, kBadSig);
    }
}

TEST(Feed, StoredSerialOnlyGrows) {
    Feed f;
    // No outcome means that the call must throw. A lower serial is refused, an equal one is
    // accepted without storing, and a higher one is stored; the last row tries this at the largest
    // serial allowed.
    struct { std::uint32_t stored, serial; std::optional<SerialOutcome> outcome; } cases[] = {
        {12, 11, std::nullopt}, {12, 12, SerialOutcome::accept}, {12, 13, SerialOutcome::acceptAndStore},
        {0, 1, SerialOutcome::acceptAndStore}, {2147483647, 2147483647, SerialOutcome::accept},
    };
    for (auto k : cases) {
        f.serial = k.serial;
        if (k.outcome) {
            EXPECT_EQ(judgeFeedSerial(k.stored, f), *k.outcome) << k.stored << "/" << k.serial;
        } else {
            try {
                judgeFeedSerial(k.stored, f);
                // Reached only when an older serial was let through without an exception.
                ADD_FAILURE() << k.stored << "/" << k.serial;
            } catch (const Failure& e) {
                EXPECT_EQ(e.text, u"Ältere Versionsliste abgewiesen");
            }
        }
    }
}

TEST(Feed, UpdateOffered) {
    Feed f;
    f.launcher = u"0.7.3";
    f.packageSize = 10;
    f.packageExpiry = 1000;
    struct { const char16_t* launcher; std::uint32_t size; std::int64_t expiry, now; bool offered; } cases[] = {
        {u"0.7.3", 10, 1000, 999, true},   {u"0.7.3", 10, 1000, 1000, false}, {u"0.7.3", 10, 0, 0, false},
        {u"0.7.3", 0, 1000, 1, false},      {u"0.7.2", 10, 1000, 1, false},    {u"0.7.1", 10, 1000, 1, false},
        {u"0.8", 10, 1000, 1, true},        {u"0.7.2.1", 10, 1000, 1, true},
    };
    for (auto k : cases) {
        f.launcher = k.launcher;
        f.packageSize = k.size;
        f.packageExpiry = k.expiry;
        EXPECT_EQ(updateOfferedAt(f, k.now), k.offered) << toUtf8(k.launcher) << " " << k.expiry << " " << k.now;
    }
}

TEST(ReleaseTag, TagNameRules) {
    // A null version means that the tag is refused. One "v" or "V" may lead, the rest may have 23
    // characters at most, and a part may not exceed 99999. "99999.99999.100000" has just 18
    // characters, so it fails for its last part and not for its length.
    struct { const char* json; const char16_t* version; } cases[] = {
        {R"({"id":1,"tag_name":"v1.50","name":"x"})", u"1.50"},
        {"{\"tag_name\" \r\n\t:\t \"V2.0.1\"}", u"2.0.1"},
        {R"({"tag_name":"1.49"})", u"1.49"},
        {R"({"name":"tag_name","tag_name":"v1.5"})", nullptr},  // first occurrence is a value, not a key with colon
        {R"({"tag_name":"vv1.5"})", nullptr},
        {R"({"tag_name":"v1.50-beta"})", nullptr},
        {R"({"tag_name":"v11111.22222.33333.44444"})", u"11111.22222.33333.44444"},  // 23 characters
        {R"({"tag_name":"v11111.22222.33333.444444"})", nullptr},                    // 24 characters
        {R"({"tag_name":"v99999.99999.100000"})", nullptr},                          // component too big
        {R"({"tag_name":"v111111111111111111111111"})", nullptr},               // 24 characters
        {R"({"tag_name":"v1.5)", nullptr},
        {R"({"tag_name":1.5})", nullptr},
        {R"({"tag_name")", nullptr},
        {"", nullptr},
    };
    for (auto k : cases) {
        // Stays empty when the call throws, so the check below treats a refusal as "no version".
        std::optional<Text> got;
        try {
            got = releaseTagVersion(k.json);
        } catch (const Failure& e) {
            EXPECT_EQ(e.text, kInvalid) << k.json;
        }
        if (k.version) {
            EXPECT_EQ(got, Text(k.version)) << k.json;
        } else {
            EXPECT_FALSE(got) << k.json;
        }
    }
}

TEST(UpdateStatus, LabelTexts) {
    // The order of precedence: a running check hides everything else, and new versions hide an
    // error text. Only without either does an error in one of the two texts show, as a general
    // note that does not repeat the message.
    EXPECT_EQ(updateStatusLabel(true, 3, u"x", u""), u"Updates werden geprüft …");
    EXPECT_EQ(updateStatusLabel(false, 1, u"x", u""), u"1 neuer Stand  »");
    EXPECT_EQ(updateStatusLabel(false, 2, u"", u""), u"2 neue Stände  »");
    EXPECT_EQ(updateStatusLabel(false, 0, u"Signatur ungültig", u""), u"Updates  ·  Prüfung offen  »");
    EXPECT_EQ(updateStatusLabel(false, 0, u"", u"Ungültige Versionsangaben"), u"Updates  ·  Prüfung offen  »");
    EXPECT_EQ(updateStatusLabel(false, 0, u"", u""), u"Updates  ·  Aktuell  »");
}
