// What the feed brings through the real launcher window, against the local test server:
// a profile built with Balancing while the feed offers Balancing 0.6 downloads
// "Balancing.r3mod" and is made at 0.6; with a feed for launcher "0.8" nothing is
// requested and the profile stays at 0.5; an HD profile at 1.0.20 selected when the feed
// announces HD 1.0.28 is brought there by "HD-Grafiken abgleichen" without a command.
// Each scene has the prefix's data folder to itself.
#include "launcher/content/hd_pack_files.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "launcher/profiles/profile_list.h"
#include "tests/e2e/launcher_driver.h"
#include "tests/e2e/self_update_driver.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/launcher/updates/net_world.h"

#include <algorithm>

using namespace launcher;
using namespace r3test;
using r3e2e::command;
using r3e2e::controlText;
using r3e2e::setText;
using r3e2e::waitFor;

namespace {

const std::string kFeedAt = "/kurvenwart/Rasenko3-HD-Assets/main/launcher/versions3.txt";
const std::string kMods = "/kurvenwart/Rasenko3-HD-Assets/releases/download/mods-1/";
const std::wstring kUpdateCheckRunning =
    L"Die Versionspr\u00FCfung l\u00E4uft noch. Bitte kurz warten und das Profil erneut erstellen.";

void serveWorld(const char* feed) {
    net::serve(kFeedAt, getFile(binaryDir() / "content-feeds" / feed));
    for (int id : {7310, 7320})
        net::serve(kMods + std::to_string(id) + ".zip",
                   getFile(binaryDir() / "mod-packages" / "mods-1" / (std::to_string(id) + ".zip")));
    net::rules("");
    net::clearLog();
}

std::size_t requestsFor(int id) {
    const std::string path = kMods + std::to_string(id) + ".zip\t";
    const auto log = net::log();
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(path, 0) == 0; }));
}

// A plain or HD profile of the world's GOG installation in the data folder, made with the
// launcher's own code (HD from a kept older program's local pack: no download).
Profile build(const fs::path& data, const Text& name, bool hd) {
    fs::create_directories(data);
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile draft;
    draft.name = name;
    draft.source = textOf(binaryDir() / "world" / "installations" / "gog");
    draft.hdMode = hd;
    draft.balancingMask = 0;
    ProfileContent content;
    if (hd) {
        fs::copy_file(binaryDir() / "world" / "hdpack" / "Rasenko3-HD-0.3.bak", data / "Rasenko3-HD-0.3.bak",
                      fs::copy_options::overwrite_existing);
        HdSources s{realFileSeam(), textOf(data), u"", u"", nullptr, {}, {}};
        const Text program = textOf(binaryDir() / "Rasenko3-HD-Fan-Edition.exe");
        s.resource = [program](int id) { return programResource(program, id); };
        content.hd = [s](Profile& p, TextView game) { installHdBase(s, game, p); };
    }
    const Profile made = buildSelected(space, draft, u"", nullptr, true, nullptr, content);
    if (hd) fs::remove(data / "Rasenko3-HD-0.3.bak");
    return made;
}

void select(const fs::path& data, const Profile& p) {
    const Text leaf = profileFolderName(p);
    r3e2e::writeUtf16((data / "Aktiv.txt").wstring(), std::wstring(leaf.begin(), leaf.end()));
}

std::optional<Profile> profileNamed(const fs::path& data, const Text& name) {
    for (const Profile& p : readProfileList(textOf(data), u"").profiles)
        if (p.name == name) return p;
    return std::nullopt;
}

