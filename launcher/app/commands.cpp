#include "launcher/app/commands.h"

#include "launcher/app/app_state.h"
#include "launcher/app/startup_rules.h"

#include <windows.h>

namespace launcher {

void dispatchCommand(int id) {
    AppState& a = app();
    switch (id) {
    case kCommandBack:
        // The busy view has no way out: the job owns the profile it changes until it ends,
        // and a window destroyed under it would leave its thread running at exit.
        if (a.view == kViewBusy) return;
        DestroyWindow(a.window);
        return;
    default:
        return;
    }
}

}  // namespace launcher
