// Rules of a game start on their own (host, under the sanitizers): the launch copy made by
// the build's patch table, the PE checksum, the early-exit rule and the rescue names.
#include "launcher/install/game_launch_rules.h"

#include "builddata/build_data.h"
#include "tests/support/failure.h"

#include <gtest/gtest.h>

using namespace launcher;
using r3test::failureUtf8Of;

namespace {

// Reads one field of a launch_patch row as a decimal number. The row must exist, because the
// result is dereferenced unchecked. In the rows for code, dot and registry_value, field 1 is the
// offset and field 2 the bytes expected there; the code row's field 3 holds the bytes written
// instead. The size row holds the smallest and largest accepted length.
std::size_t tableNumber(std::string_view key, std::size_t field) {
    return std::stoul(std::string(*build_data::value("launch_patch", key, field)));
}
std::string tableBytes(std::string_view key, std::size_t field) {
    const auto b = build_data::hexBytes(*build_data::value("launch_patch", key, field));
    // Built from the iterator pair, so zero bytes inside a pattern survive; a C string conversion
    // would stop at the first one.
    return std::string(b->begin(), b->end());
}

// A program of `size` bytes with deterministic filler and every required pattern in place.
std::string program(std::size_t size) {
    std::string exe(size, '\0');
    // The i >> 9 term shifts the filler every 512 bytes, so blocks do not simply repeat: offset 0
    // gets 0, offset 512 gets 1. A byte copied from the wrong block therefore tends to show.
    for (std::size_t i = 0; i < size; ++i) exe[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xFF);
    // Each replacement has the length of what it covers, so the program keeps its size. The
    // checksum field keeps its filler.
    for (const char* key : {"code", "dot", "registry_value"})
        exe.replace(tableNumber(key, 1), tableBytes(key, 2).size(), tableBytes(key, 2));
    return exe;
}

// The checksum spelled out the slow way, as the PE documentation describes it.
std::uint32_t slowChecksum(const std::string& b, std::size_t field) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        // Leaves out both 16-bit words of the stored checksum. Only the word's start is tested, so
        // the field must lie at an even offset.
        if (i >= field && i < field + 4) continue;
        // Little-endian words; an odd last byte counts as a low byte with a zero high byte.
        // Folding after every word keeps the sum within 16 bits.
        sum += static_cast<std::uint8_t>(b[i]) + (i + 1 < b.size() ? static_cast<std::uint8_t>(b[i + 1]) * 256u : 0u);
        while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    }
    // The length is added after the last fold and not folded in, so the result may need more than
    // 16 bits.
    return static_cast<std::uint32_t>(sum + b.size());
}

std::uint32_t u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    // Goes from the highest byte down, so 78 56 34 12 gives 0x12345678. The cast stops bytes from
    // 0x80 up being sign-extended.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

TEST(GameLaunchRulesTest, LaunchCopyHasTheCodeBytesAndACorrectChecksumAndNothingElseChanged) {
    const std::size_t field = tableNumber("checksum", 1), codeAt = tableNumber("code", 1);
    const std::string written = tableBytes("code", 3);
    // Both size limits are inclusive. Of the minimum and the minimum plus one, one is odd, so the
    // checksum's odd-byte path runs too.
    for (std::size_t size : {tableNumber("size", 1), tableNumber("size", 1) + 1, tableNumber("size", 2)}) {
        SCOPED_TRACE(size);
        const std::string exe = program(size);
        const std::string copy = makeLaunchCopy(exe);
        ASSERT_EQ(copy.size(), exe.size());
        EXPECT_EQ(copy.substr(codeAt, written.size()), written);
        // Computed over the finished copy, so a checksum taken before the code bytes were replaced
        // would not match.
        EXPECT_EQ(u32(copy, field), slowChecksum(copy, field));
        for (std::size_t i = 0; i < exe.size(); ++i)
            if ((i < codeAt || i >= codeAt + written.size()) && (i < field || i >= field + 4)) {
                // ASSERT ends the test at the first stray byte instead of reporting every later
                // one as well.
                ASSERT_EQ(copy[i], exe[i]) << i;
            }
    }
}

