// Balancing on the host with the test world's programs and packages: the option toggle,
// the built-in Balancing 0.5 builder with its self-check, and the signed package reader
// with its refusals. Packages are signed here with the world's key and verified with the
// public key the launcher carries.
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/balancing05.h"
#include "launcher/content/balancing_options.h"
#include "launcher/content/mod_package.h"

#include "builddata/build_data.h"
#include "testworld/gen/balancing.h"
#include "tests/support/failure.h"
#include "tests/support/test_env.h"
#include "tests/support/test_world.h"
#include "tools/r3tool/keys.h"

#include <gtest/gtest.h>

#include <random>

using namespace launcher;
using testworld::BalancingPackageSpec;

namespace {

using r3test::world;
// Edition 0 is the GOG program and any other number gives the CD one. The reference points into
// the shared world, so a test that wants changed bytes has to copy first.
const Bytes& program(int edition) { return *world().parts.at(edition == 0 ? "exe-gog" : "exe-cd"); }

// Counts options from one, while toggleBalancingOption and the table index count from zero: index
// 9 in the table is bit(10), which is 0x200. Zero is not a valid argument, as the shift would be
// negative.
constexpr std::uint32_t bit(int optionFromOne) { return 1u << (optionFromOne - 1); }

// The checksum computed a second way: every word summed wide, folded once at the end.
std::uint32_t referenceChecksum(Bytes b) {
    // The stored checksum does not cover itself, so its four bytes count as zero. The parameter is
    // a copy, which leaves the caller's program untouched.
    for (int i = 0; i < 4; ++i) b[392 + i] = 0;
    std::uint64_t sum = 0;
    // Words are little-endian, and an odd last byte counts as a low byte. About 2.5 million words
    // of up to 0xFFFF can reach 1.6e11, so the sum needs more than 32 bits. Folding then works
    // like 0x2FFFF to 0x10001 to 2.
    for (std::size_t i = 0; i < b.size(); i += 2) sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    // The file length is added after the fold, so the result may well exceed 16 bits.
    return static_cast<std::uint32_t>(sum + b.size());
}
std::uint32_t storedChecksum(const Bytes& b) {
    // The top byte is widened before the shift, because a value of 0x80 or more moved up by 24
    // would not fit a signed int.
    return b[392] | b[393] << 8 | b[394] << 16 | static_cast<std::uint32_t>(b[395]) << 24;
}

// Turns a refusal into its text, so a test can compare messages directly. If f goes through, the
// placeholder comes back and the comparison fails with a readable reason.
std::string message(const std::function<void()>& f) {
    auto m = r3test::failureUtf8Of(f);
    return m ? *m : std::string("(no failure)");
}

// Lays a package out as the reader expects it: the signature first, then the body it covers. Tests
// that damage a body before this call get a valid signature over the damaged bytes, and so reach
// the checks that come after verification.
Bytes signedPackage(const Bytes& body) {
    Bytes sig;
    const std::string key = (r3test::sourceDir() / "testworld/keys/test-signing-key.pem").string();
    // signBody reports trouble as text, and empty text means success. This is EXPECT because the
    // ASSERT macros can only be used in functions that return void.
    EXPECT_EQ(r3tool::signBody(key, body, sig), "");
    sig.insert(sig.end(), body.begin(), body.end());
    return sig;
}

bool launcherVerify(const std::string& body, const Bytes& signature) {
    const auto blob = build_data::hexBytes(*build_data::value("keys", "launcher_public_key"));
    bool ok = false;
    // Both answers count: empty text says that the check could be carried out, and ok says that
    // the signature matched. The call stands left of the && so that ok is filled in before it is
    // read.
    return r3tool::verifyBody(*blob, Bytes(body.begin(), body.end()), signature, ok).empty() && ok;
}

// Both packages are built and signed once, on the first call, and then shared by all tests. Any
// count other than 24 yields the package with 22 options.
const Bytes& package(std::uint32_t options) {
    static const Bytes p22 =
        signedPackage(testworld::balancingPackageBody(program(0), program(1), BalancingPackageSpec{}));
    static const Bytes p24 = signedPackage(
        testworld::balancingPackageBody(program(0), program(1), BalancingPackageSpec{"0.5", "0.7", 4102444800u, 24}));
    return options == 24 ? p24 : p22;
}

// One run of the package reader with everything it asks for. The defaults describe a run that
// succeeds, with all 22 options on edition 0, so a test sets only what it is about. The two
// counters show how often the reader called back.
struct Apply {
    int edition = 0;
    std::uint32_t mask = 0x3FFFFF;
    // The clock is fixed here, so expiry does not depend on the day the test runs: 1700000000 is
    // already past and 4102444800 is still ahead.
    modules::PackageRules rules{true, false, u"0.5", u"", 1767225600};  // 2026-01-01
    const Bytes* original = nullptr;
    int originalReads = 0;
    int verifications = 0;

