#pragma once
// Recognising the original installation a profile is built from: which program counts as
// original (it may be a backup that a mod installer left), which edition it is, where the
// game's real renderer is, and which folders may not be a source. Nothing on disk is
// changed here.
#include "launcher/base/text.h"

namespace launcher {

struct Profile;

struct SourceInfo {
    int edition = -1;          // -1 nothing recognised, 0 GOG 1.40, 1 RF/CD 1.40
    Text exe;                  // the first recognised original program
    Text renderer;             // D3D_Dll.dll, or R3REAL.dll when HD is installed there
    bool hdInstalled = false;  // D3D_Dll.dll is one of the earlier shim builds
};

// -1, 0 or 1. On -1 the reason is kept as the calling thread's last edition error.
int identifyEdition(TextView exe);
// The text the last `identifyEdition` of this thread recorded (empty after a match).
Text lastEditionError();

// Throws the first failed rule's message. `dataFolder` is the launcher's data folder
// (it need not exist yet): the source may neither contain it nor lie inside it.
SourceInfo detectOriginalInstallation(TextView folder, TextView dataFolder);

// The recognised program of profile.source, which must still be the profile's edition:
// "Edition der Quelle hat sich geändert." otherwise.
Text requireSameEdition(const Profile& profile, TextView dataFolder);

}  // namespace launcher
