#pragma once
// The mod workshop over the file seam, written once and run on the in-memory file system
// (host, under the sanitizers) and on real folders under Wine: the preview's refusals, the
// build with its report, the build refusing what changed since the preview, and every seam
// call of the build failing in turn. The selected profile must come out byte for byte as it
// was, and no half-built profile may stay.
#include "launcher/content/workshop.h"
#include "tests/launcher/profiles/crash_scenes.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace r3test::workshop {

using namespace r3test::crash;
using launcher::WorkshopPlan;

// Records the job's progress at each seam call: the values the busy view could show.
class ProgressWatch : public launcher::FaultSeam {
public:
    ProgressWatch(FileSeam& inner, std::atomic<int>& progress) : FaultSeam(inner), progress_(progress) {
        beforeCall = [this](std::uint64_t) {
            const int now = progress_.load();
            if (seen.empty() || seen.back() != now) seen.push_back(now);
        };
    }
    std::vector<int> seen;

private:
    std::atomic<int>& progress_;
};

// One scene's folders: a data folder with the profile "Quelle" and a mod folder beside it.
struct Setting {
    Text root, data, mod, profiles;
    Profile source;
    Tree sourceBefore;
    explicit Setting(World& world, const std::string& name, bool hd = false)
        : root(world.freshFolder(name)), data(joinPath(root, u"Daten")), mod(joinPath(root, u"Mod")),
          profiles(joinPath(data, u"Profile")) {
        FileSeam& files = world.files();
        source = makeProfile(files, data, u"RF-1-1", u"Quelle");
        source.hdMode = hd;
        putFile(files, joinPath(source.folder, u"Spiel\\Res\\knopf.bmp"), "the profile's button");
        putFile(files, joinPath(source.folder, u"Spiel\\Texte\\namen.txt"), "the profile's names");
        EXPECT_TRUE(files.createFolder(mod));
        sourceBefore = treeOf(files, source.folder);
    }
    Text modFile(TextView rel) const { return joinPath(mod, rel); }
    // The profile folders in "Profile" apart from the source.
    std::vector<Text> others(FileSeam& files) const {
        std::vector<Text> out;
        for (const launcher::FolderEntry& e : files.list(profiles).value_or(std::vector<launcher::FolderEntry>{}))
            if (e.name != u"RF-1-1") out.push_back(e.name);
        return out;
    }
};

inline WorkshopPlan preview(FileSeam& files, const Setting& s, const Profile& p, TextView folder) {
    return launcher::prepareWorkshopPlan(testSpace(files, s.data), p, folder);
}

inline std::string bytesOfText(TextView t) { return std::string(reinterpret_cast<const char*>(t.data()), t.size() * 2); }

// The usual mod: a README, a coat of arms in its folder, a replaced and an identical file.
inline void putUsualMod(FileSeam& files, const Setting& s) {
    putFile(files, s.modFile(u"README.md"), "how to install");
    putFile(files, s.modFile(u"Data.r3\\Wappen\\Verein.bmp"), "new coat of arms");
    putFile(files, s.modFile(u"Res\\knopf.bmp"), "a better button");
    putFile(files, s.modFile(u"Texte\\namen.txt"), "the profile's names");
}

