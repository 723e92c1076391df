// The font overrides over files in memory: the rules of fonts.tsv, the identity check of the
// game's strip, and the HD strip installed whole (5018 x hd(height), its last row included).
#include "shim/assets/font_override_core.h"

#include "asset_test_files.h"
#include "shim/assets/texture_pixels.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace asset_test;

namespace {

const std::string kExe = "C:\\Spiel\\rasenko3.exe";
const std::string kRoot = "C:\\Spiel\\HDAssets\\";
constexpr std::uint64_t kHash = 0x0123456789abcdefull;

struct Strip {
    std::uint32_t w, h;
    std::uint64_t hash;
    bool hashable = true;
};

class FakeFonts : public font_registry {
public:
    std::map<std::uint32_t, Strip> textures;
    struct Installed {
        std::uint32_t w, h, pitch;
        Pixels pixels;
    };
    std::map<std::uint32_t, Installed> installed;
    int texture_size(std::uint32_t t, std::uint32_t& w, std::uint32_t& h) override {
        auto it = textures.find(t);
        if (it == textures.end()) return 0;
        w = it->second.w, h = it->second.h;
        return 1;
    }
    int native_rgba_hash(std::uint32_t t, std::uint64_t& out) override {
        out = textures.at(t).hash;
        return textures.at(t).hashable;
    }
    int replace_font_texture(std::uint32_t t, const std::uint32_t* px, std::uint32_t w, std::uint32_t h,
                             std::uint32_t pitch) override {
        installed[t] = {w, h, pitch, Pixels(px, px + std::size_t(pitch / 4) * h)};
        return 1;
    }
};

struct Fixture {
    MemoryFiles files{kRoot};
    FakeFonts registry;
    font_overrides fonts;
    std::string log;
    unsigned init(const std::string& manifest) {
        files.put("fonts.tsv", manifest);
        return fonts.init(kExe, files, [this](const std::string& l) { log += l; });
    }
    int load(const char* name, std::uint32_t t) { return fonts.texture(name, t, files, registry); }
};

std::string line(const std::string& name, const std::string& path, const std::string& hash = "0123456789ABCDEF") {
    return name + "\t" + path + "\t" + hash + "\n";
}

}  // namespace

TEST(FontOverrides, NamesAndPaths) {
    struct Case {
        const char* text;
        int index;
    } names[] = {{"mssans8_neu.bmp", 0},   {"MSSANS8_NEU.BMP", 0},  {"./.\\mssans10_neu.bmp", 1},
                 {"font15_18px.tga", 2},   {"MsSans8Kursiv.bmp", 3}, {"mssansbold8.bmp", 4},
                 {"mssans8_neu.bm", -1},   {"fonts/mssans8_neu.bmp", -1}, {"", -1}, {"/mssans8_neu.bmp", -1}};
    for (const Case& c : names) EXPECT_EQ(font_index(c.text), c.index) << c.text;

    struct Path {
        const char* text;
        int safe;
    } paths[] = {{"fonts/mssans8_neu.tga", 1}, {"fonts/a-b_9.png", 1},   {"fonts/MSSans8.tga", 0},
                 {"fonts/x.TGA", 0},           {"fonts/.tga", 0},       {"fonts/con.tga", 0},
                 {"fonts/lpt9.png", 0},        {"fonts/lpt0.png", 1},   {"fonts/com10.png", 1},
                 {"sprites/x.tga", 0},         {"fonts\\x.tga", 0},     {"fonts/sub/x.tga", 0},
                 {"fonts/x.bmp", 0}};
    for (const Path& p : paths) EXPECT_EQ(safe_font_path(p.text), p.safe) << p.text;
    EXPECT_EQ(safe_font_path("fonts/" + std::string(89, 'a') + ".tga"), 1);  // 99 bytes
    EXPECT_EQ(safe_font_path("fonts/" + std::string(90, 'a') + ".tga"), 0);  // 100 bytes
    EXPECT_EQ(utf16_length("C:\\Spiele\\\xC3\x9C" "ber\\\xF0\x9F\x98\x80\\"), 18u);
}

