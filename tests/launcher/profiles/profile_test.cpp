/*
 * Checks the text form of a profile and the rules that guard it, in memory and without touching
 * the file system. Most tests start from one valid record or one valid text, change a detail, and
 * pass it through formatProfile or parseProfile. The lock text travels beside the profile text as
 * an optional argument, and the folder is handed in by the caller because the text does not
 * contain it. Refusals are compared by their exact message, so a test also shows which rule group
 * fired. The last tests cover what is derived from a loaded record: display mode steps and status
 * texts.
 */
#include "launcher/profiles/profile.h"

#include "launcher/base/require.h"

#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace launcher;

namespace {

const Text kFolder = u"C:\\users\\u\\AppData\\Local\\Rasenko3-HD-Fan\\Profile\\RF-1-2";
// The message names the folder, so it matches only when parseProfile got kFolder or the record
// carries it.
const Text kInvalid = u"Ungültige Profildaten: " + kFolder;
const Text kExe = Text(64, u'e');
// Well-formed, but the reference digest of neither 1.0.13 nor 1.0.20. It therefore fits a version
// without a fixed digest, such as 1.0.28, and is refused for 1.0.13.
const Text kOtherShim = Text(64, u'5');

using r3test::failureOf;

// The smallest valid record. The defaults left in place (1.0.13, balancing 0.5 with 22 of 22, FXP
// off, lock 0) make it an RF1 file, so any higher marker in a test comes from that test's own
// change.
Profile base() {
    Profile p;
    p.name = u"Meine Liga";
    p.exeDigest = kExe;
    p.source = u"C:\\Spiele\\Rasenko 3";
    p.folder = kFolder;
    return p;
}

// The last line gets its line feed too, as formatProfile writes it; without that the byte
// comparisons would fail.
Text join(std::initializer_list<Text> lines) {
    Text out;
    for (const Text& l : lines) out += l + u"\n";
    return out;
}

// Looked up by key rather than written out, so the tests follow the build data when a digest there
// changes.
Text ref13() { return referenceDigest(kRefHd1013); }
Text ref20() { return referenceDigest(kRefHd1020); }

// Line feeds equal lines only because saved text ends with one.
std::size_t lineCount(const Text& t) { return static_cast<std::size_t>(std::count(t.begin(), t.end(), u'\n')); }

}  // namespace

TEST(Profile, ReferenceDigestsComeFromBuildData) {
    for (auto key : {kRefHd1013, kRefHd1020, kRefD61Exe}) {
        Text d = referenceDigest(key);
        EXPECT_EQ(d.size(), 64u) << key;
    }
    // If the two were equal, the row "1.0.20 with the 1.0.13 digest" in ValidationTable could not
    // be refused.
    EXPECT_NE(ref13(), ref20());
    EXPECT_EQ(Profile{}.hdDigest, ref13());
}

