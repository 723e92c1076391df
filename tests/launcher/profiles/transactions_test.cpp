// In-place changes, backups, creation, trash, restore and rename on real folders.
#include "launcher/profiles/profile_files.h"
#include "launcher/profiles/trash_commands.h"
#include "tests/launcher/profiles/transactions_fixture.h"

using namespace launcher;
using namespace r3test;

namespace {

// Drives the profile operations on real folders and judges them by what is left on disk. Each test
// gets its own data folder, builds profiles with `makeProfile`, runs a change, recovery, creation,
// trash, restore or rename, and compares whole trees or the exact failure text. A change sets the
// live folder aside as "Tausch", puts the altered copy in its place and then turns "Tausch" into
// "Vorher". A "Tausch" left behind blocks further changes until `recoverInterruptedChanges` has
// run, so several tests create one by hand to stand for an interruption.
struct TransactionsTest : ::testing::Test {
    fs::path data;
    FileSeam& files = realFileSeam();
    // Holds an empty data folder until `SetUp` knows the real one. `files` has to be declared
    // before it, because members are initialised in declaration order and this initialiser uses
    // it.
    ProfileSpace space{files, u"", nullptr, checkTestProfile};
    void SetUp() override {
        data = freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        space.dataFolder = textOf(data);
    }
    fs::path live(const std::string& name = "RF-1-1") const { return data / "Profile" / name; }
    fs::path backup(const std::string& name = "RF-1-1") const { return data / "Profil-Sicherungen" / name; }
    // Returns the names sorted, since directory iteration has no fixed order. A missing folder
    // gives an empty list, so an empty result does not tell "missing" from "empty".
    std::vector<std::string> entries(const fs::path& folder) const {
        std::vector<std::string> out;
        if (fs::exists(folder))
            for (auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

using Strings = std::vector<std::string>;

// Runs two changes in a row, because only the second one can show that an existing "Vorher" is
// replaced and not kept beside the new one.
TEST_F(TransactionsTest, ChangeSwapsInTheCopyAndKeepsOneGenerationOfBackup) {
    Profile p = makeProfile(data, "RF-1-1", "Alpha");
    const Tree original = treeOf(live());

    // `newProgram` replaces the program, adds "neu.txt" and removes "liga.dat", so the checks
    // below cover a replaced, a removed and an untouched file.
    Profile first = changeProfileInPlace(space, p, newProgram("MZ second program"));
    EXPECT_EQ(getFile(live() / "Spiel" / "rasenko3.exe"), "MZ second program");
    EXPECT_FALSE(fs::exists(live() / "Spiel" / "Data.r3" / "liga.dat"));
    EXPECT_EQ(getFile(live() / "Spiel" / "saves" / "spielstand1.sav"), "save of Alpha");
    // An empty folder has no file that would bring it along, so the copy must carry folders over
    // in their own right.
    EXPECT_TRUE(fs::is_directory(live() / "Spiel" / "saves" / "leer"));
    EXPECT_EQ(treeOf(backup() / "Vorher"), original);
    EXPECT_EQ(entries(backup()), Strings{"Vorher"});
    EXPECT_EQ(entries(data / "Profile"), Strings{"RF-1-1"});   // no staging copy left

    // The record returned by the change must match what is on disk. The modification set
    // `displayMode` to 2 only in memory, so finding it here proves that the record was written
    // after the modification ran.
    Profile reread = loadProfile(textOf(live()));
    EXPECT_EQ(reread, first);
    EXPECT_EQ(reread.displayMode, 2);
    // The file holds one UTF-16 character, "0", in two bytes. The explicit length is needed
    // because a plain C string would end at the zero byte.
    EXPECT_EQ(getFile(live() / "Fixiert.txt"), std::string("0\0", 2));

    const Tree afterFirst = treeOf(live());
    // Continues from `first` and not from `p`, whose digest still describes the original program.
    changeProfileInPlace(space, first, newProgram("MZ third program"));
    EXPECT_EQ(getFile(live() / "Spiel" / "rasenko3.exe"), "MZ third program");
    EXPECT_EQ(treeOf(backup() / "Vorher"), afterFirst);     // one generation only
    EXPECT_EQ(entries(backup()), Strings{"Vorher"});        // the previous one is gone
}

// What happens to the live folder while the change works on the copy.
struct MeanwhileCase {
    const char* what;
    std::function<void(const fs::path& live)> edit;
    // True when the commit must fail and the live profile must keep its original program.
    bool refused;
};

// The edits run inside the modification, when the staged copy already exists but the swap has not
// happened. A file added, grown or removed in that window would be lost by the swap, so the change
// is refused. Folders without files do not count as an edit.
TEST_F(TransactionsTest, EditsOfTheLiveProfileDuringTheChangeRefuseTheCommit) {
    const MeanwhileCase cases[] = {
        {"new save game", [](const fs::path& l) { putFile(l / "Spiel" / "saves" / "neu.sav", "fresh save"); }, true},
        {"save game grew", [](const fs::path& l) { putFile(l / "Spiel" / "saves" / "spielstand1.sav", "longer save"); }, true},
        {"save game removed", [](const fs::path& l) { fs::remove(l / "Spiel" / "saves" / "spielstand1.sav"); }, true},
        {"empty folder added", [](const fs::path& l) { fs::create_directories(l / "Spiel" / "saves" / "Ordner"); }, false},
        {"empty folder removed", [](const fs::path& l) { fs::remove(l / "Spiel" / "saves" / "leer"); }, false},
    };
    for (const MeanwhileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts every case from nothing, because an accepted case leaves a changed program and a
        // "Vorher" that would upset the checks of the next one.
        clearFolder(data);
        Profile p = makeProfile(data, "RF-1-1", "Alpha");
        // Alters the staged copy first and the live folder second, so that the live folder differs
        // from the state the copy was taken from.
        ProfileModification change = [&](Profile& work, TextView staged) {
            newProgram("MZ changed")(work, staged);
            c.edit(live());
        };
        Tree expected;
        if (c.refused) {
            EXPECT_EQ(failureText([&] { changeProfileInPlace(space, p, change); }),
                      "Das Profil wurde während der Änderung bearbeitet. Bitte erneut versuchen.");
            expected = treeOf(live());   // the user's edit stays, nothing else moved
            EXPECT_EQ(getFile(live() / "Spiel" / "rasenko3.exe"), "MZ original program");
            // A refused commit must not touch the backup either: "Vorher" appears only after a
            // completed swap.
            EXPECT_FALSE(fs::exists(backup() / "Vorher"));
        } else {
            EXPECT_NO_THROW(changeProfileInPlace(space, p, change));
            EXPECT_EQ(getFile(live() / "Spiel" / "rasenko3.exe"), "MZ changed");
        }
        EXPECT_FALSE(fs::exists(backup() / "Tausch"));
        EXPECT_EQ(entries(data / "Profile"), Strings{"RF-1-1"});
    }
}

// Covers two ways to fail before the swap: the modification throws, or it returns normally with a
// record that does not fit its files.
TEST_F(TransactionsTest, FailedModificationLeavesTheProfileAndNoStagingCopy) {
    Profile p = makeProfile(data, "RF-1-1", "Alpha");
    const Tree original = treeOf(live());
    EXPECT_EQ(failureText([&] {
                  // Fails only after the staged copy has been altered, so that there is
                  // half-finished work to clean up.
                  changeProfileInPlace(space, p, [](Profile& w, TextView staged) {
                      newProgram("MZ half")(w, staged);
                      fail(u"Mod-Paket unvollständig.");
                  });
              }),
              "Mod-Paket unvollständig.");
    // A record the check refuses after the modification stops the change as well.
    EXPECT_EQ(failureText([&] {
                  // Leaves the files alone and spoils only the digest, so the refusal comes from
                  // the check after the modification. `rfind` with position 0 tests for a prefix;
                  // whatever follows the file name in the message is left open.
                  changeProfileInPlace(space, p, [](Profile& w, TextView staged) { w.exeDigest = Text(64, u'0'); });
              }).rfind("Prüfsumme stimmt nicht: rasenko3.exe", 0),
              0u);
    // Checked once after both failures: the second one also started from the profile that the
    // first had left intact.
    EXPECT_EQ(treeOf(live()), original);
    EXPECT_EQ(entries(data / "Profile"), Strings{"RF-1-1"});
    EXPECT_FALSE(fs::exists(backup() / "Vorher"));
}

TEST_F(TransactionsTest, ChangeIsRefusedWhileASwapIsUnfinishedAndForFoldersOutsideProfile) {
    Profile p = makeProfile(data, "RF-1-1", "Alpha");
    // An empty folder of this name is enough to block the change; its contents do not matter here.
    fs::create_directories(backup() / "Tausch");
    EXPECT_EQ(failureText([&] { changeProfileInPlace(space, p, newProgram("MZ x")); }),
              "Bitte den Launcher für die Wiederherstellung neu starten.");
    EXPECT_EQ(getFile(live() / "Spiel" / "rasenko3.exe"), "MZ original program");
    EXPECT_EQ(entries(data / "Profile"), Strings{"RF-1-1"});

    // Only a direct child of "Profile" with a regular profile name has a backup folder. The three
    // paths break that rule one by one: a working name beginning with a dot, a folder in the
    // trash, and a folder one level too deep.
    for (const char16_t* bad : {u"\\Profile\\.wechsel-1-1", u"\\Papierkorb\\RF-1-1", u"\\Profile\\RF-1-1\\Spiel"}) {
        EXPECT_EQ(failureText([&] { backupFolderOf(space, textOf(data) + bad); }), "Ungültiger Profilordner.");
    }
    EXPECT_EQ(backupFolderOf(space, textOf(live())), textOf(backup()));
}

// Rebuilds three stopping points with plain renames and recovers them all in one call. The live
// folder decides the direction: where it is missing, "Tausch" goes back to its place; where it
// exists, the new state stays and "Tausch" becomes "Vorher".
TEST_F(TransactionsTest, RecoveryPutsBackAnInterruptedSwapOrFinishesTheRotation) {
    // Stopped between the two renames: only "Tausch" holds the profile.
    Profile a = makeProfile(data, "RF-1-1", "Alpha");
    const Tree alpha = treeOf(live());
    // Creates only the parent. "Tausch" itself must not exist yet, because the rename below is
    // what makes it.
    fs::create_directories(backup());
    fs::rename(live(), backup() / "Tausch");

    // Stopped after the swap: the new profile is live, the old one still in "Tausch",
    // and an older "Vorher" waits to be replaced.
    fs::create_directories(backup("RF-2-2"));
    // Each generation is built at the live path and then moved away, which frees the path for the
    // next one. The programs tell them apart: "oldest" ends in "Vorher", "old" in "Tausch" and
    // "new" stays live.
    makeProfile(data, "RF-2-2", "Beta", "MZ oldest beta");
    fs::rename(live("RF-2-2"), backup("RF-2-2") / "Vorher");
    makeProfile(data, "RF-2-2", "Beta", "MZ old beta");
    const Tree betaOld = treeOf(live("RF-2-2"));
    fs::rename(live("RF-2-2"), backup("RF-2-2") / "Tausch");
    makeProfile(data, "RF-2-2", "Beta", "MZ new beta");
    const Tree betaNew = treeOf(live("RF-2-2"));

    // A rotation of Gamma stopped between its renames: its ".alt-" folder goes once the
    // rotation is finished.
    makeProfile(data, "RF-4-4", "Delta", "MZ oldest delta");
    fs::create_directories(backup("RF-4-4"));
    // Here the former backup has already been moved aside and no "Vorher" exists. Recovery has to
    // turn "Tausch" into "Vorher" and then delete the folder that was set aside.
    fs::rename(live("RF-4-4"), backup("RF-4-4") / ".alt-7-7");
    makeProfile(data, "RF-4-4", "Delta", "MZ old delta");
    const Tree deltaOld = treeOf(live("RF-4-4"));
    fs::rename(live("RF-4-4"), backup("RF-4-4") / "Tausch");
    makeProfile(data, "RF-4-4", "Delta", "MZ new delta");

    // Backup folders without a swap and strays are left alone.
    makeProfile(data, "RF-3-3", "Gamma");
    // A plain file lying among the backup folders, which the recovery must pass over without
    // failing.
    putFile(data / "Profil-Sicherungen" / "notiz.txt", "stray");

    recoverInterruptedChanges(space);

    EXPECT_EQ(treeOf(live()), alpha);
    // Holds whether the emptied backup folder was removed or kept, since `entries` gives an empty
    // list for both.
    EXPECT_TRUE(entries(backup()).empty());
    EXPECT_EQ(treeOf(live("RF-2-2")), betaNew);
    EXPECT_EQ(treeOf(backup("RF-2-2") / "Vorher"), betaOld);
    EXPECT_EQ(entries(backup("RF-2-2")), Strings{"Vorher"});
    EXPECT_EQ(loadProfile(textOf(live())), a);
    EXPECT_EQ(treeOf(backup("RF-4-4") / "Vorher"), deltaOld);
    EXPECT_EQ(entries(backup("RF-4-4")), Strings{"Vorher"});

    // A second start finds nothing to do.
    EXPECT_NO_THROW(recoverInterruptedChanges(space));
    EXPECT_EQ(treeOf(live()), alpha);
}

// Recovery reads the record in "Tausch" before it moves anything. If that fails, it throws and
// leaves the folder where it is, so the save games in it are kept and no broken profile goes live.
TEST_F(TransactionsTest, AnUnreadableTauschStopsTheStart) {
    makeProfile(data, "RF-1-1", "Alpha");
    fs::create_directories(backup());
    fs::rename(live(), backup() / "Tausch");
    // Four bytes are two UTF-16 characters, far too little for a record. The length is given
    // because the text contains zero bytes.
    putFile(backup() / "Tausch" / "profil.txt", std::string("R\0F\0", 4));
    EXPECT_EQ(failureText([&] { recoverInterruptedChanges(space); }).rfind("Ungültige Profildaten: ", 0), 0u);
    EXPECT_TRUE(fs::exists(backup() / "Tausch" / "Spiel" / "saves" / "spielstand1.sav"));
    EXPECT_FALSE(fs::exists(live()));
}

// The builder gets a record whose `folder` says where to write, and it has to set `exeDigest` to
// match the program it puts there. The other fields come from the draft, as `lock` shows.
TEST_F(TransactionsTest, CreateProfileAppearsOnlyComplete) {
    Profile draft;
    draft.name = u"Neu";
    draft.hdMode = false;
    draft.balancingMask = 0;
    draft.lock = 5;
    Profile made = createProfile(space, draft, [](Profile& p) {
        fs::path game = pathOf(p.folder) / "Spiel";
        putFile(game / "rasenko3.exe", "MZ built");
        fs::create_directories(game / "saves");
        p.exeDigest = testDigest("MZ built");
    });
    // The folder name is generated, so the test reads it from the disk and checks only its "RF-"
    // prefix.
    const Strings names = entries(data / "Profile");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("RF-", 0), 0u);
    EXPECT_EQ(made.folder, textOf(data / "Profile" / names[0]));
    EXPECT_EQ(loadProfile(made.folder), made);
    EXPECT_EQ(made.lock, 5u);

    // A builder that fails leaves no folder behind, under any name.
    EXPECT_EQ(failureText([&] {
                  // Writes a program before failing, so that there is an incomplete folder to
                  // remove. Comparing with `names` also shows that the first profile is still
                  // there.
                  createProfile(space, draft, [](Profile& p) {
                      putFile(pathOf(p.folder) / "Spiel" / "rasenko3.exe", "MZ half");
                      fail(u"Kopieren fehlgeschlagen: x");
                  });
              }),
              "Kopieren fehlgeschlagen: x");
    EXPECT_EQ(entries(data / "Profile"), names);
}

TEST_F(TransactionsTest, TrashAndRestoreMoveTheWholeFolderAndCheckItFirst) {
    Profile a = makeProfile(data, "RF-1-1", "Alpha");
    const Tree alpha = treeOf(live());
    moveProfileToTrash(space, a);
    EXPECT_FALSE(fs::exists(live()));
    EXPECT_EQ(treeOf(data / "Papierkorb" / "RF-1-1"), alpha);

    // Loaded again from the trash because `a.folder` still points to the old place below
    // "Profile".
    Profile trashed = loadProfile(textOf(data / "Papierkorb" / "RF-1-1"));
    // The live record no longer names the folder that holds the profile.
    EXPECT_EQ(failureText([&] { moveProfileToTrash(space, a); }),
              "Profilordner belegt oder Profilwechsel noch nicht abgeschlossen.");
    // Someone else took the folder name meanwhile.
    makeProfile(data, "RF-1-1", "Fremd");
    // Restoring must not merge with or replace a profile that has taken the folder name in the
    // meantime.
    EXPECT_EQ(failureText([&] { restoreProfileFromTrash(space, trashed); }),
              "Profilordner belegt oder Profilwechsel noch nicht abgeschlossen.");
    // Frees the name again, so that the outdated record is the only reason left for the next
    // refusal.
    clearFolder(live());
    // The trashed record was edited on disk since it was listed.
    Profile stale = trashed;
    stale.name = u"Alpha alt";
    // The record passed in has to equal the one on disk, so a restore acts only on the profile
    // that the caller actually saw.
    EXPECT_EQ(failureText([&] { restoreProfileFromTrash(space, stale); }), "Das Profil hat sich geändert. Bitte neu laden.");

    restoreProfileFromTrash(space, trashed);
    EXPECT_EQ(treeOf(live()), alpha);
    EXPECT_TRUE(entries(data / "Papierkorb").empty());

    // An unfinished swap blocks both directions.
    fs::create_directories(backup() / "Tausch");
    // `a` is valid again, because the restore brought the profile back to the folder it names.
    // Only the unfinished swap stands in the way.
    EXPECT_EQ(failureText([&] { moveProfileToTrash(space, a); }),
              "Profilordner belegt oder Profilwechsel noch nicht abgeschlossen.");
    EXPECT_TRUE(fs::exists(live()));
}

TEST_F(TransactionsTest, ALinkInsideAProfileStopsChangeDeleteAndRestore) {
    Profile a = makeProfile(data, "RF-1-1", "Alpha");
    // The link's target lies inside the data folder but outside the profile. Being a link is
    // reason enough for refusal, wherever it leads.
    const fs::path elsewhere = data / "anderswo";
    makeFolderLink(live() / "Spiel" / "saves" / "verlinkt", elsewhere);
    const std::string refused = "Verknüpfung oder unlesbare Profildatei.";
    EXPECT_EQ(failureText([&] { changeProfileInPlace(space, a, newProgram("MZ x")); }), refused);
    EXPECT_EQ(failureText([&] { moveProfileToTrash(space, a); }), refused);
    EXPECT_TRUE(fs::exists(live() / "profil.txt"));
    EXPECT_EQ(entries(data / "Profile"), Strings{"RF-1-1"});

    // The same profile in the trash with the link made there.
    unix_shell("rm '" + unix_path(live() / "Spiel" / "saves" / "verlinkt") + "'");
    // Succeeds with the same record as soon as the link is gone, which shows that the link alone
    // caused the refusals above.
    moveProfileToTrash(space, a);
    const fs::path trashed = data / "Papierkorb" / "RF-1-1";
    makeFolderLink(trashed / "Spiel" / "verlinkt", elsewhere);
    // The record itself still loads; it is the check of the folder tree that stops the restore.
    EXPECT_EQ(failureText([&] { restoreProfileFromTrash(space, loadProfile(textOf(trashed))); }), refused);
    EXPECT_TRUE(fs::exists(trashed / "profil.txt"));
    EXPECT_FALSE(fs::exists(live()));
}

TEST_F(TransactionsTest, RenameChecksTheNameAndTouchesOnlyTheRecord) {
    Profile a = makeProfile(data, "RF-1-1", "Alpha");
    Profile b = makeProfile(data, "RF-2-2", "Beta");
    const std::vector<Profile> listed{a, b};
    struct Case {
        const char* name;
        const char* message;
    };
    // The second name has 33 characters, one more than allowed. "bETA" clashes with the listed
    // "Beta", because names are compared without regard to case.
    for (const Case& c : {Case{"", "Bitte einen Profilnamen eingeben."},
                          Case{"123456789012345678901234567890123", "Bitte einen Profilnamen eingeben."},
                          Case{"Zwei\nZeilen", "Bitte einen Profilnamen eingeben."},
                          Case{"Zwei\rZeilen", "Bitte einen Profilnamen eingeben."},
                          Case{"bETA", "Dieser Profilname ist bereits vergeben."}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureText([&] { renameProfile(space, a, fromUtf8(c.name), listed); }), c.message);
    }
    // A name with U+0000 is never written: the record would no longer load.
    EXPECT_EQ(failureText([&] { renameProfile(space, a, Text(u"Al\0pha", 6), listed); }),
              "Ungültige Profildaten: " + toUtf8(a.folder));
    EXPECT_EQ(loadProfile(a.folder).name, u"Alpha");
    // Names that only Windows' own case rule makes equal are taken as well.
    Profile c = makeProfile(data, "RF-3-3", "Łódź");
    // Passes a list of its own, since `listed` was made before the third profile existed.
    EXPECT_EQ(failureText([&] { renameProfile(space, a, u"ŁÓDŹ", {a, b, c}); }),
              "Dieser Profilname ist bereits vergeben.");
    const Tree game = treeOf(live() / "Spiel");
    // Its own name in other letters, and 32 characters, are fine.
    EXPECT_EQ(renameProfile(space, a, u"ALPHA", listed).name, u"ALPHA");
    // Uses `a` again although the name on disk is now "ALPHA". Unlike a restore, a rename does not
    // demand that the record passed in equals the stored one.
    Profile renamed = renameProfile(space, a, u"12345678901234567890123456789012", listed);
    EXPECT_EQ(loadProfile(a.folder), renamed);
    EXPECT_EQ(treeOf(live() / "Spiel"), game);
}

TEST_F(TransactionsTest, DeletingTheOnlyProfileLeavesAnEmptySelection) {
    makeProfile(data, "RF-1-1", "Alpha");
    makeProfile(data, "RF-2-2", "Beta");
    ProfileList list = readProfileList(textOf(data), u"RF-2-2");
    ASSERT_EQ(list.profiles.size(), 2u);
    // Removes the profile from `list` as well as from "Profile", so the second call below can work
    // on the same list and finds Alpha selected.
    trashSelectedProfile(space, list);   // Beta
    ASSERT_EQ(list.profiles.size(), 1u);
    EXPECT_EQ(list.profiles[0].name, u"Alpha");
    EXPECT_EQ(readProfileText(textOf(data / "Aktiv.txt")), u"RF-1-1");

    trashSelectedProfile(space, list);
    EXPECT_TRUE(list.profiles.empty());
    // A dash stands for "no profile selected"; otherwise the file holds the folder name of the
    // selected one.
    EXPECT_EQ(readProfileText(textOf(data / "Aktiv.txt")), u"-");
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(entries(data / "Papierkorb"), (Strings{"RF-1-1", "RF-2-2"}));
    // The next start selects nothing and shows an empty list.
    EXPECT_TRUE(readProfileList(textOf(data), u"").profiles.empty());
}

TEST_F(TransactionsTest, RestoreIsRefusedUnderANameInUseUntilTheOtherIsRenamed) {
    // The ampersand serves the menu check below, and the second profile's name differs from this
    // one only in case.
    Profile a = makeProfile(data, "RF-1-1", "Alpha & Co");
    moveProfileToTrash(space, a);
    makeProfile(data, "RF-2-2", "ALPHA & co");
    putFile(data / "Papierkorb" / "RF-9-9" / "profil.txt", "unreadable");   // left out silently

    std::vector<Profile> trashed = loadTrashedProfiles(space);
    ASSERT_EQ(trashed.size(), 1u);
    std::vector<TrashMenuItem> items = restoreMenuItems(trashed);
    // One trashed profile gives four entries: a disabled heading, the profile, a separator and the
    // command that opens the folder.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, u"Profil wiederherstellen");
    EXPECT_FALSE(items[0].enabled);
    // The ampersand is doubled because a Windows menu takes a single one as the mark for a
    // shortcut letter. The folder name tells apart trashed profiles with equal names.
    EXPECT_EQ(items[1].text, u"Alpha && Co   (RF-1-1)");
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[3].text, u"Ordner öffnen \u2026");
    EXPECT_EQ(restoreMenuItems({})[0].text, u"Papierkorb ist leer");

    ProfileList list = readProfileList(textOf(data), u"");
    EXPECT_EQ(failureText([&] { restoreTrashedProfile(space, list, trashed[0]); }),
              "Name bereits vergeben. Bitte zuerst das aktive Profil umbenennen.");
    EXPECT_TRUE(fs::exists(data / "Papierkorb" / "RF-1-1"));

    renameProfile(space, list.profiles[0], u"Beta", list.profiles);
    // Read again because `list` still has the old name: the record returned by `renameProfile` was
    // not put into it.
    list = readProfileList(textOf(data), u"");
    restoreTrashedProfile(space, list, trashed[0]);
    ASSERT_EQ(list.profiles.size(), 2u);
    // The restored profile becomes the selected one, both in the list and in "Aktiv.txt".
    EXPECT_EQ(list.profiles[list.selected].name, u"Alpha & Co");
    EXPECT_EQ(readProfileText(textOf(data / "Aktiv.txt")), u"RF-1-1");
    EXPECT_EQ(trashQuestion(u"Alpha"),
              u"Profil \u201EAlpha\u201C mit allen Spielständen und eigenen Dateien in den Papierkorb des Launchers "
              u"verschieben?\n\nDu kannst es dort wiederherstellen. Die Originalinstallation bleibt unverändert.");
}

}  // namespace
