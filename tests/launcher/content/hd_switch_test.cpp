// The HD switch on real folders under Wine, with the real file seam.
#include "tests/launcher/content/hd_switch_scenes.h"
#include "tests/launcher/profiles/transactions_fixture.h"

namespace {

TEST(HdSwitch, OffAndOnRestoresTheIdenticalProfile) {
    r3test::WineWorld world;
    r3test::hdswitch::offAndOnRestoresTheIdenticalProfile(world);
}

TEST(HdSwitch, RefusalsChangeNothing) {
    r3test::WineWorld world;
    r3test::hdswitch::refusalsChangeNothing(world);
}

}  // namespace
