#pragma once
// The crash scenes' world on the in-memory file system (host, under the sanitizers); the
// same scenes run on real folders under Wine through `WineWorld` (transactions_fixture.h).
#include "tests/launcher/profiles/crash_scenes.h"
#include "tests/support/memory_seam.h"

#include <string>

namespace r3test {

class MemoryWorld : public crash::World {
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
    MemorySeam mem_;
};

}  // namespace r3test
