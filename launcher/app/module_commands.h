#pragma once
// The commands of the module management view (view 10, "MOD-VERWALTUNG"): the checks
// that come first, the questions, and the lock bits of "Fixiert.txt".
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"

#include <cstdint>

namespace launcher {

// Runs command `id` of view 10 for the selected profile.
void manage(int id);

// The record `p` with lock bit `bit` flipped, after its "Fixiert.txt" was replaced through
// `files`; a failed write throws and leaves file and record as they were.
Profile withFlippedLock(FileSeam& files, const Profile& p, std::uint32_t bit);

}  // namespace launcher
