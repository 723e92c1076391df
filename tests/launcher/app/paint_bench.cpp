// Long run (tools/bench-paint.sh): the time one paint of each view takes under Wine. Three
// figures per view: the window's own paint (the shown window and every button repainted
// through their WM_PAINT, as a view change or an uncovered window does it), the same picture
// composed off-screen by one call per control, and WM_PAINT's client area alone. Then the
// Win32 calls the painting relies on, one at a time, and what stretching the full banner
// with HALFTONE in every paint would add.
#include "tests/launcher/app/view_capture.h"

#include "launcher/app/app_state.h"
#include "launcher/app/main_window.h"
#include "launcher/app/view_paint.h"
#include "launcher/app/view_rules.h"

#include <windows.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace launcher;

namespace {

// Calls f once untimed, then times rounds calls and returns the mean in milliseconds. With
// 10,000,000 ticks per second, 50 rounds that take 5,000,000 ticks give 1000 * 0.5 / 50 = 10 ms.
// rounds is the divisor too, so it has to be at least 1.
double millisecondsPer(int rounds, const std::function<void()>& f) {
    LARGE_INTEGER freq, a, b;
    QueryPerformanceFrequency(&freq);
    f();  // first use: fonts, glyphs, the scaled banner
    // GDI may batch drawing calls per thread. Flushing here keeps the untimed call out of the
    // measurement, and the flush after the loop charges the batched rest to it.
    GdiFlush();
    QueryPerformanceCounter(&a);
    for (int i = 0; i < rounds; ++i) f();
    GdiFlush();
    QueryPerformanceCounter(&b);
    return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart) / rounds;
}

// Empties the queue without waiting, so messages and paints left over from building or destroying
// a window do not fall into the next measurement.
void pumpMessages() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// RDW_UPDATENOW has WM_PAINT handled before RedrawWindow returns; with invalidation alone the
// painting would wait for the message loop and the timer would miss it.
void repaint(HWND w) { RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW); }

// A window of the same size with the same controls that draws nothing itself: what Wine's
// painting of the windows costs without the launcher's drawing.
LRESULT CALLBACK twinProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    // BeginPaint and EndPaint validate the update region even though nothing is drawn. Without
    // them WM_PAINT would stay pending and the loop in pumpMessages would not end.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    // An owner-drawn child asks its parent to draw it; TRUE says that this is done, so such a
    // button costs its messages but no drawing.
    case WM_DRAWITEM: return TRUE;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// Copies the launcher window as it stands now, so it has to be called after buildView. The caller
// destroys the returned window, and the copied controls go with it as its children.
HWND twinOfView() {
    // A class name can be registered only once per module, while this function runs once for each
    // view.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = twinProc;
        wc.hInstance = app().instance;
        wc.lpszClassName = L"PaintBenchTwin";
        RegisterClassW(&wc);
        registered = true;
    }
    RECT wr{};
    GetWindowRect(app().window, &wr);
    HWND twin = CreateWindowExW(0, L"PaintBenchTwin", L"", kWindowStyle | WS_VISIBLE, wr.left, wr.top, wr.right - wr.left,
                                wr.bottom - wr.top, nullptr, nullptr, app().instance, nullptr);
    for (HWND c : app().controls) {
        RECT r{};
        GetWindowRect(c, &r);
        // Taken as two points, the rectangle goes from screen to client coordinates in one call.
        // With the client origin at (100, 130), a control at (120, 200) lands at (20, 70), where
        // the twin needs it.
        MapWindowPoints(nullptr, app().window, reinterpret_cast<POINT*>(&r), 2);
        wchar_t cls[16] = {}, label[256] = {};
        GetClassNameW(c, cls, 16);
        GetWindowTextW(c, label, 256);
        HWND t = CreateWindowExW(static_cast<DWORD>(GetWindowLongW(c, GWL_EXSTYLE)), cls, label,
                                 static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE)), r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, twin, nullptr, app().instance, nullptr);
        // The twin's control borrows the font handle of the original; WM_SETFONT passes no
        // ownership, so destroying the twin leaves the font alone.
        SendMessageW(t, WM_SETFONT, SendMessageW(c, WM_GETFONT, 0, 0), FALSE);
    }
    return twin;
}

