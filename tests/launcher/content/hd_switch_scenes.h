#pragma once
// The HD switch over a world (the in-memory file system on the host, real folders under
// Wine): off and on again gives back the identical profile, the refusals leave the live
// profile as it was, and every failed seam call ends in the old or the new profile.
#include "launcher/content/hd_switch.h"
#include "tests/launcher/profiles/crash_scenes.h"

#include <gtest/gtest.h>

namespace r3test::hdswitch {

using launcher::FileSeam;
using launcher::Profile;
using launcher::Text;
using launcher::TextView;
using crash::putFile;
using crash::treeOf;

inline const std::string kRenderer = "MZ the game's own renderer";
inline const std::string kShim = "MZ the HD shim";

// The stand-in profile check, aware of HD: the program and the save folder as in the crash
// scenes, "D3D_Dll.dll" the shim with HD on and the game's renderer with HD off, and with
// HD on the renderer kept as "R3REAL.dll".
inline void checkHdProfile(FileSeam& files, const Profile& p) {
    crash::checkTestProfile(files, p);
    const Text game = launcher::joinPath(p.folder, u"Spiel");
    auto bytes = [&](const char16_t* name) {
        const launcher::FileBytes b = launcher::readWholeFile(files, launcher::joinPath(game, name), 1 << 20);
        return b.status == launcher::ReadStatus::ok ? b.bytes : std::string("<missing>");
    };
    launcher::require(bytes(u"D3D_Dll.dll") == (p.hdMode ? kShim : kRenderer), u"Prüfsumme stimmt nicht: D3D_Dll.dll");
    if (p.hdMode) launcher::require(bytes(u"R3REAL.dll") == kRenderer, u"Prüfsumme stimmt nicht: R3REAL.dll");
}

struct Scene {
    Text data;
    launcher::ProfileSpace space;
    Profile p;
};

// An HD profile with the HD DirectDraw files in its game folder and the user's own ones
// kept in "Original-DDraw".
inline Scene hdProfile(crash::World& world, const std::string& name) {
    const Text data = world.freshFolder(name);
    launcher::ProfileSpace space{world.files(), data, nullptr, checkHdProfile};
    Profile p = crash::makeProfile(world.files(), data, u"RF-1-1", u"Alpha");
    p.hdMode = true;
    const Text text = launcher::formatProfile(p);
    FileSeam& files = world.files();
    const Text profileTxt = launcher::joinPath(p.folder, u"profil.txt");
    putFile(files, profileTxt, std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    putFile(files, launcher::joinPath(p.folder, u"Fixiert.txt"), std::string("0\0", 2));
    const Text game = launcher::joinPath(p.folder, u"Spiel");
    putFile(files, launcher::joinPath(game, u"D3D_Dll.dll"), kShim);
    putFile(files, launcher::joinPath(game, u"R3REAL.dll"), kRenderer);
    putFile(files, launcher::joinPath(game, u"ddraw.dll"), "MZ HD DirectDraw layer");
    putFile(files, launcher::joinPath(game, u"DDrawCompat-rasenko3.ini"), "HD layer settings");
    putFile(files, launcher::joinPath(p.folder, u"Original-DDraw\\ddraw.dll"), "MZ the user's own layer");
    return Scene{data, space, p};
}

inline launcher::HdSwitchSteps countingSteps(int& glCfg, int& installs) {
    return {[&glCfg](TextView) { ++glCfg; }, [&installs](Profile&, TextView) { ++installs; }};
}

inline std::string failure(const std::function<void()>& f) { return crash::failureText(f); }

inline void offAndOnRestoresTheIdenticalProfile(crash::World& world) {
    Scene s = hdProfile(world, "hd-switch-round");
    FileSeam& files = world.files();
    const crash::Tree before = treeOf(files, s.p.folder);
    int glCfg = 0, installs = 0;

    const Profile off = launcher::switchHd(s.space, s.p, countingSteps(glCfg, installs));
    EXPECT_FALSE(off.hdMode);
    const crash::Tree parked = treeOf(files, s.p.folder);
    EXPECT_EQ(parked.at(u"Spiel\\D3D_Dll.dll"), kRenderer);
    EXPECT_EQ(parked.count(u"Spiel\\R3REAL.dll"), 0u);
    EXPECT_EQ(parked.at(u"Spiel\\ddraw.dll"), "MZ the user's own layer");
    EXPECT_EQ(parked.count(u"Spiel\\DDrawCompat-rasenko3.ini"), 0u);
    EXPECT_EQ(parked.at(u"HD-Pause\\D3D_Dll.dll"), kShim);
    EXPECT_EQ(parked.at(u"HD-Pause\\ddraw.dll"), "MZ HD DirectDraw layer");
    EXPECT_EQ(parked.at(u"HD-Pause\\DDrawCompat-rasenko3.ini"), "HD layer settings");
    EXPECT_EQ(parked.count(u"Original-DDraw\\"), 0u);

    const Profile on = launcher::switchHd(s.space, off, countingSteps(glCfg, installs));
    EXPECT_TRUE(on.hdMode);
    EXPECT_EQ(on, s.p);
    EXPECT_EQ(glCfg, 1);
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(treeOf(files, s.p.folder), before);
    world.clear(s.data);
}

inline void refusalsChangeNothing(crash::World& world) {
    FileSeam& files = world.files();
    int glCfg = 0, installs = 0;
    {
        // Without the game's renderer there is nothing to put back as "D3D_Dll.dll".
        Scene s = hdProfile(world, "hd-switch-no-renderer");
        ASSERT_TRUE(files.deleteFile(launcher::joinPath(s.p.folder, u"Spiel\\R3REAL.dll")));
        s.space.checkFiles = crash::checkTestProfile;
        const crash::Tree before = treeOf(files, s.data);
        EXPECT_EQ(failure([&] { launcher::switchHd(s.space, s.p, countingSteps(glCfg, installs)); }),
                  "Dateikonflikt beim HD-Wechsel: D3D_Dll.dll");
        EXPECT_EQ(treeOf(files, s.data), before);
        world.clear(s.data);
    }
    {
        // A file of the user's in "HD-Pause" keeps the folder: the switch-on stops.
        Scene s = hdProfile(world, "hd-switch-extra");
        const Profile off = launcher::switchHd(s.space, s.p, countingSteps(glCfg, installs));
        putFile(files, launcher::joinPath(s.p.folder, u"HD-Pause\\notiz.txt"), "mine");
        const crash::Tree before = treeOf(files, s.data);
        EXPECT_EQ(failure([&] { launcher::switchHd(s.space, off, countingSteps(glCfg, installs)); }),
                  "Unpassendes oder beschädigtes Mod-Paket.");
        EXPECT_EQ(treeOf(files, s.data), before);
        world.clear(s.data);
    }
    {
        // A profile that never had HD takes the base only at the state it was made with.
        const Text data = world.freshFolder("hd-switch-first");
        launcher::ProfileSpace space{files, data, nullptr, checkHdProfile};
        Profile p = crash::makeProfile(files, data, u"RF-1-1", u"Alpha");
        putFile(files, launcher::joinPath(p.folder, u"Spiel\\D3D_Dll.dll"), kRenderer);
        p.hdVersion = u"1.0.20";
        const crash::Tree before = treeOf(files, data);
        EXPECT_EQ(failure([&] { launcher::switchHd(space, p, countingSteps(glCfg, installs)); }),
                  "Unpassendes oder beschädigtes Mod-Paket.");
        EXPECT_EQ(treeOf(files, data), before);
        EXPECT_EQ(installs, 0);

        p.hdVersion = u"1.0.13";
        launcher::HdSwitchSteps steps = countingSteps(glCfg, installs);
        steps.firstInstall = [&](Profile& record, TextView game) {
            ++installs;
            EXPECT_EQ(crash::treeOf(files, game).at(u"R3REAL.dll"), kRenderer);
            putFile(files, launcher::joinPath(game, u"D3D_Dll.dll"), kShim);
            record.hdVersion = u"1.0.20";
            record.hdDigest = launcher::referenceDigest(launcher::kRefHd1020);
        };
        const Profile on = launcher::switchHd(space, p, steps);
        EXPECT_TRUE(on.hdMode);
        EXPECT_EQ(on.hdVersion, u"1.0.20");
        EXPECT_EQ(installs, 1);
        EXPECT_EQ(treeOf(files, p.folder).count(u"Original-DDraw\\"), 1u);
        world.clear(data);
    }
}

// Every seam call of the switch off failed once: the live profile is the old one or the
// switched one, never a mixture, and the next start's recovery leaves it so.
inline void everyFailedCallEndsOldOrNew(crash::World& world) {
    int glCfg = 0, installs = 0;
    std::uint64_t n = 1;
    for (; n < 2000; ++n) {
        Scene s = hdProfile(world, "hd-switch-fault");
        const crash::Tree old = treeOf(world.files(), s.p.folder);
        launcher::FaultSeam fault(world.files());
        fault.failAt = n;
        launcher::ProfileSpace space{fault, s.data, nullptr, checkHdProfile};
        bool done = false;
        try {
            launcher::switchHd(space, s.p, countingSteps(glCfg, installs));
            done = !fault.injected();
        } catch (const launcher::Failure&) {
        }
        launcher::ProfileSpace plain{world.files(), s.data, nullptr, checkHdProfile};
        launcher::recoverInterruptedChanges(plain);
        const crash::Tree now = treeOf(world.files(), s.p.folder);
        const bool isOld = now == old;
        const bool isOff = now.count(u"HD-Pause\\D3D_Dll.dll") == 1 && now.at(u"Spiel\\D3D_Dll.dll") == kRenderer &&
                           now.count(u"Spiel\\R3REAL.dll") == 0;
        EXPECT_TRUE(isOld || isOff) << "failed call " << n;
        world.clear(s.data);
        if (done) break;
    }
    EXPECT_GT(n, 10u);
}

}  // namespace r3test::hdswitch
