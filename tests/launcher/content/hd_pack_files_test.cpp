// `installHdBase` under Wine against the local test server, which serves the world's
// remote HD pack: a profile built with HD through the real builder has every inventory
// file verified and passes the profile file check; a second installation downloads
// nothing; a failed download keeps the staged copy out and the verified cache files in;
// missing entries are fetched in as few ranges as the pack's layout allows; users' own
// pictures stay; the kept older programs' local pack is preferred newest first.
#include "launcher/base/files.h"
#include "launcher/base/paths.h"
#include "launcher/content/hd_inventory.h"
#include "launcher/content/hd_pack.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/updates/fetch.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/launcher/updates/net_world.h"
#include "tests/support/test_child.h"
#include "tests/support/unix_shell.h"

#include <set>

#include <set>

using namespace launcher;
using namespace r3test;

namespace {

// Holds both the pack file that servePack puts on the server and the `.bak` programs that the
// kept-programs test copies into its data folder.
const fs::path kWorldPack() { return binaryDir() / "world" / "hdpack"; }
const std::string kPackPath = "/kurvenwart/Rasenko3-HD-Assets/releases/download/basis-1/HD-Basis-1.pack";

// With `download` false the range callback stays empty, so the installation has to find a local
// pack in the data folder or fail with "HD-Download nicht verfügbar.".
HdSources sourcesFor(const fs::path& data, bool download = true) {
    HdSources s{realFileSeam(), textOf(data), u"", u"", nullptr, {}, {}};
    // The resources of the real launcher program, read as data: what it really carries.
    const Text program = textOf(binaryDir() / "Rasenko3-HD-Fan-Edition.exe");
    // Captures the path by value because the callback is returned inside the sources and runs
    // after this function's local is gone.
    s.resource = [program](int id) { return programResource(program, id); };
    if (download) s.range = [](std::uint32_t o, std::uint32_t n) { return updates::baseRange(o, n); };
    return s;
}

// Also drops failure rules and log lines left by an earlier test, so rangesAsked() afterwards
// counts only the requests of the test that called this.
void servePack() {
    net::serve(kPackPath, getFile(kWorldPack() / "HD-Basis-1.pack"));
    net::rules("");
    net::clearLog();
}

// The HD step is passed as a callback that the builder runs on the profile and game folder it is
// making. A Failure in installHdBase therefore passes through buildSelected, which lets the tests
// see what happens to the staged copy.
Profile buildHdProfile(const fs::path& data, const std::string& name) {
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile draft;
    draft.name = fromUtf8(name);
    draft.source = textOf(binaryDir() / "world" / "installations" / "gog");
    draft.hdMode = true;
    draft.balancingMask = 0;
    ProfileContent content;
    content.hd = [&](Profile& p, TextView game) { installHdBase(sourcesFor(data), game, p); };
    return buildSelected(space, draft, u"", nullptr, true, nullptr, content);
}

// Every inventory file is in the game folder with its record's size and digest.
void expectInstalled(const fs::path& game) {
    // For files carried as program resources the digest comes from the resource record, not from
    // the inventory record; the size is the inventory's in both cases. An ASSERT here leaves only
    // this helper, so the calling test goes on after a missing file.
    for (const HdRecord& r : hdInventory()) {
        const fs::path f = game / pathOf(r.path);
        ASSERT_TRUE(fs::is_regular_file(f)) << toUtf8(r.path);
        EXPECT_EQ(fs::file_size(f), r.size) << toUtf8(r.path);
        const HdResourceFile* res = hdResourceFor(r.path);
        EXPECT_EQ(fileSha256(textOf(f)), res ? res->sha256 : r.sha256) << toUtf8(r.path);
    }
}

std::set<std::string> filesOf(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).generic_string());
    return out;
}

// Counts finished entries only: a temporary name such as `abc.z.part-1` has the extension
// `.part-1` and is passed over. A missing cache folder counts as 0.
std::size_t cacheFiles(const fs::path& data) {
    std::size_t n = 0;
    if (fs::exists(data / "HD-Cache"))
        for (const auto& e : fs::directory_iterator(data / "HD-Cache")) n += e.path().extension() == ".z" ? 1 : 0;
    return n;
}

