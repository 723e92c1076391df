#pragma once
// The user's commands: WM_COMMAND with a control id, from a button, Escape or Enter.

namespace launcher {

inline constexpr int kCommandDelete = 88;  // "Löschen": selected profile to the trash
inline constexpr int kCommandTrash = 89;   // "Papierkorb": the restore menu
inline constexpr int kCommandRescue = 72;  // "Fenster-Rettung": the window-mode rescue profile

void dispatchCommand(int id);

}  // namespace launcher
