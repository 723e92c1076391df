// The crash scenes against the in-memory file system: the whole protocol, every
// interruption point, under the sanitizers on the host. The memory seam renames what a
// file link points to, as Wine does, so a protocol step that moved or deleted through a
// link would show in the canary here too; the Wine run (crash_fault_test.cpp) is the one
// that counts for how real links behave.
#include "tests/launcher/profiles/crash_scenes.h"
#include "tests/support/memory_seam.h"

#include <string>

using namespace launcher;

namespace {

class MemoryWorld : public r3test::crash::World {
public:
    FileSeam& files() override { return mem_; }
    Text freshFolder(const std::string& name) override {
        const Text p = u"C:\\r3\\" + fromUtf8(name);
        mem_.erase(p);
        mem_.folder(p);
        return p;
    }
    void clear(TextView folder) override { mem_.erase(folder); }
    void fileLink(TextView link, TextView target) override { mem_.link(link, target); }

private:
    r3test::MemorySeam mem_;
};

TEST(CrashFaultMemoryTest, InPlaceChangeEndsOldOrNewAtEveryFailedCall) {
    MemoryWorld world;
    r3test::crash::inPlaceChangeEndsOldOrNewAtEveryFailedCall(world, 30);
}

TEST(CrashFaultMemoryTest, CreationLeavesNoneOrOneCompleteProfileAtEveryFailedCall) {
    MemoryWorld world;
    r3test::crash::creationLeavesNoneOrOneCompleteProfileAtEveryFailedCall(world, 15);
}

}  // namespace
