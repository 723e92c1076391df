// Path rules, original-installation detection and the profile file check against the
// generated test world (R3_BIN_DIR\world, written by `r3tool world` at build time) under
// Wine. The folder link the path rules must refuse is made by the generator on the Unix
// side (std::filesystem::create_directory_symlink, i.e. `ln -s real via-link`): Wine
// cannot create links itself, but reports a Unix link to a folder as a reparse point.
#include "launcher/base/files.h"
#include "launcher/base/require.h"
#include "launcher/install/editions.h"
#include "launcher/install/original_install.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile.h"

#include "builddata/launcher_tables.h"
#include "tests/support/test_env.h"

#include <windows.h>

#include "tests/support/failure.h"
#include "tests/support/unix_shell.h"
#include "tests/support/win_folders.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace launcher;

namespace {


Text binDir() { return fromUtf8(r3test::binaryDir().string()); }
Text world() { return binDir() + u"\\world"; }
// Names a whole game folder of the world, whereas part() below names a single file to be copied
// into one.
Text installation(const char* name) { return world() + u"\\installations\\" + fromUtf8(name); }
Text part(const char* name) { return world() + u"\\parts\\" + fromUtf8(name); }

using r3test::removeTree;

// Creates a folder with its missing parents, one prefix at a time. The index starts at 3 to skip
// the drive root, and it runs up to path.size() so that the last component is created too: for
// "Z:\a\b" the calls are "Z:\a" at 4 and "Z:\a\b" at 6. Results are ignored because a prefix that
// already exists makes CreateDirectoryW fail; a folder that is really missing shows up when it is
// used.
void makeFolders(const Text& path) {
    for (std::size_t i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == u'\\') CreateDirectoryW(wide(path.substr(0, i)).c_str(), nullptr);
}

// Copies one file and creates its parent folders first. TRUE makes CopyFileW fail when the target
// exists, so a caller that wants to exchange a file has to delete it beforehand. The assertion
// marks the test as failed but leaves only this helper; the calling test carries on.
void copyInto(const Text& from, const Text& to) {
    makeFolders(to.substr(0, to.rfind(u'\\')));
    ASSERT_TRUE(CopyFileW(wide(from).c_str(), wide(to).c_str(), TRUE)) << toUtf8(from) << " -> " << toUtf8(to);
}

// A fresh scratch folder on the same drive as the world (Z:), so that folder identities
// of the world and of the scratch data folder are comparable.
class InstallWorld : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the generated world each test would fail with a misleading message, so a missing
        // manifest ends the setup here, and googletest then skips the test body.
        ASSERT_NE(GetFileAttributesW(wide(world() + u"\\manifest.tsv").c_str()), INVALID_FILE_ATTRIBUTES)
            << "no test world at " << toUtf8(world()) << " (built by the testworld target)";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep runs that go on at the same time in separate
        // folders.
        scratch = binDir() + u"\\install-tests-" + decimal(GetCurrentProcessId()) + u"-" + fromUtf8(info->name());
        // Process ids come round again, so a folder left by a run that never reached TearDown may
        // carry this very name.
        removeTree(scratch);
        makeFolders(scratch);
    }
    void TearDown() override { removeTree(scratch); }
    Text scratch;
};

}  // namespace

