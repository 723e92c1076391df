// Stand-ins for the steps whose subsystems are not built yet (see startup_steps.h); the
// others are defined by their subsystems. Each stands for one function: building its
// subsystem deletes the stand-in here and nothing else.
#include "launcher/app/startup_steps.h"

namespace launcher {

// HD content: brings a profile's HD files up to the current HD release after the update
// check, for the profile that was active at start.
void checkPendingHdFiles(TextView) {}

}  // namespace launcher
