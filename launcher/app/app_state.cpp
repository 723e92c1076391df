/*
 * Holds the one launcher state, created on the first call of app(), and ties its profile list to
 * the disk: loading replaces the whole list, saving writes the selection back.
 */
#include "launcher/app/app_state.h"

#include "launcher/app/message_box.h"

namespace launcher {

AppState& app() {
    static AppState state;
    return state;
}

void loadProfileList(TextView wanted) {
    AppState& a = app();
    a.profiles = readProfileList(a.dataFolder, wanted);
    if (a.profiles.skipped > 0) showMessage(skippedProfilesText(a.profiles.skipped));
}

void saveActiveProfile() { writeActiveProfile(app().dataFolder, app().profiles); }

const Profile* selectedProfile() {
    const ProfileList& l = app().profiles;
    return l.selected < l.profiles.size() ? &l.profiles[l.selected] : nullptr;
}

}  // namespace launcher
