/*
 * Turns the bytes of a run's log into flags and counters, and those into a German report.
 * readHdLog fetches the file through the file seam and passes the bytes on only after a complete
 * read; evaluateHdLog cuts them into lines and lets each one add to a single HdLogFindings.
 * hdCheckText works from these findings and the display state alone. Flags, font bits and counts
 * only accumulate, while width and height are overwritten, so the order of lines matters just for
 * those two.
 */
#include "launcher/content/hd_check.h"

#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/install/path_safety.h"

#include <array>
#include <bit>
#include <string>

namespace launcher {
namespace {

// The index is the bit number in HdLogFindings::fonts: a hit for the second name sets bit 1, value
// 2.
constexpr std::array<std::string_view, kHdCheckFonts> kFonts = {
    "MSSans8_Neu.bmp", "MSSans10_Neu.bmp", "MSSansBold8.bmp", "MSSans8Kursiv.bmp", "font15_18px.tga"};

constexpr std::array<std::string_view, 4> kFontProblems = {
    "font-source-mismatch", "font-apply-failed", "font-invalid-or-missing", "font-manifest-missing"};

// Folds only A to Z; all other bytes must match exactly.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A decimal of 1 ... 65,535 at `at`; `at` moves past it.
std::optional<std::uint32_t> dimension(std::string_view s, std::size_t& at) {
    std::uint32_t v = 0;
    const std::size_t start = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        v = v * 10 + static_cast<std::uint32_t>(s[at] - '0');
        // Tested after each digit, so v is at most 65,535 before the next multiplication and a
        // long run of digits cannot overflow.
        if (v > 65535) return std::nullopt;
        ++at;
    }
    if (at == start || v == 0) return std::nullopt;
    return v;
}

// The HD size of n game pixels, as the shim scales them.

void evaluateLine(std::string_view line, HdLogFindings& f) {
    if (line.starts_with("R3 HD ") && line.find(" startup; attach=1 ") != std::string_view::npos) f.startup = true;
    constexpr std::string_view hit = "font-hit original=";
    if (line.starts_with(hit)) {
        std::string_view name = line.substr(hit.size());
        // Without a space, find returns npos and the whole rest of the line is the name.
        name = name.substr(0, name.find(' '));
        for (std::size_t i = 0; i < kFonts.size(); ++i)
            if (sameIgnoringCase(name, kFonts[i])) f.fonts |= 1u << i;
    }
    for (std::string_view problem : kFontProblems)
        if (line.starts_with(problem)) f.fontProblem = true;
    // The surface figures are written only in the present lines: a frame presented from
    // the HD picture with all its 768 lines, and the native size of the back buffer read.
    if (line.find(" ready=1 native=0 lines=768 ") == std::string_view::npos) return;
    constexpr std::string_view mainKey = " main=";
    // For " main=1280x720" the width stops at the x, the height gives 720, and the frame counts as
    // small because 720 < 768.
    const std::size_t key = line.find(mainKey);
    if (key == std::string_view::npos) return;
    std::size_t at = key + mainKey.size();
    const std::optional<std::uint32_t> w = dimension(line, at);
    if (!w || at >= line.size() || line[at] != 'x') return;
    ++at;
    const std::optional<std::uint32_t> h = dimension(line, at);
    if (!h) return;
    // Reached only when both numbers were parsed, so width and height always come from the same
    // line.
    ++f.surfaces;
    f.width = *w;
    f.height = *h;
    // A surface smaller than the HD picture cannot show it whole.
    if (*w < 1024 || *h < 768) ++f.smallSurfaces;
}

}  // namespace

// Repeated hits of one font set the same bit, so this counts distinct fonts.
std::size_t HdLogFindings::confirmedFonts() const { return static_cast<std::size_t>(std::popcount(fonts)); }

HdLogFindings evaluateHdLog(std::string_view log) {
    HdLogFindings f;
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        std::string_view line = log.substr(0, end);
        // A last line without LF is still evaluated; the emptied view then ends the loop.
        log = end == std::string_view::npos ? std::string_view{} : log.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        evaluateLine(line, f);
    }
    return f;
}

Text hdCheckText(TextView name, bool displayReady, const std::optional<HdLogFindings>& log) {
    Text r = u"HD-Check · " + Text(name) + u"\n\n";
    r += displayReady ? u"Profil für randloses HD-Vollbild eingerichtet.\n"
                      : u"Bitte beim nächsten Spielstart die Anzeige reparieren.\n";
    r += u"\nLetztes Spielprotokoll\n";
    // The first test guards the dereferences after it. A log with a start line but no presented
    // frame also ends here.
    if (!log || !log->startup || log->surfaces == 0) {
        r += u"Keine auswertbare HD-Ausgabe. Über „Spiel starten“ bis zum Hauptmenü spielen und danach erneut prüfen.";
        return r;
    }
    r += u"DirectDraw-Fläche zuletzt " + decimal(log->width) + u" × " + decimal(log->height) +
         u"\nHD-Schriften geladen " + decimal(log->confirmedFonts()) + u" von 5\n";
    // One small frame anywhere is enough: 800 × 600 followed by 1920 × 1080 shows the latter as
    // the last size but still gives the warning.
    r += log->smallSurfaces != 0
             ? u"\nDie Fläche war kleiner als das HD-Bild (1024 × 768). Einmal mit diesem Launcher neu starten und "
               u"danach erneut prüfen. Bleibt die Fläche zu klein, den 640 × 480-Kompatibilitätsmodus und die "
               u"Desktop-Auflösung prüfen."
             : u"\nDie protokollierten HD-Bilder hatten mindestens 1024 × 768 Pixel Platz.";
    // A reported font failure keeps this hint even when all five fonts were confirmed.
    if (log->fontProblem || log->confirmedFonts() < kHdCheckFonts)
        r += u"\nDie fünf Schriften sind nicht durchgängig bestätigt. HDAssets und Spiel\\r3hd.log prüfen.";
    return r;
}

std::optional<HdLogFindings> readHdLog(FileSeam& files, const Profile& p) {
    const Text path = joinPath(joinPath(p.folder, u"Spiel"), u"r3hd.log");
    checkSafePath(files, path);
    const FileAttributes attrs = files.attributes(path);
    // Tested before `ok`, so a profile without a log gives no findings instead of an error.
    if (attrs.missing()) return std::nullopt;
    require(attrs.ok, u"HD-Protokoll nicht lesbar.");
    require(attrs.isFile() && (attrs.bits & kAttrReparsePoint) == 0, u"Unerwartetes HD-Protokoll.");
    std::string bytes;
    const ReadStatus status = files.readFile(path, kMaxHdLogBytes, [&](std::string_view piece) { bytes += piece; });
    // The log can vanish or change after the attribute query, so missing and link are handled
    // again. Pieces already collected are evaluated only for ok.
    switch (status) {
    case ReadStatus::ok: return evaluateHdLog(bytes);
    case ReadStatus::missing: return std::nullopt;
    case ReadStatus::link:
    case ReadStatus::tooLarge: fail(u"Unerwartetes HD-Protokoll.");
    case ReadStatus::failed: break;
    }
    fail(u"HD-Protokoll nicht lesbar.");
}

}  // namespace launcher
