#pragma once
// Copying a whole profile into a staged new one: its game folder (without the save games,
// which follow only when asked), the side folders beside it and the mod notes. Used by
// every builder that starts from an existing profile (the workshop copy, the window-mode
// rescue profile). Runs through the file seam; platform-free.
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"

#include <atomic>

namespace launcher {

// Copies `source`'s game folder into `game` (which exists; everything but the top-level
// "saves"), creates game\"saves" and fills it from the source's when `copySaves`, then
// the side folders "Wappen-Varianten", "HD-Pause", "Original-DDraw" and the files
// "Balancing.r3mod", "Werkstatt.txt", "Mod-Update.txt" of the source's profile folder
// where they exist into record.folder. Throws the first failure's German text and leaves
// what was copied: callers copy into staging folders they remove on failure.
void copyProfileContent(FileSeam& files, const Profile& record, const Profile& source, TextView game, bool copySaves,
                        std::atomic<int>* progress);

}  // namespace launcher
