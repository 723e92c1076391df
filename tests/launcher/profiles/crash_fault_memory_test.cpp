// The crash scenes against the in-memory file system: the whole protocol, every
// interruption point, under the sanitizers on the host. The memory seam renames what a
// file link points to, as Wine does, so a protocol step that moved or deleted through a
// link would show in the canary here too; the Wine run (crash_fault_test.cpp) is the one
// that counts for how real links behave.
#include "tests/launcher/profiles/crash_scenes.h"
#include "tests/launcher/profiles/memory_world.h"

#include <string>

using namespace launcher;

namespace {

using r3test::MemoryWorld;

TEST(CrashFaultMemoryTest, InPlaceChangeEndsOldOrNewAtEveryFailedCall) {
    MemoryWorld world;
    r3test::crash::inPlaceChangeEndsOldOrNewAtEveryFailedCall(world, 30);
}

TEST(CrashFaultMemoryTest, CreationLeavesNoneOrOneCompleteProfileAtEveryFailedCall) {
    MemoryWorld world;
    r3test::crash::creationLeavesNoneOrOneCompleteProfileAtEveryFailedCall(world, 15);
}

}  // namespace
