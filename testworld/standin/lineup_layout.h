#pragma once
// What the world's game program, its logic R3Game.dll and the tests agree on for the team
// line-up screen that the shim's line-up overlay reads: the code regions its build checks
// cover, the class tables, the screen's and cards' fields, the player and club records,
// the squad the screen shows, the palette and flag files. The generator
// (testworld/gen/lineup_build) writes the code side, the palette files and the flag
// archive; the logic (testworld/standin/lineup_screen) lays out the objects at run time.
#include <cstdint>

namespace standin_lineup {

using u32 = std::uint32_t;

struct Region {
    const char* check;  // "lineup": the overlay itself; "colours": the club's shirt colours
    u32 address;
    u32 length;
};
// The first four of the overlay's own regions are shared with the portrait fix's regions
// (testworld/gen/portrait_build), which writes them.
inline constexpr Region kRegions[] = {
    {"lineup", 0x81E734, 64},   {"lineup", 0x832964, 64},  {"lineup", 0x48E47B, 83},
    {"lineup", 0x707613, 36},   {"lineup", 0x707699, 39},  {"lineup", 0x707725, 36},
    {"colours", 0x50A3EE, 37},  {"colours", 0x6E4EAC, 96}, {"colours", 0x6E4DB6, 201},
    {"colours", 0x8A6B54, 96},
};

// Class tables (an object's first field).
inline constexpr u32 kClassLineupScreen = 0x81E734;
inline constexpr u32 kClassCard = 0x832964;
inline constexpr u32 kClassPlayerPopup = 0x827154;   // the player's details, (60,30)-(580,450)
inline constexpr u32 kClassTacticsPopup = 0x83349C;  // a small panel of the line-up screen
inline constexpr u32 kClassPlain = 0x80E500;         // any other screen (ui_layout.h's windows)

// The line-up screen object.
inline constexpr u32 kScreenId = 32;            // non-zero for a usable screen
inline constexpr u32 kCardsOffset = 1392;       // 18 card controls of 244 bytes
inline constexpr u32 kCardSize = 244;
inline constexpr u32 kClubPointer = 0x4B80;     // -> the club record
inline constexpr u32 kScreenObjectSize = 0x5000;
inline constexpr unsigned kSlots = 18, kStarters = 11;

// A card control (also the actor the game drags, and the popups' object head).
inline constexpr u32 kCardId = 36;       // 16 bits: 2510 + slot
inline constexpr u32 kFlags = 64;        // bit 28 (bit 4 of byte 67): alive, counts
inline constexpr u32 kParent = 80;
inline constexpr u32 kRect = 84;         // left, top, right, bottom (logical 640 x 480)
inline constexpr u32 kCardText = 184;    // -> the text; its length (32 bits) 8 bytes before it
inline constexpr u32 kCardPlayer = 218;  // 16 bits
inline constexpr u32 kCardPosition = 220;
inline constexpr u32 kCardValue = 226;   // tenths
inline constexpr u32 kCardFirstId = 2510;
inline constexpr int kCardWidth = 99, kCardHeight = 24;

// The game's player records, by player id; the first 16 bits repeat the id.
inline constexpr u32 kPlayerTable = 0xC02550;
inline constexpr u32 kPlayerSize = 852;
inline constexpr u32 kPlayerFaceA = 94, kPlayerFaceB = 95;  // face selection bytes
// The club id is 16 bits at + 100 (+ 102 is zero); the shirt number is the byte at + 103,
// so a 32-bit read at + 100 takes the number along.
inline constexpr u32 kPlayerClub = 100, kPlayerNumber = 103, kPlayerNation = 105;

// The club record (261 bytes): + 224 shirt (low nibble palette number, high nibble
// pattern - 1), + 227 second colour (palette number), + 255 / + 256 the club id (high, low).
inline constexpr u32 kClubRecordSize = 261;
inline constexpr std::uint16_t kClubId = 23;
inline constexpr std::uint8_t kClubShirtByte = 0x13;  // palette 3, pattern 2 (stripes)
inline constexpr std::uint8_t kClubSecondByte = 10;   // palette 10
inline constexpr std::uint16_t kLoanClubId = 57;      // one starter's own club

// The palette files "Palette\pal%02u_viper.pal" (00..12): entry 6 of each (0xRRGGBB).
inline constexpr unsigned kPalettes = 13;
inline constexpr u32 kPaletteColours[kPalettes] = {0x101010, 0xF0F0F0, 0x1E3C96, 0xC8102E, 0x00843D, 0xFFD100, 0x6C1D45,
                                                  0xFF6A13, 0x5BC2E7, 0x4B2E1A, 0xFFFFFF, 0x7A7A7A, 0x00205B};

// The flag archive "Archives\flaggen.cpr": 117 8-bit BMPs of 17 x 13 (1078-byte header)
// at offsets the build data lists (table lineup_build).
inline constexpr u32 kFlagArchiveSize = 1652558;
inline constexpr unsigned kFlagCount = 117;
inline constexpr int kFlagWidth = 17, kFlagHeight = 13;

// One card of the screen as the game sets it up.
struct Card {
    std::uint16_t player;
    const char* name;  // code page 1252
    std::uint16_t position;  // 1..10: TO LI IV LV RV RM LM DM OM ST
    std::uint16_t value;     // tenths
    std::uint8_t number, nation, face_a, face_b;
    std::uint16_t club;
    int left, top;
};
// Slots 0..10 are the starters (a 4-4-2, goal at the bottom), 11..17 the substitutes at
// left 530, top 26 x slot - 233. A starter's card text is the player's name, a
// substitute's two lines: the name, CR LF, the player's position label (kPositionLabels).
// Slot 0's name has a comma ("Surname, First name");
// slot 4 has no face (bit 2 of face byte A), slot 8 none either (face byte B's low bits 7);
// slot 10 plays for another club.
inline constexpr Card kCards[kSlots] = {
    {101, "Brandt, Lukas", 1, 78, 1, 0, 0x01, 0x12, kClubId, 210, 242},
    {102, "M\xFCller", 4, 64, 2, 0, 0x00, 0x03, kClubId, 20, 186},
    {103, "Schr\xF6" "der", 3, 71, 4, 12, 0x02, 0x21, kClubId, 145, 186},
    {104, "Yilmaz", 3, 69, 5, 88, 0x03, 0x04, kClubId, 275, 186},
    {105, "Kowalski", 5, 58, 3, 33, 0x04, 0x00, kClubId, 400, 186},
    {106, "Hoffmann", 7, 66, 11, 0, 0x01, 0x05, kClubId, 20, 128},
    {107, "Becker", 8, 73, 6, 0, 0x02, 0x16, kClubId, 145, 128},
    {108, "Demir", 9, 999, 10, 101, 0x00, 0x31, kClubId, 275, 128},
    {109, "Wagner", 6, 62, 7, 0, 0x03, 0x07, kClubId, 400, 128},
    {110, "Okafor", 10, 81, 9, 40, 0x01, 0x32, kClubId, 145, 70},
    {111, "Lindqvist", 10, 77, 19, 116, 0x02, 0x26, kLoanClubId, 275, 70},
    {112, "Zimmermann, Jan", 1, 55, 12, 0, 0x00, 0x00, kClubId, 530, 53},
    {113, "Jankowski", 3, 52, 13, 33, 0x01, 0x01, kClubId, 530, 79},
    {114, "Fischer", 4, 49, 14, 0, 0x02, 0x02, kClubId, 530, 105},
    {115, "N'Diaye", 8, 57, 15, 70, 0x03, 0x03, kClubId, 530, 131},
    {116, "Richter", 6, 50, 16, 0, 0x00, 0x14, kClubId, 530, 157},
    {117, "Bauer", 9, 46, 17, 0, 0x01, 0x15, kClubId, 530, 183},
    {118, "Sch\xE4" "fer", 10, 60, 18, 0, 0x02, 0x06, kClubId, 530, 209},
};

inline constexpr const char* kPositionLabels[11] = {"", "TO", "LI", "IV", "LV", "RV", "RM", "LM", "DM", "OM", "ST"};

// The game's own picture of the screen (logical pixels, 0xAARRGGBB).
inline constexpr int kPitchLeft = 7, kPitchTop = 23, kPitchRight = 516, kPitchBottom = 480;
inline constexpr std::uint32_t kGrass = 0xFF2E8B3A, kGrassStripe = 0xFF38A046, kPitchLine = 0xFFF0F0F0;
inline constexpr std::uint32_t kCardColour = 0xFFE8E0C8, kSelectedColour = 0xFFFFD100;
inline constexpr std::uint32_t kOtherScreenColour = 0xFF1C2A4A;
// The button that switches between the line-up and the other screen.
inline constexpr int kButtonLeft = 540, kButtonTop = 440, kButtonRight = 630, kButtonBottom = 470;
// The popups' rectangles.
inline constexpr int kPopupLeft = 60, kPopupTop = 30, kPopupRight = 580, kPopupBottom = 450;
inline constexpr int kTacticsLeft = 140, kTacticsTop = 300, kTacticsRight = 380, kTacticsBottom = 400;

// Two other layouts of the screen (switched by wParam 6 and 7 below): the goalkeeper's card
// lower than a starter's card may lie (the overlay cannot draw such a screen), and a
// substitute away from its place in the column (the overlay leaves that slot out).
struct Shift {
    unsigned slot;
    int left, top;
};
inline constexpr Shift kKeeperLow = {0, 210, 250};
inline constexpr Shift kSubstituteOut = {13, 536, 105};

// Posted to the game window: wParam 1 the line-up screen, 2 the other screen, 3 the
// tactics popup, 4 the player popup of slot lParam, 5 report the last pointer position,
// 6 the keeper's card low or back, 7 the substitute out of the column or back.
inline constexpr unsigned kSceneMessage = 0x8000 + 0x2C;  // WM_APP + 0x2C

}  // namespace standin_lineup