// "Neues Profil" with every Balancing option, "Profil erstellen" again while the update
// check still runs. Returns the box the job ended with, or empty when the list shows it.
std::wstring createBalancingProfile(const r3e2e::Launch& l, HWND w, const std::wstring& name) {
    command(w, 20);
    EXPECT_TRUE(waitFor([&] { return GetDlgItem(w, 18) != nullptr; })) << "the new-profile form";
    setText(w, 18, name);
    setText(w, 19, (binaryDir() / "world" / "installations" / "gog").wstring());
    command(w, 14);
    for (int attempt = 0; attempt < 60; ++attempt) {
        // The job is done when the profile view is back with the new profile listed.
        const std::wstring text = r3e2e::commandUntil(
            l, w, 11,
            [&] {
                return GetDlgItem(w, 18) == nullptr && controlText(w, 11) == L"Spiel starten" &&
                       profileNamed(fs::path(r3e2e::launcherDataFolder()), Text(name.begin(), name.end()));
            },
            IDOK, 180000);
        if (text == L"<nothing happened>") {
            std::printf("after \"Profil erstellen\": form %s, field 50 \"%s\", field 11 \"%s\"\n",
                        GetDlgItem(w, 18) ? "open" : "closed", r3e2e::utf8Of(controlText(w, 50)).c_str(),
                        r3e2e::utf8Of(controlText(w, 11)).c_str());
            for (const Profile& p : readProfileList(textOf(fs::path(r3e2e::launcherDataFolder())), u"").profiles)
                std::printf("  profile %s: Balancing %s\n", toUtf8(p.name).c_str(), toUtf8(p.balancingVersion).c_str());
            return L"<nothing happened>";
        }
        if (text != kUpdateCheckRunning) return text;
        Sleep(500);
    }
    return L"<the update check did not end>";
}

void balancingAtProfileBuild(const char* feed, const char16_t* expectedVersion, std::size_t expectedRequests) {
    r3e2e::DataFolderScene scene;
    const fs::path data(scene.data());
    const Profile first = build(data, u"Erstes", false);
    select(data, first);
    ASSERT_TRUE(CopyFileW((binaryDir() / "Rasenko3-HD-Fan-Edition.exe").c_str(), scene.installed().c_str(), FALSE));
    serveWorld(feed);
    r3e2e::Launch l(scene.installed(), L"");
    HWND w = l.window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(createBalancingProfile(l, w, L"Mit Balancing"), L"");
    const std::optional<Profile> made = profileNamed(data, u"Mit Balancing");
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->balancingVersion, expectedVersion);
    EXPECT_EQ(made->balancingMask, 0x3FFFFFu);
    EXPECT_NO_THROW(checkProfileFiles(*made));
    EXPECT_EQ(requestsFor(7310), expectedRequests);
    l.closeAndExitCode(w);
}

}  // namespace

TEST(ContentFeed, NewerBalancingAppliedAtAProfileBuild) { balancingAtProfileBuild("feed-1.0.28.txt", u"0.6", 1); }

TEST(ContentFeed, FeedForALaterLauncherBringsNothing) { balancingAtProfileBuild("feed-0.8.txt", u"0.5", 0); }

TEST(ContentFeed, NewFeedBringsTheSelectedHdProfileUpToDate) {
    r3e2e::DataFolderScene scene;
    const fs::path data(scene.data());
    const Profile made = build(data, u"HD alt", true);
    ASSERT_EQ(made.hdVersion, u"1.0.20");
    select(data, made);
    ASSERT_TRUE(CopyFileW((binaryDir() / "Rasenko3-HD-Fan-Edition.exe").c_str(), scene.installed().c_str(), FALSE));
    serveWorld("feed-1.0.28.txt");
    r3e2e::Launch l(scene.installed(), L"");
    HWND w = l.window();
    ASSERT_NE(w, nullptr);
    Profile now;
    EXPECT_TRUE(waitFor(
        [&] {
            try {
                now = loadProfile(made.folder);
            } catch (const Failure&) {
                return false;  // the job swaps the folder at this moment
            }
            return now.hdVersion == u"1.0.28";
        },
        180000))
        << "\"HD-Grafiken abgleichen\" ran by itself";
    EXPECT_EQ(requestsFor(7320), 1u);
    EXPECT_TRUE(waitFor([&] { return controlText(w, 50) == L"HD alt"; })) << "the profile view returns";
    EXPECT_NO_THROW(checkProfileFiles(now));
    l.closeAndExitCode(w);
}
