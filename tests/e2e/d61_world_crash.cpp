// Both D6.1 builds interrupted: the D6.1 test profile copied from a plain profile, and a
// new profile built from the world's GOG installation with D6.1 marked. A child process
// runs one build from the world's inputs and is terminated right before its k-th file-seam
// call (k = 1 … 40, then ever wider steps up to the build's last call), and after growing
// delays; in this process the same builds fail once at the k-th call. After every one the
// data folder lists exactly the source profile, byte for byte as it was, and no half-built
// profile: what a killed build leaves is its ".neu-" staging folder, which no listing takes
// for a profile; a failed build leaves nothing. A build that got through made exactly the
// profile of the uninterrupted run.
//
// Child role: e2e_d61_world_crash --child test|new DATA KILL_AT   (KILL_AT 0 = never)
#include "launcher/content/d61_module.h"
#include "launcher/install/d61_build.h"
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

fs::path d61World() { return binaryDir() / "world" / "d61"; }
Text rawArchive() { return textOf(d61World() / "RF-Rohfile 2026-27.zip"); }
Text bannerProgram() { return textOf(d61World() / "R3_25-26.exe"); }

Bytes moduleData() {
    const std::string archive = getFile(binaryDir() / "mod-packages" / "main" / "mods-1" / "6100001.zip");
    return openModulePackage(Bytes(archive.begin(), archive.end()));
}

ProfileSpace spaceOf(FileSeam& files, const fs::path& data) {
    return ProfileSpace{files, textOf(data), nullptr, [](FileSeam& f, const Profile& p) { checkProfileFiles(f, p); }};
}

Profile newDraft() {
    Profile d;
    d.name = u"Neue Liga";
    d.hdMode = false;
    d.balancingMask = 0;
    d.source = textOf(binaryDir() / "world" / "installations" / "gog");
    return d;
}

// One build through `files`: the test profile of "Profile\RF-1-1", or a new profile.
Profile build(FileSeam& files, const fs::path& data, bool testProfile) {
    const ProfileSpace space = spaceOf(files, data);
    if (testProfile) {
        const Profile source = loadProfile(realFileSeam(), textOf(data / "Profile" / "RF-1-1"));
        D61Build inputs = launcherD61Build(space.dataFolder, rawArchive(), bannerProgram());
        return buildD61TestProfile(space, source, u"Bundesliga D6.1 (Test)", inputs, moduleData);
    }
    Profile draft = newDraft();
    const ProfileCallback step = d61ContentCallback(space, rawArchive(), bannerProgram(), moduleData());
    return buildSelected(space, draft, u"", nullptr, true, step);
}

int runChild(bool testProfile, const fs::path& data, std::uint64_t killAt) {
    try {
        FaultSeam seam(realFileSeam());
        seam.beforeCall = [killAt](std::uint64_t n) {
            if (n == killAt) TerminateProcess(GetCurrentProcess(), kKilledCode);
        };
        build(seam, data, testProfile);
        std::printf("calls %llu\n", static_cast<unsigned long long>(seam.calls()));
    } catch (const Failure& f) {
        std::fprintf(stderr, "child failed: %s\n", toUtf8(f.text).c_str());
        return 1;
    }
    return 0;
}

struct Child : SelfChild {
    Child(bool testProfile, const fs::path& data, std::uint64_t killAt)
        : SelfChild(std::wstring(L"--child ") + (testProfile ? L"test" : L"new") + L" \"" + data.wstring() + L"\" " +
                    std::to_wstring(killAt)) {
        if (!started()) ADD_FAILURE() << "CreateProcessW " << GetLastError();
    }
};

// A profile as names and digests of its files (the build's data are some megabytes).
using Digests = std::map<std::string, std::string>;
Digests digestsOf(const fs::path& root) {
    Digests out;
    if (!fs::exists(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = toUtf8(textOf(fs::relative(it->path(), root)));
        for (char& c : rel)
            if (c == '\\') c = '/';
        out[it->is_directory() ? rel + "/" : rel] = it->is_directory() ? "" : toUtf8(fileSha256(textOf(it->path())));
    }
    return out;
}

struct Setting {
    fs::path root, data, live;
    bool testProfile;
    Digests sourceBefore, complete;
    std::uint64_t calls = 0;
    DWORD took = 0;

    Setting(WineWorld& world, const std::string& name, bool test)
        : root(pathOf(world.freshFolder(name))), data(root / "Daten"), live(data / "Profile" / "RF-1-1"), testProfile(test) {
        // The source: a plain profile of the world's GOG installation, built for real.
        Profile draft = newDraft();
        draft.name = u"Quelle";
        const Profile made = buildSelected(spaceOf(realFileSeam(), data), draft, u"", nullptr, true, nullptr);
        EXPECT_TRUE(MoveFileW(wide(made.folder).c_str(), live.c_str()));
        sourceBefore = digestsOf(live);
    }
    std::vector<fs::path> others() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(data / "Profile"))
            if (e.path().filename() != "RF-1-1") out.push_back(e.path());
        return out;
    }
    // After an interruption: the source alone and unchanged, no half-built profile; the
    // staging folder of a killed build removed for the next run. True when the build had
    // finished after all (its profile removed too).
    bool judge(bool killed) {
        EXPECT_EQ(digestsOf(live), sourceBefore) << "the source profile changed";
        const ProfileList list = readProfileList(textOf(data), u"");
        EXPECT_EQ(list.skipped, 0u);
        bool finished = false;
        for (const fs::path& other : others()) {
            const std::wstring leaf = other.filename().wstring();
            if (leaf.rfind(L".neu-", 0) == 0) {
                EXPECT_TRUE(killed) << "a failed build left its staging folder";
                clearFolder(other);
                continue;
            }
            EXPECT_EQ(digestsOf(other), complete) << "a half-built profile: " << other.string();
            finished = true;
            clearFolder(other);
        }
        EXPECT_EQ(list.profiles.size(), finished ? 2u : 1u);
        return finished;
    }
    // The build without an interruption: the profile every finished build must equal.
    void reference() {
        FaultSeam counting(realFileSeam());
        const DWORD start = GetTickCount();
        const Profile made = build(counting, data, testProfile);
        took = GetTickCount() - start;
        calls = counting.calls();
        EXPECT_EQ(failureText([&] { checkD61Profile(realFileSeam(), made); }), "(no failure)");
        complete = digestsOf(pathOf(made.folder));
        EXPECT_GT(complete.size(), 877u + 518u);
        clearFolder(pathOf(made.folder));
    }
};

