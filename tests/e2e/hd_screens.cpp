// What the player sees of a scripted menu session end to end under Wine and Xvfb: the
// world's program plays it through the game logic, our shim and the stand-in renderer, in
// each display mode and with the native picture forced; the game captures its window's
// client area from the screen and the test compares sample pixels with what the scene
// must show. The screenshots stay in R3_BIN_DIR/e2e-hd-screens/CASE/shot.bmp.
#include "tests/e2e/hd_scene.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace fs = std::filesystem;
using namespace r3scene;

bool has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Scene {
    const char* name;
    std::uint32_t mode;
    const char* texture;
    const char* hdFile;  // the manifest's picture, or null: the texture has no HD background
    bool forceNative;
};

struct Played {
    fs::path dir;
    DWORD exitCode = 0;
    std::map<std::string, std::string> report;
    std::string detail;
    Picture shot;
};

Played play(const Scene& s) {
    Played p;
    const std::string ini = std::string("[Display]\r\nMode=") + display_mode_name(s.mode) + "\r\nWindowWidth=1024\r\n";
    p.dir = makeGameFolder(r3test::binaryDir() / "e2e-hd-screens" / s.name, ini, scenePlan(s.texture, "shot.bmp"));
    std::vector<std::pair<std::wstring, std::wstring>> env;
    if (s.forceNative) env.emplace_back(L"R3HD_FORCE_NATIVE", L"1");
    p.exitCode = runGame(p.dir, env);
    p.report = gameReport(p.dir);
    p.detail = readFile(p.dir / "r3hd.log");
    p.shot = readBmp(p.dir / "shot.bmp");
    return p;
}

// The client area the mode gives on this screen: the monitor in full screen, 1024 x 768
// in a window (the automatic width on a screen lower than 1025 + frame).
void expectClientSize(const Played& p, std::uint32_t mode) {
    if (display_is_fullscreen(mode)) {
        EXPECT_EQ(p.shot.width, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(p.shot.height, GetSystemMetrics(SM_CYSCREEN));
    } else {
        EXPECT_EQ(p.shot.width, 1024);
        EXPECT_EQ(p.shot.height, 768);
    }
}

TEST(HdScreens, EachDisplayModeShowsTheHdPictureAndForcedNativeTheUpscaledGame) {
    const Scene scenes[] = {
        {"windowed", display_mode_windowed, "Bilder\\Hintergrund.tga", "hintergrund-24.bmp", false},
        {"fullscreen_4_3", display_mode_fullscreen_4_3, "Bilder\\Hauptmenue.TGA", "hauptmenue-32-top-down.bmp", false},
        {"fullscreen_stretched", display_mode_fullscreen_stretched, "Bilder\\Stadion.tga", "stadion.png", false},
        {"force_native", display_mode_windowed, "Bilder\\Hintergrund.tga", "hintergrund-24.bmp", true},
        // A background the manifest does not name: the HD frame holds the game's own
        // picture, upscaled.
        {"unlisted_background", display_mode_windowed, "Bilder\\Training.tga", nullptr, false},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        const Played p = play(s);
        ASSERT_EQ(p.exitCode, 0u) << readFile(p.dir / "r3game-report.txt");
        EXPECT_EQ(p.report.at("menu"), "drawn");
        EXPECT_EQ(p.report.at("presented"), "6/6");
        ASSERT_FALSE(p.shot.empty()) << p.report.at("shot");
        EXPECT_TRUE(has(p.report.at("shot"), " covered=0")) << "another window lay over the game: " << p.report.at("shot");
        expectClientSize(p, s.mode);

        // The texture went through the manifest: replaced where it names a picture.
        const std::string name = lower(s.texture);
        std::string normal = name;
        std::replace(normal.begin(), normal.end(), '\\', '/');
        if (s.hdFile)
            EXPECT_TRUE(has(p.detail, "asset-hit native=640x480 hd=1024x768 original=" + normal +
                                          " replacement=backgrounds/" + s.hdFile + "\r\n"))
                << p.detail;
        else
            EXPECT_TRUE(has(p.detail, "asset-candidate original=" + normal + " replacement=\r\n")) << p.detail;

        // Each of the six presents showed the HD frame, or with the native picture forced
        // the upscaled game; full screen followed the first frame.
        const std::string last = p.detail.substr(std::min(p.detail.find("present=6 "), p.detail.size()));
        EXPECT_TRUE(has(last.substr(0, last.find('\n')), s.forceNative ? " hd=0 fallback=6 " : " hd=6 fallback=0 "))
            << p.detail;
        EXPECT_EQ(has(p.detail, "startup fullscreen after first frame"), display_is_fullscreen(s.mode));

        const DisplayLayout l = pictureIn(p.shot, s.mode);
        const Picture source = s.hdFile && !s.forceNative ? hdBackground(s.hdFile) : nativeBackground(s.texture);
        const Samples picture = comparePicture(p.shot, l, source);
        EXPECT_GE(picture.compared, 5000) << picture.describe();
        EXPECT_EQ(picture.matched, picture.compared) << picture.describe();
        const Samples panel = comparePanel(p.shot, l);
        EXPECT_EQ(panel.matched, panel.compared) << panel.describe();
        const Samples bars = compareBars(p.shot, l);
        EXPECT_EQ(bars.matched, bars.compared) << bars.describe();
        if (s.mode == display_mode_fullscreen_4_3) {
            EXPECT_GT(bars.compared, 1000) << "a 4:3 picture on a 5:4 screen leaves bars above and below";
            EXPECT_EQ(l.width * 3, l.height * 4);
        }
        if (s.mode == display_mode_fullscreen_stretched) {
            EXPECT_EQ(bars.compared, 0);
            EXPECT_EQ(l.width, p.shot.width);
            EXPECT_EQ(l.height, p.shot.height);
        }
    }
}

// The session's steps end the game with code 5 and say which step failed; a plan that
// goes through ends with its own code.
TEST(HdScenePlan, FailedStepsEndTheGameWithTheirReason) {
    struct Case {
        const char* name;
        const char* plan;
        const wchar_t* env;  // a switch of the stand-in renderer, or null
        DWORD code;
        const char* failed;
    } cases[] = {
        {"shot_without_window", "shot x.bmp\nexit 0\n", nullptr, 5, "shot without a window"},
        {"screen_refused", "screen\nexit 0\n", L"R3STANDIN_FAIL_INIT_SCREEN", 5, "screen"},
        {"own_code", "screen\nmenu backdrop\npresent 2\ndelay 50\nexit 7\n", nullptr, 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = makeGameFolder(r3test::binaryDir() / "e2e-hd-screens" / c.name, "", c.plan);
        std::vector<std::pair<std::wstring, std::wstring>> env;
        if (c.env) env.emplace_back(c.env, L"1");
        EXPECT_EQ(runGame(dir, env), c.code);
        auto report = gameReport(dir);
        EXPECT_EQ(report["exit"], std::to_string(c.code));
        if (c.failed) EXPECT_EQ(report["failed"], c.failed);
        else EXPECT_EQ(report.count("failed"), 0u);
    }
    auto refused = gameReport(r3test::binaryDir() / "e2e-hd-screens" / "screen_refused");
    EXPECT_EQ(refused["screen"], "hardware=1 screen=0 active=0");
    auto played = gameReport(r3test::binaryDir() / "e2e-hd-screens" / "own_code");
    EXPECT_EQ(played["menu"], "drawn");
    EXPECT_EQ(played["presented"], "2/2");
}

}  // namespace
