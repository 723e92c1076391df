#pragma once
// The mod workshop ("Mod-Werkstatt"): loose files of an unpacked mod folder put into a new
// copy of a profile, never into the profile itself. The classifier decides which game
// content a mod may bring (HD packages use it too); the preview walks the folder and fixes
// the digests of every source and every target; the build copies the profile, checks that
// nothing changed since the preview and adds the files with a report "Werkstatt.txt".
// Everything runs through the file seam, so the whole protocol is tested on the host and
// every step of the build can be failed or interrupted.
#include "launcher/base/text.h"
#include "launcher/content/hd_assets_names.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"

#include <vector>

namespace launcher {

// Whether a mod may install the file at `rel` (relative to the game folder): known kinds of
// content in their known game folders only, "HDAssets" only with HD on. Empty, rooted and
// single-component paths are refused; a component that is no plain file name throws the
// message of `checkSafeRelativeName`.
bool classifyModFile(TextView rel, bool hdOn);

struct WorkshopEntry {
    Text rel;            // relative to the mod folder and to the game folder
    Text targetDigest;   // of the profile's file at preview time; empty: it did not exist
    Text sourceDigest;   // of the mod file at preview time
};

// What a preview found; the build uses exactly this.
struct WorkshopPlan {
    Text folder;                        // the chosen mod folder; empty: a plain copy
    std::vector<WorkshopEntry> entries; // sorted by `workshopPathLess`
    unsigned replaced = 0;
    unsigned identical = 0;
    unsigned created() const { return static_cast<unsigned>(entries.size()) - replaced - identical; }
};

// Relative paths compared component by component in code-unit order.
bool workshopPathLess(TextView a, TextView b);

// One line per entry ("Neu         ", "Identisch   " or "Ersetzt     ", the path, CR LF),
// each followed by its source digest when `withDigests`.
Text workshopReport(const WorkshopPlan& plan, bool withDigests);

// The text of "Werkstatt.txt".
Text workshopProtocol(const WorkshopPlan& plan, TextView newName, TextView sourceName, TextView sourceFolderName,
                      bool copySaves);

// The preview of `folder` for `profile` (job "Vorschau vorbereiten"): the profile's file
// check, then every file of the folder classified, hashed and compared with its target in
// the profile's game folder. An empty folder text gives an empty plan. Throws the first
// refusal's German text; reports progress through the space.
WorkshopPlan prepareWorkshopPlan(const ProfileSpace& space, const Profile& profile, TextView folder);

// The workshop profile: a new profile `name` copied from `source` (save games when
// `copySaves`) plus the files of `plan`, each proved against the digests of the preview.
// Returns the record with its final folder; on any failure nothing of it stays.
Profile buildWorkshopProfile(const ProfileSpace& space, const Profile& source, const WorkshopPlan& plan,
                             TextView name, bool copySaves);

}  // namespace launcher