// Resource files come out of the program and are not downloaded, so this is the number of `.z`
// files a full cache holds. Comparing it with cacheFiles() relies on the records having different
// digests, since the digest alone names a cache file.
std::size_t remoteRecords() {
    std::size_t n = 0;
    for (const HdRecord& r : hdInventory()) n += hdResourceFor(r.path) ? 0 : 1;
    return n;
}

fs::path cacheFileOf(const fs::path& data, const HdRecord& r) { return data / "HD-Cache" / pathOf(hdCacheName(r.sha256)); }

// Non-resource records in pack order with their offsets.
std::vector<std::pair<const HdRecord*, std::uint64_t>> packOrder() {
    std::vector<std::pair<const HdRecord*, std::uint64_t>> out;
    // The first entry starts at byte 8 and each later one directly after the stored bytes of the
    // one before. Stored sizes of 100, 50 and 70 give the offsets 8, 108 and 158. Resource records
    // take no room in the pack and do not advance the offset.
    std::uint64_t p = 8;
    for (const HdRecord& r : hdInventory())
        if (!hdResourceFor(r.path)) {
            // The pointer refers to the record inside hdInventory(), so the result is usable only
            // while that list stays in place.
            out.push_back({&r, p});
            p += r.stored;
        }
    return out;
}

// Log lines are tab-separated with the path first and the range second. Only requests for the pack
// count, and their order is kept, so a test can compare the whole list.
std::vector<std::string> rangesAsked() {
    std::vector<std::string> out;
    for (const std::string& line : net::log()) {
        const auto tab = line.find('\t');
        // Cuts out the text between the first and second tab: `PATH<tab>bytes=8-107<tab>...` gives
        // `bytes=8-107`. Without a second tab the length runs past the end and substr takes the
        // rest of the line.
        if (line.substr(0, tab) == kPackPath) out.push_back(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    }
    return out;
}

// The last byte of an HTTP range is inclusive, hence the -1: offset 8 with 100 bytes is
// `bytes=8-107`. `total` must not be 0.
std::string rangeOf(std::uint64_t offset, std::uint64_t total) {
    return "bytes=" + std::to_string(offset) + "-" + std::to_string(offset + total - 1);
}

}  // namespace

TEST(HdBase, ProfileBuiltWithHdDownloadsOnceThenUsesTheCache) {
    const fs::path data = freshFolder("hd-job");
    servePack();
    const Profile made = buildHdProfile(data, "HD eins");
    const fs::path game = pathOf(made.folder) / "Spiel";
    expectInstalled(game);
    EXPECT_EQ(made.hdVersion, u"1.0.20");
    EXPECT_EQ(made.hdDigest, hdResourceFor(u"D3D_Dll.dll")->sha256);
    EXPECT_EQ(getFile(game / "R3HD.ini"), "[Display]\r\nMode=windowed\r\n");
    EXPECT_EQ(fileSha256(textOf(game / "R3REAL.dll")).size(), 64u);
    // The world's pack is far below 12 MiB: one request for all of it.
    const HdPackSizes sizes = hdPackSizes(hdInventory());
    // `remotePack` includes the 8 bytes ahead of the first entry, so they are subtracted from the
    // length. A pack of 1000 bytes would be asked for as `bytes=8-999`.
    EXPECT_EQ(rangesAsked(), std::vector<std::string>{rangeOf(8, sizes.remotePack - 8)});
    EXPECT_EQ(cacheFiles(data), remoteRecords());

    net::clearLog();
    const Profile second = buildHdProfile(data, "HD zwei");
    expectInstalled(pathOf(second.folder) / "Spiel");
    EXPECT_TRUE(rangesAsked().empty());
    clearFolder(data);
}

