#pragma once
// The path rules every file operation of the launcher goes through.
//
// `checkSafePath` guards absolute paths: local (drive letter), short enough for every
// Win32 call we make, and free of links and junctions, so that no folder the user or
// another program prepared can redirect a copy, a rename or a deletion elsewhere.
// `checkSafeRelativeName` guards relative paths that come from outside (mod archives,
// mod folders): every component must be a plain Windows file name.
//
// The lexical rules and the decisions over file attributes are platform-free and
// host-tested through `PathProbe`; the file seam is the probe of the profile protocol and
// the game copy, on both builds alike.
#include "launcher/base/text.h"

#include <cstdint>

namespace launcher {

class FileSeam;

// What the file system says about one prefix of a checked path.
struct PathProbe {
    struct Attributes {
        bool ok = false;               // GetFileAttributesW succeeded
        std::uint32_t error = 0;       // its last error when it did not
        std::uint32_t attributes = 0;  // the attribute bits when it did
    };
    virtual ~PathProbe() = default;
    virtual Attributes attributes(TextView prefix) const = 0;
    // Asked only for the prefix "Z:\home" when it reports a reparse point: true when the
    // process runs under Wine and the prefix is the mount point through which Wine
    // shows the Unix /home folder (a directory tagged as mount point that holds no
    // reparse data), which is not a link anybody made.
    virtual bool isWineHomeMount(TextView prefix) const = 0;
    // Asked for prefixes that exist, are no folder and carry no reparse bit: whether
    // opening the prefix reaches another file (a Unix file link under Wine looks like a
    // plain file).
    enum class Linked { no, yes, cannotTell };
    virtual Linked linked(TextView prefix) const = 0;
};

// Longest absolute path the launcher accepts: room below MAX_PATH (260) for the
// terminating zero and the suffixes of staging names.
inline constexpr std::size_t kMaxSafePathLength = 257;

// Throws `Failure` unless `path` is safe by the rules above, asking `probe` about each
// prefix below the drive root.
void checkSafePath(TextView path, const PathProbe& probe);

// The same for a path inside `checkedFolder`, a folder the caller has just checked with
// the same probe (the folder of a listing it walks): every lexical rule over the whole
// path, but the probes only for the components below that folder, so that a listing of
// many entries probes its folder's prefixes once, not once per entry. A path that is not
// inside `checkedFolder` (by its exact spelling) is probed whole.
void checkSafePathBelow(TextView checkedFolder, TextView path, const PathProbe& probe);

// The same for a file inside `checkedFolder` that the caller then reads only through
// `FileSeam::readFile`, which refuses a link on the very handle it reads from: the file
// itself is not probed beforehand as well (each probe of a file opens it; at start-up
// that doubled the cost of every profile).
void checkSafeFileToReadBelow(TextView checkedFolder, TextView file, const PathProbe& probe);

// The same with the file seam as the probe.
void checkSafePath(FileSeam& files, TextView path);
void checkSafePathBelow(FileSeam& files, TextView checkedFolder, TextView path);
void checkSafeFileToReadBelow(FileSeam& files, TextView checkedFolder, TextView file);

// The same against the real file system (Win32 shell only).
void checkSafePath(TextView path);

// Throws `Failure` unless every component of the relative path `name` (separated by
// '\\' or '/') is an acceptable Windows file name.
void checkSafeRelativeName(TextView name);

}  // namespace launcher