TEST_F(InstallWorld, PathRulesOnTheRealFileSystem) {
    const Text links = world() + u"\\links";
    struct Case {
        Text path;
        std::optional<std::string> expected;
    };
    // Pads to exactly 258 characters, the first length that is refused; the cases take its first
    // 257 characters as the longest accepted path. This works only while the scratch path itself
    // is shorter than that.
    Text longPath = scratch + u"\\";
    while (longPath.size() < 258) longPath += u'x';
    // The refusal names the linked folder and not the full path, even when the link is only a
    // parent of the file asked about. The ".." case gets the message of the text rules although
    // its last component is a link, so the text is judged before the file system. Parts that do
    // not exist yet are accepted.
    const Case cases[] = {
        {links + u"\\real\\inner", std::nullopt},
        {links + u"\\real\\inner\\file.txt", std::nullopt},
        {links + u"\\real\\not-yet\\deeper\\file.txt", std::nullopt},
        {links + u"\\via-link", "Verknüpfungen und Junctions werden nicht verwendet: " + toUtf8(links) + "\\via-link"},
        {links + u"\\via-link\\inner\\file.txt",
         "Verknüpfungen und Junctions werden nicht verwendet: " + toUtf8(links) + "\\via-link"},
        {longPath.substr(0, 257), std::nullopt},
        {longPath, "Bitte einen kurzen lokalen Pfad wählen."},
        {links + u"\\real\\..\\via-link", "Ungültiger Pfad."},
        // Wine shows /home as a mount point; paths below it are ordinary local paths.
        {u"Z:\\home\\r3-nobody\\RASENKO 3", std::nullopt},
        {u"\\\\localhost\\c$\\Spiele", "Bitte einen kurzen lokalen Pfad wählen."},
    };
    // An empty optional stands for an accepted path, so this one comparison covers both outcomes.
    for (const Case& c : cases) EXPECT_EQ(r3test::failureUtf8Of([&] { checkSafePath(c.path); }), c.expected) << toUtf8(c.path);
}

TEST_F(InstallWorld, IdentifyEdition) {
    const std::string unknown =
        "Unbekannte Originaldatei. Benötigt wird die unveränderte deutsche GOG- oder RF/CD-EXE 1.40.";
    // Edition 0 is the GOG program, 1 the CD program and -1 a file that is neither. The error is
    // the text expected from lastEditionError(), empty for a recognised file.
    struct Case {
        Text exe;
        int edition;
        std::string error;
    };
    const Case cases[] = {
        {installation("gog") + u"\\rasenko3.exe", 0, ""},
        {installation("cd") + u"\\rasenko3.exe", 1, ""},
        {installation("gog-modded-with-original") + u"\\rasenko3.original-v1.40.exe", 0, ""},
        {installation("gog-modded-with-original") + u"\\rasenko3.exe", -1, unknown},  // right size, other bytes
        {installation("gog") + u"\\gl.cfg", -1, unknown},                               // other size
        {installation("gog") + u"\\fehlt.exe", -1, "Originaldatei konnte nicht geöffnet werden (Windows-Fehler 2)."},
    };
    for (const Case& c : cases) {
        // The error text belongs to the identifyEdition() call before it, so it has to be read
        // before the next file is identified.
        EXPECT_EQ(identifyEdition(c.exe), c.edition) << toUtf8(c.exe);
        EXPECT_EQ(toUtf8(lastEditionError()), c.error) << toUtf8(c.exe);
    }
}