    modules::BalancingPackage run(const Bytes& pkg) {
        // The original is handed over as a callback, which lets a test count the reads and swap in
        // other bytes through the pointer. A null pointer means the world's own program for the
        // edition.
        modules::BalancingTarget t{edition, mask, [this] {
                                       ++originalReads;
                                       return original ? *original : program(edition);
                                   }};
        return modules::readBalancingPackage(pkg, rules, [this](const std::string& b, const Bytes& s) {
            ++verifications;
            return launcherVerify(b, s);
        }, t);
    }
};

}  // namespace

TEST(BalancingOptions, TableHasTheTwentyFourRowsWithTheirNeeds) {
    const auto& t = balancingOptions();
    ASSERT_EQ(t.size(), 24u);
    EXPECT_EQ(t[4].needs, 0x40u);
    // 0x841 is bit(1), bit(7) and bit(12). The table lists direct needs only: bit(9), which bit(7)
    // needs in turn, is missing here and is added when toggling.
    EXPECT_EQ(t[9].needs, 0x841u);
    EXPECT_EQ(t[23].key, "winter");
    EXPECT_EQ(t[23].needs, 0x4u);
    EXPECT_EQ(toUtf8(t[1].shownAs), "KI-Spielerschutz und Ablöse");
}

TEST(BalancingOptions, ToggleResolvesNeedsBothWays) {
    struct Case {
        const char* name;
        std::uint32_t mask, option, count, expected;
    };
    // The closed set around reserve_ai: bit(10) itself, its direct needs 1, 7 and 12, and 9, which
    // comes in through 7.
    const std::uint32_t reserveAi = bit(1) | bit(7) | bit(9) | bit(10) | bit(12);
    // Switching on pulls in needs, and switching off drops whatever depends on the option, but not
    // what the dropped options needed themselves. In the second row 12 goes and takes 10, 11 and
    // 19 along, while 1, 7 and 9 stay, as does the unrelated 13.
    const Case cases[] = {
        {"reserve_ai on brings transfers, internal_reserve, reserve_finance, individual_talks", 0, 9, 22, reserveAi},
        {"individual_talks off takes reserve_ai, amateur_development and palace with it",
         reserveAi | bit(11) | bit(19) | bit(13), 11, 22, bit(1) | bit(7) | bit(9) | bit(13)},
        {"youth_handoff on: internal_reserve, and through it reserve_finance", 0, 4, 22, bit(5) | bit(7) | bit(9)},
        {"reserve_finance off: the chain above it falls", bit(5) | bit(7) | bit(8) | bit(9), 8, 22, 0},
        {"winter on brings contracts (beyond option 22)", 0, 23, 24, bit(24) | bit(3)},
        {"contracts off takes winter with it (beyond option 22)", bit(24) | bit(3) | bit(1), 2, 24, bit(1)},
        {"an option beyond the count changes nothing", bit(1), 23, 22, bit(1)},
        {"an option without needs alone", 0x3FFFFF, 13, 22, 0x3FFFFF & ~bit(14)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t got = toggleBalancingOption(c.mask, c.option, c.count);
        EXPECT_EQ(got, c.expected);
        // The rule behind every row: a toggled mask contains the needs of each option in it. The
        // builder refuses masks that break it.
        EXPECT_TRUE(balancingMaskClosed(got, c.count));
    }
}

TEST(Balancing05, TableMatchesTheWorld) {
    const Balancing05& t = balancing05();
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t.version, u"0.5");
    EXPECT_EQ(t.referenceMask, 0x3FFFFFu);
    EXPECT_EQ(t.checksumOffset, 392u);
    EXPECT_EQ(t.appendix.size(), 23509u);
    // For each edition: original size, result size, appendix position and number of patches. In
    // both the appendix starts 4029 bytes past the end of the original, and the result ends 24576
    // bytes after that start, enough for the 23509 bytes of the appendix.
    const std::size_t sizes[2][4] = {{4984899, 5013504, 4988928, 149}, {4980803, 5009408, 4984832, 150}};
    for (int e = 0; e < 2; ++e) {
        EXPECT_EQ(t.editions[e].originalSize, sizes[e][0]);
        EXPECT_EQ(t.editions[e].resultSize, sizes[e][1]);
        EXPECT_EQ(t.editions[e].appendixPos, sizes[e][2]);
        EXPECT_EQ(t.editions[e].patches.size(), sizes[e][3]);
    }
}

