// The HD check over the shim's detail log: which lines count, the report's paragraphs, and
// the log file's limits and refusals through the file seam.
#include "launcher/content/hd_check.h"
#include "tests/launcher/content/hd_log_fixture.h"
#include "tests/support/failure.h"
#include "tests/support/memory_seam.h"

#include <gtest/gtest.h>

#include <string>

using namespace launcher;
using r3test::MemorySeam;

namespace {

// Log text is assembled from this start line, font lines and present lines, run through
// evaluateHdLog, and compared either as findings or as the German text of hdCheckText. The last
// two tests enter through readHdLog instead, with an in-memory file system behind it. The order of
// present lines matters, because the last accepted one supplies the reported width and height. The
// sizes in the start line itself are not counted as a surface: with attach=1 but no usable present
// line, the expected report is still kNothing.
constexpr std::string_view kStart = "R3 HD 1.0.28.1 startup; attach=1 error=0 logical640x480 output1024x768\r\n";

// The main figures are passed as text so that malformed sizes can be tried too. The ready argument
// replaces three fields at once: with native=1, or with ready=0 and lines=0, the line is expected
// to yield no surface.
std::string present(unsigned n, std::string_view main, std::string_view ready = "ready=1 native=0 lines=768") {
    return "present=" + std::to_string(n) + " cause=primary-frame-instead-of-native " + std::string(ready) +
           " sync=00000000 primary=00000000 recovery=0 boundary=0 paint_events=1 replacements=1 hd=1 fallback=0 "
           "textures=2 bitmap=3 fill=1 line=1 blit=2 cpu_refresh=0 missed=0 complex=1 main=" +
           std::string(main) + " full=1 native_error=00000000 opaque=307200\r\n";
}

// These lines must add up to 5 of 5, so they also pin down that letter case in a name is ignored
// and that a hit without a replacement field counts.
std::string allFonts() {
    return "font-hit original=MSSans8_Neu.bmp replacement=fonts/a.png\r\n"
           "font-hit original=mssans10_neu.BMP replacement=fonts/b.png\r\n"
           "font-hit original=MSSansBold8.bmp\r\n"
           "font-hit original=MSSans8Kursiv.bmp replacement=fonts/d.png\r\n"
           "font-hit original=font15_18px.tga replacement=fonts/e.png\r\n";
}

std::string report(std::string_view log, bool displayReady = true) {
    return toUtf8(hdCheckText(u"Meine Karriere", displayReady, evaluateHdLog(log)));
}

// Fits only the default arguments of report(), since the profile name and the sentence for a ready
// display are fixed here. It stops after the log heading, so each expected tail continues from
// there.
constexpr std::string_view kHead = "HD-Check · Meine Karriere\n\nProfil für randloses HD-Vollbild eingerichtet.\n"
                                   "\nLetztes Spielprotokoll\n";
constexpr std::string_view kRoom = "\nDie protokollierten HD-Bilder hatten mindestens 1024 × 768 Pixel Platz.";
// Takes the place of kRoom as soon as one counted surface is too small. The leading line break
// leaves a blank line after the font count.
constexpr std::string_view kSmall =
    "\nDie Fläche war kleiner als das HD-Bild (1024 × 768). Einmal mit diesem Launcher neu starten und danach "
    "erneut prüfen. Bleibt die Fläche zu klein, den 640 × 480-Kompatibilitätsmodus und die Desktop-Auflösung prüfen.";
// Expected when fewer than five distinct fonts were hit, and also at 5 of 5 if a font-apply-failed
// line appears.
constexpr std::string_view kFontsOpen =
    "\nDie fünf Schriften sind nicht durchgängig bestätigt. HDAssets und Spiel\\r3hd.log prüfen.";
// Stands in for the whole tail, surface and font lines included, so it has no leading line break.
// Five logged fonts do not prevent it when the start line is absent.
constexpr std::string_view kNothing =
    "Keine auswertbare HD-Ausgabe. Über „Spiel starten“ bis zum Hauptmenü spielen und danach erneut prüfen.";

}  // namespace

