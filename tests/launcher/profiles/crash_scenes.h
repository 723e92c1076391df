#pragma once
// The crash tests of the profile protocol, written once over the file seam and run against
// two worlds: the in-memory file system on the host (under the sanitizers) and real folders
// under Wine. Every seam call of an in-place change and of a creation is made to fail in
// turn; after the start-up recovery the data folder must hold exactly the old or exactly
// the new profile, and a file outside the data folder that a link inside points to must be
// unchanged.
//
// The scenes with links: a link in a save folder, as "profil.txt" and in "Vorher" before
// the change starts (the protocol must refuse without following it at every point), and
// links planted into "Vorher" and a left ".alt-" folder after the interruption (the
// rotation the next start finishes must remove them as links, never what they point to).
#include "launcher/base/name_case.h"
#include "launcher/base/require.h"
#include "launcher/base/text.h"
#include "launcher/install/game_copy.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/profile_files.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/profiles/transactions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace r3test::crash {

using launcher::FileSeam;
using launcher::Profile;
using launcher::Text;
using launcher::TextView;
using launcher::joinPath;

// Where a scene runs: a seam to the file system and what the seam itself cannot do.
class World {
public:
    virtual ~World() = default;
    virtual FileSeam& files() = 0;
    // A fresh, empty folder of this name for one scene.
    virtual Text freshFolder(const std::string& name) = 0;
    // Empties and removes a folder, links inside included (never what they point to).
    virtual void clear(TextView folder) = 0;
    // A link to a file at `link`, made as the user's system makes it.
    virtual void fileLink(TextView link, TextView target) = 0;
};

// What a link looks like in a tree: its own marker, since reading through it is refused.
inline const std::string kLinkEntry = "<link>";

// Every entry below `root` by relative path: files with their bytes, folders ending in '\'
// (so that an empty folder that vanished is noticed), links as `kLinkEntry`.
using Tree = std::map<Text, std::string>;
inline void treeInto(FileSeam& files, TextView folder, TextView rel, Tree& out) {
    auto entries = files.list(folder);
    if (!entries) return;
    for (const launcher::FolderEntry& e : *entries) {
        const Text childRel = rel.empty() ? e.name : joinPath(rel, e.name);
        const Text child = joinPath(folder, e.name);
        if (e.isFolder() && !e.isReparsePoint()) {
            out[childRel + u"\\"] = "";
            treeInto(files, child, childRel, out);
            continue;
        }
        const launcher::FileBytes b = launcher::readWholeFile(files, child, 1 << 20);
        if (b.status == launcher::ReadStatus::ok) {
            out[childRel] = b.bytes;
        } else {
            out[childRel] = b.status == launcher::ReadStatus::link ? kLinkEntry : "<unreadable>";
        }
    }
}
inline Tree treeOf(FileSeam& files, TextView root) {
    Tree t;
    treeInto(files, root, u"", t);
    return t;
}
inline bool exists(FileSeam& files, TextView path) { return files.attributes(path).ok; }

inline void putFile(FileSeam& files, TextView path, const std::string& bytes) {
    ASSERT_TRUE(launcher::createFolders(files, launcher::parentOf(path)));
    if (exists(files, path)) {
        ASSERT_TRUE(files.deleteFile(path));
    }
    ASSERT_TRUE(files.writeNewFile(path, bytes));
}

// A digest-shaped fingerprint of a small test file (64 hex digits, as the record wants).
// The crash tests check profiles thousands of times; a real SHA-256 per check would be
// most of their time.
inline Text testDigest(const std::string& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    static const char16_t digits[] = u"0123456789abcdef";
    Text out;
    for (int i = 0; i < 64; ++i) out += digits[(h >> ((i % 16) * 4)) & 15];
    return out;
}

// The stand-in check of a profile's files: the program has the recorded digest and the
// save-game folder exists. Enough to tell a complete profile from a half-copied one.
// Reads through `files`, like the real check, so the crash tests interrupt its reads too.
inline void checkTestProfile(FileSeam& files, const Profile& p) {
    const Text game = joinPath(p.folder, u"Spiel");
    const launcher::FileBytes exe = launcher::readWholeFile(files, joinPath(game, u"rasenko3.exe"), 1 << 20);
    launcher::require(exe.status == launcher::ReadStatus::ok, u"Datei nicht lesbar: rasenko3.exe");
    launcher::require(testDigest(exe.bytes) == p.exeDigest,
                      u"Prüfsumme stimmt nicht: rasenko3.exe\nBitte ein neues Profil aus einer sauberen Installation anlegen.");
    launcher::require(files.attributes(joinPath(game, u"saves")).isFolder(), u"Spielstandordner fehlt.");
}

