// The copy rules on their own (host, under the sanitizers): which relative paths each mode
// leaves out, which files count as coat-of-arms twins, space and progress arithmetic.
#include "launcher/install/game_copy.h"

#include <gtest/gtest.h>

using namespace launcher;

namespace {

// One path relative to the source root, with the copy mode, the wrapper flag and whether the copy
// must leave it out.
struct ExclusionCase {
    int mode;
    bool wrapper;
    const char* rel;
    bool excluded;
};

TEST(GameCopyRulesTest, ExclusionsCompareWholeRelativePathsIgnoringCase) {
    // Rows come in near pairs that fix where a rule ends: whole names count at the top level, so
    // "saves2" and "sub\\rasenko3.exe" stay in, while extension rules reach any depth but need the
    // full extension, so "y.locked" stays in. The wrapper flag adds the ddraw names in
    // kCopyOriginal, and kCopyEverything keeps even "saves" with the flag set.
    const ExclusionCase cases[] = {
        {kCopyOriginal, false, "saves", true},
        {kCopyOriginal, false, "SAVES", true},
        {kCopyOriginal, false, "Data\\saves", false},          // only the top-level folder
        {kCopyOriginal, false, "saves2", false},
        {kCopyOriginal, false, "Rasenko3.EXE", true},
        {kCopyOriginal, false, "sub\\rasenko3.exe", false},
        {kCopyOriginal, false, "d3d_dll.dll", true},
        {kCopyOriginal, false, "R3REAL.DLL", true},
        {kCopyOriginal, false, "HDAssets", true},
        {kCopyOriginal, false, "r3hd.log", true},
        {kCopyOriginal, false, "R3HD-Sicherung", true},         // "R3HD-" prefix
        {kCopyOriginal, false, "R3HD", false},
        {kCopyOriginal, false, "R3HD-", true},
        {kCopyOriginal, false, "Uninstall.exe", true},          // "unins" prefix
        {kCopyOriginal, false, "unin.exe", false},
        {kCopyOriginal, false, "Data\\unins000.dat", false},    // the prefix is of the whole path
        {kCopyOriginal, false, "Verknüpfung.LNK", true},
        {kCopyOriginal, false, "Data\\alt.lnk", true},          // extension at any depth
        {kCopyOriginal, false, "lnk", false},
        {kCopyOriginal, false, "ddraw.dll", false},
        {kCopyOriginal, true, "DDRAW.dll", true},
        {kCopyOriginal, true, "DDrawCompatOverlay-rasenko3.ini", true},
        {kCopyOriginal, true, "Data\\ddraw.dll", false},
        {kCopyProfileGame, false, "saves", true},
        {kCopyProfileGame, false, "rasenko3.exe", false},
        {kCopyProfileGame, false, "unins000.exe", false},
        {kCopyEverything, true, "saves", false},
        {kCopyEverything, true, "x.lnk", false},
        {kCopyLeagueTest, false, "Data.G4", true},
        {kCopyLeagueTest, false, "Data\\Data.g4", false},
        {kCopyLeagueTest, false, "Data\\liga.RK3", true},
        {kCopyLeagueTest, false, "spiel.log", true},
        {kCopyLeagueTest, false, "x\\y.lock", true},
        {kCopyLeagueTest, false, "y.locked", false},
        {kCopyLeagueTest, false, "saves", true},
    };
    // The message prints mode, flag and path because a bare true/false mismatch would not tell
    // which row failed.
    for (const ExclusionCase& c : cases)
        EXPECT_EQ(copyExcludes(c.mode, c.wrapper, fromUtf8(c.rel)), c.excluded)
            << "mode " << c.mode << (c.wrapper ? " wrapper " : " ") << c.rel;
}

TEST(GameCopyRulesTest, CoatOfArmsImagesAreBmpFilesDirectlyInTheTwoWappenFolders) {
    // A match needs exactly three parts: Data.r3 or Data.g1, then Wappen, then a .bmp name. Case
    // does not matter and both slashes work, but a folder before or between these parts rules the
    // path out.
    const std::pair<const char*, bool> cases[] = {
        {"Data.r3\\Wappen\\Verein01.bmp", true}, {"DATA.R3\\wappen\\a.BMP", true}, {"Data.g1/Wappen/a.Bmp", true},
        {"Data.r3\\Wappen\\a.png", false},       {"Data.r3\\Wappen\\x\\a.bmp", false},
        {"Data.r4\\Wappen\\a.bmp", false},       {"Wappen\\a.bmp", false},
        {"a.bmp", false},                        {"x\\Data.r3\\Wappen\\a.bmp", false},
    };
    for (auto [rel, yes] : cases) EXPECT_EQ(isCoatOfArmsImage(fromUtf8(rel)), yes) << rel;
}

TEST(GameCopyRulesTest, SpaceAndProgressArithmetic) {
    // With the wrapper, a copy from an original reserves 620000000 bytes on top of the 5 to be
    // copied.
    EXPECT_EQ(copySpaceNeeded(kCopyOriginal, true, 5), 620000005u);
    // Without the wrapper, or in another mode as in the next line, the reserve drops out and the
    // bytes alone count.
    EXPECT_EQ(copySpaceNeeded(kCopyOriginal, false, 5), 5u);
    EXPECT_EQ(copySpaceNeeded(kCopyLeagueTest, true, 5), 5u);
    // 64-bit arithmetic: sizes beyond 4 GiB neither overflow nor lose the fraction.
    EXPECT_EQ(copyProgress(kCopyOriginal, 5000000000ull, 10000000000ull), 28);
    // The range for this mode is 6 to 80: three quarters give 6 + 74 * 3 / 4 = 61.5, cut to 61. In
    // the line above the range is 6 to 50, and half of it gives 6 + 22 = 28.
    EXPECT_EQ(copyProgress(kCopyProfileGame, 3ull << 33, 4ull << 33), 61);
}

}  // namespace
