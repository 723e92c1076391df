// "gl.cfg" review and normalisation on its own (host, under the sanitizers).
#include "launcher/install/game_config.h"

#include "tests/support/failure.h"

#include <gtest/gtest.h>

using namespace launcher;
using r3test::failureUtf8Of;

namespace {

// Feeds gl.cfg texts held in memory to the review and the normaliser and compares verdicts,
// rewritten bytes and refusal messages. A table row holds one input, its expected verdict and the
// lines the rewritten text must and must not hold, which are looked up as whole lines. reviewGlCfg
// judges the text as given and also returns the normalised form, while normalizedGlCfg returns
// that form alone and refuses it when it is too large. The tests share no state.
struct GlCfgCase {
    const char* what;
    std::string file;
    bool safe;
    std::vector<std::string> keptLines;     // lines the normalised file must still hold
    std::vector<std::string> droppedLines;  // lines it must no longer hold
};

// The CR LF put in front lets the first line match like the others, and only whole lines match, so
// "FullScreen = TRUE" is not found at the end of a longer line. The match is case-sensitive, and a
// last line without its CR LF counts as absent.
bool hasLine(const std::string& text, const std::string& line) {
    return ("\r\n" + text).find("\r\n" + line + "\r\n") != std::string::npos;
}

// The rows show that a safe file needs both a FullScreen line outside sections whose value begins
// with FALSE or 0, and a D3D section that turns forcefullscreen off. A missing key, a missing
// section and an empty value each count as unsafe.
TEST(GlCfgTest, ReviewDecidesOnFullScreenAndForceAndNormalisesEveryCase) {
    const std::string d3d = "BEGIN D3D\r\nforcefullscreen = FALSE\r\nEND\r\n";
    const GlCfgCase cases[] = {
        {"FullScreen TRUE outside sections", "FullScreen = TRUE\r\n" + d3d, false, {}, {"FullScreen = TRUE"}},
        {"0 with a D3D section", "DLL = d3d_dll.dll\r\nFullScreen = 0\r\n" + d3d, true, {}, {"FullScreen = 0"}},
        {"any case of FALSE, words after it", "fullscreen=false ; window\r\nbegin d3d\r\nForceFullScreen = False x\r\nend\r\n",
         true, {"begin d3d"}, {"ForceFullScreen = False x", "fullscreen=false ; window"}},
        {"TRUE inside another section is kept and not counted",
         "FullScreen = FALSE\r\nBEGIN OpenGL\r\nFullScreen = TRUE\r\nDLL = gl.dll\r\nEND\r\n" + d3d, true,
         {"BEGIN OpenGL", "FullScreen = TRUE", "DLL = gl.dll"}, {}},
        {"no FullScreen key", d3d, false, {}, {}},
        {"no D3D section", "FullScreen = FALSE\r\n", false, {}, {}},
        {"force TRUE inside D3D", "FullScreen = FALSE\r\nBEGIN D3D\r\nforcefullscreen = 1\r\nEND\r\n", false, {},
         {"forcefullscreen = 1"}},
        {"empty value is not FALSE", "FullScreen =\r\n" + d3d, false, {}, {"FullScreen ="}},
        {"force outside D3D is a plain line", "FullScreen = FALSE\r\nforcefullscreen = TRUE\r\n" + d3d, true,
         {"forcefullscreen = TRUE"}, {}},
        {"other DLL and depth outside sections dropped", "DLL = other.dll\r\nColorDepth = 16\r\nWidth = 640\r\n", false,
         {"Width = 640"}, {"DLL = other.dll", "ColorDepth = 16"}},
        {"D3D section without its force line; line feeds only", "Width = 640\nFullScreen = FALSE\nBEGIN D3D\nEND", false,
         {"Width = 640", "BEGIN D3D", "END"}, {}},
        {"empty file", "", false, {}, {}},
    };
    for (const GlCfgCase& c : cases) {
        SCOPED_TRACE(c.what);
        const GlCfgReview r = reviewGlCfg(c.file);
        EXPECT_EQ(r.safe, c.safe);
        EXPECT_TRUE(r.normalized.starts_with("DLL = d3d_dll.dll\r\nColorDepth = 32\r\nFullScreen = FALSE\r\n"));
        for (const std::string& l : c.keptLines) EXPECT_TRUE(hasLine(r.normalized, l)) << l;
        for (const std::string& l : c.droppedLines) EXPECT_FALSE(hasLine(r.normalized, l)) << l;
        // Every D3D section starts with the safe force line, exactly once.
        for (std::size_t at = 0; (at = r.normalized.find("D3D\r\n", at)) != std::string::npos; at += 5)
            EXPECT_EQ(r.normalized.compare(at + 5, 25, "forcefullscreen = FALSE\r\n"), 0);
        // The normalised file passes the check and normalises to itself.
        const GlCfgReview again = reviewGlCfg(r.normalized);
        EXPECT_TRUE(again.safe);
        EXPECT_EQ(again.normalized, r.normalized);
    }
}

TEST(GlCfgTest, NormalisedFileKeepsTheOrderAndAppendsTheMissingSection) {
    EXPECT_EQ(reviewGlCfg("Width = 640\r\nFullScreen = TRUE\r\nBEGIN OpenGL\r\nX = 1\r\nEND\r\n").normalized,
              "DLL = d3d_dll.dll\r\nColorDepth = 32\r\nFullScreen = FALSE\r\nWidth = 640\r\nBEGIN OpenGL\r\nX = 1\r\n"
              "END\r\nBEGIN D3D\r\nforcefullscreen = FALSE\r\nEND\r\n");
    // A header with two spaces, a tab and a trailing word still counts as the D3D section and is
    // kept as written, so no second section is appended. The corrected force line goes directly
    // below it, and Z and Y keep their places.
    EXPECT_EQ(reviewGlCfg("BEGIN  D3D\tx\r\nforcefullscreen = TRUE\r\nZ = 2\r\nEND\r\nY = 1\r\n").normalized,
              "DLL = d3d_dll.dll\r\nColorDepth = 32\r\nFullScreen = FALSE\r\nBEGIN  D3D\tx\r\nforcefullscreen = FALSE\r\n"
              "Z = 2\r\nEND\r\nY = 1\r\n");
    EXPECT_EQ(freshGlCfg(), reviewGlCfg("").normalized);
}

TEST(GlCfgTest, SizeLimitAndEncodingRefusals) {
    // Overwriting the first two bytes keeps the length at exactly the limit: a blank line, then
    // one long unterminated line. That is accepted, and a single byte more is refused.
    std::string full(kMaxGlCfgBytes, 'x');
    full.replace(0, 2, "\r\n");
    EXPECT_EQ(failureUtf8Of([&] { reviewGlCfg(full); }), std::nullopt);
    EXPECT_EQ(failureUtf8Of([&] { reviewGlCfg(full + "x"); }), "Unbekannte gl.cfg.");
    // The explicit length of 14 keeps the NUL in the string, since construction from a plain
    // literal would stop at it. The first literal is split after \0 because \040 would be read as
    // one octal escape, a space.
    const std::pair<const char*, std::string> bad[] = {
        {"CR inside a line", "FullScreen = FALSE\rDLL = x\r\n"},
        {"two CRs at the end", "FullScreen = FALSE\r\r\n"},
        {"NUL inside a line", std::string("Width = 6\0" "40\r\n", 14)},
        {"NUL as the last byte", std::string("Width = 640\r\n\0", 14)},
    };
    for (const auto& c : bad)
        EXPECT_EQ(failureUtf8Of([&] { reviewGlCfg(c.second); }), "Unbekannte Kodierung der gl.cfg.") << c.first;
}

// The normalised form adds 97 bytes (three fixed lines and a D3D section) and a CR to
// every bare LF; a file within the limit must not become one the next review refuses.
TEST(GlCfgTest, NormalisedFormAboveTheLimitIsRefused) {
    auto lines = [](std::size_t count, const char* end) {
        std::string s;
        for (std::size_t i = 0; i < count; ++i) s.append("x").append(end);
        return s;
    };
    // 21813 lines come to 65439 bytes with CR LF, and the added 97 make 65536, the limit. One more
    // byte in the last line gives 65537, and 21814 LF lines give 65442 + 97 = 65539.
    const struct {
        const char* what;
        std::string file;
        bool fits;
    } cases[] = {
        {"CR LF, normalised to exactly the limit", lines(21813, "\r\n"), true},
        {"CR LF, normalised one byte above", lines(21812, "\r\n") + "xy\r\n", false},
        {"LF, normalised to exactly the limit", lines(21813, "\n"), true},
        {"LF, normalised three bytes above", lines(21814, "\n"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.file.size(), kMaxGlCfgBytes);
        // The review measures only the text it is given, so it accepts even the rows whose
        // normalised form is too large; that refusal comes from normalizedGlCfg.
        EXPECT_EQ(failureUtf8Of([&] { reviewGlCfg(c.file); }), std::nullopt) << "the file itself is within the limit";
        if (!c.fits) {
            EXPECT_EQ(failureUtf8Of([&] { normalizedGlCfg(c.file); }), "Unbekannte gl.cfg.");
            continue;
        }
        const std::string out = normalizedGlCfg(c.file);
        EXPECT_EQ(out.size(), kMaxGlCfgBytes);
        EXPECT_EQ(out, reviewGlCfg(c.file).normalized);
        EXPECT_TRUE(reviewGlCfg(out).safe);
    }
    EXPECT_EQ(lines(21813, "\r\n").size(), 65439u);
    EXPECT_EQ((lines(21812, "\r\n") + "xy\r\n").size(), 65440u);
    EXPECT_EQ(lines(21814, "\n").size(), 43628u);
}

TEST(GlCfgTest, DisplayFileAndModeTexts) {
    EXPECT_EQ(kWindowedDisplayIni.size(), 44u);
    const char* keys[] = {"windowed", "fullscreen_4_3", "fullscreen_stretched", "windowed"};
    const char* names[] = {"Fenster", "Vollbild 4:3", "Vollbild gestreckt", "Fenster"};
    // Mode 3 lies past the three named modes and gets the key and name of mode 0, so this
    // out-of-range value falls back to the window.
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(toUtf8(displayModeKey(m)), keys[m]);
        EXPECT_EQ(toUtf8(displayModeName(m)), names[m]);
    }
    EXPECT_EQ(toUtf8(displayChangeQuestion(2)),
              "Anzeige für dieses Profil auf „Vollbild gestreckt“ ändern? Alle übrigen Einstellungen bleiben erhalten.");
}

}  // namespace
