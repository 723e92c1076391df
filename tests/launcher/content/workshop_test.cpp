// The mod workshop on the in-memory file system (host, under the sanitizers): the
// classifier's table, then the scenes of workshop_scenes.h; the same scenes run on real
// folders under Wine (workshop_files_test.cpp).
#include "tests/launcher/content/workshop_scenes.h"
#include "tests/launcher/profiles/memory_world.h"

namespace {

using launcher::Text;
using r3test::MemoryWorld;

TEST(Workshop, ClassifierKnowsEachKindInItsFolderOnly) {
    struct Case {
        const char16_t* rel;
        bool hd;
        bool accepted;
    };
    const Case cases[] = {
        // every kind in its folders, the folder and the extension in any letter case
        {u"HDAssets\\bg\\menu.png", true, true},
        {u"hdassets\\fonts.tsv", true, true},
        {u"HDAssets\\manifest.tsv", true, true},
        {u"HDAssets\\SPRITES.TSV", true, true},
        {u"HDAssets\\portraits.tsv", true, true},
        {u"HDAssets\\x\\fonts.tsv", true, true},
        {u"HDAssets\\fonts.tsv", false, false},
        {u"HDAssets\\bg\\menu.png", false, false},
        {u"HDAssets\\notes.txt", true, false},
        {u"Archives\\spiel.cpr", false, true},
        {u"Archives\\bild.bmp", false, false},
        {u"Data\\liga.sav", false, true},
        {u"Data.r3\\x\\y.DAT", false, true},
        {u"Data.g1\\namen.txt", false, true},
        {u"Data.org\\t.tex", false, true},
        {u"data.r3\\wappen\\a.jpeg", false, true},
        {u"Data.g4\\liga.sav", false, false},
        {u"Data.r3\\tool.exe", false, false},
        {u"Texte\\a.txt", false, true},
        {u"Ansprachen\\rede.TXT", false, true},
        {u"Texte\\a.saq", false, false},
        {u"sounds\\tor.wav", false, true},
        {u"Fanwaves\\gesang.wav", false, true},
        {u"sounds\\tor.mp3", false, false},
        {u"portrait\\p.pcx", false, true},
        {u"Banden\\b.tga", false, true},
        {u"Buildingmaps\\m.bmp", false, true},
        {u"Buttons\\k.jpg", false, true},
        {u"Cursor\\c.png", false, true},
        {u"Effekte\\e.bmp", false, true},
        {u"Fonts\\f.bmp", false, true},
        {u"Palette\\p.bmp", false, true},
        {u"Res\\r.bmp", false, true},
        {u"Support.gfx\\s.bmp", false, true},
        {u"Res\\r.txt", false, false},
        {u"Res\\hook.dll", false, false},
        {u"saves\\spielstand1.sav", false, false},
        {u"Spiel\\Res\\r.bmp", false, false},
        // not a path inside a game folder
        {u"", false, false},
        {u"r.bmp", false, false},
        {u"\\Res\\r.bmp", false, false},
        {u"C:\\Res\\r.bmp", false, false},
        {u"Res/r.bmp", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher::classifyModFile(c.rel, c.hd), c.accepted) << launcher::toUtf8(c.rel) << " hd=" << c.hd;
    // A component that is no plain file name stops with the name rules' message.
    for (const char16_t* bad : {u"Res\\..\\r.bmp", u"Res\\\\r.bmp", u"Res\\con.bmp", u"Res\\r.bmp.", u"Res\\a:b.bmp"})
        EXPECT_NE(r3test::crash::failureText([&] { launcher::classifyModFile(bad, true); }), "") << launcher::toUtf8(bad);
}

TEST(Workshop, PathsSortComponentByComponent) {
    // "Res\x" before "Res.a\x": the separator is no character of the name.
    EXPECT_TRUE(launcher::workshopPathLess(u"Res\\x.bmp", u"Res.a\\x.bmp"));
    EXPECT_FALSE(launcher::workshopPathLess(u"Res.a\\x.bmp", u"Res\\x.bmp"));
    EXPECT_TRUE(launcher::workshopPathLess(u"Res\\A.bmp", u"Res\\a.bmp"));
    EXPECT_TRUE(launcher::workshopPathLess(u"Res\\a.bmp", u"Res\\a.bmp\\b"));
}

TEST(WorkshopMemory, ImportsIntoANewCopyOnly) {
    MemoryWorld world;
    r3test::workshop::importsIntoANewCopyOnly(world);
}

TEST(WorkshopMemory, PlainCopyAndCopyOfACopy) {
    MemoryWorld world;
    r3test::workshop::plainCopyAndCopyOfACopy(world);
}

TEST(WorkshopMemory, PreviewRefusals) {
    MemoryWorld world;
    r3test::workshop::previewRefusals(world);
}

TEST(WorkshopMemory, LinkInTheModFolderIsRefused) {
    MemoryWorld world;
    r3test::workshop::linkInTheModFolderIsRefused(world);
}

TEST(WorkshopMemory, ChangesSinceThePreviewRefuseTheBuild) {
    MemoryWorld world;
    r3test::workshop::changesSinceThePreviewRefuseTheBuild(world);
}

TEST(WorkshopMemory, EveryFailedCallOfTheBuildLeavesNoHalfProfile) {
    MemoryWorld world;
    r3test::workshop::everyFailedCallOfTheBuildLeavesNoHalfProfile(world, 60);
}

}  // namespace
