// The sprite scene end to end under Wine and Xvfb: the world's program loads the game's
// small textures by name through our shim and the stand-in renderer (buttons, icons of the
// known list, portraits of the four groups, the five font strips) and draws them; the
// world's HDAssets give some of them HD images through sprites.tsv, fonts.tsv and
// portraits.tsv and hold broken twins. The screenshot must show the HD form where an image
// was installed and the game's own look (upscaled) where a twin was refused, and the
// detail log must say why each twin was refused. The screenshots stay in
// R3_BIN_DIR/e2e-hd-sprites/CASE/shot.bmp.
#include "tests/e2e/hd_scene.h"
#include "testworld/gen/sprite_assets.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace r3scene;
using namespace standin_sprites;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string hex16(std::uint64_t v) {
    char t[17];
    std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(v));
    return t;
}

std::string normal(std::string s) {
    for (char& c : s) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Played {
    fs::path dir;
    DWORD exitCode = 0;
    std::map<std::string, std::string> report;
    std::string detail;
    Picture shot;
};

Played play(const char* name, bool trace) {
    Played p;
    p.dir = makeGameFolder(r3test::binaryDir() / "e2e-hd-sprites" / name, "[Display]\r\nMode=windowed\r\nWindowWidth=1024\r\n",
                           "screen\nmenu backdrop\nsprites\npresent 6\nshot shot.bmp\nexit 0\n");
    std::vector<std::pair<std::wstring, std::wstring>> env;
    if (trace) env.emplace_back(L"R3HD_SPRITE_TRACE", L"1");
    p.exitCode = runGame(p.dir, env);
    p.report = gameReport(p.dir);
    p.detail = readFile(p.dir / "r3hd.log");
    p.shot = readBmp(p.dir / "shot.bmp");
    return p;
}

// What a scene texture must show at native point (fx, fy) of it.
std::uint32_t expected(const scene_sprite& s, int fx, int fy) {
    if (s.outcome == fate::hd) return s.hd_color;
    return testworld::nativeSpritePixels(s)[std::size_t(fy) * s.width + fx];
}

// Sample points inside each texture, away from its edges (and for portraits inside the
// face, where the game's own picture is flat), compared with what it must show.
Samples compareSprites(const Picture& shot, const DisplayLayout& l, const scene_sprite& s) {
    Samples out;
    const int w = s.what == kind::font ? font_shown_width : s.width;
    int left = 3, top = 3, right = w - 4, bottom = s.height - 4;
    if (s.what == kind::portrait) left = 15, top = 16, right = 27, bottom = 28;
    for (int fy = top; fy <= bottom; fy += std::max(1, (bottom - top) / 3))
        for (int fx = left; fx <= right; fx += std::max(1, (right - left) / 4)) {
            const int x = l.x + static_cast<int>((s.x + fx + 0.5) * l.width / 640);
            const int y = l.y + static_cast<int>((s.y + fy + 0.5) * l.height / 480);
            const std::uint32_t got = shot.at(x, y), want = expected(s, fx, fy);
            out.add(channelDistance(got, want) <= 3, x, y, got, want);
        }
    return out;
}

// Why the shim kept the game's own look for a twin: the detail-log line it must hold.
std::vector<std::string> refusal(const scene_sprite& s) {
    const std::string name = s.what == kind::font ? std::string(s.name) : normal(s.name);
    const std::string prefix = s.what == kind::font ? "font-" : "sprite-";
    const std::string shown = s.what == kind::font ? normal(s.name) : name;
    const std::uint64_t hash = testworld::nativeSpriteHash(s);
    switch (s.outcome) {
        case fate::wrong_hash:
            return {prefix + "identity expected=" + hex16(hash ^ 1) + " actual=" + hex16(hash),
                    prefix + "source-mismatch original=" + shown + " replacement=" + s.image};
        case fate::wrong_size: return {prefix + "source-size-mismatch original=" + shown + " replacement=" + s.image};
        case fate::damaged: return {prefix + "invalid-or-missing original=" + shown + " replacement=" + s.image};
        case fate::other_case: return {prefix + "manifest-rejected original=" + name + (s.what == kind::font ? std::string(" replacement=") + s.image : std::string(" replacement="))};
        case fate::not_opaque:
            return {"sprite-portrait-not-opaque original=" + shown + " replacement=" + s.image,
                    "sprite-portrait-native-fallback original=" + shown + " replacement=" + s.image};
        default: return {};
    }
}

TEST(HdSprites, OverriddenTexturesShowTheirHdFormAndBrokenTwinsTheGamesOwn) {
    for (bool trace : {false, true}) {
        const char* name = trace ? "traced" : "plain";
        SCOPED_TRACE(name);
        const Played p = play(name, trace);
        ASSERT_EQ(p.exitCode, 0u) << readFile(p.dir / "r3game-report.txt");
        EXPECT_EQ(p.report.at("sprites"), "16/16");
        ASSERT_FALSE(p.shot.empty()) << p.report.at("shot");
        EXPECT_TRUE(has(p.report.at("shot"), " covered=0")) << "another window lay over the game: " << p.report.at("shot");
        ASSERT_EQ(p.shot.width, 1024);
        const DisplayLayout l = pictureIn(p.shot, display_mode_windowed);

        for (const scene_sprite& s : scene) {
            SCOPED_TRACE(s.name);
            const Samples samples = compareSprites(p.shot, l, s);
            EXPECT_GE(samples.compared, 9);
            EXPECT_EQ(samples.matched, samples.compared) << samples.describe();
            const std::string shown = normal(s.name);
            std::string hit;
            if (s.outcome == fate::hd && s.what == kind::font) hit = "font-hit original=" + shown + " replacement=" + s.image;
            else if (s.outcome == fate::hd && s.what != kind::portrait) hit = "sprite-hit original=" + shown + " replacement=" + s.image;
            else if (s.outcome == fate::hd) hit = "sprite-hit original=" + shown + " replacement=sprites/r3portrait-";
            if (!hit.empty()) {
                EXPECT_TRUE(has(p.detail, hit)) << p.detail;
            }
            for (const std::string& line : refusal(s)) EXPECT_TRUE(has(p.detail, line)) << line << "\n" << p.detail;
        }
        EXPECT_TRUE(has(p.detail, "font-manifest entries=4 unicode=1")) << p.detail;
        EXPECT_TRUE(has(p.detail, "sprite-portraits-partial original= replacement=")) << p.detail;
        EXPECT_TRUE(has(p.detail, "portraits-selection armed (waiting for original resource map)")) << p.detail;
        // The trace names each small texture once, with its size and hash.
        const std::string traced = "sprite-candidate\tknopf/weiter.bmp\t40\t20\t" + hex16(testworld::nativeSpriteHash(scene[0]));
        const std::size_t first = p.detail.find(traced);
        EXPECT_EQ(first != std::string::npos, trace) << p.detail;
        if (trace) {
            EXPECT_EQ(p.detail.find(traced, first + 1), std::string::npos);
        }
    }
}

}  // namespace

namespace {

// The face fix in the running game: once the game has loaded its resource table, the
// next present applies it through the game's own string assignment.
TEST(HdSprites, FaceFixAppliedOnceTheGameLoadedItsResources) {
    const fs::path dir = makeGameFolder(r3test::binaryDir() / "e2e-hd-sprites" / "faces", "",
                                        "screen\nfaces\nresources\nmenu backdrop\npresent 2\nfaces\nexit 0\n");
    ASSERT_EQ(runGame(dir), 0u) << readFile(dir / "r3game-report.txt");
    const std::string report = readFile(dir / "r3game-report.txt");
    EXPECT_TRUE(has(report, "faces=4068,4069,4070,4071,4072,4073,4074,4068,4075 resource4025=-\n")) << report;
    EXPECT_TRUE(has(report, "faces=4050,4068,4069,4070,4071,4072,4073,4050,4074 resource4025=portraits/0201a.jpg\n"))
        << report;
    const std::string detail = readFile(dir / "r3hd.log");
    EXPECT_TRUE(has(detail, "portraits-selection armed (waiting for original resource map)")) << detail;
    EXPECT_TRUE(has(detail, "portraits-selection applied: 9 selection WORDs and resource4025 path; player data untouched"))
        << detail;
}

}  // namespace
