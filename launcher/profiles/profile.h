#pragma once
// The record of one profile and the rules of its text files ("profil.txt", "Fixiert.txt"),
// over texts only: reading and writing the files is profile_files.h.
#include "launcher/base/text.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace launcher {

// Reference digests of the data supplied with the build (table "reference_digests").
Text referenceDigest(std::string_view key);
inline constexpr std::string_view kRefHd1013 = "hd_1.0.13";
inline constexpr std::string_view kRefHd1020 = "hd_1.0.20";
inline constexpr std::string_view kRefD61Exe = "d61_exe";

struct Profile {
    Text name;                                   // display name, 1-32 characters
    Text exeDigest;                              // SHA-256 of Spiel\rasenko3.exe
    std::uint32_t fxpFlags = 0;                  // 0 = no FXP; bit 0 = installed; more bits = options
    Text fxpVersion;                             // "1.50" or "1.47.1" when fxpFlags != 0
    Text source;                                 // folder of the original installation
    Text folder;                                 // the profile's folder, WITHOUT trailing '\'; not stored
    std::int32_t edition = 0;                    // 0 = GOG 1.40, 1 = RF/CD 1.40
    bool hdMode = true;
    bool workshop = false;                       // game files made by the workshop or D6.1
    bool keptOwnImages = false;                  // result flag of a mod update; never stored
    bool d61 = false;                            // implies workshop
    std::uint32_t balancingMask = 0x3FFFFF;
    std::int32_t displayMode = 0;                // kept as stored; use effectiveDisplayMode()
    Text hdVersion = u"1.0.13";
    Text balancingVersion = u"0.5";
    Text hdDigest = referenceDigest(kRefHd1013);  // SHA-256 of the profile's shim library
    std::uint32_t lock = 0;                      // version lock 0-7 from "Fixiert.txt"
    std::uint32_t balancingCount = 22;           // 22 or 24

    bool operator==(const Profile&) const = default;
};

// "profil.txt" text (already decoded from its bytes) and, when the file exists, the
// "Fixiert.txt" text to a validated record whose folder is `folder`. Throws
// "Unbekannter FXP-Stand.", "Ungültige Versionssperre." or "Ungültige Profildaten: " + folder.
Profile parseProfile(TextView profileText, const std::optional<Text>& lockText, TextView folder);

// The "profil.txt" text of `p` (marker rules, every line ending in a line feed). Throws
// "Ungültige Profildaten: " + folder for a record that would not load back.
Text formatProfile(const Profile& p);

// Marker written for `p`: RF1, RFW1, RF2, RFW2, RF3, RFW3, RFD2 or RFD3.
Text profileMarker(const Profile& p);

// Throws "Ungültige Profildaten: " + p.folder unless `p` keeps every invariant of a
// loaded profile.
void validateProfile(const Profile& p);

// Raw bytes of one of the launcher's small text files (UTF-16LE, no byte-order mark) to
// text: "Beschädigte Profildatei." for an odd size or more than 4,094 bytes,
// "Profildatei unlesbar." for a text holding U+0000.
inline constexpr std::size_t kMaxProfileTextBytes = 4094;
Text profileTextFromBytes(std::string_view bytes);

// "Fixiert.txt" content of a lock value (one digit, no line break).
Text lockFileText(std::uint32_t lock);

// Display mode as used: the stored value when it is 0, 1 or 2, else 0 (windowed). Old or
// hand-edited files may hold anything; the value indexes three-entry tables.
int effectiveDisplayMode(std::int32_t stored);
// The mode `step` places after the effective mode, wrapping around in 0-2.
int stepDisplayMode(std::int32_t stored, int step);

// Status texts of the module rows.
Text hdStatusText(const Profile& p);
Text balancingStatusText(const Profile& p);
Text bundesligaStatusText(const Profile& p);
Text fxpStatusText(const Profile& p);
// Rows shown without a profile.
inline constexpr char16_t kHdStatusNoProfile[] = u"Auto-Download";
inline constexpr char16_t kBalancingStatusNoProfile[] = u"Enthalten";
inline constexpr char16_t kBundesligaStatusNoProfile[] = u"Experimentell";
inline constexpr char16_t kFxpStatusNoProfile[] = u"GitHub 1.50";

}  // namespace launcher
