// HD packages and content updates under Wine with the test world: an HD profile taken
// from 1.0.20 to 1.0.28 by the world's signed "hd" and "hd-index" packages in the job of
// "HD-Grafiken abgleichen", an own picture kept and listed, an own table stopping the
// update with the profile unchanged, the refused twins, 1.0.13 to 1.0.20 from the
// launcher's resources without a download, the feed's selection at a profile build, the
// Balancing option change, and the update interrupted at its file operations.
#include "launcher/base/files.h"
#include "launcher/content/balancing_options.h"
#include "launcher/content/hd_inventory.h"
#include "launcher/content/hd_package_files.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/support/win_folders.h"

#include <cstdio>

using namespace launcher;
using namespace r3test;

namespace {

fs::path world() { return binaryDir() / "world"; }
fs::path packages() { return binaryDir() / "mod-packages"; }
Bytes bytesOf(const fs::path& p) {
    const std::string s = getFile(p);
    return Bytes(s.begin(), s.end());
}
std::string utf16(const Text& t) { return std::string(reinterpret_cast<const char*>(t.data()), t.size() * 2); }

// The world's mod archives as the download would bring them; anything else is no archive.
Bytes fetchArchive(bool balancing, long long id) {
    return modules::archiveMember(bytesOf(packages() / "mods-1" / (std::to_string(id) + ".zip")), balancing);
}
modules::PartFetcher localParts(int* requests = nullptr) {
    return [requests](long long id, std::uint64_t offset, std::uint32_t length) {
        if (requests) ++*requests;
        const Bytes a = bytesOf(packages() / "mods-1" / (std::to_string(id) + ".zip"));
        if (offset > a.size()) return Bytes{};
        return Bytes(a.begin() + offset, a.begin() + std::min<std::uint64_t>(a.size(), offset + length));
    };
}
Bytes noDownload(bool, long long) {
    ADD_FAILURE() << "nothing is downloaded";
    return {};
}

// A new HD profile from the world's GOG installation, the HD base from the kept older
// launcher program in the data folder (its local pack: no network).
Profile buildHdProfile(const fs::path& data, const std::string& name, std::uint32_t mask = 0) {
    fs::create_directories(data);
    if (!fs::exists(data / "Rasenko3-HD-0.3.bak"))
        fs::copy_file(world() / "hdpack" / "Rasenko3-HD-0.3.bak", data / "Rasenko3-HD-0.3.bak");
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile draft;
    draft.name = fromUtf8(name);
    draft.source = textOf(world() / "installations" / "gog");
    draft.hdMode = true;
    draft.balancingMask = mask;
    ProfileContent content;
    HdSources sources{realFileSeam(), textOf(data), u"", u"", nullptr, {}, {}};
    const Text program = textOf(binaryDir() / "Rasenko3-HD-Fan-Edition.exe");
    sources.resource = [program](int id) { return programResource(program, id); };
    content.hd = [sources](Profile& p, TextView game) { installHdBase(sources, game, p); };
    if (mask != 0) content.balancing = modules::balancingBuildStep;
    return buildSelected(space, draft, u"", nullptr, true, nullptr, content);
}

fs::path gameOf(const Profile& p) { return pathOf(p.folder) / "Spiel"; }

struct HdPackageFiles : ::testing::Test {
    void SetUp() override { modules::useHdResourcesOf(textOf(binaryDir() / "Rasenko3-HD-Fan-Edition.exe")); }
    void TearDown() override { modules::useHdResourcesOf(u""); }
};

}  // namespace

