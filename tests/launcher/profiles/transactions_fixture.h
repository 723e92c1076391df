#pragma once
// Real folders for the transaction, recovery and crash tests under Wine: a data folder
// below the build tree (drive Z:, so the Unix side can add what Win32 cannot make: links
// and names that differ only in letter case), small profiles whose game program carries
// its own digest, and whole-tree comparisons of file contents.
#include "launcher/base/files.h"
#include "launcher/base/require.h"
#include "launcher/base/text.h"
#include "launcher/install/game_copy.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/profiles/transactions.h"
#include "tests/launcher/profiles/crash_scenes.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace r3test {

namespace fs = std::filesystem;
using launcher::Text;

inline Text textOf(const fs::path& p) { return launcher::fromWide(p.wstring()); }
inline fs::path pathOf(launcher::TextView t) { return fs::path(launcher::wide(t)); }

inline void putFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string getFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Removes a test folder without ever following a link inside it: the standard library
// of this toolchain takes a Unix folder link for a folder and would descend into its
// target, and Win32 under Wine cannot remove such a link; the Unix side removes what is left.
inline void clearFolder(const fs::path& p) {
    if (!launcher::removeTree(launcher::realFileSeam(), textOf(p))) unix_shell("rm -rf '" + unix_path(p) + "'");
}

// A fresh, empty folder of its own for one test.
inline fs::path freshFolder(const std::string& name) {
    fs::path p = binaryDir() / "ptmp" / (name + "-" + std::to_string(GetCurrentProcessId()));
    clearFolder(p);
    fs::create_directories(p);
    return p;
}

// A fresh, empty folder of its own for one test right below the root of drive C: (the Wine
// prefix's own): every path check probes each prefix of a path, so the crash tests, which
// repeat whole protocols hundreds of times, run in a folder only one level deep.
inline fs::path scratchFolder(const std::string& name) {
    fs::path p = fs::path(L"C:\\") / ("r3-" + name + "-" + std::to_string(GetCurrentProcessId()));
    clearFolder(p);
    fs::create_directories(p);
    return p;
}

// The crash scenes' world on real folders: scratch folders right below C:, links made on
// the Unix side; what it made is removed when it ends.
class WineWorld : public crash::World {
public:
    ~WineWorld() override {
        for (const fs::path& p : made_) clearFolder(p);
    }
    launcher::FileSeam& files() override { return launcher::realFileSeam(); }
    Text freshFolder(const std::string& name) override {
        made_.push_back(scratchFolder(name));
        return textOf(made_.back());
    }
    void clear(launcher::TextView folder) override { clearFolder(pathOf(folder)); }
    void fileLink(launcher::TextView link, launcher::TextView target) override {
        fs::create_directories(pathOf(link).parent_path());
        unix_shell("ln -s '" + unix_path(pathOf(target)) + "' '" + unix_path(pathOf(link)) + "'");
    }

private:
    std::vector<fs::path> made_;
};

// A folder link at `link` to a folder of the test's own, made on the Unix side.
inline void makeFolderLink(const fs::path& link, const fs::path& target) {
    fs::create_directories(target);
    unix_shell("ln -s '" + unix_path(target) + "' '" + unix_path(link) + "'");
}

// Every file below `root` with its bytes ('/'-separated relative paths); folders as
// entries ending in '/', so that an empty folder that vanished is noticed too.
using Tree = std::map<std::string, std::string>;
inline Tree treeOf(const fs::path& root) {
    Tree t;
    if (!fs::exists(root)) return t;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = launcher::toUtf8(textOf(fs::relative(it->path(), root)));
        for (char& c : rel)
            if (c == '\\') c = '/';
        if (it->is_directory())
            t[rel + "/"] = "";
        else
            t[rel] = getFile(it->path());
    }
    return t;
}

// The stand-in digest and profile check are those of the crash scenes.
using crash::checkTestProfile;
using crash::testDigest;

inline launcher::ProfileSpace testSpace(launcher::FileSeam& files, const fs::path& data) {
    return launcher::ProfileSpace{files, textOf(data), nullptr, checkTestProfile};
}

// Writes a small complete profile "Profile\<folderName>" and returns its record.
inline launcher::Profile makeProfile(const fs::path& data, const std::string& folderName, const std::string& name,
                                     const std::string& exeBytes = "MZ original program") {
    fs::path folder = data / "Profile" / folderName;
    putFile(folder / "Spiel" / "rasenko3.exe", exeBytes);
    putFile(folder / "Spiel" / "Data.r3" / "liga.dat", "league data " + name);
    putFile(folder / "Spiel" / "saves" / "spielstand1.sav", "save of " + name);
    fs::create_directories(folder / "Spiel" / "saves" / "leer");
    launcher::Profile p;
    p.name = launcher::fromUtf8(name);
    p.source = u"C:\\Spiele\\RASENKO3";
    p.hdMode = false;
    p.balancingMask = 0;
    p.folder = textOf(folder);
    p.exeDigest = testDigest(exeBytes);
    Text text = launcher::formatProfile(p);
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    putFile(folder / "profil.txt", bytes);
    return p;
}

