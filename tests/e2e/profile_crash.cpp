// Crash consistency by killing a real process: a child runs an in-place change or a
// profile creation and is terminated right before its k-th file-seam call (k = 1, 2, ...
// until a run gets through), or after a growing delay while it copies a larger profile.
// Then a fresh process runs the start-up recovery, and this one checks that the disk
// holds exactly the old or exactly the new profile. The real builder of a new profile is
// also run here with each of its seam calls failing in turn (it needs the generated world).
//
// Child roles: profile_crash --child change|create|recover DATA KILL_AT   (KILL_AT 0 = never)
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/launcher/profiles/transactions_fixture.h"

#include <cstdio>
#include <iostream>

using namespace launcher;
using namespace r3test;

namespace {

constexpr int kKilledCode = 99;

int runChild(const std::string& role, const fs::path& data, std::uint64_t killAt) {
    FaultSeam seam(realFileSeam());
    seam.beforeCall = [killAt](std::uint64_t n) {
        if (n == killAt) TerminateProcess(GetCurrentProcess(), kKilledCode);
    };
    try {
        if (role == "recover") {
            // What the launcher does first at its next start.
            recoverInterruptedChanges(testSpace(realFileSeam(), data));
        } else if (role == "change") {
            Profile p = loadProfile(textOf(data / "Profile" / "RF-1-1"));
            changeProfileInPlace(testSpace(seam, data), p, newProgram("MZ new program"));
        } else {
            createProfile(testSpace(seam, data), draftProfile(), copyBuilder(seam, data.parent_path() / "Quelle"));
        }
    } catch (const Failure& f) {
        std::fprintf(stderr, "child failed: %s\n", toUtf8(f.text).c_str());
        return 1;
    }
    return 0;
}

struct Child {
    PROCESS_INFORMATION pi{};
    Child(const std::string& role, const fs::path& data, std::uint64_t killAt) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring cmd = L"\"" + std::wstring(self) + L"\" --child " + std::wstring(role.begin(), role.end()) +
                           L" \"" + data.wstring() + L"\" " + std::to_wstring(killAt);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            ADD_FAILURE() << "CreateProcessW " << GetLastError();
    }
    DWORD wait(DWORD ms = 30000) {
        DWORD code = 1000;
        if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1000);
        WaitForSingleObject(pi.hProcess, 5000);
        GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    ~Child() {
        if (pi.hProcess) CloseHandle(pi.hProcess);
        if (pi.hThread) CloseHandle(pi.hThread);
    }
};

void clear(const fs::path& p) { clearFolder(p); }

// The start-up recovery in a process of its own, as the next launcher start runs it.
void recoverInFreshProcess(const fs::path& data) {
    Child recovery("recover", data, 0);
    EXPECT_EQ(recovery.wait(), 0u) << "recovery failed";
}

TEST(ProfileCrashTest, ChangeKilledBeforeEachSeamCallEndsOldOrNew) {
    for (int earlier : {0, 1}) {   // the first change of a profile, and one with a "Vorher"
        SCOPED_TRACE(earlier ? "with backup" : "first change");
        const fs::path data = freshFolder("kill-change-" + std::to_string(earlier));
        const fs::path live = data / "Profile" / "RF-1-1";
        Tree oldTree, oldVorher;
        auto prepare = [&] {
            clear(data);
            Profile p = makeProfile(data, "RF-1-1", "Alpha");
            if (earlier) changeProfileInPlace(testSpace(realFileSeam(), data), p, newProgram("MZ earlier"));
            oldTree = treeOf(live);
            oldVorher = treeOf(data / "Profil-Sicherungen" / "RF-1-1" / "Vorher");
        };
        prepare();
        {
            Child reference("change", data, 0);
            ASSERT_EQ(reference.wait(), 0u);
        }
        const Tree newTree = treeOf(live);
        ASSERT_NE(newTree, oldTree);

        unsigned killed = 0, endedNew = 0;
        for (std::uint64_t k = 1; k < 1000; ++k) {
            prepare();
            Child child("change", data, k);
            const DWORD code = child.wait();
            if (code == 0) break;   // the run got through before call k: every point covered
            ASSERT_EQ(code, static_cast<DWORD>(kKilledCode)) << "call " << k;
            ++killed;
            SCOPED_TRACE("killed before seam call " + std::to_string(k));
            recoverInFreshProcess(data);
            endedNew += expectOldOrNew(data, oldTree, newTree, oldVorher);
            if (HasFailure()) break;
        }
        std::cout << "[ points ] change (" << (earlier ? "with backup" : "first change") << ") killed before each of "
                  << killed << " seam calls, " << endedNew << " ended in the new state\n";
        EXPECT_GT(killed, 30u);
    }
}

