#pragma once
// The real standard message box of this process, answered by a watcher thread: it waits for
// each box, keeps its text and caption, and answers it with `answer` (OK for a notice; a
// question answered with "Nein" ends its flow).
#include "launcher/base/text.h"

#include <windows.h>

#include "tests/e2e/launcher_driver.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace r3test {

class BoxWatcher {
public:
    explicit BoxWatcher(int answer = IDOK) : answer_(answer), thread_([this] { run(); }) {}
    ~BoxWatcher() {
        stop_ = true;
        thread_.join();
    }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    // The last box's text.
    launcher::Text text() const {
        std::lock_guard<std::mutex> hold(lock_);
        return texts_.empty() ? launcher::Text(u"<no message box>") : texts_.back();
    }
    // Every box's text, in the order they came.
    std::vector<launcher::Text> texts() const {
        std::lock_guard<std::mutex> hold(lock_);
        return texts_;
    }
    launcher::Text caption() const {
        std::lock_guard<std::mutex> hold(lock_);
        return caption_;
    }
    int count() const { return count_; }

private:
    void run() {
        while (!stop_) {
            if (HWND box = r3e2e::windowOf(GetCurrentProcessId(), L"#32770")) {
                std::wstring t;
                EnumChildWindows(box, r3e2e::findStatic, reinterpret_cast<LPARAM>(&t));
                wchar_t cap[128] = {};
                GetWindowTextW(box, cap, 128);
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    caption_ = launcher::fromWide(cap);
                    texts_.push_back(launcher::fromWide(t));
                }
                ++count_;
                PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(answer_), 0);
                while (IsWindow(box) && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const int answer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
    mutable std::mutex lock_;
    std::vector<launcher::Text> texts_;
    launcher::Text caption_;
    std::thread thread_;
};

// Dispatches this thread's messages until `done` holds or `ms` have passed.
inline bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace r3test