// Every marker: save then load gives the same record, and saving that again gives the
// same bytes.
TEST(Profile, RoundTripOfEveryMarker) {
    // The digit is the lowest level that can hold the record: 1 while the values of line nine are
    // all defaults, 2 once one of them differs, 3 with FXP flags set. Workshop adds W; workshop
    // with d61 gives D, which starts at level 2 even with defaults. Edition, HD mode and display
    // mode have lines in level 1 and do not raise it.
    struct Case {
        const char16_t* marker;
        void (*shape)(Profile&);
    } cases[] = {
        {u"RF1", [](Profile&) {}},
        {u"RFW1", [](Profile& p) { p.workshop = true; p.hdMode = false; p.displayMode = 2; }},
        {u"RF2", [](Profile& p) { p.hdVersion = u"1.0.28.1"; p.hdDigest = kOtherShim; p.edition = 1; }},
        {u"RF2", [](Profile& p) { p.balancingCount = 24; p.balancingMask = 0xFFFFFF; }},
        {u"RF2", [](Profile& p) { p.hdVersion = u"1.0.20"; p.hdDigest = ref20(); }},
        {u"RFW2", [](Profile& p) { p.workshop = true; p.balancingVersion = u"0.6"; p.balancingMask = 0; }},
        {u"RF3", [](Profile& p) { p.fxpFlags = 31; p.fxpVersion = u"1.50"; }},
        {u"RFW3", [](Profile& p) { p.workshop = true; p.fxpFlags = 3; p.fxpVersion = u"1.47.1"; }},
        {u"RFD2", [](Profile& p) { p.workshop = p.d61 = true; p.displayMode = -7; }},
        {u"RFD3", [](Profile& p) { p.workshop = p.d61 = true; p.fxpFlags = 1; p.fxpVersion = u"1.50"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.marker));
        Profile p = base();
        c.shape(p);
        EXPECT_EQ(profileMarker(p), c.marker);
        Text text = formatProfile(p);
        EXPECT_EQ(text.substr(0, text.find(u'\n')), c.marker);
        EXPECT_EQ(text.back(), u'\n');
        // No lock text means lock 0, which is what base() has; a shape that set a lock would not
        // compare equal here.
        Profile back = parseProfile(text, std::nullopt, kFolder);
        EXPECT_EQ(back, p);
        EXPECT_EQ(formatProfile(back), text);
        // The marker's last character is its level: eight common lines, then one more for each
        // level, so RFD3 has ten.
        Text level = Text(c.marker).substr(Text(c.marker).size() - 1);
        EXPECT_EQ(lineCount(text), level == u"1" ? 8u : level == u"2" ? 9u : 10u);
    }
}

TEST(Profile, LevelOneFilesStayEightLines) {
    // The eight lines in order: marker, name, source, edition, HD mode, balancing mask, display
    // mode, exe digest.
    const Text rf1 = join({u"RF1", u"Alt aber gut", u"D:\\RF 3", u"0", u"1", u"123", u"1", kExe});
    Profile p = parseProfile(rf1, std::nullopt, kFolder);
    // Level 1 does not store these four values, so the parser must supply exactly these. Other
    // defaults would give existing files a new meaning and a higher marker on the next save.
    EXPECT_EQ(p.hdVersion, u"1.0.13");
    EXPECT_EQ(p.balancingVersion, u"0.5");
    EXPECT_EQ(p.balancingCount, 22u);
    EXPECT_EQ(p.hdDigest, ref13());
    EXPECT_EQ(formatProfile(p), rf1);

    // A ninth line is not read at all, even when it would be invalid.
    EXPECT_EQ(parseProfile(rf1 + u"1.0.28 0.5 zz 23\n", std::nullopt, kFolder), p);

    // Switching FXP on makes it a level-3 file with both extra lines.
    p.fxpFlags = 1;
    p.fxpVersion = u"1.50";
    Text rf3 = formatProfile(p);
    // Line nine holds HD version, balancing version, shim digest and balancing count; line ten
    // holds FXP version and flags.
    EXPECT_EQ(rf3, join({u"RF3", u"Alt aber gut", u"D:\\RF 3", u"0", u"1", u"123", u"1", kExe,
                         u"1.0.13 0.5 " + ref13() + u" 22", u"1.50 1"}));
}

