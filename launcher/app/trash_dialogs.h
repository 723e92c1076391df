#pragma once
// The window's side of the delete command and the restore menu: the question, the popup
// menu at the restore button and opening the trash folder. The steps behind the user's
// answer are launcher/profiles/trash_commands.h.
#include "launcher/profiles/trash_commands.h"

#include <windows.h>

namespace launcher {

// The whole delete command. Returns true when the profile went to the trash; the caller
// then clears the pending HD check and shows view 1.
bool deleteProfileCommand(const ProfileSpace& space, ProfileList& list, bool gameRunning);

// The whole restore menu, shown with its top left at `lowerLeft` (screen coordinates of
// the restore button's lower left corner). Returns true when a profile was restored; the
// caller then clears the pending HD check and shows view 1.
bool restoreMenuCommand(const ProfileSpace& space, HWND owner, POINT lowerLeft, ProfileList& list,
                        bool gameRunning);

}  // namespace launcher
