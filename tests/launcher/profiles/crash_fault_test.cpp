// Crash consistency by fault injection: every file-seam call of an in-place change and of
// a profile creation is made to fail in turn; after the start-up recovery the disk must
// hold exactly the old or exactly the new profile.
#include "launcher/profiles/profile_files.h"
#include "tests/launcher/profiles/transactions_fixture.h"

#include <iostream>

using namespace launcher;
using namespace r3test;

namespace {

// Runs `attempt` with the n-th seam call failing for n = 1, 2, ... until a run completes
// without reaching the fault; `check` judges the disk after each run. Returns the number
// of interruption points covered.
std::uint64_t failEachCallInTurn(const std::function<void()>& prepare,
                                 const std::function<void(FaultSeam&)>& attempt,
                                 const std::function<void(std::uint64_t n)>& check) {
    for (std::uint64_t n = 1;; ++n) {
        prepare();
        FaultSeam seam(realFileSeam());
        seam.failAt = n;
        try {
            attempt(seam);
        } catch (const Failure&) {
            EXPECT_TRUE(seam.injected()) << "failure without an injected fault at call " << n;
        }
        if (!seam.injected()) return n - 1;
        SCOPED_TRACE("seam call " + std::to_string(n) + " failed");
        check(n);
        if (::testing::Test::HasFailure()) return n;
        if (n > 10000) {
            ADD_FAILURE() << "no end of seam calls";
            return n;
        }
    }
}

struct ChangeScenario {
    const char* what;
    int earlierChanges;   // 0: first change (no backup yet); 1: "Vorher" exists
};

TEST(CrashFaultTest, InPlaceChangeEndsOldOrNewAtEveryFailedCall) {
    for (ChangeScenario sc : {ChangeScenario{"first change", 0}, ChangeScenario{"with backup", 1}}) {
        SCOPED_TRACE(sc.what);
        const fs::path data = freshFolder(std::string("fault-change-") + std::to_string(sc.earlierChanges));
        const fs::path live = data / "Profile" / "RF-1-1";
        Profile p;
        Tree oldTree, newTree, oldVorher;
        auto prepare = [&] {
            clearFolder(data);
            p = makeProfile(data, "RF-1-1", "Alpha");
            ProfileSpace real = testSpace(realFileSeam(), data);
            for (int i = 0; i < sc.earlierChanges; ++i) p = changeProfileInPlace(real, p, newProgram("MZ earlier"));
            oldTree = treeOf(live);
            oldVorher = treeOf(data / "Profil-Sicherungen" / "RF-1-1" / "Vorher");
        };
        // The state a change without faults reaches.
        prepare();
        changeProfileInPlace(testSpace(realFileSeam(), data), p, newProgram("MZ new program"));
        newTree = treeOf(live);

        unsigned endedNew = 0;
        const std::uint64_t points = failEachCallInTurn(
            prepare,
            [&](FaultSeam& seam) { changeProfileInPlace(testSpace(seam, data), p, newProgram("MZ new program")); },
            [&](std::uint64_t) {
                recoverInterruptedChanges(testSpace(realFileSeam(), data));
                endedNew += expectOldOrNew(data, oldTree, newTree, oldVorher);
                // The guard removed the staged copy: only the profile is in "Profile".
                EXPECT_EQ(std::distance(fs::directory_iterator(data / "Profile"), fs::directory_iterator()), 1);
            });
        std::cout << "[ points ] in-place change (" << sc.what << "): " << points << " seam calls failed in turn, "
                  << endedNew << " ended in the new state\n";
        EXPECT_GT(points, 30u);
        EXPECT_GT(endedNew, 0u);   // failures after the swap keep the new profile
    }
}

TEST(CrashFaultTest, CreationLeavesNoneOrOneCompleteProfileAtEveryFailedCall) {
    const fs::path root = freshFolder("fault-create");
    const fs::path installation = root / "Quelle";
    makeInstallation(installation);
    const Tree source = treeOf(installation);
    const fs::path data = root / "Daten";

    // The game folder a creation without faults produces.
    createProfile(testSpace(realFileSeam(), data), draftProfile(), copyBuilder(realFileSeam(), installation));
    Tree expectedGame;
    for (auto& e : fs::directory_iterator(data / "Profile")) expectedGame = treeOf(e.path() / "Spiel");
    ASSERT_FALSE(expectedGame.empty());
    EXPECT_FALSE(expectedGame.count("saves/alt.sav"));

    unsigned complete = 0;
    const std::uint64_t points = failEachCallInTurn(
        [&] {
            clearFolder(data);
        },
        [&](FaultSeam& seam) { createProfile(testSpace(seam, data), draftProfile(), copyBuilder(seam, installation)); },
        [&](std::uint64_t) {
            recoverInterruptedChanges(testSpace(realFileSeam(), data));
            complete += expectNoneOrComplete(data, expectedGame);
            if (fs::exists(data / "Profile")) {
                for (auto& e : fs::directory_iterator(data / "Profile"))
                    EXPECT_EQ(e.path().filename().string().rfind("RF-", 0), 0u) << "left behind: " << e.path();
            }
            EXPECT_EQ(treeOf(installation), source);
        });
    std::cout << "[ points ] profile creation: " << points << " seam calls failed in turn, " << complete
              << " ended with the complete profile\n";
    EXPECT_GT(points, 15u);
}

}  // namespace
