// Long run (tools/bench-paint.sh): the time one paint of each view takes under Wine, the
// client area with its owner-drawn buttons composed off-screen, against what stretching
// the full banner with HALFTONE in every paint would add.
#include "tests/launcher/app/view_capture.h"

#include "launcher/app/app_state.h"
#include "launcher/app/main_window.h"
#include "launcher/app/view_paint.h"
#include "launcher/app/view_rules.h"

#include <windows.h>

#include <cstdio>

using namespace launcher;

namespace {

// Returns the mean time of one call, leaving the first call out of the measurement. With
// 10,000,000 ticks per second, 5,000,000 ticks over 50 rounds give 10 ms. The count is a divisor
// and must be above zero.
double millisecondsPer(int rounds, void (*f)(r3test::Picture&), r3test::Picture& p) {
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    f(p);  // first use: fonts, the scaled banner
    QueryPerformanceCounter(&a);
    for (int i = 0; i < rounds; ++i) f(p);
    // GDI may batch drawing calls; without the flush, work still queued would fall outside the
    // measured time.
    GdiFlush();
    QueryPerformanceCounter(&b);
    return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart) / rounds;
}

// Gives paintClient the signature millisecondsPer expects; the gap between this time and that of
// compose is the share of the buttons.
void clientOnly(r3test::Picture& p) { paintClient(p.dc); }

void stretchBanner(r3test::Picture& p) {
    const Banner& banner = app().banner;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kBannerWidth;
    // A negative height marks the rows as stored top to bottom.
    bi.bmiHeader.biHeight = -static_cast<LONG>(kBannerHeight);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(p.dc, HALFTONE);
    // Windows asks for the brush origin to be set again after choosing HALFTONE, or the brush
    // pattern can be misaligned.
    SetBrushOrgEx(p.dc, 0, 0, nullptr);
    StretchDIBits(p.dc, 0, 0, 880, 148, 0, 0, kBannerWidth, kBannerHeight, banner.bgra.data(), &bi, DIB_RGB_COLORS,
                  SRCCOPY);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? _wtoi(argv[1]) : 50;
    AppState& a = app();
    a.instance = GetModuleHandleW(nullptr);
    a.launcherMode = true;
    a.banner.bgra.resize(std::size_t{kBannerWidth} * kBannerHeight * 4);
    // Fills the banner with a varying byte pattern (0, 4, 8, 13, ...), so the bench needs no image
    // file.
    for (std::size_t i = 0; i < a.banner.bgra.size(); ++i) a.banner.bgra[i] = static_cast<std::uint8_t>(i * 31 / 7);
    a.uiFont = CreateFontW(-18, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
    // The class must be registered before the window is created, and buildView below works on that
    // window.
    registerMainWindowClass(a.instance);
    createMainWindow();
    for (int i = 0; i < 7; ++i) {
        Profile p;
        p.name = u"Karriere " + decimal(static_cast<unsigned>(i + 1));
        p.folder = u"C:\\Daten\\Profile\\RF-K" + decimal(static_cast<unsigned>(i + 1));
        a.profiles.profiles.push_back(p);
    }
    // Takes the address of the first profile only after the list is full, because a growing vector
    // may move its elements.
    a.form = newProfileForm(a.profiles.profiles, &a.profiles.profiles[0]);
    a.progress = 50;
    a.jobCaption = u"Profil anlegen";
    r3test::Picture p;
    std::printf("one paint per view, %d rounds each (client area and buttons, off-screen)\n", rounds);
    double worst = 0;
    for (int view = 0; view < kViewCount; ++view) {
        buildView(view);
        // Both measurements use the view just built; each does its own untimed first paint.
        const double client = millisecondsPer(rounds, clientOnly, p);
        const double ms = millisecondsPer(rounds, r3test::compose, p);
        worst = ms > worst ? ms : worst;
        std::printf("view %2d  %7.3f ms   (WM_PAINT alone %7.3f ms, %2zu controls)\n", view, ms, client,
                    app().controls.size());
    }
    std::printf("slowest  %7.3f ms\n", worst);
    // 50 rounds become 11 here; the added 1 keeps the count above zero when fewer than five rounds
    // are asked for.
    std::printf("HALFTONE stretch of the 1760 x 296 banner (once per paint before): %7.3f ms\n",
                millisecondsPer(rounds / 5 + 1, stretchBanner, p));
    DestroyWindow(a.window);
    return 0;
}
