// `r3tool manifest`: a sprites.tsv from trace lines and HD images, and the report of what
// matched nothing. Every line it writes must be one the shim's own manifest reader takes.
#include "tools/r3tool/trace_manifest.h"

#include "shim/assets/sprite_manifest.h"
#include "testworld/gen/hd_images.h"
#include "tests/shim/assets/asset_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using r3tool::buildSpriteManifest;

namespace {

using Images = std::vector<std::pair<std::string, std::vector<unsigned char>>>;

std::vector<unsigned char> tga(unsigned w, unsigned h) { return asset_test::tga(w, h, asset_test::pattern(w, h, 1)); }
std::vector<unsigned char> png(unsigned w, unsigned h) {
    return testworld::pngFile(std::vector<std::uint32_t>(std::size_t(w) * h, 0x80112233u), w, h);
}

bool has(const std::vector<std::string>& report, const std::string& line) {
    return std::find(report.begin(), report.end(), line) != report.end();
}

}  // namespace

TEST(TraceManifest, FromTraceLinesAndImages) {
    // Detail-log lines as the trace mode writes them, among others; a texture loaded twice
    // is traced once, but a log of two runs may hold it twice.
    const std::string log =
        "sprite-manifest entries=0 root=C:\\Spiel\\HDAssets\\\n"
        "sprite-candidate\tBuero\\Bilanz_Gross.BMP\t32\t28\t00000000000000aa\r\n"
        "sprite-candidate\tbuero/bilanz_gross.bmp\t32\t28\t00000000000000aa\n"
        "sprite-candidate\tknopf/ok.bmp\t10\t7\t00000000000000BB\n"
        "sprite-candidate\tknopf/weiter.bmp\t10\t7\t00000000000000cc\n"
        "sprite-candidate\tknopf/zurueck.bmp\t10\t7\t00000000000000dd\n"
        "sprite-candidate\tknopf/mal.bmp\t10\t7\t00000000000000ee\n"
        "sprite-candidate\tknopf/mal.bmp\t10\t7\t00000000000000ef\n"   // changed between runs
        "sprite-candidate\tmssans8_neu.bmp\t3136\t13\t0000000000000001\n"  // no sprite
        "sprite-candidate\tc:/abs.bmp\t10\t7\t0000000000000001\n"          // no texture name
        "sprite-candidate\tknopf/x.bmp\t10\t7\t00001\n"                    // broken line
        "sprite-filtered original=buero/bilanz_gross.bmp replacement=runtime\n";
    const Images images = {{"buero-bilanz_gross.png", png(51, 45)},
                           {"knopf-ok.tga", tga(16, 11)},
                           {"knopf-weiter.tga", tga(16, 12)},  // one row too many
                           {"knopf-mal.tga", tga(16, 11)},
                           {"alt-logo.tga", tga(16, 11)}};
    const r3tool::ManifestResult r = buildSpriteManifest(log, images);
    EXPECT_EQ(r.entries, 2u);
    EXPECT_EQ(r.text,
              "# sprites.tsv made by r3tool manifest from a trace: name, image, native width, height, hash\n"
              "buero/bilanz_gross.bmp\tsprites/buero-bilanz_gross.png\t32\t28\t00000000000000aa\n"
              "knopf/ok.bmp\tsprites/knopf-ok.tga\t10\t7\t00000000000000bb\n");
    EXPECT_TRUE(has(r.report, "no image for traced texture: knopf/zurueck.bmp (knopf-zurueck.png or .tga)"));
    EXPECT_TRUE(has(r.report, "image refused for knopf/weiter.bmp: knopf-weiter.tga (not an uncompressed 32-bit TGA, must be 16 x 11)"));
    EXPECT_TRUE(has(r.report, "traced with different sizes or contents, left out: knopf/mal.bmp"));
    EXPECT_TRUE(has(r.report, "image matches no traced texture: alt-logo.tga"));
    EXPECT_TRUE(has(r.report, "image matches no traced texture: knopf-mal.tga"));
    EXPECT_EQ(r.report.size(), 5u) << ::testing::PrintToString(r.report);

    // The shim takes every line.
    sprite_manifest_parser parser(20);
    parser.feed(r.text);
    parser.finish();
    EXPECT_EQ(parser.valid_count(), 2u);
    EXPECT_TRUE(parser.events.empty()) << parser.log_lines()[0];
}

TEST(TraceManifest, ImageStems) {
    EXPECT_EQ(r3tool::imageStem("hilfe/grafik/m01.bmp"), "hilfe-grafik-m01");
    EXPECT_EQ(r3tool::imageStem("fans/fan2blau.jpg"), "fans-fan2blau");
    EXPECT_EQ(r3tool::imageStem("a.b/c d+e"), "a_b-c_d_e");
    EXPECT_EQ(r3tool::imageStem("tralager/punkt.bmp"), "tralager-punkt");
}