TEST_F(HdPackageFiles, InlineAndIndexTakeAProfileFrom1020To1028) {
    const fs::path data = freshFolder("hdpkg-update") / "Rasenko3-HD-Fan";
    const ProfileSpace space = launcherSpace(textOf(data), nullptr);
    const Bytes newShim = bytesOf(world() / "parts" / "shim-1.0.28");
    for (const auto& [name, id] : {std::pair{"inline", 7320}, std::pair{"index", 7322}}) {
        SCOPED_TRACE(name);
        const Profile made = buildHdProfile(data, name);
        ASSERT_EQ(made.hdVersion, u"1.0.20");
        int requests = 0;
        const Profile updated = modules::updateHD(space, made, u"1.0.28", id, fetchArchive, localParts(&requests));
        EXPECT_EQ(updated.hdVersion, u"1.0.28");
        EXPECT_EQ(updated.hdDigest, referenceDigest("hd_1.0.28"));
        EXPECT_FALSE(updated.keptOwnImages);
        EXPECT_EQ(loadProfile(made.folder), updated);
        EXPECT_NO_THROW(checkProfileFiles(updated));
        EXPECT_EQ(getFile(gameOf(updated) / "D3D_Dll.dll"), std::string(newShim.begin(), newShim.end()));
        EXPECT_TRUE(fs::is_regular_file(gameOf(updated) / "HDAssets" / "sprites" / "anzeige-1028.tga"));
        EXPECT_EQ(getFile(pathOf(updated.folder) / "Mod-Update.txt"), utf16(u"\uFEFFHD 1.0.20 \u2192 1.0.28\n"));
        // The index fetches each of its five files; the inline package carries them.
        EXPECT_EQ(requests, std::string(name) == "index" ? 5 : 0);
    }
}

TEST_F(HdPackageFiles, OwnPictureKeptOwnTableStopsAndTwinsAreRefused) {
    const fs::path data = freshFolder("hdpkg-own") / "Rasenko3-HD-Fan";
    const ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile made = buildHdProfile(data, "Eigene");
    const fs::path ball = gameOf(made) / "HDAssets" / "sprites" / "ball.tga";
    const fs::path table = gameOf(made) / "HDAssets" / "sprites.tsv";
    const std::string baseTable = getFile(table);

    // An own table: the update stops before the swap, for both kinds.
    putFile(table, "# meine eigene Zuordnung\n");
    for (const auto& [id, message] :
         {std::pair{7320, "Eigene oder abweichende Datei gefunden. Update gestoppt, bisheriges Profil "
                          "unverändert.\nHDAssets\\sprites.tsv"},
          std::pair{7322, "Eigene HD-Tabelle gefunden. Bitte die Zuordnung prüfen."}}) {
        const Tree before = treeOf(pathOf(made.folder));
        EXPECT_EQ(failureText([&] { modules::updateHD(space, made, u"1.0.28", id, fetchArchive, localParts()); }),
                  message);
        EXPECT_EQ(treeOf(pathOf(made.folder)), before);
    }
    fs::remove(table);
    putFile(table, baseTable);

    // The twins of the inline package.
    const struct {
        const char* file;
        const char* message;
    } twins[] = {
        {"hd-1.0.28-tampered.r3mod", "Signatur ungültig"},
        {"hd-1.0.28-expired.r3mod", "Update abgelaufen"},
        {"hd-1.0.28-shim-twin.r3mod",
         "Eigene oder abweichende Datei gefunden. Update gestoppt, bisheriges Profil unverändert.\nD3D_Dll.dll"},
        {"balancing-0.6.r3mod", "Unpassendes oder beschädigtes Mod-Paket."},
    };
    for (const auto& t : twins) {
        SCOPED_TRACE(t.file);
        const Tree before = treeOf(pathOf(made.folder));
        EXPECT_EQ(failureText([&] { modules::updateModule(space, made, false, bytesOf(packages() / t.file), u""); }),
                  t.message);
        EXPECT_EQ(treeOf(pathOf(made.folder)), before);
    }

    // An own picture stays, is listed, and the rest of the update goes on.
    fs::remove(ball);
    putFile(ball, "mein eigenes Bild");
    const Profile updated =
        modules::updateModule(space, made, false, bytesOf(packages() / "hd-index-1.0.28.r3mod"), u"1.0.28",
                              localParts());
    EXPECT_EQ(updated.hdVersion, u"1.0.28");
    EXPECT_TRUE(updated.keptOwnImages);
    EXPECT_EQ(getFile(gameOf(updated) / "HDAssets" / "sprites" / "ball.tga"), "mein eigenes Bild");
    EXPECT_NE(getFile(gameOf(updated) / "HDAssets" / "sprites.tsv"), baseTable);
    EXPECT_EQ(getFile(pathOf(updated.folder) / "Mod-Update.txt"),
              utf16(u"\uFEFFHD 1.0.20 \u2192 1.0.28\nEigene Dateien beibehalten\r\nHDAssets\\sprites\\ball.tga\n"));
    EXPECT_NO_THROW(checkProfileFiles(updated));
    // The same package again: nothing newer.
    EXPECT_EQ(failureText([&] {
                  modules::updateModule(space, updated, false, bytesOf(packages() / "hd-1.0.28.r3mod"), u"");
              }),
              "Paket passt nicht zur installierten oder angeforderten Version.");
}

