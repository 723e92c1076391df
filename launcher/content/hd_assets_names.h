#pragma once
// Which file names count as content of a kind: the images mods may bring and the files an
// "HDAssets" folder may hold. Shared by the HD packages and the mod workshop, so that both
// accept the same files. Platform-free.
#include "launcher/base/text.h"

namespace launcher {

// ".bmp", ".jpg", ".jpeg", ".png", ".tga", ".pcx" in any letter case.
bool isModImageFile(TextView name);

// An image or one of the four tables ("manifest.tsv", "fonts.tsv", "sprites.tsv",
// "portraits.tsv"), by the last component of `path`, in any letter case.
bool isHdAssetsFile(TextView path);

}  // namespace launcher