// The menu run of the real shim: its surface figures stand only in its present lines (a
// check that passed over those lines found no HD output at all). The stand-in renderer's
// main surface is the game's 640 x 480 screen, smaller than the HD picture.
TEST(HdCheck, RealShimLogIsEvaluatedFromItsPresentLines) {
    const HdLogFindings f = evaluateHdLog(kShimMenuRunLog);
    EXPECT_TRUE(f.startup);
    EXPECT_EQ(f.surfaces, 6u);
    EXPECT_EQ(f.width, 640u);
    EXPECT_EQ(f.height, 480u);
    // Equal to the surface count, because each of the six surfaces lies below 1024 x 768.
    EXPECT_EQ(f.smallSurfaces, 6u);
    EXPECT_EQ(report(kShimMenuRunLog),
              std::string(kHead) + "DirectDraw-Fläche zuletzt 640 × 480\nHD-Schriften geladen 0 von 5\n" +
                  std::string(kSmall) + std::string(kFontsOpen));
}

TEST(HdCheck, ReportParagraphsByLog) {
    const std::string start(kStart);
    struct Case {
        const char* what;
        std::string log;
        std::string tail;   // after the head
    };
    // The limit is inclusive: 1024x768 gives kRoom, while 1024x767 gives kSmall. Fonts count by
    // distinct name, so five hit lines with MSSans8_Neu.bmp twice make 4 of 5.
    const Case cases[] = {
        {"good run, five fonts", start + allFonts() + present(1, "1024x768"),
         "DirectDraw-Fläche zuletzt 1024 × 768\nHD-Schriften geladen 5 von 5\n" + std::string(kRoom)},
        {"800x600 is too small", start + allFonts() + present(1, "800x600"),
         "DirectDraw-Fläche zuletzt 800 × 600\nHD-Schriften geladen 5 von 5\n" + std::string(kSmall)},
        {"the last surface is shown, any small one counts",
         start + allFonts() + present(1, "800x600") + present(2, "1280x1024"),
         "DirectDraw-Fläche zuletzt 1280 × 1024\nHD-Schriften geladen 5 von 5\n" + std::string(kSmall)},
        {"one line short", start + allFonts() + present(1, "1024x767"),
         "DirectDraw-Fläche zuletzt 1024 × 767\nHD-Schriften geladen 5 von 5\n" + std::string(kSmall)},
        {"four distinct fonts, one twice",
         start + "font-hit original=MSSans8_Neu.bmp\r\nfont-hit original=MSSans8_Neu.bmp\r\n"
                 "font-hit original=MSSans10_Neu.bmp\r\nfont-hit original=MSSansBold8.bmp\r\n"
                 "font-hit original=font15_18px.tga\r\n" + present(1, "1024x768"),
         "DirectDraw-Fläche zuletzt 1024 × 768\nHD-Schriften geladen 4 von 5\n" + std::string(kRoom) +
             std::string(kFontsOpen)},
        {"five fonts and a problem", start + allFonts() + "font-apply-failed original=x.bmp\r\n" + present(1, "1024x768"),
         "DirectDraw-Fläche zuletzt 1024 × 768\nHD-Schriften geladen 5 von 5\n" + std::string(kRoom) +
             std::string(kFontsOpen)},
        {"a name that only begins like a font", start +
             "font-hit original=MSSans8_Neu.bmpx\r\nfont-hit original=MSSans8\r\n" + present(1, "1024x768"),
         "DirectDraw-Fläche zuletzt 1024 × 768\nHD-Schriften geladen 0 von 5\n" + std::string(kRoom) +
             std::string(kFontsOpen)},
        {"no start line", allFonts() + present(1, "640x480"), std::string(kNothing)},
        {"start without attachment", "R3 HD 1.0.28.1 startup; attach=0 error=5 x\r\n" + present(1, "640x480"),
         std::string(kNothing)},
        {"native frames only", start + present(1, "640x480", "ready=1 native=1 lines=768"), std::string(kNothing)},
        {"failed reads only", start + present(1, "640x480", "ready=0 native=0 lines=0"), std::string(kNothing)},
        {"empty log", "", std::string(kNothing)},
    };
    for (const Case& c : cases) EXPECT_EQ(report(c.log), std::string(kHead) + c.tail) << c.what;
}