TEST(HdBase, FailedDownloadDiscardsTheStagedCopyAndKeepsTheCache) {
    const fs::path data = freshFolder("hd-down");
    servePack();
    net::rules(kPackPath + "\tstatus\t503\n");
    EXPECT_EQ(failureText([&] { buildHdProfile(data, "HD weg"); }),
              "HD-Download von GitHub fehlgeschlagen. Bitte die Verbindung prüfen und erneut versuchen. Geprüfte "
              "Dateien bleiben gespeichert. Alternativ einen lokalen HD-Ordner wählen.");
    // The count of running downloads must return to zero on the failure path too.
    EXPECT_EQ(hdFileDownloadInProgress.load(), 0);
    ASSERT_TRUE(fs::exists(data / "Profile"));
    EXPECT_TRUE(fs::is_empty(data / "Profile"));
    EXPECT_EQ(cacheFiles(data), 0u);

    // Verified entries stay cached when a later download fails.
    net::rules("");
    // This build succeeds and fills the cache; the failure below then starts from a full cache
    // with two entries taken out.
    buildHdProfile(data, "HD da");
    clearFolder(data / "Profile");  // no other profile to reuse files from
    const auto order = packOrder();
    fs::remove(cacheFileOf(data, *order[1].first));
    fs::remove(cacheFileOf(data, *order[3].first));
    net::rules(kPackPath + "\tstatus\t503\n");
    // rfind with position 0 can match only at the start, so this compares just the beginning of
    // the message.
    EXPECT_EQ(failureText([&] { buildHdProfile(data, "HD halb"); }).rfind("HD-Download von GitHub fehlgeschlagen.", 0), 0u);
    EXPECT_EQ(cacheFiles(data), remoteRecords() - 2);
    net::rules("");
    clearFolder(data);
}

TEST(HdBase, MissingEntriesAreFetchedAsContiguousRanges) {
    const fs::path data = freshFolder("hd-ranges");
    servePack();
    buildHdProfile(data, "HD voll");
    const auto order = packOrder();
    // Guards the fixed indexes used below.
    ASSERT_GT(order.size(), 6u);
    // What the cache lacks, another profile's game folder has: nothing is downloaded.
    fs::remove(cacheFileOf(data, *order[1].first));
    net::clearLog();
    {
        const fs::path game = freshFolder("hd-reuse-game");
        Profile record;
        installHdBase(sourcesFor(data), textOf(game), record);
        expectInstalled(game);
        EXPECT_TRUE(rangesAsked().empty());
        clearFolder(game);
    }
    // The profile built above would otherwise supply the missing entries again, as it just did,
    // and no range would be requested.
    clearFolder(data / "Profile");
    // With stored sizes of 100, 50, 70 and 40 the entries start at 8, 108, 158 and 228. Entries 1
    // and 2 missing join into one request, `bytes=108-227`. Entries 1 and 3 missing need two,
    // `bytes=108-157` and `bytes=228-267`, because the cached entry 2 between them is not fetched
    // again.
    const struct {
        const char* what;
        std::vector<std::size_t> missing;
        std::vector<std::string> ranges;
    } cases[] = {
        {"two neighbours", {1, 2}, {rangeOf(order[1].second, order[1].first->stored + order[2].first->stored)}},
        {"a cached one between", {1, 3},
         {rangeOf(order[1].second, order[1].first->stored), rangeOf(order[3].second, order[3].first->stored)}},
    };
    for (const auto& c : cases) {
        // Entry 1 may already be gone from the reuse check above; removing an absent file is not
        // an error.
        for (std::size_t i : c.missing) fs::remove(cacheFileOf(data, *order[i].first));
        net::clearLog();
        const fs::path game = freshFolder("hd-ranges-game");
        Profile record;
        installHdBase(sourcesFor(data), textOf(game), record);
        expectInstalled(game);
        EXPECT_EQ(rangesAsked(), c.ranges) << c.what;
        // The refilled cache is also the starting point of the next case.
        EXPECT_EQ(cacheFiles(data), remoteRecords()) << c.what;
        clearFolder(game);
    }
    clearFolder(data);
}

TEST(HdBase, DamagedCacheFileFallsThroughAndIsReplaced) {
    const fs::path data = freshFolder("hd-damaged");
    servePack();
    buildHdProfile(data, "HD voll");
    clearFolder(data / "Profile");
    const auto order = packOrder();
    const HdRecord& r = *order[2].first;
    const std::string good = getFile(cacheFileOf(data, r));
    std::string bad = good;
    // Flips a single bit and keeps the length, so the file's size cannot give the damage away.
    bad[bad.size() / 2] ^= 0x40;
    putFile(cacheFileOf(data, r), bad);
    net::clearLog();
    const fs::path game = freshFolder("hd-damaged-game");
    Profile record;
    installHdBase(sourcesFor(data), textOf(game), record);
    expectInstalled(game);
    EXPECT_EQ(rangesAsked(), std::vector<std::string>{rangeOf(order[2].second, r.stored)});
    EXPECT_EQ(getFile(cacheFileOf(data, r)), good);
    // No temporary cache file stays behind.
    for (const auto& e : fs::directory_iterator(data / "HD-Cache")) EXPECT_EQ(e.path().extension(), ".z");
    clearFolder(data);
}

