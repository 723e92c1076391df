#pragma once
// The commands of the module management view (view 10, "MOD-VERWALTUNG"): the checks
// that come first, the questions, and the lock bits of "Fixiert.txt".
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"

#include <windows.h>

#include <cstdint>
#include <optional>

namespace launcher {

// The file types of the package dialog: signed mod packages only.
inline constexpr wchar_t kPackageFilter[] = L"Signiertes Mod-Paket (*.r3mod)\0*.r3mod\0";

// A file dialog for an existing file of the `filter`'s types, opening in the user's documents
// (where downloads and own files land), not in the working folder the launcher was started in
// (its data folder, among the licence texts); nullopt when the user cancelled.
std::optional<Text> pickExistingFile(HWND owner, const wchar_t* title, const wchar_t* filter,
                                     const wchar_t* defaultExtension = nullptr);

// The file dialog of "Datei …" (title "Signiertes Mod-Paket"): an existing ".r3mod" file,
// starting in the user's documents; nullopt when the user cancelled.
std::optional<Text> pickPackageFile(HWND owner);

// "HD-Check" of the catalogue: the report on the selected profile's last game run.
void hdCheckCommand();

// Runs command `id` of view 10 for the selected profile.
void manage(int id);

// The record `p` with lock bit `bit` flipped, after its "Fixiert.txt" was replaced through
// `files`; a failed write throws and leaves file and record as they were.
Profile withFlippedLock(FileSeam& files, const Profile& p, std::uint32_t bit);

}  // namespace launcher