TEST(HdCheck, SurfaceFiguresOutsideTheirRangeIgnoreTheLine) {
    const std::string start(kStart);
    // Each entry breaks one rule: a zero, a value above 65535, a missing number, a wrong separator
    // or a sign.
    for (const char* main : {"0x480", "640x0", "65536x480", "640x65536", "x480", "640x", "640*480", "-640x480"}) {
        const HdLogFindings f = evaluateHdLog(start + present(1, main));
        EXPECT_EQ(f.surfaces, 0u) << main;
    }
    // The second line has no present= prefix and no line end, yet it must count. Width and height
    // are judged separately: 65535x1 is too low and 1x65535 too narrow, so both are small, and the
    // last one supplies the figures.
    const HdLogFindings edge = evaluateHdLog(start + present(1, "65535x1") + "no line end ready=1 native=0 lines=768 main=1x65535");
    EXPECT_EQ(edge.surfaces, 2u);
    EXPECT_EQ(edge.width, 1u);
    EXPECT_EQ(edge.height, 65535u);
    EXPECT_EQ(edge.smallSurfaces, 2u);
}

TEST(HdCheck, DisplayNotReadyAndNoLog) {
    // A missing log gives the same closing paragraph as a log without usable output. Only the
    // sentence about the display depends on the flag.
    EXPECT_EQ(toUtf8(hdCheckText(u"P", false, std::nullopt)),
              "HD-Check · P\n\nBitte beim nächsten Spielstart die Anzeige reparieren.\n\nLetztes Spielprotokoll\n" +
                  std::string(kNothing));
}

TEST(HdCheck, LogFileLimitsAndRefusals) {
    MemorySeam files;
    Profile p;
    p.folder = u"C:\\Daten\\Profile\\P";
    const Text log = u"C:\\Daten\\Profile\\P\\Spiel\\r3hd.log";
    files.folder(u"C:\\Daten\\Profile\\P\\Spiel");
    // The folder exists but the log does not: that is an empty result, not a failure.
    EXPECT_FALSE(readHdLog(files, p).has_value());

    // Exactly at the limit, the start line and a surface line at its very end: read whole.
    std::string full = std::string(kStart);
    const std::string last = present(1, "640x480");
    // The spaces follow the start line's line end, so they become the beginning of the present
    // line, which must still be recognised.
    full += std::string(kMaxHdLogBytes - full.size() - last.size(), ' ');
    full += last;
    // Without the exact size, the refusal one byte further on would not prove where the limit
    // lies.
    ASSERT_EQ(full.size(), kMaxHdLogBytes);
    files.put(log, full);
    const std::optional<HdLogFindings> f = readHdLog(files, p);
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->startup);
    EXPECT_EQ(f->surfaces, 1u);

    // The extra line end adds no content to evaluate, so only the size can cause the refusal.
    files.put(log, full + "\n");
    EXPECT_EQ(r3test::failureUtf8Of([&] { readHdLog(files, p); }), "Unerwartetes HD-Protokoll.");

    files.erase(log);
    files.folder(log);
    EXPECT_EQ(r3test::failureUtf8Of([&] { readHdLog(files, p); }), "Unerwartetes HD-Protokoll.");

    files.erase(log);
    // The target is a log that would evaluate normally, so the refusal comes from the link itself.
    // The message names the link's path, not the target's.
    files.put(u"C:\\Daten\\anderswo.log", std::string(kShimMenuRunLog));
    files.link(log, u"C:\\Daten\\anderswo.log");
    EXPECT_EQ(r3test::failureUtf8Of([&] { readHdLog(files, p); }),
              "Verknüpfungen und Junctions werden nicht verwendet: C:\\Daten\\Profile\\P\\Spiel\\r3hd.log");
}

TEST(HdCheck, UnreadableLog) {
    // Only reading is overridden, so the file is still found through MemorySeam and the failure
    // arises in the read. The callback receives no bytes.
    struct Failing : MemorySeam {
        ReadStatus readFile(TextView, std::uint64_t, const std::function<void(std::string_view)>&) override {
            return ReadStatus::failed;
        }
    } files;
    Profile p;
    p.folder = u"C:\\P";
    // The file has to exist, otherwise readHdLog would return an empty result as for a missing
    // log.
    files.put(u"C:\\P\\Spiel\\r3hd.log", "x");
    EXPECT_EQ(r3test::failureUtf8Of([&] { readHdLog(files, p); }), "HD-Protokoll nicht lesbar.");
}
