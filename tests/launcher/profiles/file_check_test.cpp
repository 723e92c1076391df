// Which file the profile file check compares with which digest, in which order, for
// every state a profile record can describe. Running the plan on real folders is
// tests/launcher/install/install_world_test.cpp (Wine).
#include "launcher/profiles/file_check.h"

#include "builddata/build_data.h"
#include "launcher/base/require.h"
#include "launcher/install/editions.h"
#include "launcher/profiles/profile.h"

#include <gtest/gtest.h>

using namespace launcher;

namespace {

// Widens the stored value one char at a time, which is right for plain ASCII such as hex digests.
// A key that isn't in the table gives "(missing)", so a comparison fails with readable text
// instead of reading an empty result.
Text data(std::string_view table, std::string_view key, std::size_t field) {
    const auto v = build_data::value(table, key, field);
    return v ? Text(v->begin(), v->end()) : Text(u"(missing)");
}
Text fc(std::string_view key) { return data("file_check", key, 1); }

// The two digests are made-up markers that differ from each other, so a result shows whether the
// plan took exeDigest or hdDigest from the record or a built-in value. FXP, D6.1 and the Balancing
// version keep the defaults of Profile until a test sets them.
Profile plainProfile(int edition) {
    Profile p;
    p.folder = u"C:\\Daten\\RF-Test";
    p.edition = edition;
    p.hdMode = false;
    p.balancingMask = 0;
    p.exeDigest = u"1111111111111111111111111111111111111111111111111111111111111111";
    p.hdDigest = u"2222222222222222222222222222222222222222222222222222222222222222";
    return p;
}

// Looks at the first step for the file and at its first digest, so further accepted digests of a
// OneOf step go unseen here. An empty result means the file has a step without a usable digest;
// "(not checked)" means it has no step at all.
Text digestFor(const std::vector<FileCheckStep>& plan, TextView file) {
    for (const auto& s : plan)
        if (s.file == file) return s.digests.empty() ? Text() : s.digests.front();
    return u"(not checked)";
}

}  // namespace

