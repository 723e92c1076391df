// Placeholders of the steps other subsystems own (see startup_steps.h).
#include "launcher/app/startup_steps.h"

namespace launcher {

void checkPendingHdFiles(TextView) {}

// The self-update is not built yet: the helper ends without touching anything.
int runApplyMode(std::uint32_t) { return 1; }

}  // namespace launcher
