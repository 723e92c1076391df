/*
 * Shows messages and yes/no questions through MessageBoxW; everything but "Ja", a box that could
 * not be shown included, counts as no.
 */
#include "launcher/app/message_box.h"

#include "launcher/app/app_state.h"

#include <windows.h>

namespace launcher {
namespace {

// The stored handle can be null or outlive its window; the box then opens without an owner.
HWND owner() {
    HWND w = app().window;
    return w && IsWindow(w) ? w : nullptr;
}

}  // namespace

void showMessage(TextView text) {
    MessageBoxW(owner(), wide(text).c_str(), wide(kCaption).c_str(), MB_OK | MB_ICONINFORMATION);
}

bool askYesNo(TextView question) { return askYesNo(question, MB_ICONINFORMATION); }

bool askYesNo(TextView question, unsigned iconAndDefault) {
    return MessageBoxW(owner(), wide(question).c_str(), wide(kCaption).c_str(), MB_YESNO | iconAndDefault) == IDYES;
}

bool askYesNoWarning(TextView question) {
    return MessageBoxW(owner(), wide(question).c_str(), wide(kCaption).c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
           IDYES;
}

}  // namespace launcher
