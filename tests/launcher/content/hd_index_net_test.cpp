// "HD-Grafiken abgleichen" with the world's "hd-index" package through the real HTTPS
// client: the package comes from its mod archive, each file's data in one byte range of
// the data archive, and the profile reaches HD 1.0.28. A range that arrives short stops
// the update with the profile unchanged.
#include "launcher/content/hd_package_files.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/launcher/updates/net_world.h"

#include <algorithm>

using namespace launcher;
using namespace r3test;

namespace {

const std::string kPath = "/kurvenwart/Rasenko3-HD-Assets/releases/download/mods-1/";
std::string archive(int id) { return getFile(binaryDir() / "mod-packages" / "mods-1" / (std::to_string(id) + ".zip")); }

Profile buildHdProfile(const fs::path& data) {
    fs::create_directories(data);
    fs::copy_file(binaryDir() / "world" / "hdpack" / "Rasenko3-HD-0.3.bak", data / "Rasenko3-HD-0.3.bak",
                  fs::copy_options::overwrite_existing);
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile draft;
    draft.name = u"Index";
    draft.source = textOf(binaryDir() / "world" / "installations" / "gog");
    draft.hdMode = true;
    draft.balancingMask = 0;
    ProfileContent content;
    HdSources s{realFileSeam(), textOf(data), u"", u"", nullptr, {}, {}};
    const Text program = textOf(binaryDir() / "Rasenko3-HD-Fan-Edition.exe");
    s.resource = [program](int id) { return programResource(program, id); };
    content.hd = [s](Profile& p, TextView game) { installHdBase(s, game, p); };
    return buildSelected(space, draft, u"", nullptr, true, nullptr, content);
}

}  // namespace

TEST(HdIndexNet, PackageAndRangesThroughTheClient) {
    net::serve(kPath + "7322.zip", archive(7322));
    net::serve(kPath + "7321.zip", archive(7321));
    const fs::path data = freshFolder("hd-index-net") / "Rasenko3-HD-Fan";
    const ProfileSpace space = launcherSpace(textOf(data), nullptr);
    const Profile made = buildHdProfile(data);

    // The ranges of the data archive arrive one byte short.
    net::rules(kPath + "7321.zip\tcut\t1\n");
    net::clearLog();
    const Tree before = treeOf(pathOf(made.folder));
    EXPECT_TRUE(failureOf([&] { modules::updateHD(space, made, u"1.0.28", 7322); }).has_value());
    EXPECT_EQ(treeOf(pathOf(made.folder)), before);

    net::rules("");
    net::clearLog();
    const Profile updated = modules::updateHD(space, made, u"1.0.28", 7322);
    EXPECT_EQ(updated.hdVersion, u"1.0.28");
    EXPECT_NO_THROW(checkProfileFiles(updated));
    const std::vector<std::string> log = net::log();
    const auto ranged = std::count_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind(kPath + "7321.zip\t", 0) == 0 && l.find("\tbytes=") != std::string::npos;
    });
    EXPECT_EQ(ranged, 5) << "one range per file of the index";
}
