/*
 * Lists the files of several small mod folders, each with its path, bytes and a note on what it
 * stands for. Mods collects them in the order of the calls, and its helpers differ only in where
 * the bytes come from. The first two folders hold content meant to be taken; each later one is
 * built around a single reason for refusal. Nothing is written to disk here.
 */
#include "testworld/gen/mod_folders.h"

#include "testworld/gen/game_files.h"
#include "testworld/gen/hd_images.h"

#include <string_view>

namespace testworld {
namespace {

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct Mods {
    std::uint64_t seed;
    std::vector<ModFile> files;
    void add(const std::string& mod, const std::string& rel, Bytes bytes, const std::string& standsFor) {
        files.push_back({"mods/" + mod + "/" + rel, std::move(bytes), standsFor});
    }
    void picture(const std::string& mod, const std::string& rel, int size, const std::string& standsFor) {
        // The label holds folder and path, so pictures of the same size still get separate
        // drawings.
        add(mod, rel, bitmap(seed, mod + "/" + rel, size, size), standsFor);
    }
    void data(const std::string& mod, const std::string& rel, std::string_view head, const std::string& standsFor) {
        add(mod, rel, standInFile(seed, mod + "/" + rel, head, 2048), standsFor);
    }
};

}  // namespace

std::vector<ModFile> modFolderFiles(std::uint64_t seed, const Bytes& profileWappen) {
    Mods m{seed, {}};
    // Every accepted kind in its game folder, the folder names in the letter case mods use.
    const std::string good = "vereinsmod";
    m.add(good, "README.md", text("# Vereinsmod\nInhalt in den Spielordner kopieren.\n"), "the mod's own read-me (skipped)");
    // Passed through byte for byte, because the case rests on equality with the profile's file;
    // Verein02 below is the one that differs.
    m.add(good, "Data.r3/Wappen/Verein01.bmp", profileWappen, "coat of arms identical to the profile's");
    m.picture(good, "Data.r3/Wappen/Verein02.bmp", 16, "coat of arms replacing the profile's");
    m.picture(good, "Data.r3/Wappen/Verein99.bmp", 16, "new coat of arms");
    // The literal is split because the e of "extra" is a hex digit and would be read as part of
    // the \x01 escape.
    m.data(good, "Archives/extra.cpr", "CPR\x01""extra", "graphics archive");
    m.data(good, "Data/liga.dat", "LIGA", "league data");
    m.data(good, "Data.g1/spieler.sav", "R3DATA", "player data");
    m.data(good, "data.org/stadion.tex", "TEX", "stadium texture list (folder in lower case)");
    m.add(good, "Data.r3/namen.txt", text("Vereinsnamen\r\n"), "team names");
    m.add(good, "Texte/pressetexte.txt", text("Pressetexte\r\n"), "press texts");
    m.add(good, "Ansprachen/kabine.TXT", text("Kabinenansprache\r\n"), "team talks (extension in upper case)");
    m.data(good, "sounds/tor.wav", "RIFF", "goal sound");
    m.data(good, "Fanwaves/gesang.wav", "RIFF", "fan chant");
    m.picture(good, "portrait/spieler.bmp", 8, "portrait");
    // The pixel count must equal width times height, here 4 * 4 of one colour.
    m.add(good, "Banden/bande01.tga", tgaFile(std::vector<std::uint32_t>(4 * 4, 0xFF336699u), 4, 4), "board picture");
    m.picture(good, "Buildingmaps/halle.bmp", 8, "building map");
    m.picture(good, "Buttons/knopf.bmp", 8, "button");
    m.add(good, "Cursor/zeiger.png", pngFile(std::vector<std::uint32_t>(4 * 4, 0xFFFFCC00u), 4, 4), "cursor");
    m.picture(good, "Effekte/regen.bmp", 8, "effect");
    m.picture(good, "Fonts/schrift.bmp", 8, "font picture of the game");
    m.picture(good, "Palette/farben.bmp", 8, "palette");
    m.picture(good, "Res/hintergrund.bmp", 8, "resource picture");
    m.picture(good, "Support.gfx/logo.bmp", 8, "support graphics");

    // For a profile with HD: a font table (fonts.tsv: name, picture, hash of the native strip)
    // and the picture it names; the same folder stops the preview of a profile without HD.
    const std::string hd = "hd-schrift";
    // The table names its picture relative to HDAssets, so "fonts/klein.png" must match the path
    // of the next entry.
    m.add(hd, "HDAssets/fonts.tsv",
          text("# font\treplacement\tnative hash\nfont-small\tfonts/klein.png\t0123456789abcdef\n"), "HD font table");
    m.add(hd, "HDAssets/fonts/klein.png", pngFile(std::vector<std::uint32_t>(8 * 8, 0xFF000000u), 8, 8), "HD font strip");
    m.picture(hd, "Res/hd-knopf.bmp", 8, "resource picture");

    // One refusal each.
    m.add("lose-datei", "README.txt", text("Bild in den Spielordner legen.\n"), "read-me (skipped)");
    m.picture("lose-datei", "Verein.bmp", 16, "a picture outside every game folder (refused)");
    // An acceptable picture beside the program, so that the refusal cannot come from a folder with
    // nothing to import.
    m.picture("programm", "Data.r3/Wappen/Verein98.bmp", 16, "new coat of arms");
    m.data("programm", "Data.r3/werkzeug.exe", "MZ\x90", "a program in a data folder (refused)");
    m.data("bibliothek", "Res/hook.dll", "MZ\x90", "a library among the pictures (refused)");
    m.data("spielstand", "saves/Spielstand9.sav", "R3SAVE9", "a save game (refused)");
    // Two entries in this list, but a single file on a file system that ignores letter case; there
    // the second would overwrite the first and the case would be lost.
    m.picture("gross-klein", "Res/A.bmp", 8, "picture");
    m.picture("gross-klein", "Res/a.bmp", 8, "picture differing from Res/A.bmp only in letter case (refused)");
    m.add("nur-liesmich", "LIESMICH.txt", text("Nichts zu importieren.\n"), "only a read-me (refused: no game files)");
    return m.files;
}

}  // namespace testworld