inline launcher::ProfileSpace testSpace(FileSeam& files, TextView data) {
    return launcher::ProfileSpace{files, Text(data), nullptr, checkTestProfile};
}

// Writes a small complete profile "Profile\<folderName>" and returns its record.
inline Profile makeProfile(FileSeam& files, TextView data, TextView folderName, TextView name,
                           const std::string& exeBytes = "MZ original program") {
    const Text folder = joinPath(joinPath(data, u"Profile"), folderName);
    const Text game = joinPath(folder, u"Spiel");
    putFile(files, joinPath(game, u"rasenko3.exe"), exeBytes);
    putFile(files, joinPath(game, u"Data.r3\\liga.dat"), "league data " + launcher::toUtf8(name));
    putFile(files, joinPath(game, u"saves\\spielstand1.sav"), "save of " + launcher::toUtf8(name));
    EXPECT_TRUE(launcher::createFolders(files, joinPath(game, u"saves\\leer")));
    Profile p;
    p.name = Text(name);
    p.source = u"C:\\Spiele\\RASENKO3";
    p.hdMode = false;
    p.balancingMask = 0;
    p.folder = folder;
    p.exeDigest = testDigest(exeBytes);
    const Text text = launcher::formatProfile(p);
    putFile(files, joinPath(folder, u"profil.txt"), std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    return p;
}

// A change that replaces the program, adds a file and removes one: enough to tell the old
// from the new state in every file. It works on the staged copy through `files` itself:
// what a modification does is the calling Part's business, not a step of the protocol.
inline launcher::ProfileModification newProgram(FileSeam& files, const std::string& bytes) {
    return [&files, bytes](Profile& work, TextView staged) {
        const Text game = joinPath(staged, u"Spiel");
        putFile(files, joinPath(game, u"rasenko3.exe"), bytes);
        putFile(files, joinPath(game, u"neu.txt"), "added by the change");
        const Text gone = joinPath(game, u"Data.r3\\liga.dat");
        if (exists(files, gone)) {
            EXPECT_TRUE(files.deleteFile(gone));
        }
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
    return "";
}

// A small original installation for the creation tests.
inline void makeInstallation(FileSeam& files, TextView folder) {
    putFile(files, joinPath(folder, u"rasenko3.exe"), "MZ installed program");
    putFile(files, joinPath(folder, u"Data.r3\\liga.dat"), "league");
    putFile(files, joinPath(folder, u"Data.r3\\Wappen\\verein.bmp"), "arms");
    putFile(files, joinPath(folder, u"saves\\alt.sav"), "the original's own save");
    putFile(files, joinPath(folder, u"unins000.exe"), "uninstaller");
}

// Builds a plain test profile from `installation` through `files`; `plain` reads the
// result's digest outside the count.
inline launcher::ProfileBuilder copyBuilder(FileSeam& files, FileSeam& plain, const Text& installation) {
    return [&files, &plain, installation](Profile& p) {
        const Text game = joinPath(p.folder, u"Spiel");
        launcher::require(files.createFolder(game), u"Arbeitsordner konnte nicht erstellt werden.");
        launcher::copyGameTree(files, game, installation, false, launcher::kCopyOriginal, nullptr);
        const Text exe = joinPath(game, u"rasenko3.exe");
        launcher::require(files.copyFile(joinPath(installation, u"rasenko3.exe"), exe),
                          u"Originaldatei konnte nicht kopiert werden.");
        launcher::require(files.createFolder(joinPath(game, u"saves")), u"Arbeitsordner konnte nicht erstellt werden.");
        p.exeDigest = testDigest(launcher::readWholeFile(plain, exe, 1 << 20).bytes);
    };
}

inline Profile draftProfile() {
    Profile d;
    d.name = u"Neu";
    d.hdMode = false;
    d.balancingMask = 0;
    d.source = u"C:\\Spiele\\RASENKO3";
    return d;
}

inline std::size_t entryCount(FileSeam& files, TextView folder) {
    auto e = files.list(folder);
    return e ? e->size() : 0;
}

// Runs `attempt` with the n-th seam call failing for n = 1, 2, ... until a run completes
// without reaching the fault; `check` judges the disk after each run. A run may also end
// with the message `expected` (a scene the protocol refuses); any other failure without an
// injected fault is an error. Returns the number of interruption points covered.
inline int failuresSoFar() {
    const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed();
    return n;
}

inline std::uint64_t failEachCallInTurn(FileSeam& plain, const std::function<void()>& prepare,
                                        const std::function<void(FileSeam&)>& attempt,
                                        const std::function<void(std::uint64_t n)>& check,
                                        const std::string& expected = "", std::uint64_t firstPoint = 1) {
    const int failedBefore = failuresSoFar();
    for (std::uint64_t n = firstPoint;; ++n) {
        prepare();
        launcher::FaultSeam seam(plain);
        seam.failAt = n;
        const std::string message = failureText([&] { attempt(seam); });
        if (!seam.injected()) {
            EXPECT_EQ(message, expected) << "the run past every fault";
            return n - firstPoint;
        }
        SCOPED_TRACE("seam call " + std::to_string(n) + " failed");
        check(n);
        if (failuresSoFar() > failedBefore) return n;   // one broken point is enough to read
        if (n > 10000) {
            ADD_FAILURE() << "no end of seam calls";
            return n;
        }
    }
}

inline long long millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Forwards every call and notes the number of the first call (as the fault wrapper around
// it counts them) whose path lies inside `folder`.
class FirstLookInside : public FileSeam {
public:
    FirstLookInside(FileSeam& inner, TextView folder) : inner_(inner), below_(Text(folder) + u"\\") {}
    launcher::FaultSeam* counter = nullptr;
    std::uint64_t first = 0;   // 0: never

    launcher::FileAttributes attributes(TextView p) override { return note(p), inner_.attributes(p); }
    launcher::LinkState linkState(TextView p) override { return note(p), inner_.linkState(p); }
    launcher::ReadStatus readFile(TextView p, std::uint64_t limit, const std::function<void(std::string_view)>& piece) override {
        return note(p), inner_.readFile(p, limit, piece);
    }
    bool createFolder(TextView p) override { return note(p), inner_.createFolder(p); }
    bool move(TextView from, TextView to) override { return note(from), note(to), inner_.move(from, to); }
    bool copyFile(TextView from, TextView to) override { return note(from), note(to), inner_.copyFile(from, to); }
    bool setAttributes(TextView p, std::uint32_t bits) override { return note(p), inner_.setAttributes(p, bits); }
    bool deleteFile(TextView p) override { return note(p), inner_.deleteFile(p); }
    bool removeLink(TextView p) override { return note(p), inner_.removeLink(p); }
    bool removeFolder(TextView p) override { return note(p), inner_.removeFolder(p); }
    std::optional<std::vector<launcher::FolderEntry>> list(TextView p) override { return note(p), inner_.list(p); }
    bool isWineHomeMount(TextView p) override { return note(p), inner_.isWineHomeMount(p); }
    std::optional<std::uint64_t> freeSpace(TextView p) override { return note(p), inner_.freeSpace(p); }
    bool writeNewFile(TextView p, const std::string& bytes) override { return note(p), inner_.writeNewFile(p, bytes); }
    void writeTextAtomic(TextView target, TextView text) override {
        note(target);
        inner_.writeTextAtomic(target, text);
    }
    std::uint64_t tickCount() override { return inner_.tickCount(); }
    std::uint32_t processId() override { return inner_.processId(); }

private:
    void note(TextView p) {
        if (!first && counter && launcher::foldedName(p).starts_with(launcher::foldedName(below_))) first = counter->calls();
    }
    FileSeam& inner_;
    Text below_;
};

// The number of the first seam call of `attempt` that looks inside `folder` (0: none).
inline std::uint64_t firstCallInside(FileSeam& plain, TextView folder, const std::function<void(FileSeam&)>& attempt) {
    FirstLookInside look(plain, folder);
    launcher::FaultSeam counted(look);
    look.counter = &counted;
    failureText([&] { attempt(counted); });
    return look.first;
}

// Where a link of a scene sits and when it appears.
enum class LinkAt {
    none,
    saveFolder,      // Spiel\saves\verknuepft.sav of the live profile, from the start
    profileText,     // the live profile's "profil.txt" is a link to a copy outside
    vorher,          // a save of "Vorher", from the start
    plantedInBackup  // into "Vorher" and any ".alt-" folder after each interruption
};

struct ChangeScene {
    const char* what;
    int earlierChanges;   // 0: first change (no backup yet); 1: "Vorher" exists
    LinkAt link;
};

inline const ChangeScene kChangeScenes[] = {
    {"first change", 0, LinkAt::none},
    {"with backup", 1, LinkAt::none},
    {"link in a save folder", 0, LinkAt::saveFolder},
    {"link as profil.txt", 1, LinkAt::profileText},
    {"link in Vorher", 1, LinkAt::vorher},
    {"links planted in Vorher and .alt-", 1, LinkAt::plantedInBackup},
};

inline const char* const kCanaryBytes = "the user's real save, outside the data folder";
inline const char* const kLinkRefused = "Verknüpfung oder unlesbare Profildatei.";

inline bool refusedScene(const ChangeScene& sc) {
    return sc.link == LinkAt::saveFolder || sc.link == LinkAt::profileText || sc.link == LinkAt::vorher;
}

// The folders of one change scene and the states it may end in.
struct ChangeSetting {
    Text root, data, outside, canary, live, backup, vorher;
    Tree oldTree, newTree, oldVorher, outsideBefore;
    explicit ChangeSetting(TextView rootFolder)
        : root(rootFolder),
          data(joinPath(rootFolder, u"Daten")),
          outside(joinPath(rootFolder, u"draussen")),
          canary(joinPath(outside, u"echt.sav")),
          live(joinPath(data, u"Profile\\RF-1-1")),
          backup(joinPath(data, u"Profil-Sicherungen\\RF-1-1")),
          vorher(joinPath(backup, u"Vorher")) {}
};

// Sets up the scene's profile (and its links) from nothing; returns the live record.
inline Profile prepareChangeScene(World& world, const ChangeScene& sc, ChangeSetting& s) {
    FileSeam& files = world.files();
    world.clear(s.data);
    world.clear(s.outside);
    putFile(files, s.canary, kCanaryBytes);
    Profile p = makeProfile(files, s.data, u"RF-1-1", u"Alpha");
    for (int i = 0; i < sc.earlierChanges; ++i)
        p = launcher::changeProfileInPlace(testSpace(files, s.data), p, newProgram(files, "MZ earlier"));
    if (sc.link == LinkAt::saveFolder) world.fileLink(joinPath(s.live, u"Spiel\\saves\\verknuepft.sav"), s.canary);
    if (sc.link == LinkAt::vorher) world.fileLink(joinPath(s.vorher, u"Spiel\\saves\\verknuepft.sav"), s.canary);
    if (sc.link == LinkAt::profileText) {
        const Text own = joinPath(s.outside, u"profil.txt");
        const Text text = launcher::formatProfile(p);
        putFile(files, own, std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
        EXPECT_TRUE(files.deleteFile(joinPath(s.live, u"profil.txt")));
        world.fileLink(joinPath(s.live, u"profil.txt"), own);
    }
    s.oldTree = treeOf(files, s.live);
    s.oldVorher = treeOf(files, s.vorher);
    s.outsideBefore = treeOf(files, s.outside);
    return p;
}

// After an interruption, for the planted scene: saves that are links, as a user's system
// may leave them, in "Vorher" and in a ".alt-" folder a rotation left. True when one went
// into "Vorher".
// Whether the next start will rotate this profile's backups: a pending swap ("Tausch") or
// a ".alt-" folder a rotation left. Otherwise the start does not touch them (the scene
// "link in Vorher" covers the next change's own rotation).
inline bool rotationPending(FileSeam& files, const ChangeSetting& s) {
    for (const launcher::FolderEntry& e : files.list(s.backup).value_or(std::vector<launcher::FolderEntry>{}))
        if (e.name.starts_with(u".alt-")) return true;
    return exists(files, joinPath(s.backup, u"Tausch"));
}

inline bool plantLinks(World& world, const ChangeScene& sc, const ChangeSetting& s) {
    if (sc.link != LinkAt::plantedInBackup) return false;
    FileSeam& files = world.files();
    EXPECT_TRUE(rotationPending(files, s));
    bool planted = false;
    if (files.attributes(s.vorher).isFolder()) {
        world.fileLink(joinPath(s.vorher, u"Spiel\\saves\\verknuepft.sav"), s.canary);
        planted = true;
    }
    for (const launcher::FolderEntry& e : files.list(s.backup).value_or(std::vector<launcher::FolderEntry>{}))
        if (e.name.starts_with(u".alt-")) world.fileLink(joinPath(joinPath(s.backup, e.name), u"verknuepft.sav"), s.canary);
    return planted;
}

// The planted scene is the scene "with backup" plus links; at the points that leave no
// rotation pending nothing is planted and its run would repeat that scene's run exactly.
// So the scene "with backup" notes its points with a rotation pending, and the planted
// scene runs only those.
inline bool runsOnlyPendingPoints(const ChangeScene& sc) { return sc.link == LinkAt::plantedInBackup; }
// Likewise the scene "link in Vorher" before the change first looks inside "Vorher": up to
// there its runs are the runs of the scene "with backup" (nothing has read the link yet, and
// without a pending swap the recovery does not touch the backups), so it starts there.
inline bool startsAtFirstLookInsideVorher(const ChangeScene& sc) { return sc.link == LinkAt::vorher; }
inline bool notesPendingPoints(const ChangeScene& sc) { return sc.link == LinkAt::none && sc.earlierChanges == 1; }

// Judges the disk after an interrupted change and the start-up recovery (`recovery` is
// its failure message, empty when it passed). Returns true when the new state won.
inline bool expectOldOrNewAfterRecovery(FileSeam& files, const ChangeScene& sc, const ChangeSetting& s,
                                        const std::string& recovery, bool planted, bool killed = false) {
    EXPECT_EQ(treeOf(files, s.outside), s.outsideBefore) << "a file outside the data folder changed";
    if (!recovery.empty()) {
        // A swap waiting for its rotation over a "Vorher" that holds a link: the start
        // refuses, nothing moved, and the old profile waits in "Tausch".
        EXPECT_TRUE(planted) << recovery;
        EXPECT_EQ(recovery, kLinkRefused);
        EXPECT_EQ(treeOf(files, joinPath(s.backup, u"Tausch")), s.oldTree);
        EXPECT_EQ(treeOf(files, s.live), s.newTree);
        return true;
    }
    const launcher::ProfileList list = launcher::readProfileList(files, s.data, u"");
    // A "profil.txt" that is a link is never read: that profile counts as unreadable.
    const unsigned unreadable = sc.link == LinkAt::profileText ? 1 : 0;
    EXPECT_EQ(list.skipped, unreadable);
    EXPECT_EQ(list.profiles.size(), 1u - unreadable);
    const Tree now = treeOf(files, s.live);
    const bool isNew = now == s.newTree && !refusedScene(sc);
    EXPECT_TRUE(isNew || now == s.oldTree) << "live profile is neither the old nor the new one";
    EXPECT_FALSE(exists(files, joinPath(s.backup, u"Tausch")));
    if (!planted) {
        EXPECT_EQ(treeOf(files, s.vorher), isNew ? s.oldTree : s.oldVorher);
    }
    // The guard removed the staged copy: only the profile is in "Profile". A killed process
    // removes nothing, and in a refused scene the fault may hit that best-effort removal
    // itself; what stays then is a staging folder, which no listing takes for a profile.
    const bool stagingMayStay = killed || refusedScene(sc);
    for (const launcher::FolderEntry& e : files.list(joinPath(s.data, u"Profile")).value_or(std::vector<launcher::FolderEntry>{}))
        EXPECT_TRUE(e.name == u"RF-1-1" || (stagingMayStay && e.name.starts_with(u".wechsel-")))
            << "left behind: " << launcher::toUtf8(e.name);
    return isNew;
}

// Every interruption point of an in-place change, for each scene above.
inline void inPlaceChangeEndsOldOrNewAtEveryFailedCall(World& world, std::uint64_t minimumPoints) {
    FileSeam& files = world.files();
    std::vector<std::uint64_t> pending;   // see runsOnlyPendingPoints
    for (const ChangeScene& sc : kChangeScenes) {
        SCOPED_TRACE(sc.what);
        ChangeSetting s(world.freshFolder("change-" + std::to_string(&sc - kChangeScenes)));
        Profile p;
        // A run that ended in exactly the prepared state (the whole scene folder, links
        // included) needs no new set-up: most runs end in the old profile.
        Tree pristine;
        auto prepare = [&] {
            if (!pristine.empty() && treeOf(files, s.root) == pristine) return;
            p = prepareChangeScene(world, sc, s);
            pristine = treeOf(files, s.root);
        };
        const bool refused = refusedScene(sc);
        const std::string expected = refused ? kLinkRefused : "";

        // The state a change without faults reaches.
        prepare();
        EXPECT_EQ(failureText([&] { launcher::changeProfileInPlace(testSpace(files, s.data), p, newProgram(files, "MZ new program")); }),
                  expected);
        s.newTree = treeOf(files, s.live);
        EXPECT_EQ(s.newTree == s.oldTree, refused);

        unsigned endedNew = 0;
        const auto started = std::chrono::steady_clock::now();
        const auto attempt = [&](FileSeam& seam) {
            launcher::changeProfileInPlace(testSpace(seam, s.data), p, newProgram(files, "MZ new program"));
        };
        const auto check = [&](std::uint64_t n) {
            if (notesPendingPoints(sc) && rotationPending(files, s)) pending.push_back(n);
            const bool planted = plantLinks(world, sc, s);
            const std::string recovery = failureText([&] { launcher::recoverInterruptedChanges(testSpace(files, s.data)); });
            endedNew += expectOldOrNewAfterRecovery(files, sc, s, recovery, planted);
        };
        std::uint64_t points = 0;
        if (runsOnlyPendingPoints(sc)) {
            EXPECT_FALSE(pending.empty());
            const int failedBefore = failuresSoFar();
            for (std::uint64_t n : pending) {
                prepare();
                launcher::FaultSeam seam(files);
                seam.failAt = n;
                failureText([&] { attempt(seam); });
                EXPECT_TRUE(seam.injected());
                SCOPED_TRACE("seam call " + std::to_string(n) + " failed");
                check(n);
                ++points;
                if (failuresSoFar() > failedBefore) break;
            }
        } else {
            std::uint64_t first = 1;
            if (startsAtFirstLookInsideVorher(sc)) {
                prepare();
                first = firstCallInside(files, s.vorher, attempt);
                EXPECT_GT(first, 1u);
            }
            points = failEachCallInTurn(files, prepare, attempt, check, expected, first);
        }
        std::cout << "[ points ] in-place change (" << sc.what << "): " << points << " seam calls failed in turn, "
                  << endedNew << " ended in the new state, " << millisecondsSince(started) << " ms\n";
        EXPECT_GT(points, refused || runsOnlyPendingPoints(sc) ? 5u : minimumPoints);
        if (!refused) {
            EXPECT_GT(endedNew, 0u);   // failures after the swap keep the new profile
        }
    }
}

// Every interruption point of a creation: no profile or one complete one, the source untouched.
inline void creationLeavesNoneOrOneCompleteProfileAtEveryFailedCall(World& world, std::uint64_t minimumPoints) {
    FileSeam& files = world.files();
    const Text root = world.freshFolder("create");
    const Text installation = joinPath(root, u"Quelle");
    makeInstallation(files, installation);
    const Tree source = treeOf(files, installation);
    const Text data = joinPath(root, u"Daten");
    const Text profiles = joinPath(data, u"Profile");

    launcher::createProfile(testSpace(files, data), draftProfile(), copyBuilder(files, files, installation));
    Tree expectedGame;
    for (const launcher::FolderEntry& e : files.list(profiles).value_or(std::vector<launcher::FolderEntry>{}))
        expectedGame = treeOf(files, joinPath(joinPath(profiles, e.name), u"Spiel"));
    ASSERT_FALSE(expectedGame.empty());
    EXPECT_FALSE(expectedGame.count(u"saves\\alt.sav"));

    unsigned complete = 0;
    const std::uint64_t points = failEachCallInTurn(
        files, [&] { world.clear(data); },
        [&](FileSeam& seam) { launcher::createProfile(testSpace(seam, data), draftProfile(), copyBuilder(seam, files, installation)); },
        [&](std::uint64_t) {
            launcher::recoverInterruptedChanges(testSpace(files, data));
            const launcher::ProfileList list = launcher::readProfileList(files, data, u"");
            EXPECT_EQ(list.skipped, 0u);
            EXPECT_LE(list.profiles.size(), 1u);
            if (!list.profiles.empty()) {
                ++complete;
                EXPECT_EQ(treeOf(files, joinPath(list.profiles[0].folder, u"Spiel")), expectedGame);
                EXPECT_NO_THROW(checkTestProfile(files, list.profiles[0]));
            }
            for (const launcher::FolderEntry& e : files.list(profiles).value_or(std::vector<launcher::FolderEntry>{}))
                EXPECT_TRUE(e.name.starts_with(u"RF-")) << "left behind: " << launcher::toUtf8(e.name);
            EXPECT_EQ(treeOf(files, installation), source);
        });
    std::cout << "[ points ] profile creation: " << points << " seam calls failed in turn, " << complete
              << " ended with the complete profile\n";
    EXPECT_GT(points, minimumPoints);
}

}  // namespace r3test::crash