// Every single option (with what it needs), all options, none, and random closed
// choices on both editions: size, checksum, derived mask; all options give the recorded
// digest and mask 0 the original byte for byte.
TEST(Balancing05, BuildsEveryChoiceOnBothEditions) {
    // The fixed seed gives the same choices on each run, so a failing mask can be reproduced.
    std::mt19937 rng(2026);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        const Balancing05Edition& ed = balancing05().editions[e];
        std::vector<std::uint32_t> masks = {0, 0x3FFFFF};
        for (std::uint32_t k = 0; k < 22; ++k) masks.push_back(toggleBalancingOption(0, k, 22));
        for (int i = 0; i < 12; ++i) {
            std::uint32_t m = 0;
            // An option may already be on because an earlier one needed it, and toggling then
            // switches it off with its dependents. Each step leaves a closed mask, so the end
            // result can be built whatever the draws were.
            for (std::uint32_t k = 0; k < 22; ++k)
                if (rng() & 1) m = toggleBalancingOption(m, k, 22);
            masks.push_back(m);
        }
        for (std::uint32_t m : masks) {
            SCOPED_TRACE(m);
            Bytes out;
            ASSERT_EQ(toUtf8(buildBalancing05FromBytes(program(e), e, m, out)), "");
            // Without options nothing is appended, so the result size and the checks below do not
            // apply. A random choice may end at 0 as well.
            if (m == 0) {
                EXPECT_TRUE(out == program(e));
                continue;
            }
            EXPECT_EQ(out.size(), ed.resultSize);
            EXPECT_EQ(storedChecksum(out), referenceChecksum(out));
            EXPECT_EQ(derivedBalancing05Mask(out, e), m);
            // The generator's own build of the same choice: the two agree byte for byte.
            EXPECT_TRUE(out == testworld::applyBalancing05(program(e), testworld::balancing05Layout(program(e), e), m));
            if (m == 0x3FFFFF) {
                EXPECT_EQ(sha256Hex(out.data(), out.size()), toUtf8(ed.fullSha));
            }
        }
    }
}

