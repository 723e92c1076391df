#pragma once
// The 518 advertising-board pictures of D6.1, taken from the blocks of the community
// program "R3_25-26.exe" (read as a container, never started) at the places the built-in
// banner table names.
#include "launcher/content/block_reader.h"

#include <vector>

namespace launcher::d61 {

// Table "d61_banners" of the build data, in its order; empty when the build has none.
// Throws "Ungültiger Bandenindex." for a row that is not a plain ".bmp" file name with
// numbers and a digest.
std::vector<BlockEntry> bannerTable();

// The messages of the banner blocks: "Ungültiger Bandenindex.", a bzip2 block that
// cannot be unpacked "RF-Bande konnte nicht entpackt werden.", another size
// "Unvollständige RF-Bande.".
BlockMessages bannerMessages();

// Every row's block of the container, unpacked to exactly its size, to `sink` in table
// order (each one before the next is read).
void readBannerContainer(const std::uint8_t* container, std::size_t length, const std::vector<BlockEntry>& rows,
                         const BlockSink& sink);

}  // namespace launcher::d61