inline void importsIntoANewCopyOnly(World& world) {
    FileSeam& files = world.files();
    Setting s(world, "workshop-import");
    putUsualMod(files, s);
    // The preview's progress follows the bytes it hashes, and never goes back.
    std::atomic<int> previewProgress{0};
    ProgressWatch previewWatch(files, previewProgress);
    launcher::ProfileSpace previewSpace = testSpace(previewWatch, s.data);
    previewSpace.progress = &previewProgress;
    const WorkshopPlan plan = launcher::prepareWorkshopPlan(previewSpace, s.source, s.mod);
    EXPECT_EQ(previewProgress.load(), 100);
    EXPECT_TRUE(std::is_sorted(previewWatch.seen.begin(), previewWatch.seen.end()));
    EXPECT_GE(previewWatch.seen.size(), 4u) << "a step per file read";
    ASSERT_EQ(plan.entries.size(), 3u);
    EXPECT_EQ(plan.created(), 1u);
    EXPECT_EQ(plan.replaced, 1u);
    EXPECT_EQ(plan.identical, 1u);
    EXPECT_EQ(launcher::workshopReport(plan, false),
              u"Neu         Data.r3\\Wappen\\Verein.bmp\r\nErsetzt     Res\\knopf.bmp\r\nIdentisch   Texte\\namen.txt\r\n");

    std::atomic<int> progress{0};
    ProgressWatch watch(files, progress);
    launcher::ProfileSpace space = testSpace(watch, s.data);
    space.progress = &progress;
    const Profile made = launcher::buildWorkshopProfile(space, s.source, plan, u"Werkstatt 1", false);
    EXPECT_EQ(progress.load(), 100);
    // With three files: 83, then one step per file, then the report and the check.
    std::vector<int> tail;
    for (int v : watch.seen)
        if (v >= 83) tail.push_back(v);
    EXPECT_EQ(tail, (std::vector<int>{83, 87, 92, 97, 98}));

    EXPECT_EQ(treeOf(files, s.source.folder), s.sourceBefore) << "the selected profile changed";
    EXPECT_TRUE(made.workshop);
    EXPECT_EQ(made.name, u"Werkstatt 1");
    const launcher::ProfileList list = launcher::readProfileList(files, s.data, u"");
    ASSERT_EQ(list.profiles.size(), 2u);

    Tree expected = s.sourceBefore;
    // No save games were asked for: an empty save folder.
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.starts_with(u"Spiel\\saves\\") && it->first != u"Spiel\\saves\\" ? expected.erase(it) : std::next(it);
    expected[u"Spiel\\Data.r3\\Wappen\\"] = "";
    expected[u"Spiel\\Data.r3\\Wappen\\Verein.bmp"] = "new coat of arms";
    expected[u"Spiel\\Res\\knopf.bmp"] = "a better button";
    Tree now = treeOf(files, made.folder);
    const std::string report = now[u"Werkstatt.txt"];
    now.erase(u"Werkstatt.txt");
    now.erase(u"profil.txt");
    expected.erase(u"profil.txt");
    EXPECT_EQ(now, expected);
    const Text text = u"RASENKO 3 HD – Mod-Werkstatt\r\nProfil   Werkstatt 1\r\nKopie von   Quelle (RF-1-1)\r\n"
                      u"Spielstände kopiert   Nein\r\n\r\n" +
                      launcher::workshopReport(plan, true);
    EXPECT_EQ(report, bytesOfText(text));
    EXPECT_NE(report.find(bytesOfText(u"    SHA-256   " + plan.entries[0].sourceDigest + u"\r\n")), std::string::npos);
}

// A plain copy (no folder chosen), then a workshop copy of that copy: the earlier report is
// kept as "Werkstatt-Basis.txt", save games follow when asked.
inline void plainCopyAndCopyOfACopy(World& world) {
    FileSeam& files = world.files();
    Setting s(world, "workshop-plain");
    const WorkshopPlan none = preview(files, s, s.source, u"");
    EXPECT_TRUE(none.entries.empty());
    const Profile first = launcher::buildWorkshopProfile(testSpace(files, s.data), s.source, none, u"Kopie", true);
    const Tree firstTree = treeOf(files, first.folder);
    const std::string firstReport = firstTree.at(u"Werkstatt.txt");
    EXPECT_TRUE(firstReport.ends_with(bytesOfText(u"Spielstände kopiert   Ja\r\n\r\nKein Paket eingespielt.\r\n")));
    EXPECT_EQ(firstTree.at(u"Spiel\\saves\\spielstand1.sav"), "save of Quelle");
    EXPECT_EQ(firstTree.count(u"Spiel\\saves\\leer\\"), 1u);

    putFile(files, s.modFile(u"Res\\neu.bmp"), "another picture");
    const WorkshopPlan plan = preview(files, s, first, s.mod);
    const Profile second = launcher::buildWorkshopProfile(testSpace(files, s.data), first, plan, u"Kopie 2", false);
    const Tree secondTree = treeOf(files, second.folder);
    EXPECT_EQ(secondTree.at(u"Werkstatt-Basis.txt"), firstReport);
    EXPECT_TRUE(secondTree.at(u"Werkstatt.txt").find(bytesOfText(u"Kopie von   Kopie (" + launcher::leafOf(first.folder) + u")")) !=
                std::string::npos);
    EXPECT_EQ(secondTree.count(u"Spiel\\saves\\spielstand1.sav"), 0u);
    EXPECT_EQ(treeOf(files, first.folder), firstTree) << "the copied workshop profile changed";
}

