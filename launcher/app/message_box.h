#pragma once
// The launcher's standard message box and questions: caption "RASENKO 3 HD – Fan Edition",
// owned by the main window when it exists.
#include "launcher/base/text.h"

namespace launcher {

inline constexpr char16_t kCaption[] = u"RASENKO 3 HD – Fan Edition";

void showMessage(TextView text);
bool askYesNo(TextView question);
// The same with another icon or default button (MB_ICON*, MB_DEFBUTTON* flags).
bool askYesNo(TextView question, unsigned iconAndDefault);
// A question about something that cannot simply be undone: warning icon, "Nein" as default.
bool askYesNoWarning(TextView question);

}  // namespace launcher