TEST(GameLaunchRulesTest, AnyMismatchRefusesTheProgram) {
    const char* refusal = "Unbekannter Spielpfad im Programm. Profilstart abgebrochen.";
    const std::size_t minSize = tableNumber("size", 1), maxSize = tableNumber("size", 2);
    EXPECT_EQ(failureUtf8Of([&] { makeLaunchCopy(program(minSize).substr(0, minSize - 1)); }), refusal);
    EXPECT_EQ(failureUtf8Of([&] { makeLaunchCopy(program(maxSize) + "x"); }), refusal);
    for (const char* key : {"code", "dot", "registry_value"}) {
        const std::size_t at = tableNumber(key, 1), length = tableBytes(key, 2).size();
        // The first and last byte of each pattern, so a comparison that falls short at either end
        // is noticed.
        for (std::size_t i : {std::size_t{0}, length - 1}) {
            std::string exe = program(minSize);
            // Flipping this bit always changes the byte, and in an ASCII letter it changes only
            // the case, so a comparison ignoring case would fail here.
            exe[at + i] = static_cast<char>(exe[at + i] ^ 0x20);
            EXPECT_EQ(failureUtf8Of([&] { makeLaunchCopy(exe); }), refusal) << key << " byte " << i;
        }
    }
    // An already patched copy is not a program the patch knows.
    EXPECT_EQ(failureUtf8Of([&] { makeLaunchCopy(makeLaunchCopy(program(minSize))); }), refusal);
}

TEST(GameLaunchRulesTest, ChecksumFoldsCarriesSkipsItsFieldAndCountsAnOddByte) {
    // The words are 0x0201 and 0x0003, together 0x0204, then the length 3. Field offset 100 lies
    // beyond the input, so nothing is skipped.
    EXPECT_EQ(peChecksum(std::string("\x01\x02\x03", 3), 100), 0x0204u + 3);
    EXPECT_EQ(peChecksum(std::string(4, '\xFF'), 100), 0xFFFFu + 4);    // 0x1FFFE folds to 0xFFFF
    // The field at 0 hides the first four bytes; only the word 0x0001 and the length 6 remain.
    EXPECT_EQ(peChecksum(std::string("\xAA\xBB\xCC\xDD\x01\x00", 6), 0), 1u + 6);
    EXPECT_EQ(peChecksum("", 0), 0u);
}

TEST(GameLaunchRulesTest, NamesBesideTheLaunchCopy) {
    // 64 characters, of which only the first 12 reach the names.
    const Text digest = fromUtf8("0123456789abcdef" + std::string(48, 'e'));
    EXPECT_EQ(toUtf8(launchCopyName(digest)), "RF-Profil-0123456789ab.exe");
    EXPECT_EQ(toUtf8(launchCompatConfigName(launchCopyName(digest))), "DDrawCompat-RF-Profil-0123456789ab.ini");
    EXPECT_EQ(toUtf8(launchTempName(launchCopyName(digest), 4321, 99)), "RF-Profil-0123456789ab.exe.part-4321-99");
}

// Only our own temporary launch files are removed before a start; the user's files that
// merely look alike stay.
TEST(GameLaunchRulesTest, TemporaryLaunchFilesAreToldByTheirWholeName) {
    // Both launch file names count, but only with two non-empty digit groups after .part-, the
    // right extension and nothing in front.
    const std::pair<const char*, bool> cases[] = {
        {"RF-Profil-0123456789ab.exe.part-4321-99", true},
        {"DDrawCompat-RF-Profil-0123456789ab.ini.part-1-0", true},
        {"RF-Profil-0123456789ab.exe", false},
        {"RF-Profil-0123456789ab.exe.part-4321", false},
        {"RF-Profil-0123456789ab.exe.part--99", false},
        {"RF-Profil-0123456789ab.exe.part-12-", false},
        {"RF-Profil-0123456789ab.exe.part-1x-2", false},
        {"RF-Profil-0123456789ab.txt.part-1-2", false},
        {"rasenko3.exe.part-1-2", false},
        {"Kopie von RF-Profil-0123456789ab.exe.part-1-2", false},
    };
    for (const auto& [name, ours] : cases) EXPECT_EQ(isLaunchTempName(fromUtf8(name)), ours) << name;
}

