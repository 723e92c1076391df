// The mod workshop on real folders under Wine, with the real file seam; the same scenes run
// on the in-memory file system on the host (workshop_test.cpp). The letter-case twins and
// the file link are made on the Unix side, where such names and links exist.
#include "tests/launcher/content/workshop_scenes.h"
#include "tests/launcher/profiles/transactions_fixture.h"

namespace {

TEST(WorkshopFiles, ImportsIntoANewCopyOnly) {
    r3test::WineWorld world;
    r3test::workshop::importsIntoANewCopyOnly(world);
}

TEST(WorkshopFiles, PlainCopyAndCopyOfACopy) {
    r3test::WineWorld world;
    r3test::workshop::plainCopyAndCopyOfACopy(world);
}

TEST(WorkshopFiles, LinkInTheModFolderIsRefused) {
    r3test::WineWorld world;
    r3test::workshop::linkInTheModFolderIsRefused(world);
}

TEST(WorkshopFiles, ChangesSinceThePreviewRefuseTheBuild) {
    r3test::WineWorld world;
    r3test::workshop::changesSinceThePreviewRefuseTheBuild(world);
}

TEST(WorkshopFiles, EveryFailedCallOfTheBuildLeavesNoHalfProfile) {
    r3test::WineWorld world;
    r3test::workshop::everyFailedCallOfTheBuildLeavesNoHalfProfile(world, 60);
}

}  // namespace