TEST_F(HdPackageFiles, From1013To1020WithoutADownload) {
    const fs::path data = freshFolder("hdpkg-1013") / "Rasenko3-HD-Fan";
    const ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile p = buildHdProfile(data, "Alt");
    // A profile an older launcher made: the 1.0.13 shim and none of the files 1.0.20 added.
    const fs::path game = gameOf(p);
    fs::remove(game / "D3D_Dll.dll");
    fs::copy_file(world() / "parts" / "shim-1.0.13", game / "D3D_Dll.dll");
    for (const HdResourceFile& r : hdResourceFiles())
        if (r.resource != 12) fs::remove(game / pathOf(r.path));
    p.hdVersion = u"1.0.13";
    p.hdDigest = referenceDigest(kRefHd1013);
    saveProfile(p);
    ASSERT_NO_THROW(checkProfileFiles(p));

    modules::PartFetcher noParts = [](long long, std::uint64_t, std::uint32_t) {
        ADD_FAILURE() << "no part is fetched";
        return Bytes{};
    };
    const Profile updated = modules::updateHD(space, p, u"1.0.20", 0, noDownload, noParts);
    EXPECT_EQ(updated.hdVersion, u"1.0.20");
    EXPECT_EQ(updated.hdDigest, hdResourceFor(u"D3D_Dll.dll")->sha256);
    for (const HdResourceFile& r : hdResourceFiles())
        EXPECT_EQ(fileSha256(textOf(game / pathOf(r.path))), r.sha256) << toUtf8(r.path);
    EXPECT_NO_THROW(checkProfileFiles(updated));
    EXPECT_EQ(getFile(pathOf(updated.folder) / "Mod-Update.txt"), utf16(u"\uFEFFHD 1.0.13 \u2192 1.0.20\n"));
    // At 1.0.20 the step has nothing left to do.
    EXPECT_EQ(failureText([&] { modules::updateHD(space, updated, u"1.0.20", 0, noDownload, noParts); }),
              "Unpassendes oder beschädigtes Mod-Paket.");
}

