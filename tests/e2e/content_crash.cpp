// Crash consistency of the content updates by killing a real process: a child runs the
// job "Mod aktualisieren" with the world's signed Balancing package, "HD-Grafiken
// abgleichen" with the world's HD package, or the Balancing option change, and is
// terminated right before its k-th file-seam call. A fresh process then runs the start-up
// recovery, and this one checks that the profile is exactly the old or exactly the new
// one, complete (its file check passes), with nothing left between.
//
// Child roles: content_crash --child balancing|hd|options|recover DATA KILL_AT (0 = never)
#include "launcher/base/require.h"
#include "launcher/content/balancing_options.h"
#include "launcher/content/hd_package_files.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "launcher/profiles/profile_list.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/support/test_child.h"
#include "tests/support/win_folders.h"

#include <cstdio>
#include <iostream>

using namespace launcher;
using namespace r3test;

namespace {

constexpr int kKilledCode = 99;

fs::path world() { return binaryDir() / "world"; }
Bytes bytesOf(const fs::path& p) {
    const std::string s = getFile(p);
    return Bytes(s.begin(), s.end());
}
Bytes archiveOf(bool balancing, long long id) {
    return modules::archiveMember(bytesOf(binaryDir() / "mod-packages" / "mods-1" / (std::to_string(id) + ".zip")),
                                  balancing);
}

Profile onlyProfile(const fs::path& data) {
    const ProfileList list = readProfileList(textOf(data), u"");
    require(list.profiles.size() == 1, u"expected one profile");
    return list.profiles.front();
}

int runChild(const std::string& role, const fs::path& data, std::uint64_t killAt) {
    FaultSeam seam(realFileSeam());
    seam.beforeCall = [killAt](std::uint64_t n) {
        if (n == killAt) TerminateProcess(GetCurrentProcess(), kKilledCode);
    };
    modules::useHdResourcesOf(textOf(binaryDir() / "Rasenko3-HD-Fan-Edition.exe"));
    try {
        const ProfileSpace real = launcherSpace(textOf(data), nullptr);
        if (role == "recover") {
            recoverInterruptedChanges(real);
            return 0;
        }
        const Profile p = onlyProfile(data);
        const ProfileSpace space{seam, real.dataFolder, nullptr, real.checkFiles};
        if (role == "balancing") modules::updateModule(space, p, true, archiveOf(true, 7311), u"");
        else if (role == "hd") modules::updateHD(space, p, u"1.0.28", 7320, archiveOf);
        else modules::changeBalancingOptions(space, p, toggleBalancingOption(p.balancingMask, 11, 22));
        // A run without a kill tells how many seam calls the job takes.
        if (killAt == 0) putFile(data.parent_path() / "calls.txt", std::to_string(seam.calls()));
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
    DWORD wait(DWORD ms = 120000) { return SelfChild::wait(ms); }
};

// The profile the child changes: Balancing 0.5 with every option, or HD 1.0.20 from the
// kept older launcher program's local pack (no download).
Profile prepare(const fs::path& data, bool hd) {
    clearFolder(data);
    fs::create_directories(data);
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile draft;
    draft.name = hd ? u"HD" : u"Balancing";
    draft.source = textOf(world() / "installations" / "gog");
    draft.hdMode = hd;
    draft.balancingMask = hd ? 0 : 0x3FFFFF;
    ProfileContent content;
    if (!hd) content.balancing = modules::balancingBuildStep;
    if (hd) {
        fs::copy_file(world() / "hdpack" / "Rasenko3-HD-0.3.bak", data / "Rasenko3-HD-0.3.bak");
        HdSources s{realFileSeam(), textOf(data), u"", u"", nullptr, {}, {}};
        const Text program = textOf(binaryDir() / "Rasenko3-HD-Fan-Edition.exe");
        s.resource = [program](int id) { return programResource(program, id); };
        content.hd = [s](Profile& p, TextView game) { installHdBase(s, game, p); };
    }
    return buildSelected(space, draft, u"", nullptr, true, nullptr, content);
}

// Runs the child once without a kill, which counts its seam calls, then kills it before
// each of the last `tail` calls and before a spread of the earlier ones (the copy).
void killEveryWhere(const std::string& role, bool hd, std::uint64_t tail,
                    const std::function<bool(const Profile& before, const Profile& now)>& isNew) {
    WineWorld w;
    const fs::path data = pathOf(w.freshFolder("content-kill-" + role)) / "Daten";
    Profile old = prepare(data, hd);
    std::uint64_t total = 0;
    {
        Child reference(role, data, 0);
        ASSERT_EQ(reference.wait(), 0u);
        ASSERT_TRUE(isNew(old, onlyProfile(data)));
        total = std::stoull(getFile(data.parent_path() / "calls.txt"));
    }
    std::vector<std::uint64_t> points;
    for (std::uint64_t k = 1; k + tail < total; k += std::max<std::uint64_t>(1, total / 12)) points.push_back(k);
    for (std::uint64_t k = total > tail ? total - tail + 1 : 1; k <= total; ++k) points.push_back(k);

    unsigned endedNew = 0, endedOld = 0;
    old = prepare(data, hd);
    for (std::uint64_t k : points) {
        SCOPED_TRACE("killed before call " + std::to_string(k));
        Child child(role, data, k);
        const DWORD code = child.wait();
        EXPECT_TRUE(code == kKilledCode || code == 0 || code == 1) << code;
        Child recovery("recover", data, 0);
        EXPECT_EQ(recovery.wait(), 0u);
        const ProfileList list = readProfileList(textOf(data), u"");
        EXPECT_EQ(list.skipped, 0u);
        ASSERT_EQ(list.profiles.size(), 1u);
        const Profile live = list.profiles.front();
        const bool grown = isNew(old, live);
        EXPECT_TRUE(grown || live == old) << "neither the old nor the new profile";
        EXPECT_NO_THROW(checkProfileFiles(live));
        if (grown) {
            ++endedNew;
            old = prepare(data, hd);
        } else {
            ++endedOld;
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(endedOld, 0u);
    std::cout << "[ points ] " << role << ": " << total << " seam calls, killed before " << points.size()
              << " of them, " << endedNew << " ended in the new profile, " << endedOld << " in the old\n";
}

TEST(ContentCrash, BalancingPackageKilledEndsOldOrNew) {
    killEveryWhere("balancing", false, 40, [](const Profile&, const Profile& now) {
        return now.balancingVersion == u"0.7" && now.balancingCount == 24;
    });
}

TEST(ContentCrash, HdUpdateKilledEndsOldOrNew) {
    killEveryWhere("hd", true, 40, [](const Profile&, const Profile& now) { return now.hdVersion == u"1.0.28"; });
}

TEST(ContentCrash, OptionChangeKilledEndsOldOrNew) {
    killEveryWhere("options", false, 30, [](const Profile& before, const Profile& now) {
        return now.balancingMask == toggleBalancingOption(before.balancingMask, 11, 22);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child")
        return runChild(argv[2], fs::path(argv[3]), std::stoull(argv[4]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
