#pragma once
// The user's commands: WM_COMMAND with a control id, from a button, Escape or Enter.
#include "launcher/base/text.h"

namespace launcher {

inline constexpr int kCommandDelete = 88;  // "Löschen": selected profile to the trash
inline constexpr int kCommandTrash = 89;   // "Papierkorb": the restore menu
inline constexpr int kCommandRescue = 72;  // "Fenster-Rettung": the window-mode rescue profile

// Said by the controls whose module is not part of this version yet.
inline constexpr char16_t kNotYetAvailable[] =
    u"Diese Funktion ist in dieser Version der Fan Edition noch nicht verfügbar.";

// The single dispatcher of the window's commands (UI thread).
void dispatchCommand(int id);

// The frame's command `id` without the module-management view's own dispatch; `manage`
// passes the frame's commands on to it.
void frameCommand(int id);

}  // namespace launcher
