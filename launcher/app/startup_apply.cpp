// Apply mode: the program runs as the update helper, without a window or a mutex. Its
// failures reach the start-up's message box like any other start-up failure.
#include "launcher/app/app_state.h"
#include "launcher/app/startup_steps.h"
#include "launcher/updates/self_update.h"

namespace launcher {

int runApplyMode(std::uint32_t launcherProcessId) {
    const AppState& a = app();
    updates::applyUpdate(launcherProcessId, a.dataFolder, a.modulePath);
    return 0;
}

}  // namespace launcher