// k = 1 … 40, then steps of an eighth, up to the last call.
std::vector<std::uint64_t> killPoints(std::uint64_t calls) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t k = 1; k <= calls; k = k < 40 ? k + 1 : k + k / 8) out.push_back(k);
    if (out.empty() || out.back() != calls) out.push_back(calls);
    return out;
}

void killBeforeSeamCalls(bool testProfile) {
    WineWorld world;
    Setting s(world, testProfile ? "kill-d61-test" : "kill-d61-new", testProfile);
    s.reference();
    ASSERT_FALSE(::testing::Test::HasFailure());
    unsigned killed = 0;
    for (std::uint64_t k : killPoints(s.calls)) {
        Child child(testProfile, s.data, k);
        const DWORD code = child.wait(120000);
        SCOPED_TRACE("killed before seam call " + std::to_string(k));
        if (code == 0) {
            EXPECT_TRUE(s.judge(false));
            continue;
        }
        ASSERT_EQ(code, static_cast<DWORD>(kKilledCode));
        ++killed;
        EXPECT_FALSE(s.judge(true));
        if (::testing::Test::HasFailure()) break;
    }
    std::cout << "[ points ] " << (testProfile ? "test profile" : "new profile") << ": " << s.calls
              << " seam calls in " << s.took << " ms, killed before " << killed << " of them\n";
    EXPECT_GT(killed, 40u);
}

// The same points as failures of the seam in this process: the build stops with a text,
// removes its staging folder and leaves the source as it was.
void failAtSeamCalls(bool testProfile) {
    WineWorld world;
    Setting s(world, testProfile ? "fail-d61-test" : "fail-d61-new", testProfile);
    s.reference();
    ASSERT_FALSE(::testing::Test::HasFailure());
    unsigned failed = 0;
    for (std::uint64_t k : killPoints(s.calls)) {
        SCOPED_TRACE("seam call " + std::to_string(k) + " fails");
        FaultSeam seam(realFileSeam());
        seam.failAt = k;
        bool threw = false;
        try {
            build(seam, s.data, testProfile);
        } catch (const Failure& f) {
            threw = true;
            EXPECT_FALSE(f.text.empty());
        }
        // A failed read that the build answers by another way (a probe that only asks
        // whether a file is there) may let it finish: then its profile is complete.
        failed += threw ? 1 : 0;
        EXPECT_EQ(s.judge(false), !threw);
        if (::testing::Test::HasFailure()) break;
    }
    std::cout << "[ points ] " << (testProfile ? "test profile" : "new profile") << ": failed at " << failed
              << " seam calls\n";
}

// Kills at moments no seam call marks: while a picture is unpacked, the archive streamed,
// a file hashed.
void killAfterDelays(bool testProfile) {
    WineWorld world;
    Setting s(world, testProfile ? "timer-d61-test" : "timer-d61-new", testProfile);
    s.reference();
    const unsigned steps = 10;
    unsigned finished = 0;
    for (unsigned i = 1; i <= steps; ++i) {
        Child child(testProfile, s.data, 0);
        // The child also starts and reads its inputs: the delays reach past the build.
        Sleep((s.took + 1500) * i / steps);
        TerminateProcess(child.pi.hProcess, kKilledCode);
        child.wait(30000);
        SCOPED_TRACE("killed after " + std::to_string((s.took + 1500) * i / steps) + " ms");
        if (s.judge(true)) ++finished;
        if (::testing::Test::HasFailure()) break;
    }
    std::cout << "[ points ] " << (testProfile ? "test profile" : "new profile") << ": killed after " << steps
              << " delays up to " << s.took + 1500 << " ms, " << finished << " had finished\n";
}

TEST(D61CrashTest, TestProfileKilledBeforeSeamCallsLeavesNoHalfProfile) { killBeforeSeamCalls(true); }
TEST(D61CrashTest, NewProfileKilledBeforeSeamCallsLeavesNoHalfProfile) { killBeforeSeamCalls(false); }
TEST(D61CrashTest, TestProfileFailingSeamCallsLeaveNothing) { failAtSeamCalls(true); }
TEST(D61CrashTest, NewProfileFailingSeamCallsLeaveNothing) { failAtSeamCalls(false); }
TEST(D61CrashTest, BuildsKilledAfterGrowingDelaysLeaveNoHalfProfile) {
    killAfterDelays(true);
    killAfterDelays(false);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child")
        return runChild(std::string(argv[2]) == "test", fs::path(argv[3]), std::stoull(argv[4]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
