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
#include "tests/support/test_child.h"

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
            // The record the launcher holds in memory, kept beside the data folder: the
            // profile's own "profil.txt" may be a link that nothing reads.
            const FileBytes record = readWholeFile(realFileSeam(), textOf(data.parent_path() / "record.txt"), 1 << 16);
            const Text text(reinterpret_cast<const char16_t*>(record.bytes.data()), record.bytes.size() / 2);
            Profile p = parseProfile(text, std::nullopt, textOf(data / "Profile" / "RF-1-1"));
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

struct Child : r3test::SelfChild {
    Child(const std::string& role, const fs::path& data, std::uint64_t killAt)
        : SelfChild(L"--child " + std::wstring(role.begin(), role.end()) + L" \"" + data.wstring() + L"\" " +
                    std::to_wstring(killAt)) {
        if (!started()) ADD_FAILURE() << "CreateProcessW " << GetLastError();
    }
    DWORD wait(DWORD ms = 30000) { return SelfChild::wait(ms); }
};

void clear(const fs::path& p) { clearFolder(p); }

// The start-up recovery in a process of its own, as the next launcher start runs it.
void recoverInFreshProcess(const fs::path& data) {
    Child recovery("recover", data, 0);
    EXPECT_EQ(recovery.wait(), 0u) << "recovery failed";
}

// The in-memory record of the profile for the child, beside the data folder.
void writeRecord(const fs::path& data, const Profile& p) {
    const Text text = formatProfile(p);
    putFile(data.parent_path() / "record.txt", std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

// The scenes of the fault-injection test (links in a save folder, as "profil.txt", in
// "Vorher", planted after the kill), here with the process killed before each seam call.
TEST(ProfileCrashTest, ChangeKilledBeforeEachSeamCallEndsOldOrNew) {
    WineWorld world;
    FileSeam& files = realFileSeam();
    std::vector<std::uint64_t> pending;   // see crash::runsOnlyPendingPoints
    for (const crash::ChangeScene& sc : crash::kChangeScenes) {
        SCOPED_TRACE(sc.what);
        crash::ChangeSetting s(world.freshFolder("kill-change-" + std::to_string(&sc - crash::kChangeScenes)));
        const fs::path data = pathOf(s.data);
        // A run that ended in exactly the prepared state needs no new set-up.
        crash::Tree pristine;
        Profile record;
        auto prepare = [&] {
            if (!pristine.empty() && crash::treeOf(files, s.root) == pristine) return;
            record = crash::prepareChangeScene(world, sc, s);
            writeRecord(data, record);
            pristine = crash::treeOf(files, s.root);
        };
        const bool refused = crash::refusedScene(sc);
        prepare();
        {
            Child reference("change", data, 0);
            ASSERT_EQ(reference.wait(), refused ? 1u : 0u);
        }
        s.newTree = crash::treeOf(files, s.live);
        ASSERT_EQ(s.newTree == s.oldTree, refused);

        unsigned killed = 0, endedNew = 0;
        const auto started = std::chrono::steady_clock::now();
        const int failedBefore = crash::failuresSoFar();
        const bool onlyPending = crash::runsOnlyPendingPoints(sc);
        if (onlyPending) {
            EXPECT_FALSE(pending.empty());
        }
        std::uint64_t first = 1;
        if (crash::startsAtFirstLookInsideVorher(sc)) {
            prepare();
            first = crash::firstCallInside(files, s.vorher, [&](FileSeam& seam) {
                changeProfileInPlace(testSpace(seam, data), record, crash::newProgram(files, "MZ new program"));
            });
            EXPECT_GT(first, 1u);
        }
        for (std::uint64_t i = first; i < 1000; ++i) {
            if (onlyPending && i > pending.size()) break;
            const std::uint64_t k = onlyPending ? pending[i - 1] : i;
            prepare();
            Child child("change", data, k);
            const DWORD code = child.wait();
            if (code != static_cast<DWORD>(kKilledCode)) {
                // The run got through before call k: every point is covered.
                EXPECT_FALSE(onlyPending) << "call " << k;
                EXPECT_EQ(code, refused ? 1u : 0u) << "call " << k;
                break;
            }
            ++killed;
            SCOPED_TRACE("killed before seam call " + std::to_string(k));
            if (crash::notesPendingPoints(sc) && crash::rotationPending(files, s)) pending.push_back(k);
            const bool planted = crash::plantLinks(world, sc, s);
            // The next start's recovery, in this process: one that shares nothing with the
            // killed one, like the next launcher start (a third process per point would
            // double the time of the test and prove nothing more).
            const std::string failure =
                crash::failureText([&] { recoverInterruptedChanges(testSpace(files, data)); });
            endedNew += crash::expectOldOrNewAfterRecovery(files, sc, s, failure, planted, true);
            if (crash::failuresSoFar() > failedBefore) break;
            // The staging folder a killed change leaves is judged; out of the way, the next
            // run can start from the prepared state without setting it up again.
            for (const FolderEntry& e : files.list(joinPath(s.data, u"Profile")).value_or(std::vector<FolderEntry>{}))
                if (e.name.starts_with(u".wechsel-")) removeTree(files, joinPath(joinPath(s.data, u"Profile"), e.name));
        }
        std::cout << "[ points ] change (" << sc.what << ") killed before each of " << killed << " seam calls, "
                  << endedNew << " ended in the new state, " << crash::millisecondsSince(started) << " ms\n";
        EXPECT_GT(killed, refused || onlyPending ? 5u : 30u);
    }
}

TEST(ProfileCrashTest, CreationKilledBeforeEachSeamCallLeavesNoneOrOneCompleteProfile) {
    WineWorld world;
    const fs::path root = pathOf(world.freshFolder("kill-create"));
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
    WineWorld world;
    const fs::path data = pathOf(world.freshFolder("kill-timer")) / "Daten";
    auto prepare = [&] {
        clear(data);
        writeRecord(data, makeProfile(data, "RF-1-1", "Alpha"));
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
    WineWorld world;
    const fs::path root = pathOf(world.freshFolder("fault-build"));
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
        if (fs::exists(data / "Profile")) {
            EXPECT_TRUE(fs::is_empty(data / "Profile"));
        }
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
