#pragma once
// Proves that the game files of a profile's "Spiel" folder are exactly in the state its
// record says (FXP options, HD, Balancing, D6.1, shim build) before anything relies on
// them. The decision which file must have which digest is platform-free (`fileCheckPlan`);
// `checkProfileFiles` runs the plan against the disk and changes nothing.
#include "launcher/base/text.h"

#include <cstdint>
#include <vector>

namespace launcher {

struct Profile;

// True for 0 (no FXP) or an installed flag set that the FXP version knows.
bool validFxpFlags(std::uint32_t flags, TextView fxpVersion);

struct FileCheckStep {
    enum class Kind {
        Digest,     // requireSha256(file, digests[0])
        OneOf,      // the file's digest is one of `digests`, else `message`
        SaveFolder  // the path check, then a folder, else "Spielstandordner fehlt."
    };
    Kind kind = Kind::Digest;
    Text file;                 // relative to the game folder
    std::vector<Text> digests;
    Text message;              // OneOf only
};

// The checks for `p` in their order. Throws "FXP-Auswahl ungültig." for flags that no
// FXP version has. A digest the build data lacks is empty and never matches.
std::vector<FileCheckStep> fileCheckPlan(const Profile& p);

class FileSeam;

// Runs the plan on p.folder + "\Spiel", reading through `files`; throws the first failed
// check's message. A file that is a link or cannot be read: "Datei nicht lesbar: " + path.
void checkProfileFiles(FileSeam& files, const Profile& p);
// The same on the real file system (Win32 shell).
void checkProfileFiles(const Profile& p);

// SHA-256 (64 lower-case hex digits) of the file at `path`, read through `files`;
// "Datei nicht lesbar: " + path for a link or a failed read.
Text seamFileSha256(FileSeam& files, TextView path);

}  // namespace launcher
