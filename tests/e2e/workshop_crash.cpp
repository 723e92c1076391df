// The workshop build killed: a child process builds a workshop profile (a profile copied
// with its save games, plus the files of a mod folder) and is terminated right before its
// k-th file-seam call, k = 1, 2, ... until a run gets through; also after growing delays
// while it copies a larger mod. After every kill the data folder lists exactly the selected
// profile, byte for byte as it was, and no half-built profile: what a killed build leaves
// is its ".neu-" staging folder, which no listing takes for a profile. The run that gets
// through makes the one complete workshop profile.
//
// Child role: workshop_crash --child DATA MOD KILL_AT   (KILL_AT 0 = never)
#include "launcher/content/workshop.h"
#include "launcher/profiles/profile_files.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/support/test_child.h"

#include <cstdio>
#include <iostream>

using namespace launcher;
using namespace r3test;

namespace {

constexpr int kKilledCode = 99;

int runChild(const fs::path& data, const fs::path& mod, std::uint64_t killAt) {
    try {
        const Profile source = loadProfile(realFileSeam(), textOf(data / "Profile" / "RF-1-1"));
        // The preview ran before, in the window; only the build is killed.
        const WorkshopPlan plan = prepareWorkshopPlan(testSpace(realFileSeam(), data), source, textOf(mod));
        FaultSeam seam(realFileSeam());
        seam.beforeCall = [killAt](std::uint64_t n) {
            if (n == killAt) TerminateProcess(GetCurrentProcess(), kKilledCode);
        };
        buildWorkshopProfile(testSpace(seam, data), source, plan, u"Werkstatt", true);
    } catch (const Failure& f) {
        std::fprintf(stderr, "child failed: %s\n", toUtf8(f.text).c_str());
        return 1;
    }
    return 0;
}

struct Child : r3test::SelfChild {
    Child(const fs::path& data, const fs::path& mod, std::uint64_t killAt)
        : SelfChild(L"--child \"" + data.wstring() + L"\" \"" + mod.wstring() + L"\" " +
                    std::to_wstring(killAt)) {
        if (!started()) ADD_FAILURE() << "CreateProcessW " << GetLastError();
    }
    DWORD wait(DWORD ms = 60000) { return SelfChild::wait(ms); }
};

struct Setting {
    fs::path root, data, mod, live;
    Tree sourceBefore, modBefore, complete;
    Setting(WineWorld& world, const std::string& name, int largeFiles)
        : root(pathOf(world.freshFolder(name))), data(root / "Daten"), mod(root / "Mod"),
          live(data / "Profile" / "RF-1-1") {
        makeProfile(data, "RF-1-1", "Quelle");
        putFile(live / "Spiel" / "Res" / "knopf.bmp", "the profile's button");
        putFile(live / "Werkstatt.txt", "an earlier workshop report");
        putFile(mod / "README.md", "how to install");
        putFile(mod / "Data.r3" / "Wappen" / "Verein.bmp", "new coat of arms");
        putFile(mod / "Res" / "knopf.bmp", "a better button");
        for (int i = 0; i < largeFiles; ++i)
            putFile(mod / "sounds" / ("fan" + std::to_string(i) + ".wav"), std::string(1 << 20, static_cast<char>('a' + i)));
        sourceBefore = treeOf(live);
        modBefore = treeOf(mod);
    }
    std::vector<fs::path> others() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(data / "Profile"))
            if (e.path().filename() != "RF-1-1") out.push_back(e.path());
        return out;
    }
    // After a kill: the selected profile alone, unchanged; the staging folder removed for
    // the next run. Returns true when the build had finished after all.
    bool judge() {
        EXPECT_EQ(treeOf(live), sourceBefore) << "the selected profile changed";
        EXPECT_EQ(treeOf(mod), modBefore) << "the mod folder changed";
        const ProfileList list = readProfileList(textOf(data), u"");
        EXPECT_EQ(list.skipped, 0u);
        bool finished = false;
        for (const fs::path& other : others()) {
            const std::wstring leaf = other.filename().wstring();
            if (leaf.rfind(L".neu-", 0) == 0) {
                clearFolder(other);
                continue;
            }
            EXPECT_EQ(treeOf(other), complete) << "a half-built profile: " << other.string();
            finished = true;
        }
        EXPECT_EQ(list.profiles.size(), finished ? 2u : 1u);
        return finished;
    }
    // The build without a kill; `took` is how long its process ran.
    void reference(DWORD* took = nullptr) {
        const DWORD start = GetTickCount();
        Child child(data, mod, 0);
        ASSERT_EQ(child.wait(), 0u);
        if (took) *took = GetTickCount() - start;
        const std::vector<fs::path> made = others();
        ASSERT_EQ(made.size(), 1u);
        complete = treeOf(made[0]);
        EXPECT_EQ(complete.at("Werkstatt-Basis.txt"), "an earlier workshop report");
        EXPECT_EQ(complete.at("Spiel/Res/knopf.bmp"), "a better button");
        EXPECT_EQ(complete.at("Spiel/saves/spielstand1.sav"), "save of Quelle");
        clearFolder(made[0]);
    }
};

TEST(WorkshopCrashTest, BuildKilledBeforeEachSeamCallLeavesNoHalfProfile) {
    WineWorld world;
    Setting s(world, "kill-workshop", 0);
    s.reference();
    unsigned killed = 0;
    for (std::uint64_t k = 1; k < 2000; ++k) {
        Child child(s.data, s.mod, k);
        const DWORD code = child.wait();
        SCOPED_TRACE("killed before seam call " + std::to_string(k));
        if (code == 0) {
            EXPECT_TRUE(s.judge());
            break;
        }
        ASSERT_EQ(code, static_cast<DWORD>(kKilledCode));
        ++killed;
        EXPECT_FALSE(s.judge());
        if (HasFailure()) break;
    }
    std::cout << "[ points ] workshop build killed before each of " << killed << " seam calls\n";
    EXPECT_GT(killed, 40u);
}

// Kills at moments no seam call marks: in the middle of copying a mod file of a megabyte,
// of hashing it, of writing the report.
TEST(WorkshopCrashTest, BuildKilledAfterGrowingDelaysLeavesNoHalfProfile) {
    WineWorld world;
    Setting s(world, "kill-workshop-timer", 40);
    DWORD full = 0;
    s.reference(&full);
    const unsigned steps = 12;
    unsigned finished = 0;
    for (unsigned i = 1; i <= steps; ++i) {
        Child child(s.data, s.mod, 0);
        Sleep(full * i / steps);
        TerminateProcess(child.pi.hProcess, kKilledCode);
        child.wait();
        SCOPED_TRACE("killed after " + std::to_string(full * i / steps) + " ms");
        if (s.judge()) {
            ++finished;
            for (const fs::path& other : s.others()) clearFolder(other);
        }
        if (HasFailure()) break;
    }
    std::cout << "[ points ] workshop build killed after " << steps << " delays up to " << full << " ms, " << finished
              << " had finished\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child")
        return runChild(fs::path(argv[2]), fs::path(argv[3]), std::stoull(argv[4]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
