#pragma once
// D6.1's edits of the game program: its module records laid into the program with or
// without Balancing, and the proof that a program is exactly the expected combination of
// D6.1 state, Balancing version and option mask, region by region.
#include "launcher/content/readers.h"

#include <string>
#include <vector>

namespace launcher {

struct Profile;

namespace d61 {

inline constexpr char16_t kProgramMismatch[] =
    u"Die EXE passt nicht zur Mod-Auswahl. Das bisherige Profil bleibt erhalten.";

struct Region {
    std::uint32_t offset = 0, length = 0, option = 0;
};

// The regions of one Balancing version and the digests they are proved against.
struct BalancingRegions {
    Text version;              // "0.5" or "0.5.1"
    std::uint32_t count = 0;   // 22 or 24 options
    std::vector<Region> regions;
    std::vector<std::string> off, on;  // per option: its regions' bytes with the option off / on
    std::string baseBefore, baseAfter; // the program with all regions and the checksum field zeroed
};

struct ProgramFacts {
    // Program sizes: [after D6.1][with Balancing].
    std::uint32_t size[2][2] = {{0, 0}, {0, 0}};
    std::uint32_t checksumOffset = 0;
    std::string plainBefore;   // the unchanged program of GOG 1.40
    std::string plainAfter;    // R2: that program after D6.1
    std::vector<BalancingRegions> balancing;
};

// From the build data (tables "d61", "d61_regions", "editions"); parts the build does not
// supply stay empty and then prove no program.
const ProgramFacts& programFacts();

// kProgramMismatch + " SHA " + the first 12 digits of `digest` unless the bytes' SHA-256
// is `digest` (64 hex digits, compared as the 32 bytes they stand for).
void requireBytesSha256(const Bytes& bytes, std::string_view digest);

// The program is exactly D6.1's expected state (`after`) for the record's edition,
// Balancing version and mask; every failure kProgramMismatch (digests with " SHA "), a
// stored PE checksum that is not the computed one "D6.1 PE-Prüfsumme falsch.".
void verifyD61Program(const Profile& record, const Bytes& program, bool after, const ProgramFacts& facts);
inline void verifyD61Program(const Profile& record, const Bytes& program, bool after) {
    verifyD61Program(record, program, after, programFacts());
}

// Lays the module data's program records (offset u32, length u16, bytes) into `program`,
// which is first resized to D6.1's size (new bytes 0). Without Balancing, records of the
// header area (below 4,096) are skipped and those from 0x4C8000 on are moved down by
// 0x6000. Records must ascend without overlap and end exactly at the balanced size.
// Returns where the records end in `data`.
std::size_t applyProgramRecords(Bytes& program, const Bytes& data, bool balancing, const ProgramFacts& facts);

// Program byte edits for profiles without Balancing (build data "d61_byte_edits"):
// each position must hold its expected byte (kProgramMismatch) and gets the new one.
struct ByteEdit {
    std::uint32_t position = 0;
    std::uint8_t expected = 0, replacement = 0;
};
std::vector<ByteEdit> byteEdits();
void applyByteEdits(Bytes& program, const std::vector<ByteEdit>& edits);

// The three season templates behind the program records, in this order; each a u16 byte
// count and the bytes ("Spielplan beschädigt." when the count runs past the data). The
// module data must end with them: "Unerwartete Patchdaten.".
struct SeasonTemplate {
    Text name;
    Bytes bytes;
};
std::vector<SeasonTemplate> readSeasonTemplates(const Bytes& data, std::size_t at);

}  // namespace d61
}  // namespace launcher