TEST(HdBase, OwnPicturesStayAndOtherFilesConflict) {
    const fs::path data = freshFolder("hd-own");
    servePack();
    const fs::path game = freshFolder("hd-own-game");
    const std::string own = "BM my own picture";
    putFile(game / "HDAssets" / "backgrounds" / "hintergrund-24.bmp", own);
    Profile record;
    installHdBase(sourcesFor(data), textOf(game), record);
    EXPECT_EQ(getFile(game / "HDAssets" / "backgrounds" / "hintergrund-24.bmp"), own);
    // Shows that the installation went on after meeting the user's picture and did not stop there.
    EXPECT_TRUE(fs::exists(game / "HDAssets" / "fonts.tsv"));

    const fs::path other = freshFolder("hd-own-conflict");
    // The same situation outside the pictures: a differing file of this kind stops the
    // installation and keeps its content.
    putFile(other / "HDAssets" / "fonts.tsv", "mine\n");
    EXPECT_EQ(failureText([&] { installHdBase(sourcesFor(data), textOf(other), record); }),
              "Dateikonflikt im Profil: HDAssets\\fonts.tsv");
    EXPECT_EQ(getFile(other / "HDAssets" / "fonts.tsv"), "mine\n");
    clearFolder(data);
    clearFolder(game);
    clearFolder(other);
}

// "R3HD.ini" whose attributes cannot be read is neither there nor absent: the installation
// fails instead of reporting success with no display settings written.
TEST(HdBase, AnUnreadableDisplayFileFailsTheInstallation) {
    class UnreadableIni : public FaultSeam {
    public:
        UnreadableIni() : FaultSeam(realFileSeam()) {}
        FileAttributes attributes(TextView path) override {
            if (leafOf(path) == u"R3HD.ini") return FileAttributes{false, 5, 0};
            return FaultSeam::attributes(path);
        }
    };
    const fs::path data = freshFolder("hd-ini-unreadable");
    fs::copy_file(kWorldPack() / "Rasenko3-HD-0.3.bak", data / "Rasenko3-HD-0.3.bak");
    const fs::path game = freshFolder("hd-ini-unreadable-game");
    UnreadableIni seam;
    HdSources s = sourcesFor(data, false);
    HdSources unreadable{seam, s.dataFolder, u"", u"", nullptr, s.resource, s.range};
    Profile record;
    EXPECT_EQ(failureText([&] { installHdBase(unreadable, textOf(game), record); }),
              "Datei nicht lesbar: " + (game / "R3HD.ini").string());
    EXPECT_FALSE(fs::exists(game / "R3HD.ini"));
    clearFolder(data);
    clearFolder(game);
}

TEST(HdBase, KeptProgramsAreTakenNewestFirst) {
    const fs::path data = freshFolder("hd-kept");
    fs::copy_file(kWorldPack() / "Rasenko3-HD-0.3.bak", data / "Rasenko3-HD-0.3.bak");
    fs::copy_file(kWorldPack() / "Rasenko3-HD-0.1.bak", data / "Rasenko3-HD-0.1.bak");  // damaged pack
    const fs::path game = freshFolder("hd-kept-game");
    Profile record;
    record.displayMode = 2;
    // The 0.1 program holds a damaged pack, so this succeeds only if 0.3 is chosen before it.
    installHdBase(sourcesFor(data, false), textOf(game), record);
    expectInstalled(game);
    EXPECT_EQ(getFile(game / "R3HD.ini"), "[Display]\r\nMode=fullscreen_stretched\r\n");
    // Installing from a local pack leaves no download cache behind.
    EXPECT_FALSE(fs::exists(data / "HD-Cache"));

    fs::remove(data / "Rasenko3-HD-0.3.bak");
    // Only the damaged 0.1 pack is left now, and its damage is reported as the failure.
    const fs::path again = freshFolder("hd-kept-again");
    EXPECT_EQ(failureText([&] { installHdBase(sourcesFor(data, false), textOf(again), record); }),
              "HD-Paket beschädigt.");
    // A target in the way in the local-pack case is the exclusive write's refusal.
    fs::copy_file(kWorldPack() / "Rasenko3-HD-0.3.bak", data / "Rasenko3-HD-0.4.bak");
    clearFolder(again);
    fs::create_directories(again);
    // The good pack under the name 0.4 is preferred to the damaged 0.1, so the installation gets
    // as far as writing and is stopped by this file.
    putFile(again / "DDrawCompat-rasenko3.ini", "x");
    EXPECT_EQ(failureText([&] { installHdBase(sourcesFor(data, false), textOf(again), record); }),
              "Neue Datei nicht anlegbar: " + toUtf8(textOf(again / "DDrawCompat-rasenko3.ini")));
    // No local pack and no download: the list cannot be fetched.
    clearFolder(data);
    fs::create_directories(data);
    clearFolder(again);
    fs::create_directories(again);
    EXPECT_EQ(failureText([&] { installHdBase(sourcesFor(data, false), textOf(again), record); }),
              "HD-Download nicht verfügbar.");
    clearFolder(data);
    clearFolder(game);
    clearFolder(again);
}

