// `modules::download` through the real HTTPS client against the local test server, which
// serves the world's signed mod archives: the member of a good archive arrives whole,
// the archives the member rule refuses are refused after the download, id 0 is never
// fetched.
#include "launcher/content/mod_package_files.h"
#include "tests/launcher/updates/net_world.h"
#include "tests/support/test_env.h"

#include <fstream>
#include <iterator>

using namespace launcher;
namespace net = r3test::net;

namespace {

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string archive(int id) { return fileText(r3test::binaryDir() / "mod-packages" / "mods-1" / (std::to_string(id) + ".zip")); }
const std::string kPath = "/kurvenwart/Rasenko3-HD-Assets/releases/download/mods-1/";

}  // namespace

TEST(ModDownload, MemberOfTheServedArchive) {
    for (int id : {7310, 7311, 7312, 7313, 7314}) net::serve(kPath + std::to_string(id) + ".zip", archive(id));
    net::rules("");
    net::clearLog();
    const Bytes got = modules::download(true, 7310);
    EXPECT_EQ(std::string(got.begin(), got.end()),
              fileText(r3test::binaryDir() / "mod-packages" / "balancing-0.6.r3mod"));
    EXPECT_EQ(modules::download(true, 7311).size(),
              fileText(r3test::binaryDir() / "mod-packages" / "balancing-0.7-24.r3mod").size());
    for (int id : {7312, 7313, 7314}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(net::show(r3test::failureOf([&] { modules::download(true, id); })),
                  "Unpassendes oder beschädigtes Mod-Paket.");
    }
    // The HD member is not in a Balancing archive.
    EXPECT_EQ(net::show(r3test::failureOf([&] { modules::download(false, 7310); })),
              "Unpassendes oder beschädigtes Mod-Paket.");

    net::clearLog();
    EXPECT_EQ(net::show(r3test::failureOf([&] { modules::download(true, 0); })), "Kein GitHub-Paket verfügbar.");
    EXPECT_TRUE(net::log().empty());
}

TEST(ModDownload, ArchiveCutShortIsRefused) {
    net::serve(kPath + "7310.zip", archive(7310));
    net::rules(kPath + "7310.zip\tcut\t100\n");
    EXPECT_TRUE(r3test::failureOf([&] { modules::download(true, 7310); }).has_value());
    net::rules("");
}
