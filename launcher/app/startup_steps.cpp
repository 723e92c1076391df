// Placeholders of the steps other subsystems own (see startup_steps.h).
#include "launcher/app/startup_steps.h"

namespace launcher {

void checkPendingHdFiles(TextView) {}

}  // namespace launcher