// The launcher program is longer than the world's small pack without carrying it: only a
// pack behind the program image makes it a source.
TEST(HdBase, OwnProgramIsASourceOnlyWithAPackBehindItsImage) {
    const fs::path data = freshFolder("hd-own-program");
    const fs::path launcherFile = binaryDir() / "Rasenko3-HD-Fan-Edition.exe";
    const std::uint64_t packSize = hdPackSizes(hdInventory()).localPack;
    // The launcher links without debug information and may be shorter than the world's
    // pack; this test program, linked with its debug information, stands for a plain
    // program that is merely longer than the pack.
    wchar_t self[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const fs::path longProgram(self);
    ASSERT_GT(fs::file_size(longProgram), packSize) << "the case needs a program longer than the pack";
    const std::string kept = getFile(kWorldPack() / "Rasenko3-HD-0.3.bak");
    const std::string pack = kept.substr(kept.size() - packSize);
    const std::string program = getFile(launcherFile);
    std::string damaged = program + pack;
    damaged[program.size() + pack.size() / 3] ^= 0x21;
    putFile(data / "carrier.exe", program + pack);
    putFile(data / "damaged.exe", damaged);
    const struct {
        const char* what;
        fs::path own;
        bool keptProgram;
        const char* failure;
    } cases[] = {
        {"plain program longer than the pack beside a kept program", longProgram, true, nullptr},
        {"launcher with the pack appended", data / "carrier.exe", false, nullptr},
        {"appended pack damaged", data / "damaged.exe", true, "HD-Paket beschädigt."},
    };
    for (const auto& c : cases) {
        fs::remove(data / "Rasenko3-HD-0.3.bak");
        if (c.keptProgram) putFile(data / "Rasenko3-HD-0.3.bak", kept);
        HdSources s = sourcesFor(data, false);
        s.ownProgram = textOf(c.own);
        const fs::path game = freshFolder("hd-own-program-game");
        Profile record;
        if (c.failure) {
            EXPECT_EQ(failureText([&] { installHdBase(s, textOf(game), record); }), c.failure) << c.what;
        } else {
            installHdBase(s, textOf(game), record);
            expectInstalled(game);
        }
        clearFolder(game);
    }
    clearFolder(data);
}

// The local pack is unpacked on worker threads but written by the installing thread
// alone, in inventory order: a fault at the n-th file operation hits the same file on
// every run, nothing is written after it, and the workers end with the failed call.
TEST(HdBase, LocalPackFaultAtAnyCallStopsThereTheSameWayEveryTime) {
    const fs::path data = freshFolder("hd-local-fault");
    fs::copy_file(kWorldPack() / "Rasenko3-HD-0.3.bak", data / "Rasenko3-HD-0.3.bak");
    const fs::path game = freshFolder("hd-local-fault-game");
    auto install = [&](std::uint64_t failAt, std::uint64_t* calls) {
        clearFolder(game);
        fs::create_directories(game);
        FaultSeam seam(realFileSeam());
        seam.failAt = failAt;
        HdSources s = sourcesFor(data, false);
        HdSources faulty{seam, s.dataFolder, u"", u"", nullptr, s.resource, s.range};
        Profile record;
        const std::string failure = failureText([&] { installHdBase(faulty, textOf(game), record); });
        if (calls) *calls = seam.calls();
        return failure;
    };
    std::uint64_t all = 0;
    ASSERT_EQ(install(0, &all), "(no failure)");
    expectInstalled(game);
    const std::size_t complete = filesOf(game).size();
    ASSERT_GT(all, 2 * hdInventory().size()) << "every file takes a folder check and a write";
    // Calls in the middle of the pack's files (the first few and the last ones choose the
    // source and write "R3HD.ini").
    for (std::uint64_t n : {all / 4, all / 3, all / 2 + 1, 3 * all / 4}) {
        const std::string first = install(n, nullptr);
        EXPECT_NE(first, "(no failure)") << n;
        const std::set<std::string> written = filesOf(game);
        EXPECT_LT(written.size(), complete) << n;
        EXPECT_EQ(install(n, nullptr), first) << n;
        EXPECT_EQ(filesOf(game), written) << n;
    }
    clearFolder(data);
    clearFolder(game);
}

// "HD-Cache" as a link to a folder elsewhere: the path rules refuse it, so the
// installation neither reads the pieces there nor writes any, and downloads instead.
TEST(HdBase, ACacheFolderThatIsALinkIsNeitherReadNorWritten) {
    const fs::path data = freshFolder("hd-cache-link");
    servePack();
    buildHdProfile(data, "HD voll");
    clearFolder(data / "Profile");
    const fs::path elsewhere = freshFolder("hd-cache-elsewhere") / "cache";
    fs::rename(data / "HD-Cache", elsewhere);
    const auto order = packOrder();
    fs::remove(elsewhere / pathOf(hdCacheName(order[4].first->sha256)));
    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(elsewhere)) before.insert(e.path().filename().string());
    make_unix_link(elsewhere, data / "HD-Cache");

    net::clearLog();
    const fs::path game = freshFolder("hd-cache-link-game");
    Profile record;
    installHdBase(sourcesFor(data), textOf(game), record);
    expectInstalled(game);
    const HdPackSizes sizes = hdPackSizes(hdInventory());
    EXPECT_EQ(rangesAsked(), std::vector<std::string>{rangeOf(8, sizes.remotePack - 8)}) << "nothing read through the link";
    std::set<std::string> after;
    for (const auto& e : fs::directory_iterator(elsewhere)) after.insert(e.path().filename().string());
    EXPECT_EQ(after, before) << "nothing written through the link";
    unix_shell("rm -f '" + unix_path(data / "HD-Cache") + "'");
    clearFolder(data);
    clearFolder(game);
    clearFolder(elsewhere.parent_path());
}

