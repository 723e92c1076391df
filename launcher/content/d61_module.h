#pragma once
// The Bundesliga module D6.1 put into a staged game folder: the signed module package, the
// 518 banner pictures, the edited program, the new "Data.g4" out of the raw data archive,
// and the checks of a finished D6.1 game folder and profile. Platform-free: every file step
// goes through the file seam, and every table the steps prove files against comes in as
// `d61::Tables` (the build data's by default, small ones in the tests).
#include "launcher/content/block_reader.h"
#include "launcher/content/d61_data.h"
#include "launcher/content/d61_program.h"
#include "launcher/content/d61_source.h"
#include "launcher/content/fxp_apply.h"
#include "launcher/content/mod_package.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace launcher {
namespace d61 {

inline constexpr char16_t kNotAvailable[] = u"D6.1 ist in diesem Launcher noch nicht verfügbar.";

// Everything the D6.1 steps prove files against.
struct Tables {
    InputFact rawArchive;       // "RF-Rohfile 2026/27"
    InputFact bannerProgram;    // "R3_25-26.exe"
    std::vector<DataRow> data;  // the 877 files of "Data.g4"
    std::vector<BlockEntry> banners;  // the 518 pictures of "Banden"
    std::vector<ByteEdit> byteEdits;  // the program edits without Balancing
    std::vector<LandDeutEdit> landDeut;
    ProgramFacts program;
    Text r1;  // the program of a D6.1 profile that carries no d61 flag
    // The module package: the zlib stream's exact length and the inflated data's limit.
    std::uint32_t moduleDataLength = 7332;
    std::uint32_t moduleDataLimit = 25829;
};

// The build data's tables (read once).
const Tables& builtInTables();

// The 477 pictures of "D61-Banden.sha256" in their order: "kom1.bmp" … "kom440.bmp",
// "kom999.bmp", "Bande01.bmp" … "Bande36.bmp".
std::vector<Text> bannerDigestNames();

// The banner source of a chosen file: the folder of a "kom1.bmp" (in any letter case),
// else the file itself (the program "R3_25-26.exe").
Text bannerSourceOf(TextView chosen);

// The job's progress in percent; empty: none.
using Progress = std::function<void(int percent)>;

}  // namespace d61

// The module data out of the module archive: the stored member "Bundesliga.r3mod", the
// envelope with its signature (`verify`), the body's fields ("bundesliga", "0.5.1" → "6.1",
// an expiry after `now`, one data block of the fixed length, the body's end), the zlib
// stream inflated. "Unpassendes oder beschädigtes Mod-Paket.", "Signatur ungültig",
// "Update abgelaufen".
Bytes openModulePackage(const Bytes& archive, const modules::SignatureCheck& verify, std::int64_t now,
                        const d61::Tables& tables = d61::builtInTables());
// The same with the launcher's signature key and the clock (Win32 shell).
Bytes openModulePackage(const Bytes& archive);

// Puts the 518 pictures into game\"Banden": from the folder `source`, or out of the blocks
// of the program `source` (proved by `checkBannerProgram` first), each proved by its digest.
void importBanners(FileSeam& files, TextView source, TextView game, const d61::Tables& tables = d61::builtInTables());

// D6.1 into the staged game folder `game` of `record`: the program edited (FXP 1.50 taken
// out and put back through `fxpScript`), "Data.g4" built from the raw data archive at
// `rawArchive` (read once, as a stream), the three season templates out of `data`; then
// `checkD61Files`. The record takes d61, workshop, lock 7 and the new program digest.
void applyD61(FileSeam& files, TextView game, Profile& record, TextView rawArchive, const Bytes& data,
              const fxp::ScriptSource& fxpScript, const d61::Progress& progress = {},
              const d61::Tables& tables = d61::builtInTables());

// The program at `program` and the 877 files of "Data.g4" beside it; `record` may be null
// (a chosen program file). "Unbekannter D6.1-Stand. Bei kombinierten Profilen im
// Vereinsheim prüfen.", "D6.1 · Datei fehlt oder weicht ab: Data.g4/" + path. Progress
// (k + 1) × 100 / 877 after file k.
void checkD61Files(FileSeam& files, TextView program, const Profile* record, const d61::Progress& progress = {},
                   const d61::Tables& tables = d61::builtInTables());

// Every picture of game\"Banden" against its digest.
void checkD61Banners(FileSeam& files, TextView game, const d61::Tables& tables = d61::builtInTables());

// A D6.1 profile: `checkD61Files` on its program, then, for a workshop profile, its
// pictures against its "D61-Banden.sha256" (read, never written) or the banner table.
void checkD61Profile(FileSeam& files, const Profile& record, const d61::Progress& progress = {},
                     const d61::Tables& tables = d61::builtInTables());

// The check of a chosen program file ("Bundesliga D6.1 prüfen"): `checkD61Files` without a
// record, then `checkD61Banners` on the file's folder.
void checkD61ProgramFile(FileSeam& files, TextView program, const d61::Progress& progress = {},
                         const d61::Tables& tables = d61::builtInTables());

inline constexpr char16_t kD61CheckPassed[] =
    u"Bundesliga D6.1 · Dateiprüfung bestanden\n\nGOG 1.40 mit passender Mod-Auswahl und 877 Dateien in Data.g4 "
    u"geprüft. Alle 518 RF-Bandenbilder stimmen überein.";

}  // namespace launcher