// What the preview refuses, each with its message, and the profile untouched.
struct Refusal {
    const char* what;
    std::vector<std::pair<const char16_t*, const char*>> modFiles;   // relative path, bytes
    const char* message;
    bool hd = false;
};

inline const char kTail[] =
    "\n\nNur unterstützte Bilder und Spieldaten mit ihren Spielordnern auswählen. Keine Programme oder Spielstände.";

inline const std::vector<Refusal>& refusals() {
    static const std::vector<Refusal> cases = {
        {"a picture directly in the mod folder", {{u"Verein.bmp", "arms"}},
         "Diese Datei kann nicht importiert werden:\nVerein.bmp"},
        {"a program in a data folder", {{u"Data.r3\\Wappen\\a.bmp", "ok"}, {u"Data.r3\\tool.exe", "MZ"}},
         "Diese Datei kann nicht importiert werden:\nData.r3\\tool.exe"},
        {"a library among pictures", {{u"Res\\hook.dll", "MZ"}}, "Diese Datei kann nicht importiert werden:\nRes\\hook.dll"},
        {"a save game under saves", {{u"saves\\spielstand9.sav", "save"}},
         "Diese Datei kann nicht importiert werden:\nsaves\\spielstand9.sav"},
        {"a font table with HD off", {{u"HDAssets\\fonts.tsv", "table"}}, "HDAssets benötigt ein Profil mit HD-Grafik."},
        {"a font table of another name with HD on", {{u"HDAssets\\fonts2.tsv", "table"}},
         "Diese Datei kann nicht importiert werden:\nHDAssets\\fonts2.tsv", true},
        {"two names that differ only in letter case", {{u"Res\\A.bmp", "upper"}, {u"Res\\a.bmp", "lower"}},
         "Doppeltes Ziel: Res\\a.bmp"},
        {"a folder where the file would go", {{u"Res\\Ordner.bmp", "picture"}}, "Ordner am Dateiziel: Res\\Ordner.bmp"},
        {"only a README", {{u"LIESMICH.txt", "read me"}}, "Im Mod-Ordner wurden keine Spieldateien gefunden."},
        {"a README below the top is no README", {{u"Texte\\README.md", "read me"}},
         "Diese Datei kann nicht importiert werden:\nTexte\\README.md"},
    };
    return cases;
}

inline void previewRefusals(World& world) {
    FileSeam& files = world.files();
    int k = 0;
    for (const Refusal& r : refusals()) {
        SCOPED_TRACE(r.what);
        Setting s(world, "workshop-refusal-" + std::to_string(k++), r.hd);
        putFile(files, joinPath(s.source.folder, u"Spiel\\Res\\Ordner.bmp\\inner.bmp"), "a folder named like a file");
        const Tree before = treeOf(files, s.source.folder);
        for (const auto& [rel, bytes] : r.modFiles) putFile(files, s.modFile(rel), bytes);
        std::string expected = r.message;
        if (expected.starts_with("Diese Datei")) expected += kTail;
        EXPECT_EQ(failureText([&] { preview(files, s, s.source, s.mod); }), expected);
        EXPECT_EQ(treeOf(files, s.source.folder), before);
    }
    // The folder itself: missing, or a drive root.
    Setting s(world, "workshop-folder");
    EXPECT_EQ(failureText([&] { preview(files, s, s.source, joinPath(s.root, u"fehlt")); }),
              "Bitte den entpackten Mod-Ordner auswählen.");
    EXPECT_EQ(failureText([&] { preview(files, s, s.source, u"C:\\"); }), "Bitte den entpackten Mod-Ordner auswählen.");
    // With HD on, the font table and an HD picture are accepted in their folder.
    Setting hd(world, "workshop-hd", true);
    putFile(files, hd.modFile(u"HDAssets\\fonts.tsv"), "font table");
    putFile(files, hd.modFile(u"HDAssets\\fonts\\a.png"), "glyphs");
    const WorkshopPlan plan = preview(files, hd, hd.source, hd.mod);
    EXPECT_EQ(launcher::workshopReport(plan, false), u"Neu         HDAssets\\fonts\\a.png\r\nNeu         HDAssets\\fonts.tsv\r\n");
}