TEST(FileCheckPlan, FxpFlagSets) {
    struct Case {
        std::uint32_t flags;
        const char16_t* version;
        bool valid;
    };
    // Zero goes with either version text, even an empty one. Other sets need bit 1: 9 (8+1)
    // passes, 8 alone doesn't. 31 is all five low bits; 33 has bit 1 but also 32, which is
    // refused. Under 1.47.1, 3 passes while 5 (4+1) fails.
    const Case cases[] = {
        {0, u"", true},          {0, u"1.50", true},     {1, u"1.50", true},   {9, u"1.50", true},
        {31, u"1.50", true},     {33, u"1.50", false},   {32, u"1.50", false}, {8, u"1.50", false},
        {3, u"1.47.1", true},    {4, u"1.47.1", false},  {5, u"1.47.1", false}, {1, u"", false},
        {1, u"1.49", false},     {2, u"1.47.1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validFxpFlags(c.flags, c.version), c.valid) << c.flags << " " << toUtf8(c.version);
        Profile p = plainProfile(0);
        p.fxpFlags = c.flags;
        p.fxpVersion = c.version;
        if (c.valid) {
            EXPECT_NO_THROW(fileCheckPlan(p));
        } else {
            // A try block instead of EXPECT_THROW, because the message is compared too.
            // ADD_FAILURE reports a plan that was accepted, and the loop still goes on to the
            // remaining cases.
            try {
                fileCheckPlan(p);
                ADD_FAILURE() << "accepted flags " << c.flags;
            } catch (const Failure& f) {
                EXPECT_EQ(toUtf8(f.text), "FXP-Auswahl ungültig.");
            }
        }
    }
}

TEST(FileCheckPlan, DigestOfEachFileByRecordState) {
    const Edition* gog = editionAt(0);
    const Edition* cd = editionAt(1);
    // Must stop the test here: the case table below dereferences both pointers.
    ASSERT_TRUE(gog && cd);
    struct Case {
        const char* name;
        int edition;
        std::uint32_t fxpFlags;
        bool d61;
        std::uint32_t mask;
        const char16_t* balancingVersion;
        bool hd;
        Text rch, saq, exe, renderer;
    };
    const Text rec = plainProfile(0).exeDigest;
    const Text shim = plainProfile(0).hdDigest;
    // Flags 9 contain bit 8 (option S) and 0x17 (16+4+2+1) doesn't, which decides between the two
    // FXP rch digests. Mask 0x3FFFFF has all 22 low bits set: with 0.5 the exe has a built-in
    // digest, with 0.6 or a partial mask the recorded one counts. HD changes the renderer's digest
    // but not the exe's.
    const Case cases[] = {
        {"plain GOG", 0, 0, false, 0, u"0.5", false, fc("rch_plain"), fc("saq_plain"), gog->exeSha256, gog->rendererSha256},
        {"plain RF/CD", 1, 0, false, 0, u"0.5", false, fc("rch_plain"), fc("saq_plain"), cd->exeSha256, cd->rendererSha256},
        {"FXP with option S", 0, 9, false, 0, u"0.5", false, fc("rch_fxp_s"), fc("saq_fxp"), rec, gog->rendererSha256},
        {"FXP without S", 1, 0x17, false, 0, u"0.5", false, fc("rch_fxp"), fc("saq_fxp"), rec, cd->rendererSha256},
        {"complete Balancing 0.5", 0, 0, false, 0x3FFFFF, u"0.5", false, fc("rch_plain"), fc("saq_plain"),
         gog->balancedExeSha256, gog->rendererSha256},
        {"complete Balancing 0.6", 0, 0, false, 0x3FFFFF, u"0.6", false, fc("rch_plain"), fc("saq_plain"), rec,
         gog->rendererSha256},
        {"part of Balancing", 1, 0, false, 0x1, u"0.5", false, fc("rch_plain"), fc("saq_plain"), rec, cd->rendererSha256},
        {"D6.1 without Balancing", 0, 0, true, 0, u"0.5", false, fc("rch_plain"), fc("saq_plain"), rec,
         gog->rendererSha256},
        {"HD on", 1, 0, false, 0, u"0.5", true, fc("rch_plain"), fc("saq_plain"), cd->exeSha256, shim},
    };
    for (const Case& c : cases) {
        Profile p = plainProfile(c.edition);
        p.fxpFlags = c.fxpFlags;
        // Non-zero flags with an empty version would make fileCheckPlan throw.
        p.fxpVersion = c.fxpFlags ? u"1.50" : u"";
        p.d61 = c.d61;
        p.balancingMask = c.mask;
        p.balancingVersion = c.balancingVersion;
        p.hdMode = c.hd;
        const auto plan = fileCheckPlan(p);
        EXPECT_EQ(digestFor(plan, u"deb\\MeineDialoge.rch"), c.rch) << c.name;
        EXPECT_EQ(digestFor(plan, u"texte\\ereignis.saq"), c.saq) << c.name;
        EXPECT_EQ(digestFor(plan, u"rasenko3.exe"), c.exe) << c.name;
        EXPECT_EQ(digestFor(plan, u"D3D_Dll.dll"), c.renderer) << c.name;
    }
}

TEST(FileCheckPlan, OrderAndHdOnlySteps) {
    Profile p = plainProfile(0);
    std::vector<Text> files;
    for (const auto& s : fileCheckPlan(p)) files.push_back(s.file);
    // With HD off neither R3REAL.dll nor ddraw.dll is looked at; the save folder is last.
    EXPECT_EQ(files, (std::vector<Text>{u"deb\\MeineDialoge.rch", u"texte\\ereignis.saq", u"rasenko3.exe",
                                        u"D3D_Dll.dll", u"saves"}));

    p.hdMode = true;
    const auto plan = fileCheckPlan(p);
    files.clear();
    for (const auto& s : plan) files.push_back(s.file);
    EXPECT_EQ(files, (std::vector<Text>{u"deb\\MeineDialoge.rch", u"texte\\ereignis.saq", u"rasenko3.exe",
                                        u"D3D_Dll.dll", u"R3REAL.dll", u"ddraw.dll", u"saves"}));
    // With HD on, D3D_Dll.dll is compared with the record's hdDigest, and the edition's own
    // renderer digest moves to R3REAL.dll. The indices follow the order compared just above.
    EXPECT_EQ(plan[4].digests.front(), editionAt(0)->rendererSha256);
    EXPECT_EQ(plan[5].kind, FileCheckStep::Kind::OneOf);
    EXPECT_EQ(plan[5].digests, (std::vector<Text>{fc("ddraw_hd"), fc("ddraw_gog")}));
    EXPECT_EQ(toUtf8(plan[5].message), "Unbekannte ddraw.dll. Bitte geprüfte GOG- oder HD-Datei verwenden.");
    EXPECT_EQ(plan[6].kind, FileCheckStep::Kind::SaveFolder);
}

// Edition 7 must neither throw nor drop the two steps: an empty digest is expected, not "(not
// checked)".
TEST(FileCheckPlan, UnknownEditionNeverMatchesABuiltInDigest) {
    Profile p = plainProfile(7);
    const auto plan = fileCheckPlan(p);
    EXPECT_EQ(digestFor(plan, u"rasenko3.exe"), u"");
    EXPECT_EQ(digestFor(plan, u"D3D_Dll.dll"), u"");
}
