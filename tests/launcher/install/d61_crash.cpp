// The D6.1 test profile build killed (Win32, under Wine, on real folders): a child process
// builds the test profile from a profile with Balancing 0.5.1 and FXP 1.50 (the small world
// of d61_module_fixture.h, scaled down so that hundreds of builds stay quick) and is
// terminated right before its k-th file-seam call, k = 1, 2, ... until a run gets through.
// After every kill the data folder lists exactly the source profile, byte for byte as it
// was, and no half-built profile: what a killed build leaves is its ".neu-" staging folder,
// which no listing takes for a profile. The run that gets through makes the one complete
// profile.
//
// Child role: e2e_d61_crash --child ROOT KILL_AT   (KILL_AT 0 = never)
#include "launcher/base/require.h"
#include "launcher/install/d61_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "launcher/profiles/profile_list.h"
#include "tests/launcher/content/d61_module_fixture.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/support/test_child.h"

#include <cstdio>
#include <iostream>

using namespace launcher;
using namespace r3test;

namespace {

constexpr int kKilledCode = 99;
constexpr std::uint32_t kMask = 0x3;

void checkFiles(FileSeam& files, const Profile& p) {
    const Text game = joinPath(p.folder, u"Spiel");
    require(seamFileSha256(files, joinPath(game, u"rasenko3.exe")) == p.exeDigest, u"Prüfsumme stimmt nicht: rasenko3.exe");
    require(files.attributes(joinPath(game, u"saves")).isFolder(), u"Spielstandordner fehlt.");
}

int runChild(const fs::path& root, std::uint64_t killAt) {
    try {
        d61w::World w(true);
        const fs::path data = root / "Daten";
        const Profile source = loadProfile(realFileSeam(), textOf(data / "Profile" / "RF-quelle"));
        D61Build build;
        build.rawArchive = textOf(root / "in" / "RF-Rohfile.zip");
        build.bannerSource = textOf(root / "in" / "R3_25-26.exe");
        const std::string script = d61w::World::fxpScript(w.programFor(kMask));
        build.fxpScript = [script](bool) { return script; };
        build.tables = &w.tables;
        FaultSeam seam(realFileSeam());
        seam.beforeCall = [killAt](std::uint64_t n) {
            if (n == killAt) TerminateProcess(GetCurrentProcess(), kKilledCode);
        };
        buildD61TestProfile(ProfileSpace{seam, textOf(data), nullptr, checkFiles}, source, u"Bundesliga D6.1 (Test)",
                            build, [&] { return w.data; });
    } catch (const Failure& f) {
        std::fprintf(stderr, "child failed: %s\n", toUtf8(f.text).c_str());
        return 1;
    }
    return 0;
}

struct Child : r3test::SelfChild {
    Child(const fs::path& root, std::uint64_t killAt)
        : SelfChild(L"--child \"" + root.wstring() + L"\" " + std::to_wstring(killAt)) {
        if (!started()) ADD_FAILURE() << "CreateProcessW " << GetLastError();
    }
    DWORD wait(DWORD ms = 60000) { return SelfChild::wait(ms); }
};

struct Setting {
    fs::path root, data, live;
    Tree sourceBefore, complete;
    explicit Setting(WineWorld& world) : root(pathOf(world.freshFolder("kill-d61"))), data(root / "Daten"),
                                         live(data / "Profile" / "RF-quelle") {
        d61w::World w(true);
        const Bytes program = d61w::World::withFxp(w.programFor(kMask));
        putFile(live / "Spiel" / "rasenko3.exe", d61w::asString(program));
        putFile(live / "Spiel" / "saves" / "spielstand1.sav", "a save game");
        putFile(live / "Spiel" / "Data.r3" / "Wappen" / "Heim.BMP", "home club");
        Profile p = w.profile(kMask);
        p.fxpFlags = 1, p.fxpVersion = u"1.50";
        p.exeDigest = d61w::textDigest(program);
        p.folder = textOf(live);
        const Text text = formatProfile(p);
        putFile(live / "profil.txt", std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
        putFile(root / "in" / "RF-Rohfile.zip", d61w::asString(w.archive));
        putFile(root / "in" / "R3_25-26.exe", d61w::asString(w.bannerProgram));
        sourceBefore = treeOf(live);
    }
    std::vector<fs::path> others() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(data / "Profile"))
            if (e.path().filename() != "RF-quelle") out.push_back(e.path());
        return out;
    }
    // After a kill: the source alone, unchanged; the staging folder removed for the next
    // run. Returns true when the build had finished after all.
    bool judge() {
        EXPECT_EQ(treeOf(live), sourceBefore) << "the source profile changed";
        const ProfileList list = readProfileList(textOf(data), u"");
        EXPECT_EQ(list.skipped, 0u);
        bool finished = false;
        for (const fs::path& other : others()) {
            if (other.filename().wstring().rfind(L".neu-", 0) == 0) {
                clearFolder(other);
                continue;
            }
            EXPECT_TRUE(treeOf(other) == complete) << "a half-built profile: " << other.string();
            finished = true;
        }
        EXPECT_EQ(list.profiles.size(), finished ? 2u : 1u);
        return finished;
    }
    void reference() {
        Child child(root, 0);
        ASSERT_EQ(child.wait(), 0u);
        const std::vector<fs::path> made = others();
        ASSERT_EQ(made.size(), 1u);
        complete = treeOf(made[0]);
        EXPECT_EQ(complete.count("Spiel/saves/spielstand1.sav"), 0u);
        EXPECT_EQ(complete.at("Spiel/Data.g4/LigaRLNo.sav"), "template north");
        EXPECT_EQ(complete.at("Fixiert.txt"), std::string("7\0", 2));
        clearFolder(made[0]);
    }
};

TEST(D61CrashTest, TestProfileBuildKilledBeforeEachSeamCallLeavesNoHalfProfile) {
    WineWorld world;
    Setting s(world);
    s.reference();
    unsigned killed = 0;
    for (std::uint64_t k = 1; k < 3000; ++k) {
        Child child(s.root, k);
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
    std::cout << "[ points ] D6.1 test profile build killed before each of " << killed << " seam calls\n";
    EXPECT_GT(killed, 100u);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child") return runChild(fs::path(argv[2]), std::stoull(argv[3]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