TEST(FontOverrides, ManifestLines) {
    Fixture f;
    const std::string manifest = "\xEF\xBB\xBF# HD fonts\r\n\n" + line("MSSANS8_NEU.BMP", "fonts/mssans8_neu.tga") +
                                 line("mssans10_neu.bmp", "fonts/MSSans10.tga") +          // upper case in the path
                                 line("font15_18px.tga", "fonts/font15.png", "0123") +       // short hash
                                 line("arial.bmp", "fonts/arial.tga") +                      // no such font
                                 "mssansbold8.bmp\tfonts/bold.tga\n" +                       // two fields
                                 line("mssans8_neu.bmp", "fonts/other.tga") +                // second line of font 0
                                 "mssans8kursiv.bmp\tfonts/" + std::string(300, 'k') + ".tga\tx\n" +
                                 line("./mssans8kursiv.bmp", "fonts/kursiv.png", "fedcba9876543210") +
                                 "mssansbold8.bmp\tfonts/bold.tga\t0123456789abcdef\r\n";
    EXPECT_EQ(f.init(manifest), 3u);
    EXPECT_EQ(f.fonts.config(0).image, "fonts/mssans8_neu.tga");
    EXPECT_EQ(f.fonts.config(0).hash, kHash);
    EXPECT_FALSE(f.fonts.config(1).configured());
    EXPECT_FALSE(f.fonts.config(2).configured());
    EXPECT_EQ(f.fonts.config(3).hash, 0xfedcba9876543210ull);
    EXPECT_EQ(f.fonts.config(4).image, "fonts/bold.tga");
    EXPECT_EQ(f.log,
              "font-manifest-rejected original=mssans10_neu.bmp replacement=fonts/MSSans10.tga\n"
              "font-manifest-rejected original=font15_18px.tga replacement=fonts/font15.png\n"
              "font-manifest-rejected original=arial.bmp replacement=fonts/arial.tga\n"
              "font-manifest-invalid original= replacement=\n"
              "font-manifest-duplicate original=mssans8_neu.bmp replacement=fonts/other.tga\n"
              "font-manifest-line-too-long original= replacement=\n"
              "font-manifest entries=3 unicode=1\n");
}

TEST(FontOverrides, RootAndMissingManifest) {
    Fixture f;
    EXPECT_EQ(f.fonts.init(kExe, f.files, [&](const std::string& l) { f.log += l; }), 0u);
    EXPECT_EQ(f.log, "font-manifest-missing original= replacement=HDAssets/fonts.tsv\n");
    f.log.clear();
    EXPECT_EQ(f.fonts.init("rasenko3.exe", f.files, [&](const std::string& l) { f.log += l; }), 0u);
    EXPECT_EQ(f.log, "");  // no folder: no root, no log

    // Root and path are counted in UTF-16 units, as Windows counts its path limit: under a
    // root of 230 units (250 bytes: twenty letters of two bytes each) a path of 29 bytes fits.
    std::string folder = "C:\\";
    for (int i = 0; i < 20; ++i) folder += "\xC3\x9C";
    folder += std::string(197, 'a');
    MemoryFiles files(folder + "\\HDAssets\\");
    ASSERT_EQ(utf16_length(files.root), 230u);
    font_overrides fonts;
    std::string log;
    files.put("fonts.tsv", line("mssans8_neu.bmp", "fonts/" + std::string(19, 'b') + ".tga") +
                               line("mssans10_neu.bmp", "fonts/" + std::string(20, 'b') + ".tga"));
    EXPECT_EQ(fonts.init(folder + "\\r3.exe", files, [&](const std::string& l) { log += l; }), 1u);
    EXPECT_EQ(fonts.config(0).image.size(), 29u);
    EXPECT_NE(log.find("font-manifest-rejected original=mssans10_neu.bmp"), std::string::npos) << log;
}