// The negative height asks for the character height without the internal leading; a positive one
// would mean the whole cell. The caller deletes the font.
HFONT arial(int size, bool bold, bool italic = false) {
    return CreateFontW(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
}

void text(HDC dc, HFONT font, const wchar_t* s) {
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    RECT r{10, 10, 300, 40};
    DrawTextW(dc, s, -1, &r, DT_CENTER | DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    // Puts the former font back, so that the caller can delete its own, which must not be selected
    // in a device context at that moment.
    SelectObject(dc, old);
}

// A 1 x 1 32-bit DIB section's device context, as the launcher keeps its fonts selected in.
HDC tinyDibContext() {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 1;
    bi.bmiHeader.biHeight = -1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    return dc;
}

void callFigures(int rounds, r3test::Picture& p) {
    // A single call is short, so the small ones run 40 times as often as the paints: 50 rounds
    // give 2000 calls. The two window-sized rows below use rounds itself.
    const int n = rounds * 40;
    HWND button = app().controls.empty() ? app().window : app().controls.front();
    auto row = [](const char* what, double ms) { std::printf("  %-62s %8.4f ms\n", what, ms); };
    std::printf("Win32 calls of the painting, each alone (%d calls)\n", n);
    row("GetCursorPos", millisecondsPer(n, [] {
            POINT pt;
            GetCursorPos(&pt);
        }));
    row("WindowFromPoint", millisecondsPer(n, [] { WindowFromPoint(POINT{400, 300}); }));
    row("GetWindowTextW of a button", millisecondsPer(n, [&] {
            wchar_t label[256];
            GetWindowTextW(button, label, 256);
        }));
    row("CreateFontW + SelectObject + DeleteObject", millisecondsPer(n, [&] {
            HFONT f = arial(15, true);
            HGDIOBJ old = SelectObject(p.dc, f);
            SelectObject(p.dc, old);
            DeleteObject(f);
        }));
    row("DrawTextW of 11 letters, font created around it, one font", millisecondsPer(n, [&] {
            HFONT f = arial(15, true);
            text(p.dc, f, L"Spielstände");
            DeleteObject(f);
        }));
    // Each call takes the next size, for 6 fonts 30 to 35 and then 30 again, so a font comes back
    // only after all the others were used. The untimed first call already takes size 30.
    for (int fonts : {6, 7, 12}) {
        int i = 0;
        char what[96];
        std::snprintf(what, sizeof what, "the same, %d other fonts in turn", fonts);
        row(what, millisecondsPer(n, [&] {
                HFONT f = arial(30 + i++ % fonts, true);
                text(p.dc, f, L"Spielstände");
                DeleteObject(f);
            }));
    }
    {
        // Twelve fonts of the sizes 30 to 41, created before the timer starts: this row leaves
        // creation and deletion out and shows what the drawing alone costs.
        std::vector<HFONT> held;
        for (int k = 0; k < 12; ++k) held.push_back(arial(30 + k, true));
        int i = 0;
        row("the same, 12 other fonts in turn, each created once and kept", millisecondsPer(n, [&] {
                text(p.dc, held[i++ % 12], L"Spielstände");
            }));
        // Each held font now stays selected in a context of its own while the timed calls create
        // and delete equal ones. Compared with the row for 12 fonts above, this shows what keeping
        // them selected changes.
        std::vector<HDC> keepers;
        for (HFONT f : held) {
            keepers.push_back(tinyDibContext());
            SelectObject(keepers.back(), f);
        }
        i = 0;
        row("the same, 12 other fonts, created around it, each kept selected", millisecondsPer(n, [&] {
                HFONT f = arial(30 + i++ % 12, true);
                text(p.dc, f, L"Spielstände");
                DeleteObject(f);
            }));
        for (HDC k : keepers) {
            // SelectObject returns the font that was selected, which is the one from held, so this
            // line deletes each of the twelve once, after the stock font has taken its place.
            DeleteObject(SelectObject(k, GetStockObject(SYSTEM_FONT)));
            DeleteObject(GetCurrentObject(k, OBJ_BITMAP));
            DeleteDC(k);
        }
    }
    row("FillRect 100 x 30 with the DC brush", millisecondsPer(n, [&] {
            RECT r{0, 0, 100, 30};
            SetDCBrushColor(p.dc, RGB(5, 48, 55));
            FillRect(p.dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        }));
    row("CreatePen + a line of width 2 + DeleteObject", millisecondsPer(n, [&] {
            HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
            HGDIOBJ old = SelectObject(p.dc, pen);
            MoveToEx(p.dc, 6, 9, nullptr);
            LineTo(p.dc, 11, 14);
            SelectObject(p.dc, old);
            DeleteObject(pen);
        }));
    HDC window = GetDC(app().window);
    row("memory bitmap 880 x 622: CreateCompatibleDC/Bitmap + delete", millisecondsPer(rounds, [&] {
            HDC dc = CreateCompatibleDC(window);
            // Made compatible with the window's context, not with dc: a new memory context holds a
            // monochrome bitmap, and a bitmap compatible with that would be monochrome too.
            HBITMAP bmp = CreateCompatibleBitmap(window, kClientWidth, kClientHeight);
            HGDIOBJ old = SelectObject(dc, bmp);
            SelectObject(dc, old);
            DeleteObject(bmp);
            DeleteDC(dc);
        }));
    row("BitBlt 880 x 622 from a memory bitmap into the window", millisecondsPer(rounds, [&] {
            BitBlt(window, 0, 0, kClientWidth, kClientHeight, p.dc, 0, 0, SRCCOPY);
        }));
    ReleaseDC(app().window, window);
}

void stretchBanner(r3test::Picture& p) {
    const Banner& banner = app().banner;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = kBannerWidth;
    // The negative height marks the rows as running from top to bottom. The cast comes before the
    // minus, so an unsigned constant cannot wrap around.
    bi.bmiHeader.biHeight = -static_cast<LONG>(kBannerHeight);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(p.dc, HALFTONE);
    // Win32 asks for the brush origin to be set again after HALFTONE is chosen; otherwise the
    // brush can be misaligned.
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
    // A varying byte pattern stands in for a picture: index 1 gives 4, index 100 gives 442, which
    // is cut to 186.
    for (std::size_t i = 0; i < a.banner.bgra.size(); ++i) a.banner.bgra[i] = static_cast<std::uint8_t>(i * 31 / 7);
    a.uiFont = arial(18, false);
    registerMainWindowClass(a.instance);
    createMainWindow();
    // Shown without being activated, so the bench does not take the focus.
    ShowWindow(a.window, SW_SHOWNOACTIVATE);
    for (int i = 0; i < 7; ++i) {
        Profile p;
        p.name = u"Karriere " + decimal(static_cast<unsigned>(i + 1));
        p.folder = u"C:\\Daten\\Profile\\RF-K" + decimal(static_cast<unsigned>(i + 1));
        a.profiles.profiles.push_back(p);
    }
    // The address of the first profile is taken only after the last push_back, since a growing
    // vector may move its elements.
    a.form = newProfileForm(a.profiles.profiles, &a.profiles.profiles[0]);
    a.progress = 50;
    a.jobCaption = u"Profil anlegen";
    r3test::Picture p;
    std::printf("one paint per view, %d rounds each: the window and its buttons through WM_PAINT (and of that\n"
                "what a window with the same controls that draws nothing costs); composed off-screen by one\n"
                "call per control; the client area alone\n",
                rounds);
    double worst = 0, worstComposed = 0;
    // The launcher window is measured first, because the twin then opens at the same place on the
    // screen. If the window takes 5 ms and the twin 2 ms, about 3 ms are the launcher's own
    // drawing.
    for (int view = 0; view < kViewCount; ++view) {
        buildView(view);
        pumpMessages();
        const double window = millisecondsPer(rounds, [] { repaint(app().window); });
        HWND twin = twinOfView();
        pumpMessages();
        const double floor = millisecondsPer(rounds, [&] { repaint(twin); });
        DestroyWindow(twin);
        // Handles what the twin's removal left in the queue, such as a repaint of the uncovered
        // window, before the off-screen figures are taken.
        pumpMessages();
        const double composed = millisecondsPer(rounds, [&] { r3test::compose(p); });
        const double client = millisecondsPer(rounds, [&] { paintClient(p.dc); });
        worst = window > worst ? window : worst;
        worstComposed = composed > worstComposed ? composed : worstComposed;
        std::printf("view %2d  window %7.3f ms (Wine's share %6.3f)   composed %6.3f ms   client area %6.3f ms   (%2zu "
                    "controls)\n",
                    view, window, floor, composed, client, app().controls.size());
    }
    std::printf("slowest  window %7.3f ms   composed %7.3f ms\n", worst, worstComposed);
    // Runs after the loop, so the button it reads is the first control of the last view.
    callFigures(rounds, p);
    // Stretching is slow, so a fifth of the rounds is enough: 50 give 11. The added 1 keeps the
    // count above zero when fewer than 5 rounds are asked for.
    std::printf("HALFTONE stretch of the 1760 x 296 banner (once per paint before): %7.3f ms\n",
                millisecondsPer(rounds / 5 + 1, [&] { stretchBanner(p); }));
    DestroyWindow(a.window);
    return 0;
}
