#include "launcher/app/jobs.h"

#include "launcher/app/app_state.h"
#include "launcher/app/main_window.h"
#include "launcher/app/message_box.h"
#include "launcher/base/require.h"
#include "launcher/app/startup_rules.h"

#include <stdexcept>
#include <utility>

namespace launcher {

void runJob(TextView caption, std::function<void()> work, std::function<void()> done) {
    AppState& a = app();
    // Commands that start jobs are not reachable from the busy view; a second job would
    // share the progress value and the error text with the first.
    require(!a.jobThread.joinable(), kJobFallback);
    // A job started from another job's completion still belongs to the view the first one
    // left: returning to the busy view would leave a window that can neither be closed
    // nor left with Escape.
    if (a.view != kViewBusy) a.returnView = a.view;
    a.jobCaption = Text(caption);
    a.progress.exchange(0);
    a.jobError.clear();
    a.jobDone = std::move(done);
    buildView(kViewBusy);
    HWND window = a.window;
    try {
        a.jobThread = std::thread([work = std::move(work), window] {
            Text error;
            try {
                work();
            } catch (const Failure& f) {
                error = f.text.empty() ? Text(kJobFallback) : f.text;
            } catch (...) {
                error = kJobFallback;
            }
            app().jobError = std::move(error);
            PostMessageW(window, WM_APP, 0, 0);
        });
    } catch (const std::system_error&) {
        buildView(a.returnView);
        throw std::runtime_error("thread constructor failed");
    }
}

void finishJob() {
    AppState& a = app();
    if (!a.jobThread.joinable()) return;
    a.jobThread.join();
    std::function<void()> done = std::move(a.jobDone);
    a.jobDone = nullptr;
    if (!a.jobError.empty()) {
        buildView(a.returnView);
        showMessage(a.jobError);
        return;
    }
    if (!done) {
        buildView(a.returnView);
        return;
    }
    try {
        done();
    } catch (...) {
        // The busy view can be neither closed nor left: a completion that stopped halfway
        // (list reload, "Aktiv.txt") returns to where the job started before its text shows.
        if (a.view == kViewBusy && !a.jobThread.joinable()) buildView(a.returnView);
        throw;
    }
}

void joinWorkers() {
    AppState& a = app();
    if (a.jobThread.joinable()) a.jobThread.join();
    if (a.updateThread.joinable()) a.updateThread.join();
}

}  // namespace launcher