TEST_F(HdPackageFiles, FeedSelectionAtAProfileBuildAndTheOptionChange) {
    const fs::path data = freshFolder("hdpkg-build") / "Rasenko3-HD-Fan";
    const ProfileSpace space = launcherSpace(textOf(data), nullptr);
    updates::Feed feed;
    feed.launcher = u"0.7.2";
    feed.hd = u"1.0.28";
    feed.hdId = 7320;
    feed.balancing = u"0.6";
    feed.balancingId = 7310;
    auto build = [&](const updates::Feed& f, const std::string& name, int* downloads) {
        Profile draft;
        draft.name = fromUtf8(name);
        draft.source = textOf(world() / "installations" / "gog");
        draft.hdMode = false;
        draft.balancingMask = 0x3FFFFF;
        ProfileContent content;
        content.balancing = modules::balancingBuildStep;
        content.mods = modules::selectedMods(space, true, [downloads](bool balancing, long long id) {
            ++*downloads;
            return fetchArchive(balancing, id);
        });
        return buildSelected(space, draft, u"", &f, false, nullptr, content);
    };
    int downloads = 0;
    const Profile made = build(feed, "Mit Feed", &downloads);
    EXPECT_EQ(downloads, 1);  // Balancing only: the profile has no HD
    EXPECT_EQ(made.balancingVersion, u"0.6");
    EXPECT_NO_THROW(checkProfileFiles(made));
    EXPECT_EQ(getFile(pathOf(made.folder) / "Balancing.r3mod"), getFile(packages() / "balancing-0.6.r3mod"));

    updates::Feed newer = feed;
    newer.launcher = u"0.8";
    downloads = 0;
    const Profile outdated = build(newer, "Feed 0.8", &downloads);
    EXPECT_EQ(downloads, 0);
    EXPECT_EQ(outdated.balancingVersion, u"0.5");

    // The option change rebuilds the installed version from the original, 0.6 from the
    // kept package and 0.5 from the built-in table.
    for (const Profile& p : {made, outdated}) {
        SCOPED_TRACE(toUtf8(p.balancingVersion));
        const std::uint32_t fewer = toggleBalancingOption(p.balancingMask, 11, 22);
        const Profile changed = modules::changeBalancingOptions(space, p, fewer);
        EXPECT_EQ(changed.balancingMask, fewer);
        EXPECT_EQ(changed.balancingVersion, p.balancingVersion);
        EXPECT_EQ(loadProfile(p.folder), changed);
        EXPECT_NO_THROW(checkProfileFiles(changed));
        EXPECT_NE(changed.exeDigest, p.exeDigest);
    }
}

// The update interrupted at each of its last file operations (the package's files, the
// report, the record and the swap) and at a spread of the earlier ones (the copy): the
// live profile is afterwards the old or the new one, and passes its file check.
TEST_F(HdPackageFiles, InterruptedUpdateLeavesTheOldOrTheNewProfile) {
    const fs::path data = freshFolder("hdpkg-faults") / "Rasenko3-HD-Fan";
    const ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile made = buildHdProfile(data, "Fehler");
    const Bytes package = bytesOf(packages() / "hd-1.0.28.r3mod");
    std::uint64_t total = 0;
    {
        // A counting run on a second profile tells how many operations a whole update takes.
        const Profile copy = buildHdProfile(data, "Zählen");
        FaultSeam counting(realFileSeam());
        ProfileSpace counted{counting, space.dataFolder, nullptr, space.checkFiles};
        modules::updateModule(counted, copy, false, package, u"");
        total = counting.calls();
        r3test::removeTree(copy.folder);
    }
    ASSERT_GT(total, 40u);
    std::vector<std::uint64_t> calls;
    for (std::uint64_t n = 1; n + 60 < total; n += std::max<std::uint64_t>(1, total / 25)) calls.push_back(n);
    for (std::uint64_t n = total - 60; n <= total + 1; ++n) calls.push_back(n);
    std::uint64_t endedOld = 0, endedNew = 0;
    for (std::uint64_t n : calls) {
        SCOPED_TRACE(n);
        FaultSeam faults(realFileSeam());
        faults.failAt = n;
        ProfileSpace faulty{faults, space.dataFolder, nullptr, space.checkFiles};
        try {
            modules::updateModule(faulty, made, false, package, u"");
        } catch (const Failure&) {
        }
        recoverInterruptedChanges(space);
        const Profile live = loadProfile(made.folder);
        const bool isNew = live.hdVersion == u"1.0.28";
        EXPECT_TRUE(live == made || isNew);
        EXPECT_NO_THROW(checkProfileFiles(live));
        if (isNew) {
            ++endedNew;
            r3test::removeTree(made.folder);
            made = buildHdProfile(data, "Fehler");
        } else {
            ++endedOld;
        }
    }
    EXPECT_GT(endedOld, 0u);
    EXPECT_GT(endedNew, 0u);
    std::printf("HD update: %zu call numbers of %llu failed in turn, %llu ended in the old profile\n", calls.size(),
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(endedOld));
}