// A link in the mod folder is refused by the path rules, and what it points to is never read.
inline void linkInTheModFolderIsRefused(World& world) {
    FileSeam& files = world.files();
    Setting s(world, "workshop-link");
    const Text outside = joinPath(s.root, u"geheim.bmp");
    putFile(files, outside, "not for the profile");
    putFile(files, s.modFile(u"Res\\gut.bmp"), "fine");
    world.fileLink(s.modFile(u"Res\\link.bmp"), outside);
    EXPECT_NE(failureText([&] { preview(files, s, s.source, s.mod); }), "");
    EXPECT_TRUE(s.others(files).empty());
}

// Anything changed between the preview and the build refuses the build, and no profile
// stays behind.
inline void changesSinceThePreviewRefuseTheBuild(World& world) {
    FileSeam& files = world.files();
    struct Change {
        const char* what;
        std::function<void(const Setting&)> change;
        const char* message;
    };
    const Change changes[] = {
        {"a mod file changed", [&](const Setting& s) { putFile(files, s.modFile(u"Res\\knopf.bmp"), "changed after"); },
         "Mod-Datei fehlt, ist geändert oder nicht lesbar. Bitte erneut prüfen.\nRes\\knopf.bmp"},
        {"a mod file removed", [&](const Setting& s) { EXPECT_TRUE(files.deleteFile(s.modFile(u"Data.r3\\Wappen\\Verein.bmp"))); },
         "Mod-Datei fehlt, ist geändert oder nicht lesbar. Bitte erneut prüfen.\nData.r3\\Wappen\\Verein.bmp"},
        {"a replaced target changed",
         [&](const Setting& s) { putFile(files, joinPath(s.source.folder, u"Spiel\\Res\\knopf.bmp"), "edited by hand"); },
         "Ziel seit der Vorschau geändert. Bitte erneut prüfen.\nRes\\knopf.bmp"},
        {"a new target appeared",
         [&](const Setting& s) { putFile(files, joinPath(s.source.folder, u"Spiel\\Data.r3\\Wappen\\Verein.bmp"), "x"); },
         "Ziel seit der Vorschau geändert. Bitte erneut prüfen.\nData.r3\\Wappen\\Verein.bmp"},
    };
    int k = 0;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Setting s(world, "workshop-changed-" + std::to_string(k++));
        putUsualMod(files, s);
        const WorkshopPlan plan = preview(files, s, s.source, s.mod);
        c.change(s);
        const Tree sourceNow = treeOf(files, s.source.folder);
        EXPECT_EQ(failureText([&] { launcher::buildWorkshopProfile(testSpace(files, s.data), s.source, plan, u"W", false); }),
                  c.message);
        EXPECT_TRUE(s.others(files).empty()) << "a profile or its staging stayed";
        EXPECT_EQ(treeOf(files, s.source.folder), sourceNow);
    }
}

// Every seam call of the build failing in turn: each run ends with no new profile and the
// selected profile unchanged, or with the one complete workshop profile.
inline void everyFailedCallOfTheBuildLeavesNoHalfProfile(World& world, std::uint64_t minimumPoints) {
    FileSeam& files = world.files();
    Setting s(world, "workshop-faults");
    putUsualMod(files, s);
    const WorkshopPlan plan = preview(files, s, s.source, s.mod);
    const Profile done = launcher::buildWorkshopProfile(testSpace(files, s.data), s.source, plan, u"W", true);
    Tree complete = treeOf(files, done.folder);
    complete.erase(u"profil.txt");
    world.clear(done.folder);

    const std::uint64_t points = failEachCallInTurn(
        files,
        [&] {
            for (const Text& other : s.others(files)) world.clear(joinPath(s.profiles, other));
        },
        [&](FileSeam& seam) { launcher::buildWorkshopProfile(testSpace(seam, s.data), s.source, plan, u"W", true); },
        [&](std::uint64_t) {
            EXPECT_EQ(treeOf(files, s.source.folder), s.sourceBefore) << "the selected profile changed";
            const std::vector<Text> others = s.others(files);
            if (others.empty()) return;
            ASSERT_EQ(others.size(), 1u);
            EXPECT_TRUE(others[0].starts_with(u"RF-")) << "left behind: " << launcher::toUtf8(others[0]);
            Tree now = treeOf(files, joinPath(s.profiles, others[0]));
            now.erase(u"profil.txt");
            EXPECT_EQ(now, complete) << "a half-built profile";
        });
    EXPECT_GE(points, minimumPoints);
}

}  // namespace r3test::workshop