TEST(FontOverrides, HdStripInstalledWholeOnlyForTheGamesStrip) {
    Fixture f;
    ASSERT_EQ(f.init(line("mssans8_neu.bmp", "fonts/mssans8_neu.tga") + line("font15_18px.tga", "fonts/f15.tga") +
                     line("mssansbold8.bmp", "fonts/bold.tga")),
              3u);
    const Pixels hd8 = pattern(5018, 21, 7), hd18 = pattern(5018, 29, 9);
    f.files.put("fonts/mssans8_neu.tga", tga(5018, 21, hd8));
    f.files.put("fonts/f15.tga", tga(5018, 29, hd18));
    f.registry.textures[1] = {3136, 13, kHash};
    f.registry.textures[2] = {3136, 18, kHash};
    f.registry.textures[3] = {3136, 13, 0x1111};      // another game's strip
    f.registry.textures[4] = {3136, 14, kHash};       // not the font's height
    f.registry.textures[5] = {3136, 13, kHash, false};  // hash not computable

    EXPECT_EQ(f.load("MSSANS8_NEU.BMP", 1), 1);
    EXPECT_EQ(f.load("font15_18px.tga", 2), 1);
    for (std::uint32_t t : {1u, 2u}) {
        const FakeFonts::Installed& got = f.registry.installed.at(t);
        const Pixels& want = t == 1 ? hd8 : hd18;
        EXPECT_EQ(got.w, 5018u);
        EXPECT_EQ(got.pitch, 5018u * 4);
        // The strip is installed with the rows that were read, down to the last one.
        EXPECT_EQ(got.h, t == 1 ? 21u : 29u);
        ASSERT_EQ(got.pixels.size(), want.size());
        EXPECT_TRUE(std::equal(want.end() - 5018, want.end(), got.pixels.end() - 5018)) << "last row of " << t;
        EXPECT_EQ(got.pixels, want);
    }
    f.log.clear();
    EXPECT_EQ(f.load("mssans8_neu.bmp", 3), 0);
    EXPECT_EQ(f.log,
              "font-identity expected=0123456789abcdef actual=0000000000001111\n"
              "font-source-mismatch original=mssans8_neu.bmp replacement=fonts/mssans8_neu.tga\n");
    f.log.clear();
    EXPECT_EQ(f.load("mssans8_neu.bmp", 5), 0);
    EXPECT_EQ(f.log.substr(0, 63), "font-identity expected=0123456789abcdef actual=0000000000000000");
    f.log.clear();
    EXPECT_EQ(f.load("mssans8_neu.bmp", 4), 0);      // wrong height: no line
    EXPECT_EQ(f.load("mssans10_neu.bmp", 1), 0);     // not configured
    EXPECT_EQ(f.load("arial.bmp", 1), 0);
    EXPECT_EQ(f.load(nullptr, 1), 0);
    EXPECT_EQ(f.log, "");
    // Configured and matching, but the image is missing.
    f.registry.textures[6] = {3136, 13, kHash};
    EXPECT_EQ(f.load("mssansbold8.bmp", 6), 0);
    EXPECT_EQ(f.log, "font-invalid-or-missing original=mssansbold8.bmp replacement=fonts/bold.tga\n");
    EXPECT_EQ(f.registry.installed.size(), 2u);
}

TEST(FontOverrides, BrokenImagesKeepTheGamesFont) {
    const Pixels good = pattern(5018, 21, 3);
    Bytes wrong_size = tga(5018, 20, pattern(5018, 20, 3));
    Bytes bottom_up = tga(5018, 21, good, 0x08);
    Bytes one_more = tga(5018, 21, good);
    one_more.push_back(0);
    // A header claiming 30,000 x 30,000 pixels in an 18-byte file: refused from the header and
    // the file's length, before any buffer for it exists.
    Bytes huge = tga(0, 0, {});
    huge[12] = 0x30, huge[13] = 0x75, huge[14] = 0x30, huge[15] = 0x75;
    Bytes png_huge = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                      0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 6, 0, 0, 0};
    png_huge.resize(80, 0);
    struct Case {
        const char* what;
        Bytes file;
        const char* path;
        const char* reason;  // the PNG reader's line, if any
    } cases[] = {{"one row short", wrong_size, "fonts/f.tga", nullptr},
                 {"first row at the bottom", bottom_up, "fonts/f.tga", nullptr},
                 {"one byte too many", one_more, "fonts/f.tga", nullptr},
                 {"30000 x 30000 TGA", huge, "fonts/f.tga", nullptr},
                 {"30000 x 30000 PNG", png_huge, "fonts/f.png", "png-dimensions"}};
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_EQ(f.init(line("mssans8_neu.bmp", c.path)), 1u);
        f.files.put(c.path, c.file);
        f.registry.textures[1] = {3136, 13, kHash};
        f.log.clear();
        EXPECT_EQ(f.load("mssans8_neu.bmp", 1), 0) << c.what;
        std::string want = std::string("font-invalid-or-missing original=mssans8_neu.bmp replacement=") + c.path + "\n";
        if (c.reason) want = std::string("font-") + c.reason + " original= replacement=" + c.path + "\n" + want;
        EXPECT_EQ(f.log, want) << c.what;
        EXPECT_TRUE(f.registry.installed.empty()) << c.what;
    }
}
