/*
 * Draws the window's client area and its owner-drawn buttons with GDI, from the state in app().
 * paintClient lays down the page, banner, bars and footer and then the body of the current view;
 * drawOwnerButton picks a button's look from its control id, the view and its pressed, hover and
 * focus state. Both build on fillRect and drawText. Two caches outlive a paint, the kept fonts and
 * the scaled banner; they are filled on first use and freed by releaseKeptFonts and
 * releaseBannerBitmap.
 */
#include "launcher/app/view_paint.h"

#include "launcher/app/app_state.h"
#include "launcher/app/d61_rules.h"
#include "launcher/app/self_update_commands.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/view_rules.h"
#include "launcher/updates/feed.h"

#include <algorithm>
#include <vector>

namespace launcher {
namespace {

// COLORREF holds red in its lowest byte, so a 0xRRGGBB literal has to be turned round: 0xFFBF29
// becomes 0x0029BFFF.
constexpr COLORREF rgb(unsigned v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }
constexpr COLORREF kPage = rgb(0xE7EDE6), kAccent = rgb(0xFFBF29), kDark = rgb(0x053037), kTeal = rgb(0x035656),
                   kGreen = rgb(0x006C61), kSlate = rgb(0x405E60), kPanel = rgb(0xFDFCF2),
                   kPanelBorder = rgb(0xB3C5BA), kPanelShadow = rgb(0xCCD6CA), kFooterText = rgb(0xCAE1D4),
                   kWhite = rgb(0xFFFFFF);


// The stock DC brush takes its colour from the device context, so no brush is created here and
// none has to be deleted. The colour stays set in the context afterwards.
void fillRect(HDC dc, int x, int y, int w, int h, COLORREF c) {
    RECT r{x, y, x + w, y + h};
    SetDCBrushColor(dc, c);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// The header of a 32-bit picture with its top row first.
BITMAPINFO topDown32(LONG width, LONG height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height marks the rows as running from top to bottom; with a positive one the
    // banner would stand on its head.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    return bi;
}

enum class Align { Left, Centre, Right };

HFONT createArial(int size, bool bold, bool italic) {
    // A negative height asks for the size of the characters themselves, a positive one would
    // include the font's internal leading and give smaller letters.
    return CreateFontW(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
}

// Wine keeps the rendered glyphs of a font while some device context has the font selected,
// and besides those of only six fonts; one paint of the profile view draws with nine, so
// without help every paint rendered each of its glyphs anew (0.1-0.25 ms a text against
// 0.02 ms). Each font the window draws with therefore stays selected in a context of its
// own for the program's life (a 1 x 1 32-bit bitmap: the window's contexts and the
// off-screen picture then find its glyphs). The text's own font is still created and
// deleted around it.
struct KeptFont {
    int size;
    bool bold, italic;
    HDC dc;
    // What the context held at first. Both must be selected back before the font and the bitmap
    // can be deleted, which releaseKeptFonts does.
    HGDIOBJ oldFont, oldBitmap;
};
// Holds one entry for each combination of size, bold and italic drawn so far; keepGlyphs looks
// here first, so no combination is stored twice.
std::vector<KeptFont> g_keptFonts;

void keepGlyphs(int size, bool bold, bool italic) {
    for (const KeptFont& k : g_keptFonts)
        if (k.size == size && k.bold == bold && k.italic == italic) return;
    const BITMAPINFO bi = topDown32(1, 1);
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HFONT font = createArial(size, bold, italic);
    // If either object is missing, the other and the context are freed and no entry is added. The
    // text is still drawn with drawText's own font, and the next call tries again.
    if (!bmp || !font) {
        if (bmp) DeleteObject(bmp);
        if (font) DeleteObject(font);
        DeleteDC(dc);
        return;
    }
    KeptFont k{size, bold, italic, dc, nullptr, nullptr};
    k.oldBitmap = SelectObject(dc, bmp);
    k.oldFont = SelectObject(dc, font);
    g_keptFonts.push_back(k);
}

// The width of `t` in the font selected into `dc`.
int textWidth(HDC dc, const std::wstring& t) {
    SIZE extent{};
    // A failed measurement counts as width 0, so drawText takes the text as fitting and draws it
    // at the current size.
    return GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &extent) ? extent.cx : 0;
}

// Draws `text` in Arial of `size`; a text wider than w ends in an ellipsis. With
// `smallest` < size, a text that does not fit is drawn one pixel size smaller at a time
// down to `smallest` first (labels that must stay readable whole); one that does not fit
// even then is counted in app().cutTexts.
void drawText(HDC dc, int x, int y, int w, int h, TextView text, int size, COLORREF colour, bool bold,
              Align align = Align::Left, bool italic = false, int smallest = 0) {
    // Callers subtract margins from a button's width, so a very narrow button can arrive here with
    // nothing left to draw in.
    if (w <= 0) return;
    const std::wstring t = wide(text);
    for (;;) {
        keepGlyphs(size, bold, italic);
        HFONT font = createArial(size, bold, italic);
        HGDIOBJ old = SelectObject(dc, font);
        // Measuring needs the font selected, so each size is created, selected and tried in turn.
        // With size 16 and smallest 12 the loop tries 16, 15, 14, 13 and 12; at 12 a text still
        // too wide is counted and drawn with an ellipsis. With smallest 0 nothing is measured.
        if (smallest != 0 && textWidth(dc, t) > w) {
            if (size > smallest) {
                // A font must not be deleted while a context has it selected, so the old one goes
                // back first.
                SelectObject(dc, old);
                DeleteObject(font);
                --size;
                continue;
            }
            // This counts draws, not labels: the same label painted twice raises it by two.
            ++app().cutTexts;
        }
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colour);
        RECT r{x, y, x + w, y + h};
        // DT_NOPREFIX keeps an ampersand in a profile name visible instead of underlining the next
        // letter, and DT_VCENTER works only together with DT_SINGLELINE.
        UINT flags = (align == Align::Left ? DT_LEFT : align == Align::Centre ? DT_CENTER : DT_RIGHT) |
                     DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
        DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, flags);
        SelectObject(dc, old);
        DeleteObject(font);
        return;
    }
}

// Three fills from back to front: each covers most of the one before, which leaves a border of one
// pixel and a shadow that shows 2 pixels to the right and 3 below. The shadow lies outside the
// given w and h.
void drawPanel(HDC dc, int x, int y, int w, int h) {
    fillRect(dc, x + 2, y + 3, w, h, kPanelShadow);
    fillRect(dc, x, y, w, h, kPanelBorder);
    fillRect(dc, x + 1, y + 1, w - 2, h - 2, kPanel);
}

void drawLine(HDC dc, int x1, int y1, int x2, int y2) {
    HPEN pen = CreatePen(PS_SOLID, 2, kWhite);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The keyboard focus on an owner-drawn button: a frame of two pixels in a colour that
// stands out from the button's fill (the views' own colours), `inset` pixels inside its edge.
void drawFocusMark(HDC dc, int w, int h, int inset, COLORREF c) {
    // An inset mark gives up one more row at the bottom, because the plain button's frame is one
    // pixel thicker there. With h = 36 and inset 4 the mark is 27 high and covers rows 4 to 30.
    const int x = inset, y = inset, fw = w - 2 * inset, fh = h - 2 * inset - (inset > 0 ? 1 : 0);
    // Below 4 pixels the two opposite edges of two pixels each would overlap.
    if (fw < 4 || fh < 4) return;
    fillRect(dc, x, y, fw, 2, c);
    fillRect(dc, x, y + fh - 2, fw, 2, c);
    fillRect(dc, x, y, 2, fh, c);
    fillRect(dc, x + fw - 2, y, 2, fh, c);
}

void drawPitch(HDC dc, int x, int y, int w, int h) {
    fillRect(dc, x, y, w, h, kDark);
    // Sums up the stripe width in eighths of a pixel, so that rounding never adds up. For w = 276
    // the stripes share 270 pixels: their edges fall at 0, 33, 67, 101, 135 and so on up to
    // exactly 270, without gap or overlap.
    int e = 0;
    for (int k = 0; k < 8; ++k) {
        int from = x + 3 + e / 8;
        e += w - 6;
        int to = x + 3 + e / 8;
        fillRect(dc, from, y + 3, to - from, h - 6, k % 2 ? kTeal : kGreen);
    }
    HPEN pen = CreatePen(PS_SOLID, 2, rgb(0x82C0A1));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Rectangle and Ellipse fill their inside with the current brush; the null brush leaves the
    // stripes visible.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    int cy = y + h / 2, cx = x + w / 2;
    Rectangle(dc, x + 15, y + 14, x + w - 15, y + h - 14);
    Rectangle(dc, x + 15, cy - 44, x + 48, cy + 44);
    Rectangle(dc, x + w - 48, cy - 44, x + w - 15, cy + 44);
    MoveToEx(dc, cx, y + 14, nullptr);
    LineTo(dc, cx, y + h - 14);
    Ellipse(dc, cx - 32, cy - 32, cx + 32, cy + 32);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// The banner is stretched with HALFTONE once into an 880 x 148 bitmap and copied from
// there: stretching the 1760 x 296 picture on every paint costs tens of milliseconds under
// Wine, which the busy view would spend eight times a second.
struct ScaledBanner {
    // The address of the pixels the bitmap was made from, used only for comparison. Pixels changed
    // in place at the same address show up only after releaseBannerBitmap.
    const std::uint8_t* source = nullptr;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
} g_banner;

// The returned context stays owned by g_banner and must not be deleted by the caller. A null
// result means no usable picture or no bitmap; paintClient then leaves the page colour in the
// banner's place.
HDC scaledBanner() {
    const Banner& b = app().banner;
    // StretchDIBits trusts the sizes in the header, so a buffer of another length must not reach
    // it. A picture of 1760 x 296 pixels needs 2,083,840 bytes.
    if (b.bgra.size() != std::size_t{kBannerWidth} * kBannerHeight * 4) return nullptr;
    if (g_banner.dc && g_banner.source == b.bgra.data()) return g_banner.dc;
    releaseBannerBitmap();
    const BITMAPINFO bi = topDown32(880, 148);
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bmp) {
        if (dc) DeleteDC(dc);
        return nullptr;
    }
    g_banner.old = SelectObject(dc, bmp);
    const BITMAPINFO source = topDown32(kBannerWidth, kBannerHeight);
    SetStretchBltMode(dc, HALFTONE);
    // Windows asks for the brush origin to be set again after switching to HALFTONE, otherwise the
    // brush can be misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, 0, 0, 880, 148, 0, 0, kBannerWidth, kBannerHeight, b.bgra.data(), &source, DIB_RGB_COLORS, SRCCOPY);
    g_banner.source = b.bgra.data();
    g_banner.dc = dc;
    g_banner.bitmap = bmp;
    return dc;
}

bool hasProfiles() { return !app().profiles.profiles.empty(); }

void drawBusyView(HDC dc) {
    AppState& a = app();
    // Read once, so that the step text, the percentage and the bar agree within one paint even if
    // the value moves on meanwhile. The clamp also makes the later cast to unsigned harmless.
    const int m = std::clamp(a.progress.load(), 0, 100);
    drawPanel(dc, 30, 212, 820, 341);
    drawPitch(dc, 64, 244, 276, 184);
    drawText(dc, 369, 256, 420, 48, a.jobCaption, 29, kTeal, true);
    BusyState s;
    s.caption = a.jobCaption;
    s.progress = m;
    s.returnView = a.returnView;
    s.editsProfile = a.form.editsProfile;
    s.d61Source = a.form.d61Source;
    // The kind of job is recognised by its caption alone, so whoever starts one of these jobs has
    // to use exactly these constants as jobCaption.
    s.d61Import = a.jobCaption == kD61ImportJob;
    s.d61Check = a.jobCaption == kD61ProfileCheckJob || a.jobCaption == kD61FileCheckJob;
    drawText(dc, 370, 311, 425, 32, busyStepText(s), 18, kDark, false);
    drawText(dc, 370, 348, 420, 64, decimal(static_cast<unsigned>(m)) + u" %", 44, kTeal, true);
    fillRect(dc, 66, 463, 746, 20, kPanelBorder);
    fillRect(dc, 66, 463, progressWidth(m), 20, kGreen);
    drawText(dc, 66, 493, 750, 30, u"Der Originalordner bleibt unverändert.", 16, kSlate, false);
}

// The colour hangs on the displayed word: "Aus" wins over the row's own colour. If
// moduleStatusText ever words that state differently, this comparison has to follow.
COLORREF moduleColour(int row, TextView status) {
    return status == u"Aus" ? kSlate : row == 3 ? rgb(0x4D5895) : row == 2 ? rgb(0x935205) : kGreen;
}

// The catalogue: the module rows on the left, the selected module's card on the right.
void drawCatalogueView(HDC dc) {
    AppState& a = app();
    const int row = std::clamp(a.catalogueRow, 0, kCatalogueRows - 1);
    const ModuleRow& m = moduleRow(row);
    // Opened from the setup, the catalogue describes the modules without any profile, so the
    // status and version helpers get a null pointer.
    const Profile* p = a.catalogueFrom == kViewSetup ? nullptr : selectedProfile();
    drawPanel(dc, 28, 200, 294, 346);
    drawText(dc, 41, 204, 267, 26, u"MODULE", 14, kTeal, true);
    // Rounds up, so a last page that is only partly filled counts too: 4 rows at 3 a page would
    // give (4 + 3 - 1) / 3 = 2.
    const int pages = (kCatalogueRows + kCatalogueRowsPerPage - 1) / kCatalogueRowsPerPage;
    drawText(dc, 41, 499, 150, 36,
             u"Seite " + decimal(static_cast<unsigned>(row / kCatalogueRowsPerPage + 1)) + u" von " +
                 decimal(static_cast<unsigned>(pages)),
             14, kSlate, false);
    drawPanel(dc, 336, 200, 516, 276);
    drawText(dc, 356, 210, 476, 36, m.title, 24, kTeal, true);
    drawText(dc, 356, 244, 476, 24, m.subtitle, 16, kSlate, false);
    const Text status = moduleStatusText(row, p);
    drawText(dc, 356, 276, 150, 24, catalogueVersionText(row, p), 15, kDark, true);
    drawText(dc, 506, 276, 326, 24, status, 15, moduleColour(row, status), true, Align::Right);
    drawText(dc, 356, 300, 476, 24, m.editions, 14, kSlate, false);
    fillRect(dc, 356, 332, 476, 1, kPanelBorder);
    for (int k = 0; k < 3; ++k) drawText(dc, 356, 344 + 28 * k, 476, 26, m.lines[k], 15, kDark, false);
    if (m.topic == 0) drawText(dc, 356, 432, 476, 26, u"Ohne Forenbeitrag: Modul von GitHub", 14, kSlate, false, Align::Left, true);
}

// The updates view: what this launcher carries beside what the update check found.
void drawUpdatesView(HDC dc) {
    AppState& a = app();
    drawPanel(dc, 28, 200, 824, 300);
    drawText(dc, 50, 210, 300, 30, u"Modul", 15, kTeal, true);
    drawText(dc, 360, 210, 200, 30, u"Im Launcher", 15, kTeal, true);
    drawText(dc, 580, 210, 250, 30, u"Auf GitHub", 15, kTeal, true);
    fillRect(dc, 50, 240, 780, 1, kPanelBorder);
    // A thread that has finished but has not been joined is still joinable, so the view shows the
    // check as running until the join.
    const bool running = a.updateThread.joinable();
    const std::optional<updates::Feed>& feed = a.feed;
    // A running check hides earlier results behind "…", and an empty value becomes a dash. The
    // prefix is added only to a real value, so "5" with prefix "D" reads "D5" while a missing one
    // stays a plain dash.
    auto found = [&](const Text& v, TextView prefix = u"") -> Text {
        if (running) return u"…";
        return v.empty() ? Text(u"–") : Text(prefix) + v;
    };
    struct Line {
        Text name, own, online;
        bool newer;
    };
    // The first four online versions come from the feed, the last from its own field, so one
    // source can fail while the other still shows. Only the launcher's row can be marked as new.
    const Line lines[5] = {
        {u"Launcher", updates::ownLauncherVersion(), found(feed ? feed->launcher : Text()), a.updateOffered},
        {moduleRow(0).title, moduleRow(0).version, found(feed ? feed->hd : Text()), false},
        {moduleRow(1).title, moduleRow(1).version, found(feed ? feed->balancing : Text()), false},
        {moduleRow(2).title, moduleRow(2).version, found(feed ? feed->ligenreform : Text(), u"D"), false},
        {moduleRow(3).title, moduleRow(3).version, found(a.fxpVersion), false},
    };
    for (int k = 0; k < 5; ++k) {
        const int y = 248 + 34 * k;
        drawText(dc, 50, y, 300, 32, lines[k].name, 16, kDark, true);
        drawText(dc, 360, y, 200, 32, lines[k].own, 16, kSlate, false);
        drawText(dc, 580, y, 250, 32, lines[k].online + (lines[k].newer ? u"   ·   neu" : u""), 16,
                 lines[k].newer ? kGreen : kSlate, lines[k].newer);
    }
    Text note;
    if (running) note = u"Updates werden geprüft …";
    else if (!a.feedError.empty()) note = u"Versionsliste: " + a.feedError;
    else if (!a.fxpError.empty()) note = u"FXP-Version: " + a.fxpError;
    else note = u"Versionsliste und FXP-Version geprüft.";
    drawText(dc, 50, 428, 780, 28, note, 15, !running && (!a.feedError.empty() || !a.fxpError.empty()) ? rgb(0x935205) : kSlate,
             false);
    drawText(dc, 50, 456, 780, 28, u"Signierte Versionsliste von GitHub  ·  SHA-256 und RSA-3072", 13, kSlate, false);
}

void drawViewBody(HDC dc) {
    AppState& a = app();
    const FormState& f = a.form;
    // Draws only the texts and panels behind the controls. A view number without a case leaves the
    // body empty, with just the page, banner and bars.
    switch (a.view) {
    case 0:
        drawPanel(dc, 28, 206, 824, 290);
        drawText(dc, 50, 220, 780, 40, u"RASENKO 3 HD – Fan Edition", 26, kTeal, true);
        drawText(dc, 50, 262, 780, 26, u"Profile, HD-Grafik und Mods für GOG und RF/CD 1.40", 16, kSlate, false);
        drawText(dc, 50, 327, 260, 29, u"Enthaltene Module", 16, kDark, true);
        drawText(dc, 50, 356, 260, 60, u"Das Original bleibt unverändert.", 14, kSlate, false);
        break;
    case 1:
        if (!hasProfiles()) {
            // The setup's layout: one panel under the module rows.
            drawPanel(dc, 28, 206, 824, 290);
            drawText(dc, 50, 220, 780, 40, u"Noch kein Profil", 26, kTeal, true);
            drawText(dc, 50, 262, 780, 26, u"Lege dein erstes Profil aus deiner Originalinstallation an.", 16, kSlate,
                     false);
            drawText(dc, 50, 327, 260, 29, u"Enthaltene Module", 16, kDark, true);
        } else {
            drawPanel(dc, 28, 206, 310, 342);
            drawPanel(dc, 358, 206, 494, 290);
            drawText(dc, 50, 216, 150, 30, u"PROFILE", 16, kTeal, true);
            drawText(dc, 380, 216, 300, 30, u"AUSGEWÄHLTES PROFIL", 16, kTeal, true);
            // The selection can be missing, in which case the name is left out and the panels
            // still appear.
            if (const Profile* p = selectedProfile()) drawText(dc, 380, 246, 451, 36, p->name, 22, kDark, true);
        }
        break;
    case 2:
        drawPanel(dc, 28, 206, 400, 290);
        drawPanel(dc, 448, 206, 404, 290);
        drawText(dc, 45, 252, 366, 28, u"Profilname", 16, kDark, true);
        drawText(dc, 45, 325, 366, 28, u"Spielordner (Original oder Sicherung)", 16, kDark, true);
        drawText(dc, 464, 214, 370, 30, u"Module", 16, kTeal, true);
        break;
    case 3:
        drawPanel(dc, 28, 196, 824, 318);
        // Each chosen option is one bit of the mask, so the number of set bits is the number of
        // choices: a mask of binary 1011 reads as 3.
        drawText(dc, 45, 527, 440, 38,
                 decimal(static_cast<unsigned>(__builtin_popcount(f.balancing))) + u" von " +
                     decimal(f.draft.balancingCount) + u" Optionen gewählt",
                 16, kSlate, false);
        break;
    case 4:
        drawPanel(dc, 28, 230, 824, 180);
        drawText(dc, 63, 270, 740, 36, u"Neuer Name für das Profil", 18, kDark, true);
        drawText(dc, 63, 360, 740, 30, u"Spielstände und Dateien bleiben, wie sie sind.", 15, kSlate, false);
        break;
    case 5: drawBusyView(dc); break;
    case 6: drawCatalogueView(dc); break;
    case 7: drawUpdatesView(dc); break;
    case 8: {
        drawPanel(dc, 28, 206, 410, 290);
        drawPanel(dc, 452, 206, 400, 290);
        const Profile* p = selectedProfile();
        drawText(dc, 45, 218, 372, 22, u"Kopie von", 14, kSlate, false);
        drawText(dc, 45, 240, 372, 32, p ? p->name : Text(), 20, kTeal, true);
        drawText(dc, 45, 272, 372, 22, p ? profileSummary(*p) : Text(), 14, kSlate, false);
        drawText(dc, 45, 308, 372, 28, u"Name der Kopie", 16, kDark, true);
        drawText(dc, 471, 218, 362, 28, u"Mod-Ordner (entpackt)", 16, kDark, true);
        drawText(dc, 471, 246, 362, 26, u"Ohne Ordner entsteht eine einfache Kopie.", 14, kSlate, false);
        drawText(dc, 471, 330, 362, 24, u"Unterstützte Bilder und Spieldaten", 15, kDark, false);
        drawText(dc, 471, 354, 362, 24, u"mit ihren Spielordnern.", 15, kDark, false);
        drawText(dc, 471, 386, 362, 24, u"Keine Programme oder Spielstände.", 15, kSlate, false);
        drawText(dc, 28, 508, 460, 24, u"Nur die neue Kopie ändert sich.", 14, kSlate, false);
        drawText(dc, 28, 530, 460, 24, u"Die Vorschau prüft Dateipfade und Prüfsummen.", 14, kSlate, false);
        break;
    }
    case 9:
        drawPanel(dc, 28, 206, 824, 290);
        drawText(dc, 45, 216, 788, 32, f.draft.name, 20, kTeal, true);
        drawText(dc, 45, 250, 788, 30, previewCountsText(f.previewNew, f.previewReplaced, f.previewIdentical), 16,
                 kDark, true);
        drawText(dc, 45, 452, 788, 30, u"Nur die neue Kopie ändert sich. Die Vorschau prüft Dateipfade und Prüfsummen.",
                 14, kSlate, false);
        break;
    case 11:
        drawPanel(dc, 28, 200, 824, 310);
        drawText(dc, 47, 211, 560, 36, u"Fehler-Patch  ·  FXP " + f.fxpVersion, 22, kTeal, true);
        drawText(dc, 47, 247, 560, 26,
                 f.editsInstalledFxp ? Text(u"Optionen des installierten Patches") : Text(moduleRow(3).editions), 14,
                 kSlate, false);
        drawText(dc, 47, 466, 766, 30, moduleRow(3).lines[2], 14, kSlate, false);
        break;
    case 10: {
        drawPanel(dc, 28, 206, 824, 300);
        const Profile* p = selectedProfile();
        drawText(dc, 50, 214, 780, 36, p ? p->name : Text(), 20, kTeal, true);
        const int rows[3] = {268, 340, 412};
        // This view lists three modules and leaves out row 2, so the third line belongs to module
        // 3. Both arrays are read with the same k and must stay in step.
        const int moduleOf[3] = {0, 1, 3};
        for (int k = 0; k < 3; ++k) {
            drawText(dc, 50, rows[k], 290, 20, moduleRow(moduleOf[k]).title, 16, kDark, true);
            drawText(dc, 50, rows[k] + 20, 290, 18, moduleStatusText(moduleOf[k], p), 14, kSlate, false);
        }
        break;
    }
    default: break;
    }
}

// True while an edit field of the view has the keyboard focus.
bool enterPressesPrimary() {
    HWND focus = GetFocus();
    // GetFocus gives null when the focus is outside this thread's windows, and a control elsewhere
    // could carry the same id; only children of the main window count.
    if (!focus || !IsChild(app().window, focus)) return false;
    const int id = GetDlgCtrlID(focus);
    // Has to name the same fields that keyCommand answers with kCommandPrimary, or the focus mark
    // would promise something Enter does not do.
    return id == kFieldName || id == kFieldFolder;
}

Text labelOf(HWND w) {
    // Room for 255 characters and the terminating zero; a longer label is cut. The zeroed buffer
    // yields an empty label if the call fails.
    wchar_t label[256] = {};
    GetWindowTextW(w, label, 256);
    return fromWide(label);
}

// An empty result means the control is no check button, and drawOwnerButton goes on to the other
// looks; false means a check button without its tick. A new check button therefore needs a case
// here to be drawn as one.
std::optional<bool> checkState(int id) {
    AppState& a = app();
    const FormState& f = a.form;
    switch (id) {
    case 13:
        // In the module management the HD button shows the profile's HD, elsewhere the form's choice.
        if (a.view == kViewManage) return selectedProfile() && selectedProfile()->hdMode;
        return f.hd;
    case 14: return f.balancing != 0;
    case 17: return f.copySaves;
    case 29: return desktopShortcutOption();
    case 74: return f.fxp;
    // Id 79 is bit 0 and id 83 is bit 4: with fxpOptions = 5 the buttons 79 and 81 are ticked.
    case 79: case 80: case 81: case 82: case 83: return (f.fxpOptions >> (id - 79)) & 1u;
    case 90: return f.d61Source;
    default:
        // In the balancing view id 100 + n shows bit n, so 103 tests bit 3. In other views these
        // ids are not check buttons.
        if (a.view == kViewBalancing && id >= 100 && id < 124) return (f.balancing >> (id - 100)) & 1u;
        return std::nullopt;
    }
}

void drawCheckButton(HDC dc, int id, int w, int h, bool checked, bool hover, bool focus, TextView label) {
    // Button 29 takes the page colour and the others the panel colour, so that each blends into
    // its background when the mouse is elsewhere.
    fillRect(dc, 0, 0, w, h, hover ? rgb(0xD2E7DB) : id == 29 ? kPage : kPanel);
    const int t = (h - 18) / 2;
    fillRect(dc, 3, t, 18, 18, checked ? kGreen : kSlate);
    if (checked) {
        drawLine(dc, 6, t + 9, 11, t + 14);
        drawLine(dc, 10, t + 14, 18, t + 4);
    } else {
        // A smaller white square over the filled one leaves a rim of two pixels as the empty box.
        fillRect(dc, 5, t + 2, 14, 14, kWhite);
    }
    Text text(label);
    if (id == 14 && app().form.balancing)
        text += u"   /   " + decimal(static_cast<unsigned>(__builtin_popcount(app().form.balancing))) + u" von 22";
    // The longest Balancing labels need a size or two less than 16 to be read whole.
    drawText(dc, 30, 0, w - 35, h, text, 16, checked ? kDark : kSlate, true, Align::Left, false, 12);
    if (focus) drawFocusMark(dc, w, h, 0, kTeal);
}

void drawProfileButton(HDC dc, int id, int w, int h, bool hover, bool focus) {
    AppState& a = app();
    // Ids 50 to 53 are places on the visible page, not fixed profiles: when the page starts at
    // profile 4, button 52 shows profile 6. The page follows the selection.
    const std::size_t index = pageStart(a.profiles.selected) + static_cast<std::size_t>(id - 50);
    // A last page that is not full has places without a profile; nothing is drawn for them.
    if (index >= a.profiles.profiles.size()) return;
    const Profile& p = a.profiles.profiles[index];
    const bool selected = index == a.profiles.selected;
    fillRect(dc, 0, 0, w, h, selected ? kTeal : hover ? rgb(0xD9EAE1) : kPage);
    fillRect(dc, 0, 0, 5, h, selected ? kAccent : kPanelBorder);
    drawText(dc, 15, 2, w - 26, 28, p.name, 17, selected ? kWhite : kDark, true);
    drawText(dc, 15, 27, w - 26, 22, profileSummary(p), 14, selected ? rgb(0xFEDF83) : kSlate, false);
    if (focus) drawFocusMark(dc, w, h, 0, selected ? kAccent : kTeal);
}

void drawModuleButton(HDC dc, int id, int w, int h, bool hover, bool focus) {
    AppState& a = app();
    const int row = id - 40;
    const Profile* p = a.view == kViewSetup || (a.view == kViewCatalogue && a.catalogueFrom == kViewSetup)
                           ? nullptr
                           : selectedProfile();
    const Text status = moduleStatusText(row, p);
    const bool selected = a.view == kViewCatalogue && row == a.catalogueRow;
    fillRect(dc, 0, 0, w, h, selected ? kTeal : hover ? rgb(0xDAECE3) : kPanel);
    const COLORREF rowColour = moduleColour(row, status);
    // Row 2 keeps the accent bar even when it is off, unlike the other rows, whose bar follows the
    // status colour.
    fillRect(dc, 0, 2, 4, h - 4, selected || row == 2 ? kAccent : rowColour);
    const ModuleRow& m = moduleRow(row);
    if (a.view == kViewCatalogue) {
        drawText(dc, 15, 3, w - 32, 26, m.title, 18, selected ? kWhite : kDark, true);
        drawText(dc, 15, 29, w - 32, 22, status, 15, selected ? rgb(0xFFE289) : rowColour, true);
    } else {
        Text title = m.title;
        if (row >= 2) title += Text(u" · ") + m.subtitle;
        // Reserves the right side for the status: the title ends at w - 165 and the status begins
        // at w - 160, so a long title is cut before it can run into it.
        const int statusWidth = 150;
        drawText(dc, 15, 0, w - 30 - statusWidth, h, title, 15, kDark, true);
        drawText(dc, w - 10 - statusWidth, 0, statusWidth, h, status, 14, rowColour, true, Align::Right);
    }
    if (focus) drawFocusMark(dc, w, h, 0, selected ? kAccent : kTeal);
}

}  // namespace

void releaseKeptFonts() {
    for (const KeptFont& k : g_keptFonts) {
        // SelectObject hands back the object it replaces, here the kept font, which is then free
        // to be deleted. The bitmap follows the same way, and the context goes last.
        DeleteObject(SelectObject(k.dc, k.oldFont));
        DeleteObject(SelectObject(k.dc, k.oldBitmap));
        DeleteDC(k.dc);
    }
    g_keptFonts.clear();
}

void releaseBannerBitmap() {
    // Without a context there is nothing to free, so this can be called repeatedly; scaledBanner
    // also calls it before building a new bitmap. The reset at the end makes the next paint scale
    // again.
    if (!g_banner.dc) return;
    SelectObject(g_banner.dc, g_banner.old);
    DeleteObject(g_banner.bitmap);
    DeleteDC(g_banner.dc);
    g_banner = {};
}

// Paints from back to front, the page first. The strips join without gaps: the accent line covers
// 148 to 152, the title bar 152 to 187, and the footer 583 to 622, the client height.
void paintClient(HDC dc) {
    AppState& a = app();
    fillRect(dc, 0, 0, kClientWidth, kClientHeight, kPage);
    if (HDC banner = scaledBanner()) BitBlt(dc, 0, 0, 880, 148, banner, 0, 0, SRCCOPY);
    fillRect(dc, 0, 148, 880, 4, kAccent);
    fillRect(dc, 0, 152, 880, 35, kDark);
    drawText(dc, 28, 152, 340, 35, viewTitle(a.view, a.form), 15, kAccent, true);
    drawText(dc, 345, 152, 507, 35, u"Inoffizielles, nicht kommerzielles Fanprojekt", 15, kWhite, false, Align::Right);
    fillRect(dc, 0, 583, 880, 39, kDark);
    drawText(dc, 26, 583, 620, 39,
             Text(u"RASENKO-FREUNDE    /    FAN EDITION    •    LAUNCHER  ") + updates::ownLauncherVersion(), 13, kFooterText, true);
    drawViewBody(dc);
}

void drawOwnerButton(const DRAWITEMSTRUCT& d) {
    AppState& a = app();
    HDC dc = d.hDC;
    const int id = static_cast<int>(d.CtlID);
    const int w = d.rcItem.right - d.rcItem.left, h = d.rcItem.bottom - d.rcItem.top;
    const bool pressed = (d.itemState & ODS_SELECTED) != 0;
    const bool hover = d.hwndItem == a.lastHover;
    // The focus is always marked, also before the keyboard was used: Enter presses the
    // focused button, so the player must see which one that is.
    // While one of the edit fields has it, Enter presses the main button (the message loop's
    // rule), which therefore carries the mark as well.
    const bool focus = (d.itemState & ODS_FOCUS) != 0 || (id == kCommandPrimary && enterPressesPrimary());
    const Text label = labelOf(d.hwndItem);
    // The check buttons are tested first, so an id that checkState knows never reaches the looks
    // below. Ids tied to a view fall through to the plain button in other views.
    if (auto checked = checkState(id)) return drawCheckButton(dc, id, w, h, *checked, hover, focus, label);
    if (a.view == kViewProfiles && id >= 50 && id <= 53) return drawProfileButton(dc, id, w, h, hover, focus);
    if ((a.view == kViewSetup || a.view == kViewProfiles || a.view == kViewCatalogue) && id >= 40 && id <= 43)
        return drawModuleButton(dc, id, w, h, hover, focus);
    if (id == 31 || id == 60 || id == 63) {
        fillRect(dc, 0, 0, w, h, hover ? kGreen : kTeal);
        drawText(dc, 0, 0, w, h, label, 15, kWhite, true, Align::Centre);
        if (focus) drawFocusMark(dc, w, h, 2, kAccent);
        return;
    }
    if (id == 36 && a.view == kViewProfiles) {
        const bool offered = a.updateOffered;
        fillRect(dc, 0, 0, w, h, offered ? kAccent : hover ? kGreen : kTeal);
        drawText(dc, 0, 0, w, h, label, 15, offered ? kDark : kWhite, true, Align::Centre);
        // An offered update fills the button with the accent colour, on which an accent mark would
        // vanish, so the mark turns dark.
        if (focus) drawFocusMark(dc, w, h, 2, offered ? kDark : kAccent);
        return;
    }
    if (id == 28) {
        fillRect(dc, 0, 0, w, h, kDark);
        drawText(dc, 0, 0, w - 6, h, u"Zum Forum  »", 15, hover ? kWhite : kAccent, true, Align::Right);
        if (focus) drawFocusMark(dc, w, h, 2, kAccent);
        return;
    }
    const bool primary = id == kCommandPrimary;
    // While the game process is held, the main button of the profile view turns grey and ignores
    // hover and press, since this case is tested first in the fill below.
    const bool running = primary && a.view == kViewProfiles && a.gameProcess;
    fillRect(dc, 0, 0, w, h, primary ? kDark : kSlate);
    const COLORREF fill = running   ? kPanelBorder
                          : primary ? (pressed ? rgb(0xF6A409) : hover ? rgb(0xFFD749) : kAccent)
                                    : (pressed ? kPanelBorder : hover ? rgb(0xD5EADE) : rgb(0xF8FAF2));
    // Leaves one pixel of frame at the top and sides and two at the bottom; drawFocusMark's extra
    // row matches this.
    fillRect(dc, 1, 1, w - 2, h - 3, fill);
    fillRect(dc, 2, 2, w - 4, 2, primary ? rgb(0xFFE679) : kWhite);
    const int shift = pressed ? 1 : 0;
    if (primary && a.view == kViewProfiles && hasProfiles() && !a.gameProcess) {
        // The play triangle left of the label.
        SetDCBrushColor(dc, kDark);
        // Polygon outlines with the current pen as well as filling, so the pen needs the same
        // colour as the brush.
        SetDCPenColor(dc, kDark);
        HGDIOBJ ob = SelectObject(dc, GetStockObject(DC_BRUSH));
        HGDIOBJ op = SelectObject(dc, GetStockObject(DC_PEN));
        const int cy = h / 2 + shift;
        // The triangle is 20 pixels high and 18 wide, centred on the button's height, and moves
        // down with the label by one pixel when pressed.
        POINT tri[3] = {{22, cy - 10}, {22, cy + 10}, {40, cy}};
        Polygon(dc, tri, 3);
        SelectObject(dc, ob);
        SelectObject(dc, op);
    }
    drawText(dc, 4, shift, w - 8, h, label, primary ? 20 : 15, kDark, true, Align::Centre, primary);
    // Inside the highlight line and the frame, clear of the pixels the pressed state changes.
    if (focus) drawFocusMark(dc, w, h, 4, primary ? kDark : kTeal);
}

}  // namespace launcher
