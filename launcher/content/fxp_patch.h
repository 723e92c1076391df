#pragma once
// The FXP patch's own tables, taken out of its release archive: the installer's patch script
// (raw deflate at a known place of an archive of known size and digest), its three sections
// "$Exe", "$Rch" and "$Saq", and how their lines change a file from one option set to
// another. Platform-free: everything here works on bytes in memory; the files are read and
// written by `applyFxp` (fxp_apply.h).
//
// Every check fails with kFxpMismatch: the script comes from outside, so a malformed line
// must never touch a byte, and a file that is not in the state a line expects means the
// profile is not what its record says.
#include "launcher/base/text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace launcher::fxp {

inline constexpr char16_t kFxpMismatch[] =
    u"Der FXP-Patch passt nicht zu diesen Dateien. Das bisherige Profil bleibt erhalten.";

// Option bits of a profile's FXP flags.
inline constexpr std::uint32_t kFxpBase = 1;     // group B, "Fehlerkorrekturen aktivieren (Grundpaket)"
inline constexpr std::uint32_t kFxpOptionS = 8;  // group S

// One supported FXP release, as the build data names it.
struct Release {
    Text version;               // "1.50" or "1.47.1"
    std::uint64_t size = 0;     // of the release archive
    std::string sha256;         // of the release archive, 64 lower-case hex digits
    std::size_t scriptPos = 0;  // raw deflate data of the patch script in the archive
    std::size_t compressed = 0;
    std::size_t scriptLength = 0;
    std::size_t exeLines = 0;   // patch lines the "$Exe" and "$Rch" sections must hold
    std::size_t rchLines = 0;
    std::size_t saqLines = 0;   // text patch lines of "$Saq"
};

// The release of "1.47.1" (older) or "1.50"; throws kFxpMismatch when the build data lacks it.
const Release& release(bool older);

// Whether patch group `group` is active for `flags`; any letter but B L A S W E throws.
bool groupActive(char group, std::uint32_t flags);

// The patch script out of a release archive: exactly the release's size and digest, then the
// deflate data at its position inflated to exactly the script length.
std::string scriptFromArchive(std::string_view archive, const Release& r);

// The text from `marker` ("$Exe = @{") up to the next "$" after it (or the end).
std::string_view section(std::string_view script, std::string_view marker);

struct BytePatch {
    char group = 0;
    std::uint32_t offset = 0;
    std::string oldBytes, newBytes;
};
// Every line of a "$Exe" or "$Rch" section that contains "Offset = 0x", with its fields.
std::vector<BytePatch> bytePatches(std::string_view section);

// Takes `data` from the state of `from` to that of `to`: every line's bytes must be in the
// `from` state (new when its group is active there, else old) before anything changes; the
// section must have exactly `expected` lines. `data` is unchanged when this throws.
void applyByteSection(std::string& data, std::string_view section, std::uint32_t from, std::uint32_t to,
                      std::size_t expected);

struct TextPatch {
    std::uint32_t nr = 0;  // record number, counted from 1
    std::string oldText, newText;
};
// Every line of a "$Saq" section that contains "@{ Nr = ", with its fields.
std::vector<TextPatch> textPatches(std::string_view section);

// The decoded payload of an event text file (8-byte header, first 4 bytes the payload
// length P, then P chain-encoded bytes); requires 0 < P <= size - 8.
std::string decodeEvents(std::string_view file);
// Encodes `payload` (its length must be the file's P) back into the file image.
void encodeEvents(std::string& file, std::string_view payload);

// Installs (or, with installing false, removes) the texts of the "$Saq" section in a decoded
// payload: exactly `expected` lines, each record exactly in its old state, the payload's
// length unchanged in the end. `payload` is unchanged when this throws.
void applyTextSection(std::string& payload, std::string_view section, bool installing, std::size_t expected);

}  // namespace launcher::fxp
