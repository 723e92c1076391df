#pragma once
// The system folder dialog for the three places where the user names a folder.
#include "launcher/base/text.h"

#include <optional>

#include <windows.h>

namespace launcher {

enum class FolderPurpose {
    Source,     // new profile: the original installation
    ModFolder,  // mod workshop: an unpacked mod folder
    HdImport,   // HD import: an earlier HD installation with HDAssets
};

// The dialog's title for `purpose`.
TextView folderDialogTitle(FolderPurpose purpose);

// Shows the dialog owned by `owner`; the chosen file-system path, or nullopt when the
// user cancelled. Where the dialog cannot be created, throws "Bitte den Ordnerpfad direkt
// eingeben." so that the user types the path into the field instead.
std::optional<Text> pickFolder(HWND owner, FolderPurpose purpose);

}  // namespace launcher