// Each row changes one line of a valid RF3 file; the message is what loading says.
TEST(Profile, ValidationTable) {
    // Starts from a file that loads, so a refusal is due to the row's changes. Mask 4194303 is
    // 2^22 - 1, all 22 bits set; 4194304 needs a 23rd bit and so loads only with count 24.
    auto file = [](std::initializer_list<std::pair<int, Text>> changes) {
        std::vector<Text> lines = {u"RF3", u"Name", u"C:\\Quelle", u"0", u"1", u"4194303", u"0", kExe,
                                   u"1.0.28 0.5 " + kOtherShim + u" 22", u"1.50 1"};
        // Rows number lines from one, as in the file: {6, ...} replaces lines[5].
        for (const auto& [i, t] : changes) lines[i - 1] = t;
        Text out;
        for (const Text& l : lines) out += l + u"\n";
        return out;
    };
    // A bad line ten has its own message; faults in the lines above give kInvalid.
    const Text fxp = u"Unbekannter FXP-Stand.";
    struct Case {
        const char* what;
        Text text;
        std::optional<Text> error;  // nullopt: loads
    } cases[] = {
        {"valid", file({}), std::nullopt},
        {"32-character name", file({{2, Text(32, u'x')}}), std::nullopt},
        {"33-character name", file({{2, Text(33, u'x')}}), kInvalid},
        {"empty name", file({{2, u""}}), kInvalid},
        {"name with blanks", file({{2, u"  FC  Rasen  "}}), std::nullopt},
        {"63-digit exe digest", file({{8, Text(63, u'e')}}), kInvalid},
        {"65-digit exe digest", file({{8, Text(65, u'e')}}), kInvalid},
        {"upper-case exe digest", file({{8, Text(64, u'E')}}), kInvalid},
        {"path in exe digest", file({{8, u"..\\..\\" + Text(58, u'e')}}), kInvalid},
        {"63-digit shim digest", file({{9, u"1.0.28 0.5 " + Text(63, u'5') + u" 22"}}), kInvalid},
        {"count 23", file({{9, u"1.0.28 0.5 " + kOtherShim + u" 23"}}), kInvalid},
        {"mask 2^22 with count 22", file({{6, u"4194304"}}), kInvalid},
        {"mask 2^22 with count 24", file({{6, u"4194304"}, {9, u"1.0.28 0.5 " + kOtherShim + u" 24"}}), std::nullopt},
        {"mask beyond 32 bits", file({{6, u"4294967296"}}), kInvalid},
        {"mask not a number", file({{6, u"viel"}}), kInvalid},
        {"edition 2", file({{4, u"2"}}), kInvalid},
        {"edition -1", file({{4, u"-1"}}), kInvalid},
        {"edition 1", file({{4, u"1"}}), std::nullopt},
        {"hdMode 2", file({{5, u"2"}}), kInvalid},
        {"hdMode 0", file({{5, u"0"}}), std::nullopt},
        {"displayMode 9 is kept", file({{7, u"9"}}), std::nullopt},
        {"displayMode -2147483648", file({{7, u"-2147483648"}}), std::nullopt},
        {"displayMode beyond 32 bits", file({{7, u"2147483648"}}), kInvalid},
        {"hd version 1", file({{9, u"1 0.5 " + kOtherShim + u" 22"}}), kInvalid},
        {"hd version 1..2", file({{9, u"1..2 0.5 " + kOtherShim + u" 22"}}), kInvalid},
        {"balancing version 01.2", file({{9, u"1.0.28 01.2 " + kOtherShim + u" 22"}}), kInvalid},
        {"balancing version 1.2.3.4.5", file({{9, u"1.0.28 1.2.3.4.5 " + kOtherShim + u" 22"}}), kInvalid},
        {"1.0.13 with its reference", file({{9, u"1.0.13 0.5 " + ref13() + u" 22"}}), std::nullopt},
        {"1.0.13 with another digest", file({{9, u"1.0.13 0.5 " + kOtherShim + u" 22"}}), kInvalid},
        {"1.0.20 with the 1.0.13 digest", file({{9, u"1.0.20 0.5 " + ref13() + u" 22"}}), kInvalid},
        {"1.0.20 with its reference", file({{9, u"1.0.20 0.5 " + ref20() + u" 22"}}), std::nullopt},
        {"extended line missing", file({{9, u""}, {10, u""}}), kInvalid},
        {"unknown marker", file({{1, u"RF4"}}), kInvalid},
        {"marker with CR", file({{1, u"RF3\r"}}), kInvalid},
        {"RF2 marker ignores line 10", file({{1, u"RF2"}, {10, u"kaputt"}}), std::nullopt},
        {"FXP 1.50 flags 31", file({{10, u"1.50 31"}}), std::nullopt},
        {"FXP 1.50 flags 32", file({{10, u"1.50 32"}}), fxp},
        {"FXP 1.47.1 flags 3", file({{10, u"1.47.1 3"}}), std::nullopt},
        {"FXP 1.47.1 flags 5", file({{10, u"1.47.1 5"}}), fxp},
        {"FXP flags without bit 0", file({{10, u"1.50 2"}}), fxp},
        {"FXP flags 0 under RF3", file({{10, u"1.50 0"}}), fxp},
        {"FXP unknown version", file({{10, u"1.49 1"}}), fxp},
        {"FXP line missing", file({{10, u""}}), fxp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = failureOf([&] { parseProfile(c.text, std::nullopt, kFolder); });
        // failureOf gives nullopt when nothing was thrown, so one comparison serves both the rows
        // that load and the rows that fail.
        EXPECT_EQ(got, c.error);
    }
    // Loading keeps an unknown display mode as it stands instead of replacing it, so a later save
    // does not alter the file.
    EXPECT_EQ(parseProfile(file({{7, u"9"}}), std::nullopt, kFolder).displayMode, 9);
    // Text that ends before line eight is refused like a bad value, with no partly filled record
    // returned.
    EXPECT_EQ(failureOf([] { parseProfile(u"", std::nullopt, kFolder); }), kInvalid);
    EXPECT_EQ(failureOf([] { parseProfile(u"RF1\nName", std::nullopt, kFolder); }), kInvalid);
}

TEST(Profile, LockFile) {
    const Text rf1 = join({u"RF1", u"N", u"Q", u"0", u"1", u"0", u"0", kExe});
    const Text bad = u"Ungültige Versionssperre.";
    for (char16_t d = u'0'; d <= u'7'; ++d)
        EXPECT_EQ(parseProfile(rf1, Text(1, d), kFolder).lock, static_cast<std::uint32_t>(d - u'0'));
    // Exactly one digit is allowed: "07" is refused although its value is in range, and so is a
    // trailing line feed. An empty text is an error, while no text at all (below) is lock 0.
    for (const Text& t : {Text(u"8"), Text(u"07"), Text(u""), Text(u"1\n"), Text(u"a")})
        EXPECT_EQ(failureOf([&] { parseProfile(rf1, t, kFolder); }), bad) << toUtf8(t);
    EXPECT_EQ(parseProfile(rf1, std::nullopt, kFolder).lock, 0u);
    EXPECT_EQ(lockFileText(5), u"5");
}

TEST(Profile, SavingRefusesRecordsThatWouldNotLoad) {
    // Each row spoils one thing in a valid record. A line feed in the name would push "B" into the
    // source line, and a blank in the version would split line nine into too many parts. The texts
    // with U+0000 are given with their length, or they would end at the zero: "C:\Spiele" is 9
    // units, plus the zero and the "x" makes 11.
    struct Case {
        const char* what;
        void (*shape)(Profile&);
    } cases[] = {
        {"FXP flags without version", [](Profile& p) { p.fxpFlags = 1; }},
        {"name with line feed", [](Profile& p) { p.name = u"A\nB"; }},
        // The reader refuses U+0000 in the file: saved, such a record would drop out of the list.
        {"name with U+0000", [](Profile& p) { p.name = Text(u"A\0B", 3); }},
        {"source with U+0000", [](Profile& p) { p.source = Text(u"C:\\Spiele\0x", 11); }},
        {"version with blank", [](Profile& p) { p.hdVersion = u"1.0 .28"; }},
        {"d61 without workshop", [](Profile& p) { p.d61 = true; }},
        {"mask too wide", [](Profile& p) { p.balancingMask = 0x400000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Profile p = base();
        c.shape(p);
        // Saving refuses with the same message as loading, so both sides can be checked against
        // kInvalid.
        EXPECT_EQ(failureOf([&] { formatProfile(p); }), kInvalid);
    }
}

TEST(Profile, TextBytes) {
    std::string ok;
    // 2,047 units of two bytes each, low byte first, reach the limit of 4,094 bytes exactly.
    for (std::size_t i = 0; i < 4094 / 2; ++i) ok += std::string("A\0", 2);
    EXPECT_EQ(profileTextFromBytes(ok), Text(2047, u'A'));
    EXPECT_EQ(profileTextFromBytes(std::string("\xC4\x00\x0A\x00", 4)), u"Ä\n");
    // No bytes is not damage at this step; it is parseProfile that refuses the empty text.
    EXPECT_EQ(profileTextFromBytes(""), u"");
    const Text damaged = u"Beschädigte Profildatei.";
    EXPECT_EQ(failureOf([&] { profileTextFromBytes(ok + std::string("A\0", 2)); }), damaged);  // 4,096 bytes
    // Dropping one byte leaves 4,093, which is within the limit, so only the odd length can be the
    // cause.
    EXPECT_EQ(failureOf([&] { profileTextFromBytes(ok.substr(1)); }), damaged);                  // odd
    EXPECT_EQ(failureOf([] { profileTextFromBytes(std::string("A\0\0\0", 4)); }), u"Profildatei unlesbar.");
}

TEST(Profile, DisplayModeOutsideRangeActsAsWindow) {
    // Stored values outside 0 to 2 count as 0 before the step is taken: 3 goes forward to 1 and
    // back to 2, just as 0 does. The extreme values show that the step is not added to the raw
    // number, where INT32_MAX + 1 would overflow.
    struct Case {
        std::int32_t stored;
        int effective, next, previous;
    } cases[] = {
        {0, 0, 1, 2}, {1, 1, 2, 0}, {2, 2, 0, 1}, {3, 0, 1, 2}, {-1, 0, 1, 2},
        {INT32_MIN, 0, 1, 2}, {INT32_MAX, 0, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(effectiveDisplayMode(c.stored), c.effective);
        EXPECT_EQ(stepDisplayMode(c.stored, 1), c.next);
        EXPECT_EQ(stepDisplayMode(c.stored, -1), c.previous);
        // Four back is one full turn of three plus one, so it ends where a single step back does:
        // from 1, 1 - 4 = -3 wraps to 0.
        EXPECT_EQ(stepDisplayMode(c.stored, -4), c.previous);
    }
}

TEST(Profile, StatusTexts) {
    Profile p = base();
    EXPECT_EQ(hdStatusText(p), u"1.0.13 aktiv");
    EXPECT_EQ(balancingStatusText(p), u"0.5   /   22 von 22");
    EXPECT_EQ(bundesligaStatusText(p), u"Experimentell");
    EXPECT_EQ(fxpStatusText(p), u"Aus");
    p.hdMode = false;
    // 0x5 has two bits set, and the text counts bits: "2 von 24" with the count set below.
    p.balancingMask = 0x5;
    p.balancingCount = 24;
    p.fxpFlags = 3;
    EXPECT_EQ(hdStatusText(p), u"Aus");
    EXPECT_EQ(balancingStatusText(p), u"0.5   /   2 von 24");
    EXPECT_EQ(fxpStatusText(p), u"1.50 aktiv");  // empty version reads as 1.50
    p.fxpVersion = u"1.47.1";
    EXPECT_EQ(fxpStatusText(p), u"1.47.1 aktiv");
    // An empty mask reads as off, not as "0 von 24".
    p.balancingMask = 0;
    EXPECT_EQ(balancingStatusText(p), u"Aus");
    // Either sign is enough for D6.1: here the exe digest with d61 still false, then the flag
    // alone after the digest is set back.
    p.exeDigest = referenceDigest(kRefD61Exe);
    EXPECT_EQ(bundesligaStatusText(p), u"D6.1 aktiv");
    p.exeDigest = kExe;
    p.d61 = true;
    EXPECT_EQ(bundesligaStatusText(p), u"D6.1 aktiv");
}
