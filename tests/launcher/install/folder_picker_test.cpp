// The folder dialog under Wine and Xvfb: it opens owned by the given window with the
// title of its purpose, in folder mode, and Cancel gives no path. A helper thread plays
// the user: it finds the dialog by its title and closes it.
#include "launcher/install/folder_picker.h"

#include "launcher/base/require.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace launcher;

namespace {

struct SeenDialog {
    std::atomic<bool> found{false};
    std::atomic<HWND> owner{nullptr};
};

void cancelWhenShown(const std::wstring& title, SeenDialog& seen) {
    for (int i = 0; i < 200 && !seen.found; ++i) {
        if (HWND dialog = FindWindowW(nullptr, title.c_str())) {
            seen.owner = GetWindow(dialog, GW_OWNER);
            seen.found = true;
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        Sleep(50);
    }
}

}  // namespace

TEST(FolderPicker, OpensOwnedWithThePurposeTitleAndCancelGivesNothing) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    HWND owner = CreateWindowExW(0, L"STATIC", L"RASENKO 3 HD – Fan Edition", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    // Two purposes show that the dialog carries the title of the one asked for.
    for (FolderPurpose purpose : {FolderPurpose::Source, FolderPurpose::HdImport}) {
        const std::wstring title = wide(folderDialogTitle(purpose));
        SCOPED_TRACE(toUtf8(folderDialogTitle(purpose)));
        SeenDialog seen;
        std::thread user(cancelWhenShown, title, std::ref(seen));
        std::optional<Text> picked;
        std::optional<Text> failure;
        try {
            picked = pickFolder(owner, purpose);
        } catch (const Failure& f) {
            failure = f.text;
        }
        seen.found = true;  // stops the helper if the dialog never came
        user.join();
        ASSERT_FALSE(failure.has_value()) << toUtf8(*failure);
        EXPECT_EQ(picked, std::nullopt);
        EXPECT_EQ(seen.owner.load(), owner);
    }
    EXPECT_EQ(toUtf8(folderDialogTitle(FolderPurpose::Source)), "Spielordner mit Original oder Originalsicherung wählen");
    EXPECT_EQ(toUtf8(folderDialogTitle(FolderPurpose::ModFolder)), "Entpackten Mod-Ordner mit Spielstruktur wählen");
    EXPECT_EQ(toUtf8(folderDialogTitle(FolderPurpose::HdImport)), "HD 1.0.12, 1.0.13 oder 1.0.20 mit HDAssets wählen");
    DestroyWindow(owner);
    CoUninitialize();
}
