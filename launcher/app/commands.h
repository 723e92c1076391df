#pragma once
// The user's commands: WM_COMMAND with a control id, from a button, Escape or Enter.

namespace launcher {

void dispatchCommand(int id);

}  // namespace launcher