TEST(GameLaunchRulesTest, EarlyExitIsANonZeroCodeWithinTheLimit) {
    struct Case {
        std::uint32_t code;
        std::uint64_t ms;
        bool early;
    } cases[] = {{0, 5000, false}, {3, 59000, true}, {3, 61000, false}, {3, 60000, true},
                 {3, 60001, false}, {0xC0000005u, 10, true}, {0, 0, false}};
    // The start tick is far from zero, so only the difference counts: 60000 ms is still early,
    // 60001 is not.
    for (const Case& c : cases)
        EXPECT_EQ(isEarlyExit(c.code, 1'000'000, 1'000'000 + c.ms), c.early) << c.code << " after " << c.ms;
    EXPECT_FALSE(isEarlyExit(3, 0, 1500, 1000));  // the limit is a parameter
    EXPECT_FALSE(isEarlyExit(3, 2000, 1000));     // a clock that ran backwards proves nothing
    EXPECT_EQ(toUtf8(earlyExitLead(3)), "Spiel früh beendet (Code 3). Details ggf. in Spiel\\r3hd.log.\n\n");
    // 37 counts UTF-8 bytes: 36 characters, with the ü taking two. The code is printed as an
    // unsigned decimal.
    EXPECT_EQ(toUtf8(earlyExitLead(0xC0000005u)).substr(0, 37), "Spiel früh beendet (Code 3221225477)");
}

TEST(GameLaunchRulesTest, RescueNamesTakeEighteenCharactersAndCountOnIgnoringCase) {
    auto named = [](std::initializer_list<const char*> names) {
        std::vector<Profile> list;
        for (const char* n : names) {
            Profile p;
            p.name = fromUtf8(n);
            list.push_back(p);
        }
        return list;
    };
    const Text thirty = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    EXPECT_EQ(toUtf8(rescueProfileName(thirty, {})), "ABCDEFGHIJKLMNOPQR – Fenster");
    EXPECT_EQ(toUtf8(rescueProfileName(thirty, named({"abcdefghijklmnopqr – FENSTER"}))),
              "ABCDEFGHIJKLMNOPQR – Fenster 2");
    // Both the plain name and number 2 are taken, so counting reaches 3.
    EXPECT_EQ(toUtf8(rescueProfileName(u"Liga", named({"Liga – Fenster", "Liga – Fenster 2", "Liga"}))),
              "Liga – Fenster 3");
    // A number is added only when the plain name is taken; a used number 2 alone does not matter.
    EXPECT_EQ(toUtf8(rescueProfileName(u"Liga", named({"Liga – Fenster 2"}))), "Liga – Fenster");
    // A pair split at character 18 would leave half a character in the name.
    const Text pair = Text(17, u'a') + u"\U0001F600" + u"b";
    // The emoji fills UTF-16 units 18 and 19, so the whole pair is dropped and 17 units stay.
    EXPECT_EQ(rescueProfileName(pair, {}), Text(17, u'a') + u" – Fenster");
}

TEST(GameLaunchRulesTest, StartAfterTheRepairOnlyForTheProfileItWasAskedFor) {
    Profile started;
    started.name = u"Karriere";
    started.folder = u"C:\\Daten\\Profile\\RF-Karriere";
    // The repair rewrote the profile's files; the record the list holds now may differ in
    // everything but its folder.
    Profile repaired = started;
    repaired.exeDigest = Text(64, u'a');
    Profile sameName = started;
    sameName.folder = u"C:\\Daten\\Profile\\RF-Karriere-2";
    struct Case {
        const char* what;
        bool gameRuns;
        const Profile* selected;
        bool goesOn;
    } cases[] = {
        {"the same profile, repaired", false, &repaired, true},
        {"another profile of the same name", false, &sameName, false},
        {"no profile selected", false, nullptr, false},
        {"a game started meanwhile", true, &repaired, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No failure gives nullopt, which is how the one permitted case is told from the refusals.
        const auto failure = failureUtf8Of([&] { requireStartedStillSelected(c.gameRuns, c.selected, started); });
        EXPECT_EQ(failure, c.goesOn ? std::nullopt : std::optional<std::string>("Profil hat gewechselt."));
    }
}

TEST(GameLaunchRulesTest, RescueIsNotOfferedForLeagueProfiles) {
    Profile plain;
    plain.exeDigest = Text(64, u'e');
    EXPECT_TRUE(rescueOffered(plain));
    Profile league = plain;
    // The flag alone rules the rescue out, though the digest is still the ordinary one.
    league.d61 = true;
    EXPECT_FALSE(rescueOffered(league));
    Profile leagueProgram = plain;
    // Here the flag is unset and the program's digest alone decides.
    leagueProgram.exeDigest = referenceDigest(kRefD61Exe);
    EXPECT_FALSE(rescueOffered(leagueProgram));
    // The lead is put in front unchanged and brings its own blank line, as the text from
    // earlyExitLead does.
    EXPECT_EQ(toUtf8(rescueQuestion(u"X\n\n")),
              "X\n\nEine separate Profilkopie im Fenster (max. 1024 × 768) mit frischen Anzeigeeinstellungen anlegen? "
              "Das bisherige Profil bleibt erhalten.");
}

}  // namespace
