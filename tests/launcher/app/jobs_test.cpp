// Jobs and the frame's window procedure in this process: the real main window, real
// threads and the real standard message box, dismissed by a watcher thread (box_watcher.h).
#include "launcher/app/jobs.h"

#include "launcher/app/app_state.h"
#include "launcher/app/commands.h"
#include "launcher/app/main_window.h"
#include "launcher/base/require.h"
#include "launcher/app/startup_rules.h"

#include <windows.h>

#include "tests/e2e/launcher_driver.h"
#include "tests/launcher/app/box_watcher.h"
#include "tests/support/win_folders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace launcher;

namespace {

using r3test::BoxWatcher;
using r3test::pumpUntil;

class JobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState& a = app();
        a.instance = GetModuleHandleW(nullptr);
        a.launcherMode = true;
        a.profiles = {};
        registerMainWindowClass(a.instance);
        createMainWindow();
        ShowWindow(a.window, SW_SHOW);
        buildView(kViewProfiles);
    }
    void TearDown() override {
        joinWorkers();
        if (app().window && IsWindow(app().window)) DestroyWindow(app().window);
        app().window = nullptr;
        // The destroyed window posted WM_QUIT; left in the queue it would make the next
        // test's message box return at once without showing.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
};

}  // namespace

// A failing job returns to its view and shows its text; the busy view cannot be left
// while the job runs, neither by closing the window nor by command 10 (Escape).
TEST_F(JobsTest, FailingJobsShowTheirTextAndReturn) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        Text expected;
    } cases[] = {
        {"message text", [] { throw Failure{u"Spielordner fehlt: C:\\Spiele"}; }, u"Spielordner fehlt: C:\\Spiele"},
        {"other exception", [] { throw std::runtime_error("disk"); }, kJobFallback},
        {"integer", [] { throw 7; }, kJobFallback},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppState& a = app();
        std::atomic<bool> release{false};
        bool doneRan = false;
        BoxWatcher watcher;
        runJob(
            u"Profil anlegen",
            [&] {
                app().progress.exchange(40);
                while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                c.thrower();
            },
            [&] { doneRan = true; });
        EXPECT_EQ(a.view, kViewBusy);
        EXPECT_EQ(GetDlgItem(a.window, kCommandPrimary), nullptr);  // no command can start a second job
        SendMessageW(a.window, WM_CLOSE, 0, 0);
        SendMessageW(a.window, WM_COMMAND, kCommandBack, 0);
        pumpUntil([] { return false; }, 200);  // timer ticks repaint the busy view meanwhile
        EXPECT_TRUE(IsWindow(a.window));
        EXPECT_EQ(a.view, kViewBusy);
        release = true;
        ASSERT_TRUE(pumpUntil([&] { return watcher.count() == 1 && !a.jobThread.joinable(); }));
        EXPECT_EQ(watcher.text(), c.expected);
        EXPECT_EQ(watcher.caption(), u"RASENKO 3 HD – Fan Edition");
        EXPECT_EQ(a.view, kViewProfiles);
        EXPECT_FALSE(doneRan);
        EXPECT_TRUE(IsWindow(a.window));
    }
}

TEST_F(JobsTest, SuccessfulJobRunsItsCompletionAfterTheJoin) {
    AppState& a = app();
    std::atomic<bool> workDone{false};
    bool completed = false;
    runJob(
        u"Kopieren",
        [&] {
            app().progress.exchange(100);
            workDone = true;
        },
        [&] {
            completed = workDone && !app().jobThread.joinable();
            buildView(kViewProfiles);
        });
    ASSERT_TRUE(pumpUntil([&] { return completed; }));
    EXPECT_EQ(a.progress.load(), 100);
    EXPECT_EQ(a.view, kViewProfiles);
    EXPECT_TRUE(a.jobError.empty());

    // A job started from view 1 without a completion returns there.
    BoxWatcher watcher;
    runJob(u"Leer", [] {});
    ASSERT_TRUE(pumpUntil([&] { return a.view == kViewProfiles && !a.jobThread.joinable(); }));
    EXPECT_EQ(watcher.count(), 0);
}