TEST(ProfileCrashTest, CreationKilledBeforeEachSeamCallLeavesNoneOrOneCompleteProfile) {
    const fs::path root = freshFolder("kill-create");
    const fs::path data = root / "Daten";
    makeInstallation(root / "Quelle");
    const Tree source = treeOf(root / "Quelle");
    {
        Child reference("create", data, 0);
        ASSERT_EQ(reference.wait(), 0u);
    }
    Tree expectedGame;
    for (auto& e : fs::directory_iterator(data / "Profile")) expectedGame = treeOf(e.path() / "Spiel");

    unsigned killed = 0;
    for (std::uint64_t k = 1; k < 1000; ++k) {
        clear(data);
        Child child("create", data, k);
        const DWORD code = child.wait();
        if (code == 0) break;
        ASSERT_EQ(code, static_cast<DWORD>(kKilledCode)) << "call " << k;
        ++killed;
        SCOPED_TRACE("killed before seam call " + std::to_string(k));
        recoverInFreshProcess(data);
        expectNoneOrComplete(data, expectedGame);
        EXPECT_EQ(treeOf(root / "Quelle"), source);
        if (HasFailure()) break;
    }
    std::cout << "[ points ] creation killed before each of " << killed << " seam calls\n";
    EXPECT_GT(killed, 15u);
}

// Kills at moments no seam call marks: in the middle of copying a larger profile, of a
// rename, of the atomic writes.
TEST(ProfileCrashTest, ChangeKilledAfterGrowingDelaysEndsOldOrNew) {
    const fs::path data = freshFolder("kill-timer");
    auto prepare = [&] {
        clear(data);
        makeProfile(data, "RF-1-1", "Alpha");
        for (int i = 0; i < 200; ++i)
            putFile(data / "Profile" / "RF-1-1" / "Spiel" / "saves" / ("stand" + std::to_string(i) + ".sav"),
                    std::string(4096 + i, static_cast<char>('a' + i % 26)));
    };
    prepare();
    const Tree oldTree = treeOf(data / "Profile" / "RF-1-1");
    const DWORD start = GetTickCount();
    {
        Child reference("change", data, 0);
        ASSERT_EQ(reference.wait(), 0u);
    }
    const DWORD full = GetTickCount() - start;
    const Tree newTree = treeOf(data / "Profile" / "RF-1-1");

    unsigned runs = 0, endedNew = 0;
    const unsigned steps = 12;
    for (unsigned i = 1; i <= steps; ++i) {
        prepare();
        Child child("change", data, 0);
        Sleep(full * i / steps);
        TerminateProcess(child.pi.hProcess, kKilledCode);
        child.wait();
        ++runs;
        SCOPED_TRACE("killed after " + std::to_string(full * i / steps) + " ms");
        recoverInFreshProcess(data);
        endedNew += expectOldOrNew(data, oldTree, newTree, Tree{});
        if (HasFailure()) break;
    }
    std::cout << "[ points ] change killed after " << runs << " delays up to " << full << " ms, " << endedNew
              << " ended in the new state\n";
}

// The real builder of a plain profile from the generated installation, with each of its
// seam calls failing in turn: no run leaves a profile or a staging folder, and the last
// run, past every call, makes one that passes the profile file check.
TEST(ProfileCrashTest, PlainProfileBuildFailingAtEachSeamCallLeavesNothing) {
    const fs::path root = freshFolder("fault-build");
    const fs::path data = root / "Rasenko3-HD-Fan";
    const fs::path install = binaryDir() / "world" / "installations" / "gog";
    ASSERT_TRUE(fs::is_directory(install));
    const Tree before = treeOf(install);
    std::uint64_t points = 0;
    for (std::uint64_t n = 1; n < 1000; ++n) {
        clear(data);
        FaultSeam seam(realFileSeam());
        seam.failAt = n;
        ProfileSpace space{seam, textOf(data), nullptr, [](FileSeam& f, const Profile& p) { checkProfileFiles(f, p); }};
        Profile draft;
        draft.name = u"Neu";
        draft.source = textOf(install);
        draft.hdMode = false;
        draft.balancingMask = 0;
        const Profile kept = draft;
        try {
            Profile made = buildSelected(space, draft, u"", nullptr, true, nullptr);
            ASSERT_FALSE(seam.injected());
            EXPECT_NO_THROW(checkProfileFiles(made));
            EXPECT_EQ(readProfileList(textOf(data), u"").profiles.size(), 1u);
            break;
        } catch (const Failure&) {
            ASSERT_TRUE(seam.injected()) << "failed without a fault at call " << n;
        }
        ++points;
        SCOPED_TRACE("seam call " + std::to_string(n) + " failed");
        EXPECT_EQ(draft, kept);
        if (fs::exists(data / "Profile")) EXPECT_TRUE(fs::is_empty(data / "Profile"));
        if (HasFailure()) break;
    }
    EXPECT_TRUE(treeOf(install) == before) << "the installation changed";
    std::cout << "[ points ] plain profile build: " << points << " seam calls failed in turn\n";
    EXPECT_GT(points, 20u);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child")
        return runChild(argv[2], fs::path(argv[3]), std::stoull(argv[4]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