TEST(Balancing05, RefusesWhatItCannotBuildFaithfully) {
    const std::string mismatch = "Die Profilkopie entspricht nicht der gewählten Konfiguration.";
    const std::string unknown = "Unbekannte Originaldatei. Benötigt wird die unveränderte deutsche GOG- oder RF/CD-EXE 1.40.";
    struct Case {
        const char* name;
        const Bytes* original;
        int edition;
        std::uint32_t mask;
        std::string expected;
    };
    // The first three rows use a program that is recognised but does not fit the request: bit(10)
    // lacks its needs, the edition differs, and 0x400000 is bit(23), one past the last option.
    // Only the last row fails on the program itself, hence the other message.
    const Case cases[] = {
        {"reserve_ai without what it needs", &program(0), 0, bit(10), mismatch},
        {"other edition than the program", &program(0), 1, 0x3FFFFF, mismatch},
        {"mask beyond 22 options", &program(0), 0, 0x400000, mismatch},
        {"program changed by a mod installer", world().parts.at("exe-gog-modded").get(), 0, 0x3FFFFF, unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_EQ(toUtf8(buildBalancing05FromBytes(*c.original, c.edition, c.mask, out)), c.expected);
    }
}

TEST(ModPackage, AppliesTheWorldsPackagesToBothEditions) {
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        Apply a;
        a.edition = e;
        const auto got = a.run(package(22));
        EXPECT_EQ(got.header.to, u"0.6");
        EXPECT_EQ(got.outcome.optionCount, 22u);
        EXPECT_TRUE(got.outcome.changed);
        EXPECT_EQ(a.originalReads, 1);
        // Same records as the built-in 0.5: the complete build is the recorded program.
        EXPECT_EQ(got.outcome.programSha, balancing05().editions[e].fullSha);
        EXPECT_EQ(storedChecksum(got.outcome.program), referenceChecksum(got.outcome.program));
    }
}

TEST(ModPackage, OptionCountFollowsThePackage) {
    Apply a;
    a.mask = 0x3FFFFF;
    const auto got = a.run(package(24));
    EXPECT_EQ(got.outcome.optionCount, 24u);
    EXPECT_EQ(got.outcome.program.size(), 5013504u);

    Apply wide;
    // bit(24) needs bit(3), which the 22 options include, so the mask is closed. Only the option
    // count of the smaller package can make it fail, and the larger package accepts the same mask.
    wide.mask = 0x3FFFFF | bit(24);
    EXPECT_EQ(message([&] { wide.run(package(22)); }), "Unpassendes oder beschädigtes Mod-Paket.");
    EXPECT_NO_THROW(wide.run(package(24)));
}

TEST(ModPackage, MaskZeroLeavesTheOriginal) {
    Apply a;
    a.mask = 0;
    const auto got = a.run(package(22));
    EXPECT_FALSE(got.outcome.changed);
    EXPECT_TRUE(got.outcome.program == program(0));
    EXPECT_EQ(got.outcome.programSha, balancing05().editions[0].originalSha);
}

