#pragma once
// Copying a game folder into a profile: the walk with its exclusion rules, the split of
// coat-of-arms files that differ only in letter case, the free-space check before the
// first byte is copied, and the progress the busy view shows. The rules are platform-free
// (game_copy_rules.cpp); the copy itself runs through the file seam (game_copy.cpp).
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"

#include <atomic>
#include <cstdint>

namespace launcher {

enum CopyMode : int {
    kCopyOriginal = 0,      // original installation into a new profile's "Spiel"
    kCopyProfileGame = 1,   // "Spiel" of a profile into a new profile, without "saves"
    kCopyEverything = 2,    // whole folders (staging copies, save games, side folders)
    kCopyLeagueTest = 3,    // "Spiel" of a profile into a league-module test profile
};

// True when the entry at `rel` (relative to the copy's source, '\\'-separated) is left
// out, together with everything below it.
bool copyExcludes(int mode, bool wrapper, TextView rel);

// True when the file at `rel` is a coat-of-arms image whose letter-case twins are split
// (parent folder "Data.r3/Wappen" or "Data.g1/Wappen", extension ".bmp" in any case).
bool isCoatOfArmsImage(TextView rel);

// Progress of the copy phase after `copied` of `total` bytes; -1 when the mode reports none.
int copyProgress(int mode, std::uint64_t copied, std::uint64_t total);

// Free space the copy needs: the files, plus room for the HD files that follow when an
// original installation is copied for a profile with the DirectDraw wrapper.
std::uint64_t copySpaceNeeded(int mode, bool wrapper, std::uint64_t total);

// Copies `source` into `target` (which exists) by the rules of `mode`. Throws the
// German message of the first failure and leaves what was copied so far: callers copy
// into staging folders they remove on failure. Coat-of-arms twins go to the folder
// "Wappen-Varianten" beside `target`. `progress` may be null.
void copyGameTree(FileSeam& files, TextView target, TextView source, bool wrapper, int mode,
                  std::atomic<int>* progress);

}  // namespace launcher
