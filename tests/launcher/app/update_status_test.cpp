// The window's side of the update check in this process: the real main window with its
// status label (button 36) and a thread start that fails.
#include "launcher/app/update_status.h"

#include "launcher/app/app_state.h"
#include "launcher/app/jobs.h"
#include "launcher/app/main_window.h"
#include "launcher/app/startup_rules.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <system_error>

using namespace launcher;

namespace {

std::wstring labelText() {
    wchar_t text[128] = {};
    GetWindowTextW(GetDlgItem(app().window, kCommandUpdateStatus), text, 128);
    return text;
}

}  // namespace

// No worker will post a check that never started: its failure is the window's state at
// once, and the label does not claim "Aktuell".
TEST(UpdateStatus, ACheckThatCannotStartIsShownAtOnce) {
    AppState& a = app();
    a.instance = GetModuleHandleW(nullptr);
    a.launcherMode = true;
    a.profiles = {};
    a.profiles.profiles.emplace_back();  // the label belongs to the view of a selected profile
    a.profiles.profiles.back().name = u"Statusprobe";
    a.profiles.profiles.back().folder = u"C:\\Daten\\Profile\\RF-Statusprobe";
    registerMainWindowClass(a.instance);
    createMainWindow();
    buildView(kViewProfiles);
    a.feed = updates::Feed{};  // a feed of an earlier check
    a.feed->serial = 12;
    a.feedError.clear();
    a.fxpError.clear();
    int starts = 0;
    startUpdateCheck([&](std::function<void()>) -> std::thread {
        ++starts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(a.updateThread.joinable());
    EXPECT_FALSE(a.feed.has_value());
    EXPECT_EQ(a.feedError, u"Prüfung konnte nicht starten");
    EXPECT_EQ(a.fxpError, u"Prüfung konnte nicht starten");
    EXPECT_EQ(updateStatusText(), u"Updates  ·  Prüfung offen  »");
    EXPECT_EQ(labelText(), L"Updates  \u00B7  Pr\u00FCfung offen  \u00BB");
    DestroyWindow(a.window);
    a.window = nullptr;
    a.profiles = {};
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}
