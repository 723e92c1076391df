// Crash consistency by fault injection on real folders under Wine: the crash scenes with
// the real file seam, links made on the Unix side. The same scenes run on the host against
// the in-memory file system (crash_fault_memory_test.cpp).
#include "tests/launcher/profiles/crash_scenes.h"
#include "tests/launcher/profiles/transactions_fixture.h"

using namespace launcher;
using namespace r3test;

namespace {

TEST(CrashFaultTest, InPlaceChangeEndsOldOrNewAtEveryFailedCall) {
    WineWorld world;
    crash::inPlaceChangeEndsOldOrNewAtEveryFailedCall(world, 30);
}

TEST(CrashFaultTest, CreationLeavesNoneOrOneCompleteProfileAtEveryFailedCall) {
    WineWorld world;
    crash::creationLeavesNoneOrOneCompleteProfileAtEveryFailedCall(world, 15);
}

}  // namespace