TEST_F(InstallWorld, DetectsEachInstallationOfTheWorld) {
    const std::string noOriginal =
        "Keine geprüfte Original-EXE 1.40 (GOG oder RF/CD) gefunden. Auch bei CBS-CD mit Balancing muss eine passende "
        "Originalsicherung vorliegen. Bitte eine saubere Kopie oder den Ordner mit rasenko3.original-v1.40.exe bzw. "
        "R3-Balancing-Backups wählen.";
    struct Case {
        const char* name;
        // Edition, exe, renderer and hd count only when no failure is expected; the failing rows
        // fill them with values that are not compared.
        int edition;
        const char16_t* exe;       // relative to the installation
        // With HD installed, D3D_Dll.dll is taken by the HD shim and the game's own renderer lies
        // beside it as R3REAL.dll, which is why the HD rows expect that name.
        const char16_t* renderer;  // relative to the installation
        bool hd;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"gog", 0, u"rasenko3.exe", u"D3D_Dll.dll", false, {}},
        {"cd", 1, u"rasenko3.exe", u"D3D_Dll.dll", false, {}},
        {"gog-modded-with-original", 0, u"rasenko3.original-v1.40.exe", u"D3D_Dll.dll", false, {}},
        {"cd-modded-with-backup", 1, u"R3-Balancing-Backups\\2023-05-01_1200\\rasenko3.exe", u"D3D_Dll.dll", false, {}},
        {"gog-hd-1.0.12", 0, u"rasenko3.exe", u"R3REAL.dll", true, {}},
        {"cd-hd-1.0.13", 1, u"rasenko3.exe", u"R3REAL.dll", true, {}},
        {"gog-hd-1.0.20", 0, u"rasenko3.exe", u"R3REAL.dll", true, {}},
        {"modded-conflicting-backups", -1, u"", u"", false, "Widersprüchliche Originalsicherungen für GOG und CD."},
        {"gog-modded-no-original", -1, u"", u"", false, noOriginal},
        {"gog-missing-misc", -1, u"", u"", false, "Spieldaten fehlen. Bitte den vollständigen Spielordner auswählen."},
    };
    // This folder is not created, so detection has to cope with a data folder that does not exist
    // yet.
    const Text data = scratch + u"\\Daten";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text root = installation(c.name);
        // The trailing separator a folder dialog or a typed path may carry changes nothing.
        for (const Text& folder : {root, root + u"\\"}) {
            // Declared inside the loop so that results of the run without the separator cannot
            // satisfy the checks of the run with it.
            SourceInfo info;
            const auto failure = r3test::failureUtf8Of([&] { info = detectOriginalInstallation(folder, data); });
            EXPECT_EQ(failure, c.failure);
            // After an expected failure the call has returned nothing, and info still holds its
            // initial values.
            if (c.failure) continue;
            EXPECT_EQ(info.edition, c.edition);
            // The expected paths are built from root without the trailing separator, so a doubled
            // backslash in a result would be noticed.
            EXPECT_EQ(info.exe, root + u"\\" + c.exe);
            EXPECT_EQ(info.renderer, root + u"\\" + c.renderer);
            EXPECT_EQ(info.hdInstalled, c.hd);
        }
    }
}

// A program whose attributes cannot be read (a link to itself) is not taken for absent:
// the search stops there instead of settling on the backup beside it.
TEST_F(InstallWorld, UnreadableProgramStopsTheSearch) {
    const Text gog = installation("gog");
    const Text source = scratch + u"\\Quelle";
    // The same folder as the Unix side names it, needed because both the self-link and its removal
    // go through the shell.
    const std::string unixSource = r3test::unix_path(std::filesystem::path(wide(source)));
    // Win32 cannot remove a link that resolves to nothing: the Unix side clears it.
    r3test::unix_shell("rm -rf '" + unixSource + "'");
    // The backup alone would be enough for acceptance, as the gog-modded-with-original case shows.
    // If the unreadable program counted as absent, the search would go on to this file and
    // succeed, and the test would notice.
    copyInto(gog + u"\\rasenko3.exe", source + u"\\rasenko3.original-v1.40.exe");
    // Renderer and game data are complete, which leaves the link as the only reason for a refusal.
    for (const char16_t* f : {u"D3D_Dll.dll", u"Archives\\grafik.cpr", u"Data\\misc.cpr"})
        copyInto(gog + u"\\" + f, source + u"\\" + f);
    // A relative link target is resolved from the link's own folder, so rasenko3.exe points to
    // itself and cannot be resolved.
    r3test::unix_shell("ln -s rasenko3.exe '" + unixSource + "/rasenko3.exe'");
    EXPECT_EQ(r3test::failureUtf8Of([&] { detectOriginalInstallation(source, scratch + u"\\Daten"); })
                  .value_or("(accepted)"),
              "Keine geprüfte Original-EXE 1.40 (GOG oder RF/CD) gefunden. Auch bei CBS-CD mit Balancing muss eine "
              "passende Originalsicherung vorliegen. Bitte eine saubere Kopie oder den Ordner mit "
              "rasenko3.original-v1.40.exe bzw. R3-Balancing-Backups wählen.");
    // Has to run before TearDown, whose Win32 removal would stop at the link. The check above is
    // an EXPECT and not an ASSERT, so this line is reached even when the message differs.
    r3test::unix_shell("rm -rf '" + unixSource + "'");
}

