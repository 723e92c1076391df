/*
 * Makes the bytes of the game files around the program: filler files with a given head, the dialog
 * file in three states, the event texts with their encoded file, and small bitmaps. Filler comes
 * from Random streams named by a label, so equal arguments give equal bytes. dialogFile builds on
 * standInFile and then overwrites fixed runs. eventTextFile and decodeEventPayload are a matching
 * pair and must change together.
 */
#include "testworld/gen/game_files.h"

#include "testworld/gen/random.h"

#include <cstring>

namespace testworld {
namespace {

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::size_t kDialogSize = 48 * 1024;
// Byte runs the FXP patch changes (its patch tables are made from these states).
constexpr std::size_t kDialogFxpOffset = 0x1200;
constexpr std::size_t kDialogFxpLength = 40;
// The FXP run ends at 0x1200 + 40 = 0x1228, before this one starts, so filling the S run leaves
// the FXP run as it was.
constexpr std::size_t kDialogOptionSOffset = 0x2A80;
constexpr std::size_t kDialogOptionSLength = 24;

}  // namespace

Bytes standInFile(std::uint64_t seed, std::string_view label, std::string_view head, std::size_t size) {
    Random r(seed, label);
    Bytes b = r.bytes(size);
    // A head longer than the file is cut to the file's size.
    std::memcpy(b.data(), head.data(), std::min(head.size(), size));
    return b;
}

std::vector<std::string> eventTexts(bool fxp) {
    std::vector<std::string> t = {
        "Der Platzwart meldet Frost auf dem Rasen.",
        "Ein Sponsor bietet einen neuen Vertrag an.",
        "Der Trainer der Amateure bittet um ein Gespr\xE4" "ch.",
        "Die Fans fordern neue Flutlichtmasten.",
        "Der Stadionsprecher ist heiser.",
        "Ein Spieler verlangt mehr Gehalt.",
        "Die Zeitung lobt die Abwehr.",
    };
    for (int i = 8; i <= 20; ++i)
        t.push_back("Die Jugendabteilung meldet " + std::to_string(i - 6) + " neue Talente.");
    for (int i = 21; i <= 24; ++i) t.push_back("Der Vorstand tagt am " + std::to_string(i - 18) + ". Spieltag.");
    // The fix patch corrects 20 of the texts; the payload keeps its length, as the game
    // reads the file with the length its header gives.
    if (fxp) {
        // A new wording must keep the sum of the lengths. Texts 3 to 7 change by -2, +5, -1, -1
        // and -1, which adds up to 0; the others keep their own length.
        t[0] = "Der Platzwart meldet Frost auf dem Platz.";
        t[1] = "Ein Sponsor bietet einen neuen Vertrag an!";
        // The literal is split after \xE4 because the c that follows is a hex digit and would be
        // read as part of the escape.
        t[2] = "Der Trainer der Jugend bittet um ein Gespr\xE4" "ch.";
        t[3] = "Die Fans fordern eine neue Flutlichtanlage.";
        t[4] = "Der Stadionsprecher ist krank.";
        t[5] = "Ein Spieler fordert mehr Gehalt.";
        t[6] = "Die Zeitung lobt den Sturm.";
        for (int i = 8; i <= 20; ++i)
            t[i - 1] = "Die Jugendabteilung meldet " + std::to_string(i - 6) + " neue Spieler.";
    }
    return t;
}

Bytes eventTextFile(const std::vector<std::string>& texts) {
    Bytes plain;
    for (const std::string& s : texts) {
        plain.insert(plain.end(), s.begin(), s.end());
        plain.push_back(0);
    }
    const auto p = static_cast<std::uint32_t>(plain.size());
    Bytes b(8 + plain.size());
    put32(b, 0, p);
    const std::uint8_t kept[4] = {0x53, 0x51, 0x01, 0x00};
    std::memcpy(&b[4], kept, 4);
    // The running XOR starts with the low byte of the payload length. The text "AB" has the
    // payload 41 42 00 and length 3, and is stored as 42 00 00.
    std::uint8_t w = static_cast<std::uint8_t>(p);
    for (std::size_t j = 0; j < plain.size(); ++j) {
        w ^= plain[j];
        b[8 + j] = w;
    }
    return b;
}

Bytes decodeEventPayload(const Bytes& file) {
    if (file.size() < 8) return {};
    const std::uint32_t p = file[0] | file[1] << 8 | file[2] << 16 | static_cast<std::uint32_t>(file[3]) << 24;
    // Bytes behind the payload are ignored; a payload shorter than announced gives an empty
    // result.
    if (file.size() - 8 < p) return {};
    Bytes d(file.begin() + 8, file.begin() + 8 + p);
    // Goes from the end to the start, because each byte needs its left neighbour still encoded. 42
    // 00 00 becomes 42 42 00, and the length 3 then turns the first byte into 41.
    for (std::size_t j = d.size(); j-- > 1;) d[j] ^= d[j - 1];
    if (!d.empty()) d[0] ^= static_cast<std::uint8_t>(p);
    return d;
}

Bytes dialogFile(std::uint64_t seed, DialogState state) {
    // The states share this filler, and the runs below have streams of their own, so the states
    // differ nowhere else.
    Bytes b = standInFile(seed, "dialogs", "RCH\x1A", kDialogSize);
    if (state != DialogState::Plain) {
        Random r(seed, "dialogs-fxp");
        r.fill(&b[kDialogFxpOffset], kDialogFxpLength);
    }
    if (state == DialogState::FxpWithS) {
        Random r(seed, "dialogs-fxp-s");
        r.fill(&b[kDialogOptionSOffset], kDialogOptionSLength);
    }
    return b;
}

Bytes bitmap(std::uint64_t seed, std::string_view label, int width, int height) {
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 10 needs 30 bytes and takes 32.
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    const std::size_t pixels = row * height;
    Bytes b(54 + pixels);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = 24;
    put32(b, 34, static_cast<std::uint32_t>(pixels));
    Random r(seed, label);
    const std::uint64_t colours = r.next();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Two colours in stripes: a plain coat of arms.
            const int shift = ((x / 4 + y / 4) % 2) * 24;
            // A shift of 0 or 24 picks bits 0 to 23 or 24 to 47 of the random number as the
            // colour.
            for (int c = 0; c < 3; ++c)
                b[54 + y * row + x * 3 + c] = static_cast<std::uint8_t>(colours >> (shift + 8 * c));
        }
    return b;
}

}  // namespace testworld
