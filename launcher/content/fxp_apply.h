#pragma once
// Applying the FXP patch to a profile's game folder, and the FXP change job. Platform-free:
// every file step goes through the file seam, and the patch script comes from the caller
// (`fxp::package` in the launcher, a generated script in the tests).
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"

#include <cstdint>
#include <functional>
#include <string>

namespace launcher::fxp {

// The patch script of "1.47.1" (older) or "1.50".
using ScriptSource = std::function<std::string(bool older)>;

// Changes "rasenko3.exe", "deb\MeineDialoge.rch" and "texte\ereignis.saq" of `game` from the
// record's FXP state to `flags` of `version` and updates the record's FXP flags, version and
// program digest. Each file is proved to be in the state the record says before it is
// changed, and after it was written. With `keep` the record's installed version is used and
// only the program is patched, from a program without FXP (it was just rebuilt). Installed
// FXP of another version is removed first (only towards "1.50", and only while the FXP lock
// is clear). Throws; the caller's staged change is then to be discarded.
void applyFxp(FileSeam& files, TextView game, Profile& record, std::uint32_t flags, bool keep, TextView version,
              const ScriptSource& package);

// The FXP change job: the FXP lock must be clear ("Bitte FXP zuerst freigeben."); the
// profile is staged, `applyFxp` runs on the staged game folder, and the copy is swapped in.
// Returns the changed record; the live profile is untouched on any failure.
Profile changeFxp(const ProfileSpace& space, const Profile& p, std::uint32_t flags, TextView version,
                  const ScriptSource& package);

}  // namespace launcher::fxp
