/*
 * Flips a profile between HD and its own renderer purely by moving files, so no file content is
 * rewritten by the moves. switchHd picks the direction from the profile's mode and runs switchOn
 * or switchOff on the staged copy. Both directions use the name "D3D_Dll.dll" for the active
 * renderer, so the present holder has to move away before the other takes its place. The presence
 * of a parking folder tells the next switch what there is to bring back, and hdMode changes last.
 */
#include "launcher/content/hd_switch.h"

#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/install/path_safety.h"

namespace launcher {
namespace {

constexpr char16_t kDamaged[] = u"Unpassendes oder beschädigtes Mod-Paket.";

void createParking(FileSeam& files, TextView folder) {
    checkSafePath(files, folder);
    require(files.createFolder(folder), u"Dateikonflikt beim HD-Wechsel: " + leafOf(folder));
}

void switchOn(FileSeam& files, Profile& work, TextView staged, const HdSwitchSteps& steps) {
    const Text game = joinPath(staged, u"Spiel");
    const Text pause = joinPath(staged, u"HD-Pause");
    const Text original = joinPath(staged, u"Original-DDraw");
    const FileAttributes paused = files.attributes(pause);
    // An attribute error that is not "missing" stops the switch; otherwise an unreadable
    // "HD-Pause" could pass for a profile that never had HD.
    require(paused.ok || paused.missing(), u"Datei nicht lesbar: " + pause);
    createParking(files, original);
    moveDDrawFiles(files, game, original);
    // Frees the name for the shim, which arrives either from "HD-Pause" or through the first
    // install.
    moveChecked(files, joinPath(game, u"D3D_Dll.dll"), joinPath(game, u"R3REAL.dll"));
    if (paused.missing()) {
        // HD was never installed in this profile: only the state a profile without HD is
        // made with can take the base.
        require(work.hdVersion == u"1.0.13", kDamaged);
        steps.firstInstall(work, game);
    } else {
        require(paused.isFolder(), kDamaged);
        steps.hdGlCfg(game);
        moveChecked(files, joinPath(pause, u"D3D_Dll.dll"), joinPath(game, u"D3D_Dll.dll"));
        moveDDrawFiles(files, pause, game);
        // The next switchOff creates this folder anew, so it must be gone once its files are back.
        require(files.removeFolder(pause), kDamaged);
    }
    work.hdMode = true;
}

void switchOff(FileSeam& files, Profile& work, TextView staged) {
    const Text game = joinPath(staged, u"Spiel");
    const Text pause = joinPath(staged, u"HD-Pause");
    const Text original = joinPath(staged, u"Original-DDraw");
    createParking(files, pause);
    moveChecked(files, joinPath(game, u"D3D_Dll.dll"), joinPath(pause, u"D3D_Dll.dll"));
    moveChecked(files, joinPath(game, u"R3REAL.dll"), joinPath(game, u"D3D_Dll.dll"));
    // The HD files leave the game folder before the user's own come back below, because both sets
    // have the same names.
    moveDDrawFiles(files, game, pause);
    const FileAttributes kept = files.attributes(original);
    require(kept.ok || kept.missing(), u"Datei nicht lesbar: " + original);
    // Without an "Original-DDraw" folder there are no own files to restore, and the switch is
    // still valid.
    if (kept.ok) {
        require(kept.isFolder(), kDamaged);
        moveDDrawFiles(files, original, game);
        require(files.removeFolder(original), kDamaged);
    }
    work.hdMode = false;
}

}  // namespace

void moveChecked(FileSeam& files, TextView source, TextView target) {
    checkSafePath(files, source);
    checkSafePath(files, target);
    require(files.move(source, target), u"Dateikonflikt beim HD-Wechsel: " + leafOf(target));
}

void moveDDrawFiles(FileSeam& files, TextView from, TextView to) {
    for (const char16_t* name : {u"ddraw.dll", u"DDrawCompat-rasenko3.ini"}) {
        const Text source = joinPath(from, name);
        const FileAttributes a = files.attributes(source);
        require(a.ok || a.missing(), u"Datei nicht lesbar: " + source);
        if (a.ok) moveChecked(files, source, joinPath(to, name));
    }
}

Profile switchHd(const ProfileSpace& space, const Profile& p, const HdSwitchSteps& steps) {
    const bool on = p.hdMode;
    return changeProfileInPlace(space, p, [&](Profile& work, TextView staged) {
        if (on) switchOff(space.files, work, staged);
        else switchOn(space.files, work, staged, steps);
    });
}

}  // namespace launcher
