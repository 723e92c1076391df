// The HD switch on the in-memory file system (host, under the sanitizers); the same scenes
// run on real folders under Wine (hd_switch_test.cpp).
#include "tests/launcher/content/hd_switch_scenes.h"
#include "tests/support/memory_seam.h"

namespace {

class MemoryWorld : public r3test::crash::World {
public:
    launcher::FileSeam& files() override { return mem_; }
    launcher::Text freshFolder(const std::string& name) override {
        const launcher::Text p = u"C:\\r3\\" + launcher::fromUtf8(name);
        mem_.erase(p);
        mem_.folder(p);
        return p;
    }
    void clear(launcher::TextView folder) override { mem_.erase(folder); }
    void fileLink(launcher::TextView link, launcher::TextView target) override { mem_.link(link, target); }

private:
    r3test::MemorySeam mem_;
};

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
