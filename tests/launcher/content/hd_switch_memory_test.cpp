// The HD switch on the in-memory file system (host, under the sanitizers); the same scenes
// run on real folders under Wine (hd_switch_test.cpp).
#include "tests/launcher/content/hd_switch_scenes.h"
#include "tests/launcher/profiles/memory_world.h"

namespace {

using r3test::MemoryWorld;

TEST(HdSwitchMemory, OffAndOnRestoresTheIdenticalProfile) {
    MemoryWorld world;
    r3test::hdswitch::offAndOnRestoresTheIdenticalProfile(world);
}

TEST(HdSwitchMemory, RefusalsChangeNothing) {
    MemoryWorld world;
    r3test::hdswitch::refusalsChangeNothing(world);
}

TEST(HdSwitchMemory, EveryFailedCallEndsOldOrNew) {
    MemoryWorld world;
    r3test::hdswitch::everyFailedCallEndsOldOrNew(world);
}

}  // namespace