TEST(ModPackage, RefusesByTheCommonRules) {
    const std::string broken = "Unpassendes oder beschädigtes Mod-Paket.";
    const std::string versions = "Paket passt nicht zur installierten oder angeforderten Version.";
    auto body = [](BalancingPackageSpec s) { return testworld::balancingPackageBody(program(0), program(1), s); };
    Bytes tampered = package(22);
    // The signature fills the first 384 bytes, so this flips one bit at byte 1000 of the body.
    tampered[384 + 1000] ^= 1;
    Bytes trailing = body({});
    trailing.push_back(0);
    Bytes kind = body({});
    // Ten bytes precede the first letter of the kind. Only its case changes, so the comparison has
    // to be exact.
    kind[6 + 4] = 'B';  // "Balancing"
    Bytes otherTable = body({});
    const std::size_t at = std::search(otherTable.begin(), otherTable.end(), std::begin("reserve_ai") ,
                                       std::end("reserve_ai") - 1) - otherTable.begin();
    otherTable[at] = 'R';
    Bytes truncated = package(22);
    truncated.resize(truncated.size() - 1);
    const Bytes modded = *world().parts.at("exe-gog-modded");

    struct Case {
        const char* name;
        Bytes pkg;
        std::function<void(Apply&)> setUp;
        std::string expected;
    };
    // Rows that damage the body's structure sign it again, otherwise they would all end at the
    // signature. The tampered and the shortened package keep their old signature and show that it
    // is checked before the body is judged.
    const Case cases[] = {
        {"one changed body byte", tampered, nullptr, "Signatur ungültig"},
        {"384 bytes: the signature alone", Bytes(package(22).begin(), package(22).begin() + 384), nullptr, broken},
        {"expired", signedPackage(body({"0.5", "0.6", 1700000000u, 22})), nullptr, "Update abgelaufen"},
        {"not newer than installed", signedPackage(body({"0.5", "0.5", 4102444800u, 22})), nullptr, versions},
        {"other than requested", package(22), [](Apply& a) { a.rules.requested = u"0.7"; }, versions},
        {"rebuild of another version", package(22), [](Apply& a) { a.rules.rebuild = true; }, versions},
        {"bytes left after the kind", signedPackage(trailing), nullptr, broken},
        {"one byte short", truncated, nullptr, "Signatur ungültig"},
        {"kind in capitals", signedPackage(kind), nullptr, broken},
        {"other option table", signedPackage(otherTable), nullptr, "Andere Mod-Optionen. Bitte den Launcher aktualisieren."},
        {"malformed version", signedPackage(body({"0.5", "0.6.", 4102444800u, 22})), nullptr, broken},
        {"original in the game folder is not the original", package(22), [&](Apply& a) { a.original = &modded; },
         "Prüfsumme stimmt nicht: rasenko3.exe\nBitte ein neues Profil aus einer sauberen Installation anlegen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Apply a;
        // Rows without a change hold an empty function, and calling one would throw.
        if (c.setUp) c.setUp(a);
        EXPECT_EQ(message([&] { a.run(c.pkg); }), c.expected);
    }
    // Refused before the key is used at all.
    Apply shortOne;
    message([&] { shortOne.run(Bytes(package(22).begin(), package(22).begin() + 384)); });
    EXPECT_EQ(shortOne.verifications, 0);
}

TEST(ModPackage, RebuildReappliesTheInstalledVersionEvenWhenExpired) {
    Apply a;
    // The installed version is now 0.6, the same as the package's target. A normal update would
    // refuse that as not newer, while a rebuild requires it; with 0.5 installed the same flag is
    // refused above.
    a.rules = {true, true, u"0.6", u"", 1767225600};
    a.mask = bit(3);
    const Bytes expired =
        signedPackage(testworld::balancingPackageBody(program(0), program(1), {"0.5", "0.6", 1700000000u, 22}));
    const auto got = a.run(expired);
    EXPECT_TRUE(got.outcome.changed);
    EXPECT_EQ(derivedBalancing05Mask(got.outcome.program, 0), bit(3));
}

TEST(ModPackage, ArchiveMemberRule) {
    const Bytes& pkg = package(22);
    EXPECT_TRUE(modules::archiveMember(testworld::modArchive("Balancing.r3mod", pkg), true) == pkg);
    const std::string broken = "Unpassendes oder beschädigtes Mod-Paket.";
    struct Case {
        const char* name;
        Bytes archive;
        bool balancing;
    };
    // Each row departs from the accepted archive in one point: compression method 8, an extra
    // field, the letter case of the name, the kind asked for, or a member that holds a signature
    // and no body.
    const Case cases[] = {
        {"deflated member", testworld::modArchive("Balancing.r3mod", pkg, 8), true},
        {"extra field", testworld::modArchive("Balancing.r3mod", pkg, 0, {0x55, 0x54, 0x01, 0x00, 0x00}), true},
        {"name in other letter case", testworld::modArchive("balancing.r3mod", pkg), true},
        {"the HD member asked for", testworld::modArchive("Balancing.r3mod", pkg), false},
        {"member of 384 bytes", testworld::modArchive("Balancing.r3mod", Bytes(pkg.begin(), pkg.begin() + 384)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message([&] { modules::archiveMember(c.archive, c.balancing); }), broken);
    }
}

TEST(ModPackage, ReportText) {
    // The literal is split after the byte order mark because a hex escape takes in all hex digits
    // that follow, and the B and a of Balancing would count as such.
    EXPECT_EQ(toUtf8(modules::packageReport(true, u"0.5", u"0.6", {})), "\xEF\xBB\xBF" "Balancing 0.5 → 0.6\n");
    EXPECT_EQ(toUtf8(modules::packageReport(false, u"1.0.20", u"1.0.28", {u"a.png"})),
              "\xEF\xBB\xBF" "HD 1.0.20 → 1.0.28\nEigene Dateien beibehalten\r\na.png\n");
}
