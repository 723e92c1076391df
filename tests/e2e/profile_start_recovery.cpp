// The real launcher program finishes interrupted profile swaps when it starts: one profile
// left only as "Tausch" (stopped between the two renames) comes back under its name; one
// left both live and as "Tausch" (stopped before the rotation) gets "Tausch" as "Vorher",
// and the ".alt-" folder an older rotation left goes without following the link inside.
// The profiles are built from the generated installation in the Wine prefix's data
// folder; an installed launcher and "Aktiv.txt" found there are moved aside and put back.
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/profile_files.h"
#include "tests/e2e/self_update_driver.h"
#include "tests/launcher/profiles/transactions_fixture.h"

#include <shlobj.h>

#include <string>

using namespace launcher;
using namespace r3test;

namespace {

struct WindowSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK findMainWindow(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    if (owner != s->pid || std::wstring(cls) != L"RFFanEdition") return TRUE;
    s->found = w;
    return FALSE;
}

// The launcher's main window of process `pid`: test programs running beside this one
// show windows of the same class.
HWND mainWindowOf(DWORD pid) {
    WindowSearch search{pid, nullptr};
    EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

Profile buildProfile(const fs::path& data, const char* name) {
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile draft;
    draft.name = fromUtf8(name);
    draft.source = textOf(binaryDir() / "world" / "installations" / "gog");
    draft.hdMode = false;
    draft.balancingMask = 0;
    try {
        return buildSelected(space, draft, u"", nullptr, true, nullptr);
    } catch (const Failure& f) {
        ADD_FAILURE() << "building the profile failed: " << toUtf8(f.text);
        throw;
    }
}

// Moves `path` aside for the test and back afterwards.
struct Aside {
    fs::path path, aside;
    bool moved = false;
    explicit Aside(fs::path p) : path(std::move(p)), aside(path.wstring() + L".e2e-recovery") {
        moved = MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    }
    ~Aside() {
        DeleteFileW(path.c_str());
        if (moved) MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
};

TEST(ProfileStartRecoveryTest, TheLauncherFinishesInterruptedSwapsBeforeItShowsTheList) {
    const fs::path data = fs::path(r3e2e::launcherDataFolder());
    ASSERT_FALSE(data.empty());
    fs::create_directories(data);
    const fs::path installed = data / "Rasenko3-HD-Fan-Edition.exe";
    Aside launcherAside(installed);
    Aside activeAside(data / "Aktiv.txt");
    ASSERT_TRUE(CopyFileW((binaryDir() / "Rasenko3-HD-Fan-Edition.exe").c_str(), installed.c_str(), FALSE));

    // Whatever happens, the prefix's data folder is left as it was found.
    struct Cleanup {
        std::vector<fs::path> folders;
        ~Cleanup() {
            for (const fs::path& p : folders) clearFolder(p);
            // Their parents go only when nothing else is in them.
            for (const fs::path& p : folders) RemoveDirectoryW(p.parent_path().c_str());
        }
    } cleanup;
    const Profile swapping = buildProfile(data, "Unterbrochen");
    cleanup.folders.push_back(pathOf(swapping.folder));
    cleanup.folders.push_back(data / "Profil-Sicherungen" / pathOf(swapping.folder).filename());
    const Profile swapped = buildProfile(data, "Fast fertig");
    cleanup.folders.push_back(pathOf(swapped.folder));
    cleanup.folders.push_back(data / "Profil-Sicherungen" / pathOf(swapped.folder).filename());
    const fs::path liveA = pathOf(swapping.folder), liveB = pathOf(swapped.folder);
    const fs::path backups = data / "Profil-Sicherungen";
    const fs::path backupA = backups / liveA.filename(), backupB = backups / liveB.filename();
    const Tree contentA = treeOf(liveA), contentB = treeOf(liveB);
    fs::create_directories(backupA);
    fs::create_directories(backupB / "Tausch");
    fs::rename(liveA, backupA / "Tausch");
    // B's swap completed: its old state is in "Tausch", a copy of it stands as the new one.
    copyGameTree(realFileSeam(), textOf(backupB / "Tausch"), textOf(liveB), false, kCopyEverything, nullptr);
    // And an older rotation of B stopped between its renames, leaving a ".alt-" folder whose
    // save is a Unix link to a file outside: the rotation at this start removes that folder
    // and the link in it, never the file it points to.
    const fs::path outside = freshFolder("start-recovery-draussen");
    putFile(outside / "echt.sav", "the user's real save");
    fs::create_directories(backupB / ".alt-1-1" / "Spiel" / "saves");
    unix_shell("ln -s '" + unix_path(outside / "echt.sav") + "' '" + unix_path(backupB / ".alt-1-1" / "Spiel" / "saves" / "echt.sav") + "'");

    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = L"\"" + installed.wstring() + L"\"";
    ASSERT_TRUE(CreateProcessW(installed.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HWND window = nullptr;
    // The window exists before the start-up steps run; it is shown after the list loaded.
    for (int i = 0; i < 300 && !(window && IsWindowVisible(window)); ++i) {
        window = mainWindowOf(pi.dwProcessId);
        if (!(window && IsWindowVisible(window)) && WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    if (window && !IsWindowVisible(window)) window = nullptr;
    EXPECT_NE(window, nullptr) << "the launcher did not show its window";

    // The list the window shows was loaded after the recovery: both profiles are there.
    // (Trees are compared as a whole; printing them would print whole game files.)
    EXPECT_TRUE(treeOf(liveA) == contentA) << "the interrupted swap was not put back";
    EXPECT_FALSE(fs::exists(backupA / "Tausch"));
    EXPECT_TRUE(treeOf(liveB) == contentB);
    EXPECT_TRUE(treeOf(backupB / "Vorher") == contentB) << "the rotation was not finished";
    EXPECT_FALSE(fs::exists(backupB / "Tausch"));
    EXPECT_EQ(getFile(outside / "echt.sav"), "the user's real save") << "a file outside the data folder changed";
    EXPECT_FALSE(fs::exists(backupB / ".alt-1-1")) << "the older rotation's folder stayed";

    if (HasFailure()) {
        for (auto it = fs::recursive_directory_iterator(data); it != fs::recursive_directory_iterator(); ++it)
            if (it.depth() < 3) std::printf("  %ls\n", it->path().c_str());
    }
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

}

}  // namespace