// A change that replaces the program, adds a file and removes one: enough to tell the
// old from the new state in every file.
inline launcher::ProfileModification newProgram(const std::string& bytes) {
    return [bytes](launcher::Profile& work, launcher::TextView staged) {
        fs::path game = pathOf(staged) / "Spiel";
        fs::remove(game / "rasenko3.exe");
        putFile(game / "rasenko3.exe", bytes);
        putFile(game / "neu.txt", "added by the change");
        fs::remove(game / "Data.r3" / "liga.dat");
        work.exeDigest = testDigest(bytes);
        work.displayMode = 2;
    };
}

inline std::string failureText(const std::function<void()>& f) {
    try {
        f();
    } catch (const launcher::Failure& e) {
        return launcher::toUtf8(e.text);
    }
    return "(no failure)";
}

// After an interrupted change of "Profile\RF-1-1" and the start-up recovery: the list
// loads without a skipped folder, the profile is exactly the old or exactly the new one,
// no swap is pending, and when the new one won, "Vorher" is exactly the old one.
// Returns true when the new state won.
inline bool expectOldOrNew(const fs::path& data, const Tree& oldTree, const Tree& newTree,
                           const Tree& oldVorher) {
    launcher::ProfileList list = launcher::readProfileList(textOf(data), u"");
    EXPECT_EQ(list.skipped, 0u);
    EXPECT_EQ(list.profiles.size(), 1u);
    const fs::path live = data / "Profile" / "RF-1-1";
    const fs::path backup = data / "Profil-Sicherungen" / "RF-1-1";
    const Tree now = treeOf(live);
    const bool isNew = now == newTree;
    EXPECT_TRUE(isNew || now == oldTree) << "live profile is neither the old nor the new one";
    EXPECT_FALSE(fs::exists(backup / "Tausch"));
    EXPECT_EQ(treeOf(backup / "Vorher"), isNew ? oldTree : oldVorher);
    return isNew;
}

// After an interrupted creation: either no profile or exactly one complete profile with
// the expected game files, and the source untouched.
inline bool expectNoneOrComplete(const fs::path& data, const Tree& expectedGame) {
    launcher::ProfileList list = launcher::readProfileList(textOf(data), u"");
    EXPECT_EQ(list.skipped, 0u);
    EXPECT_LE(list.profiles.size(), 1u);
    if (list.profiles.empty()) return false;
    EXPECT_EQ(treeOf(pathOf(list.profiles[0].folder) / "Spiel"), expectedGame);
    EXPECT_NO_THROW(checkTestProfile(launcher::realFileSeam(), list.profiles[0]));
    return true;
}

// A small original installation for the creation tests.
inline void makeInstallation(const fs::path& folder) {
    putFile(folder / "rasenko3.exe", "MZ installed program");
    putFile(folder / "Data.r3" / "liga.dat", "league");
    putFile(folder / "Data.r3" / "Wappen" / "verein.bmp", "arms");
    putFile(folder / "saves" / "alt.sav", "the original's own save");
    putFile(folder / "unins000.exe", "uninstaller");
}

// Builds a plain test profile from `installation` through `files`.
inline launcher::ProfileBuilder copyBuilder(launcher::FileSeam& files, const fs::path& installation) {
    return [&files, installation](launcher::Profile& p) {
        const Text game = launcher::joinPath(p.folder, u"Spiel");
        launcher::require(files.createFolder(game), u"Arbeitsordner konnte nicht erstellt werden.");
        launcher::copyGameTree(files, game, textOf(installation), false, launcher::kCopyOriginal, nullptr);
        const Text exe = launcher::joinPath(game, u"rasenko3.exe");
        launcher::require(files.copyFile(textOf(installation / "rasenko3.exe"), exe),
                          u"Originaldatei konnte nicht kopiert werden.");
        launcher::require(files.createFolder(launcher::joinPath(game, u"saves")), u"Arbeitsordner konnte nicht erstellt werden.");
        p.exeDigest = testDigest(getFile(pathOf(exe)));
    };
}

inline launcher::Profile draftProfile() {
    launcher::Profile d;
    d.name = u"Neu";
    d.hdMode = false;
    d.balancingMask = 0;
    d.source = u"C:\\Spiele\\RASENKO3";
    return d;
}

}  // namespace r3test
