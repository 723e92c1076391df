#pragma once
// The HD switch of a profile, inside a staged in-place change: off parks the shim and the
// HD DirectDraw files in "HD-Pause" and puts the game's own renderer back as "D3D_Dll.dll";
// on brings them back (or installs HD the first time), keeping a user's own DirectDraw
// files in "Original-DDraw" meanwhile. Platform-free: every file step goes through the seam.
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"

#include <functional>

namespace launcher {

// Renames `source` to `target`, which must not exist; failure: "Dateikonflikt beim
// HD-Wechsel: " + the target's file name.
void moveChecked(FileSeam& files, TextView source, TextView target);

// "ddraw.dll", then "DDrawCompat-rasenko3.ini": each one that exists in `from` is moved to
// the same name in `to`.
void moveDDrawFiles(FileSeam& files, TextView from, TextView to);

// What the switch leaves to the launcher's other parts.
struct HdSwitchSteps {
    // "gl.cfg" of the game folder brought into its HD form.
    std::function<void(TextView game)> hdGlCfg;
    // The first switch-on of a profile that never had HD: the HD base installed into the
    // game folder (the game's renderer is "R3REAL.dll" by then) and the record's HD state.
    std::function<void(Profile& record, TextView game)> firstInstall;
};

// The job "HD wechseln": HD off when it is on in `p`, else on. Returns the changed record;
// on any failure the staged copy is discarded and the live profile keeps its state.
Profile switchHd(const ProfileSpace& space, const Profile& p, const HdSwitchSteps& steps);

}  // namespace launcher
