// Host build: there is no Windows file system to ask, so only the lexical rules apply.
// Tests of the attribute rules give `checkSafePath` a probe of their own.
#include "launcher/install/path_safety.h"

namespace launcher {
namespace {

struct NothingExists final : PathProbe {
    Attributes attributes(TextView) const override { return {false, 3, 0}; }
    bool isWineHomeMount(TextView) const override { return false; }
};

}  // namespace

void checkSafePath(TextView path) { checkSafePath(path, NothingExists{}); }

}  // namespace launcher