TEST_F(InstallWorld, RefusesSourcesByTheirPlace) {
    const Text gog = installation("gog");
    const Text data = scratch + u"\\Daten";
    // Both folders stay empty. The expected message is nevertheless the one about choosing the
    // original installation, so a profile is recognised by its place below the data folder and not
    // by its contents.
    makeFolders(data + u"\\RF-Mein Profil\\Spiel");
    const std::string pick = "Bitte den Ordner mit rasenko3.exe auswählen.";
    struct Case {
        const char* name;
        Text folder, dataFolder;
        std::string expected;
    };
    // Each row except the link row breaks one rule about where source and data folder lie or what
    // the source is. The first data-folder row uses a path that does not exist yet, so the
    // comparison must also work for a folder that has still to be created; the second uses the
    // same existing folder for both.
    const Case cases[] = {
        {"drive root", u"Z:\\", data, pick},
        {"missing folder", scratch + u"\\fehlt", data, pick},
        {"a file", gog + u"\\rasenko3.exe", data, pick},
        {"data folder inside the source (not created yet)", gog, gog + u"\\Fan Edition\\Daten",
         "Die Fan Edition muss außerhalb des Originalordners liegen."},
        {"data folder is the source", data, data, "Die Fan Edition muss außerhalb des Originalordners liegen."},
        {"a profile folder", data + u"\\RF-Mein Profil", data, "Bitte die Originalinstallation als Quelle wählen."},
        {"a profile's game folder", data + u"\\RF-Mein Profil\\Spiel", data,
         "Bitte die Originalinstallation als Quelle wählen."},
        {"through a link", world() + u"\\links\\via-link",
         data, "Verknüpfungen und Junctions werden nicht verwendet: " + toUtf8(world()) + "\\links\\via-link"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r3test::failureUtf8Of([&] { detectOriginalInstallation(c.folder, c.dataFolder); }).value_or("(accepted)"),
                  c.expected)
            << c.name;
}

TEST_F(InstallWorld, RendererOfTheOtherEditionIsRefused) {
    const Text gog = installation("gog");
    const Text mixed = scratch + u"\\gemischt";
    // D3D_Dll.dll is left out because copyInto() refuses to overwrite; the CD renderer takes its
    // place below.
    for (const char16_t* f : {u"rasenko3.exe", u"Archives\\grafik.cpr", u"Data\\misc.cpr"})
        copyInto(gog + u"\\" + f, mixed + u"\\" + f);
    copyInto(part("renderer-cd"), mixed + u"\\D3D_Dll.dll");
    // The program is identified as GOG, so the renderer is held against the GOG one, and a genuine
    // CD renderer counts as a wrong checksum.
    EXPECT_EQ(r3test::failureUtf8Of([&] { detectOriginalInstallation(mixed, scratch + u"\\Daten"); }),
              "Prüfsumme stimmt nicht: D3D_Dll.dll\nBitte ein neues Profil aus einer sauberen Installation anlegen.");
}

TEST_F(InstallWorld, RequireSameEdition) {
    Profile p;
    p.source = installation("gog-modded-with-original");
    p.edition = 0;
    // Returns the program that detection settled on, here the backup and not the modified
    // rasenko3.exe beside it.
    EXPECT_EQ(requireSameEdition(p, scratch + u"\\Daten"), p.source + u"\\rasenko3.original-v1.40.exe");
    // The source on disk stays the same; only the profile now claims the CD edition, which no
    // longer agrees with the GOG program found there.
    p.edition = 1;
    EXPECT_EQ(r3test::failureUtf8Of([&] { requireSameEdition(p, scratch + u"\\Daten"); }), "Edition der Quelle hat sich geändert.");
}

namespace {

// Looks up the digest of a shim build by its version and widens it character by character, which
// is enough for ASCII text. A version that the table lacks gives an empty text.
Text shimDigest(const char* version) {
    const auto v = build_data::launcherValue("shim_builds", version, 1);
    return v ? Text(v->begin(), v->end()) : Text();
}

}  // namespace

// One profile folder per case, assembled from the world's files, then one change.
TEST_F(InstallWorld, ProfileFileCheckStepsAndOrder) {
    const std::string mismatch = "\nBitte ein neues Profil aus einer sauberen Installation anlegen.";
    struct Case {
        const char* name;
        // Runs after the plain profile has been assembled and before the check, so it sees a
        // complete game folder.
        std::function<void(Profile&, const Text& game)> change;
        // Empty means accepted. An expectation that ends in a space is compared only with the
        // beginning of the message; the others must match whole.
        std::optional<std::string> expected;
    };
    // Deletes first because copyInto() fails on an existing target. The result of the deletion is
    // ignored, so a file that was not there may be put in place as well.
    auto replace = [](const Text& game, const char16_t* file, const char* withPart) {
        DeleteFileW(wide(game + u"\\" + file).c_str());
        copyInto(part(withPart), game + u"\\" + file);
    };
    auto remove = [](const Text& game, const char16_t* file) { DeleteFileW(wide(game + u"\\" + file).c_str()); };
    // Turns the plain profile into one with HD. R3REAL.dll is copied without a deletion because
    // the plain game folder does not contain it; cases that need another variant call this first
    // and then exchange one file.
    auto hdOn = [&](Profile& p, const Text& game) {
        p.hdMode = true;
        // The profile records one particular shim build. The case that puts 1.0.12 in place
        // afterwards is refused, although that is a build the world knows too.
        p.hdDigest = shimDigest("1.0.13");
        replace(game, u"D3D_Dll.dll", "shim-1.0.13");
        copyInto(part("renderer-gog"), game + u"\\R3REAL.dll");
        replace(game, u"ddraw.dll", "ddraw-hd");
    };
    const Case cases[] = {
        {"plain GOG profile", [](Profile&, const Text&) {}, std::nullopt},
        {"HD on, HD ddraw.dll", hdOn, std::nullopt},
        {"HD on, GOG's own ddraw.dll",
         [&](Profile& p, const Text& g) { hdOn(p, g); replace(g, u"ddraw.dll", "ddraw-gog"); }, std::nullopt},
        {"HD on, unknown ddraw.dll",
         [&](Profile& p, const Text& g) { hdOn(p, g); replace(g, u"ddraw.dll", "renderer-cd"); },
         "Unbekannte ddraw.dll. Bitte geprüfte GOG- oder HD-Datei verwenden."},
        {"HD on, other renderer as R3REAL.dll",
         [&](Profile& p, const Text& g) { hdOn(p, g); replace(g, u"R3REAL.dll", "renderer-cd"); },
         "Prüfsumme stimmt nicht: R3REAL.dll" + mismatch},
        {"HD on, other shim build than recorded",
         [&](Profile& p, const Text& g) { hdOn(p, g); replace(g, u"D3D_Dll.dll", "shim-1.0.12"); },
         "Prüfsumme stimmt nicht: D3D_Dll.dll" + mismatch},
        {"HD off: R3REAL.dll and ddraw.dll are not looked at",
         [&](Profile&, const Text& g) { replace(g, u"ddraw.dll", "renderer-cd"); copyInto(part("renderer-cd"), g + u"\\R3REAL.dll"); },
         std::nullopt},
        {"FXP 1.50 flags 9: the dialog file with option S",
         [&](Profile& p, const Text& g) {
             // 9 is 1 + 8. The neighbouring cases show what each part does: 8 alone is an invalid
             // selection, and 1 alone does not accept the option-S dialog file used here.
             p.fxpFlags = 9;
             p.fxpVersion = u"1.50";
             // The game folder still holds the unchanged GOG program, so the digest of that file
             // is recorded as the one the check has to find.
             p.exeDigest = fileSha256(installation("gog") + u"\\rasenko3.exe");
             replace(g, u"deb\\MeineDialoge.rch", "rch-fxp-s");
             replace(g, u"texte\\ereignis.saq", "saq-fxp");
         },
         std::nullopt},
        {"FXP 1.50 flags 1 with the option-S dialog file",
         [&](Profile& p, const Text& g) {
             p.fxpFlags = 1;
             p.fxpVersion = u"1.50";
             replace(g, u"deb\\MeineDialoge.rch", "rch-fxp-s");
         },
         "Prüfsumme stimmt nicht: MeineDialoge.rch" + mismatch},
        {"FXP flags 8", [](Profile& p, const Text&) { p.fxpFlags = 8; p.fxpVersion = u"1.50"; }, "FXP-Auswahl ungültig."},
        {"event texts of FXP without FXP",
         [&](Profile&, const Text& g) { replace(g, u"texte\\ereignis.saq", "saq-fxp"); },
         "Prüfsumme stimmt nicht: ereignis.saq" + mismatch},
        {"program changed by hand",
         [&](Profile&, const Text& g) { DeleteFileW(wide(g + u"\\rasenko3.exe").c_str()); copyInto(installation("gog-modded-with-original") + u"\\rasenko3.exe", g + u"\\rasenko3.exe"); },
         "Prüfsumme stimmt nicht: rasenko3.exe" + mismatch},
        {"program of the other edition",
         [&](Profile& p, const Text&) { p.edition = 1; }, "Prüfsumme stimmt nicht: rasenko3.exe" + mismatch},
        {"Balancing 0.6 with all changes: the recorded digest",
         [&](Profile& p, const Text&) {
             // 0x3FFFFF has its lowest 22 bits set, one for each change selected.
             p.balancingMask = 0x3FFFFF;
             p.balancingVersion = u"0.6";
             p.exeDigest = fileSha256(installation("gog") + u"\\rasenko3.exe");
         },
         std::nullopt},
        {"dialog file missing",
         [&](Profile&, const Text& g) { remove(g, u"deb\\MeineDialoge.rch"); },
         "Datei nicht lesbar: "},
        {"save folder missing: last, after every digest matched",
         [&](Profile&, const Text& g) { removeTree(g + u"\\saves"); }, "Spielstandordner fehlt."},
        {"save folder missing and a wrong dialog file: the dialog file first",
         [&](Profile&, const Text& g) {
             // Two faults at once show the order: the dialog file is reported, so it is checked
             // before the save folder.
             removeTree(g + u"\\saves");
             replace(g, u"deb\\MeineDialoge.rch", "rch-fxp");
         },
         "Prüfsumme stimmt nicht: MeineDialoge.rch" + mismatch},
        {"a file named saves", [&](Profile&, const Text& g) {
             // The folder has to go first, since a file cannot be copied onto its name. An
             // existing entry is not enough for the check; it must be a folder.
             removeTree(g + u"\\saves");
             copyInto(part("misc.cpr"), g + u"\\saves");
         }, "Spielstandordner fehlt."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p;
        // A folder of its own for each case, RF-Fall1 onwards, keeps the changes of one case out
        // of the next.
        p.folder = scratch + u"\\RF-Fall" + decimal(++n);
        p.edition = 0;
        p.hdMode = false;
        p.balancingMask = 0;
        p.fxpFlags = 0;
        p.exeDigest = u"0000000000000000000000000000000000000000000000000000000000000000";
        const Text game = p.folder + u"\\Spiel";
        const Text gog = installation("gog");
        // Copying the saved game also creates the saves folder that the last step of the check
        // looks for.
        for (const char16_t* f : {u"rasenko3.exe", u"D3D_Dll.dll", u"ddraw.dll", u"deb\\MeineDialoge.rch",
                                  u"texte\\ereignis.saq", u"saves\\Spielstand1.sav"})
            copyInto(gog + u"\\" + f, game + u"\\" + f);
        c.change(p, game);
        auto got = r3test::failureUtf8Of([&] { checkProfileFiles(p); });
        // An unreadable file names its full path; compare the fixed part.
        if (got && c.expected && c.expected->back() == ' ') got = got->substr(0, c.expected->size());
        EXPECT_EQ(got, c.expected);
    }
}