// A completion that fails after a successful job (the list reload, "Aktiv.txt") must not
// leave the busy view behind: that view ignores closing and Escape, so the window could
// never be closed again.
TEST_F(JobsTest, FailingCompletionLeavesTheBusyView) {
    AppState& a = app();
    const std::function<void()> throwers[] = {
        [] { throw Failure{u"Profilinformationen konnten nicht gespeichert werden."}; },
        [] { throw std::runtime_error("reload"); },
    };
    const Text expected[] = {u"Profilinformationen konnten nicht gespeichert werden.",
                             u"Zugriff fehlgeschlagen. Bitte Spielordner und Schreibrechte prüfen."};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        BoxWatcher watcher;
        runJob(u"Profil anlegen", [] {}, throwers[i]);
        ASSERT_TRUE(pumpUntil([&] { return watcher.count() == 1 && !a.jobThread.joinable(); }));
        EXPECT_EQ(watcher.text(), expected[i]);
        EXPECT_EQ(a.view, kViewProfiles);
    }
    HWND w = a.window;
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
}

// A job started from a job's completion belongs to the view the first job started from:
// whether the second one fails or ends without a completion, the window returns there and
// can be closed again.
TEST_F(JobsTest, JobStartedFromACompletionReturnsToTheFirstJobsView) {
    AppState& a = app();
    const std::function<void()> second[] = {
        [] { throw Failure{u"HD-Dateien fehlen."}; },
        [] {},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        BoxWatcher watcher;
        bool chained = false;
        runJob(u"Profil anlegen", [] {}, [&] {
            runJob(u"HD-Grafik prüfen", second[i]);
            chained = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return chained && !a.jobThread.joinable() && a.view != kViewBusy; }, 5000))
            << "view " << a.view;
        EXPECT_EQ(a.view, kViewProfiles);
        if (i == 0) {
            ASSERT_TRUE(pumpUntil([&] { return watcher.count() == 1; }));
            EXPECT_EQ(watcher.text(), u"HD-Dateien fehlen.");
        }
    }
    HWND w = a.window;
    SendMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
}

// A delete refused because the game runs changes nothing: the HD check that waits for the
// update check stays pending.
TEST_F(JobsTest, RefusedDeleteKeepsThePendingHdCheck) {
    AppState& a = app();
    const Text data = r3test::freshTestFolder(u"jobs-pending");
    const Text oldData = a.dataFolder;
    a.dataFolder = data;
    HANDLE game = CreateEventW(nullptr, TRUE, FALSE, nullptr);   // a "game" that never ends
    a.gameProcess = game;
    a.pendingHdCheck = data + u"\\Profile\\RF-1";
    {
        BoxWatcher watcher;
        SendMessageW(a.window, WM_COMMAND, kCommandDelete, 0);
        ASSERT_TRUE(pumpUntil([&] { return watcher.count() == 1; }));
        EXPECT_EQ(watcher.text(), u"Bitte zuerst RASENKO 3 beenden.");
    }
    EXPECT_EQ(a.pendingHdCheck, data + u"\\Profile\\RF-1");
    a.gameProcess = nullptr;
    CloseHandle(game);
    a.pendingHdCheck.clear();
    a.dataFolder = oldData;
    r3test::removeTree(data);
}

// Command 10 outside the busy view closes the window; a step failing inside the window
// procedure is shown and the program keeps running.
TEST_F(JobsTest, CommandTenClosesOutsideTheBusyView) {
    HWND w = app().window;
    {
        BoxWatcher watcher;
        SendMessageW(w, WM_COMMAND, kCommandDelete, 0);  // no profile to delete: refused
        ASSERT_TRUE(pumpUntil([&] { return watcher.count() == 1; }));
        EXPECT_EQ(watcher.text(), u"Bitte zuerst RASENKO 3 beenden.");
        EXPECT_TRUE(IsWindow(w));
    }
    SendMessageW(w, WM_COMMAND, kCommandBack, 0);
    EXPECT_FALSE(IsWindow(w));
}

// A window destroyed while its job still runs: shutdown waits for the job.
TEST_F(JobsTest, ShutdownJoinsARunningJob) {
    std::atomic<bool> finished{false};
    runJob(u"Lang", [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        finished = true;
    });
    DestroyWindow(app().window);
    joinWorkers();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(app().jobThread.joinable());
}
