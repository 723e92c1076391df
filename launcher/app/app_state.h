#pragma once
// Process-wide state of the launcher. Owned by the UI thread; the job thread touches only
// `progress`, `jobError` and the files of the job's own profile, and hands over by
// posting WM_APP and being joined.
#include "launcher/app/banner.h"
#include "launcher/base/text.h"
#include "launcher/app/view_rules.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/updates/feed.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace launcher {

struct AppState {
    HINSTANCE instance = nullptr;
    Text modulePath;
    Text dataFolder;
    bool installed = false;
    bool launcherMode = false;
    HANDLE instanceMutex = nullptr;
    Banner banner;  // empty until loaded; painting then leaves the banner area plain
    HFONT uiFont = nullptr;

    HWND window = nullptr;
    int view = 0;
    int returnView = 0;
    std::vector<HWND> controls;
    // The window under the pointer at the last timer tick or view change: the button drawn hovered.
    HWND lastHover = nullptr;
    unsigned viewSerial = 0;                 // views built so far
    std::optional<ButtonPress> lastPress;    // the last press of the left button that was dispatched
    HWND focusBeforeLeaving = nullptr;       // the control that had the focus when the window went inactive
    FormState form;               // the profile forms between views
    int catalogueRow = 0;         // selected module row of the catalogue
    int catalogueFrom = 1;        // the view the catalogue returns to
    bool updateOffered = false;   // a newer signed launcher is offered (button 36)
    unsigned windowCopies = 0;    // off-screen pictures copied to the window (one per paint)
    unsigned cutTexts = 0;        // labels of the shrinking kind drawn cut at their smallest size

    ProfileList profiles;
    Text pendingHdCheck;  // folder of the profile whose HD files are checked after the update check

    std::thread jobThread;
    Text jobCaption;
    std::atomic<int> progress{0};
    Text jobError;                  // empty: the job succeeded
    std::function<void()> jobDone;  // completion of the job's kind, run on the UI thread

    std::thread updateThread;
    // Results of the last update check, moved in on the UI thread after the worker was
    // joined; the feed stays until the next check replaces it.
    std::optional<updates::Feed> feed;
    Text fxpVersion;
    Text feedError;
    Text fxpError;
    HANDLE gameProcess = nullptr;   // the running game, held by the game start
};

AppState& app();

// Rebuilds the profile list from disk and selects `wanted` (empty: "Aktiv.txt"); reports
// unreadable profiles in the standard message box.
void loadProfileList(TextView wanted);

// Writes the selected profile's folder name to "Aktiv.txt".
void saveActiveProfile();

// The selected profile, or nullptr when there is none.
const Profile* selectedProfile();

}  // namespace launcher