// Every local program passes the same test: only a pack behind its program image makes it
// a source. A kept program without one is passed over (the next kept program, then the
// cache and the download are tried); a pack cut short is a damaged pack.
TEST(HdBase, KeptProgramsWithoutAPackAreNoSourceAndAPackCutShortIsDamaged) {
    const fs::path data = freshFolder("hd-kept-nopack");
    const std::uint64_t packSize = hdPackSizes(hdInventory()).localPack;
    const std::string kept = getFile(kWorldPack() / "Rasenko3-HD-0.3.bak");
    const std::string program = kept.substr(0, kept.size() - packSize);
    const std::string cutShort = kept.substr(0, kept.size() - 1000);
    const std::string launcher = getFile(binaryDir() / "Rasenko3-HD-Fan-Edition.exe");
    const std::string pack = kept.substr(program.size());
    servePack();
    const struct {
        const char* what;
        std::vector<std::pair<const char*, std::string>> keptFiles;
        std::string own;  // the own program's bytes; empty: the plain launcher
        bool downloads;
        const char* failure;
    } cases[] = {
        {"0.5 without a pack, 0.3 with one", {{"Rasenko3-HD-0.5.bak", program}, {"Rasenko3-HD-0.3.bak", kept}}, "", false,
         nullptr},
        {"0.5 without a pack and nothing else", {{"Rasenko3-HD-0.5.bak", program}}, "", true, nullptr},
        {"0.4 with a pack cut short", {{"Rasenko3-HD-0.4.bak", cutShort}, {"Rasenko3-HD-0.3.bak", kept}}, "", false,
         "HD-Paket beschädigt."},
        {"own program with a pack cut short", {{"Rasenko3-HD-0.3.bak", kept}},
         launcher + pack.substr(0, pack.size() - 1000), false, "HD-Paket beschädigt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearFolder(data);
        fs::create_directories(data);
        for (const auto& [name, bytes] : c.keptFiles) putFile(data / name, bytes);
        HdSources s = sourcesFor(data);
        if (!c.own.empty()) {
            putFile(data / "own.exe", c.own);
            s.ownProgram = textOf(data / "own.exe");
        }
        const fs::path game = freshFolder("hd-kept-nopack-game");
        Profile record;
        net::clearLog();
        if (c.failure) {
            EXPECT_EQ(failureText([&] { installHdBase(s, textOf(game), record); }), c.failure);
        } else {
            installHdBase(s, textOf(game), record);
            expectInstalled(game);
            EXPECT_EQ(rangesAsked().empty(), !c.downloads);
        }
        clearFolder(game);
    }
    clearFolder(data);
}

namespace {

// Writes half of a temporary cache file and ends the process there, as a crash or a kill
// in the middle of the cache write would.
class KillingSeam : public FaultSeam {
public:
    KillingSeam() : FaultSeam(realFileSeam()) {}
    // The qualified base calls do the real writing. For a temporary cache name, 100 bytes would
    // leave 50 on disk before the process ends. TerminateProcess runs no destructors or handlers,
    // so no cleanup code can remove the piece. Other paths are written whole.
    bool writeNewFile(TextView path, const std::string& bytes) override {
        if (toUtf8(path).find(".z.part-") != std::string::npos) {
            FaultSeam::writeNewFile(path, bytes.substr(0, bytes.size() / 2));
            TerminateProcess(GetCurrentProcess(), 7);
        }
        return FaultSeam::writeNewFile(path, bytes);
    }
};

}  // namespace

// Run by KillDuringACacheWriteLeavesNoPartialFileUnderAFinalName in a process of its own.
TEST(HdBaseChild, InstallKilledInACacheWrite) {
    // The variable is set only for the child process, so an ordinary run of all tests skips this
    // one and is not killed by it.
    const char* data = std::getenv("R3_HD_KILL_DATA");
    if (!data) GTEST_SKIP() << "only as the child of the kill test";
    KillingSeam seam;
    HdSources s = sourcesFor(fs::path(data));
    // Same data folder, resources and download as the usual sources; only the file seam is
    // exchanged.
    HdSources killing{seam, s.dataFolder, u"", u"", nullptr, s.resource, s.range};
    const fs::path game = fs::path(data) / "game";
    fs::create_directories(game);
    Profile record;
    installHdBase(killing, textOf(game), record);
    ADD_FAILURE() << "the process was not ended in the cache write";
}

TEST(HdBase, KillDuringACacheWriteLeavesNoPartialFileUnderAFinalName) {
    const fs::path data = freshFolder("hd-kill");
    servePack();
    buildHdProfile(data, "HD voll");
    clearFolder(data / "Profile");
    const auto order = packOrder();
    const HdRecord& r = *order[4].first;
    const std::string good = getFile(cacheFileOf(data, r));
    fs::remove(cacheFileOf(data, r));

    ASSERT_EQ(r3test::runTestChild("HdBaseChild.*", L"R3_HD_KILL_DATA", data.wstring()), 7u);

    // The half-written piece lies under its temporary name only; every final name holds a
    // whole, good entry.
    EXPECT_FALSE(fs::exists(cacheFileOf(data, r)));
    std::size_t partial = 0;
    for (const auto& e : fs::directory_iterator(data / "HD-Cache"))
        partial += e.path().filename().string().find(".z.part-") != std::string::npos ? 1 : 0;
    EXPECT_EQ(partial, 1u);
    EXPECT_EQ(cacheFiles(data), remoteRecords() - 1);

    // The next installation fetches the entry again and caches it whole.
    net::clearLog();
    const fs::path game = freshFolder("hd-kill-game");
    Profile record;
    installHdBase(sourcesFor(data), textOf(game), record);
    expectInstalled(game);
    EXPECT_EQ(rangesAsked(), std::vector<std::string>{rangeOf(order[4].second, r.stored)});
    EXPECT_EQ(getFile(cacheFileOf(data, r)), good);
    // And the half-written piece of the killed run is gone.
    for (const auto& e : fs::directory_iterator(data / "HD-Cache"))
        EXPECT_EQ(e.path().filename().string().find(".z.part-"), std::string::npos) << e.path();
    clearFolder(data);
    clearFolder(game);
}
