/*
 * Opens a 640 by 480 window, draws a fixed menu picture in it through renderer functions looked up
 * by name, and saves what the screen then shows as a bitmap file. Window messages go first to a
 * small table of observers, the one state kept here between calls, and then to the default
 * handling. The drawing routine reports failed steps through the caller's callback, while the
 * capture hands back a text that is empty on success. The count of windows lying above tells
 * whether a capture can contain foreign pixels, since it copies from the screen.
 */
#include "testworld/standin/scene.h"

#include <cstdio>
#include <vector>

namespace standin_scene {

namespace {

using fn0 = std::uint32_t(__cdecl*)();
using fn1 = std::uint32_t(__cdecl*)(std::uintptr_t);
using fn2 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t);
using fn3 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn4 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn5 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
using fn6 = std::uint32_t(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                    std::uintptr_t);

template <class T>
std::uintptr_t p(T* ptr) {
    return reinterpret_cast<std::uintptr_t>(ptr);
}

// Slots fill from the front and are not emptied again, so a free slot is followed by free ones
// only.
message_observer observers[8] = {};

LRESULT CALLBACK window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    for (message_observer o : observers)
        if (o) o(w, m, wp, lp);
    return DefWindowProcW(w, m, wp, lp);
}

}  // namespace

// Because slots fill in order, a registered observer is met before the first free slot, so adding
// it twice does not make it run twice. False means that all eight slots hold other observers.
bool add_message_observer(message_observer observer) {
    for (message_observer& o : observers)
        if (!o || o == observer) {
            o = observer;
            return true;
        }
    return false;
}

// The null entry ends the list. It holds the names draw_menu looks up and calls without a null
// check, so a call added there needs its name here too.
const char* const menu_exports[] = {
    "sgl_CreateMemoryTexture", "sgl_ChangePalette", "sgl_SetColorKey",   "sgl_LockTexture",
    "sgl_UnlockTexture",       "sgl_SetRenderDest", "sgl_FillSolidRect", "sgl_DrawBitmapRect",
    "sgl_SetConstantColor",    "sgl_DrawLine",      "sgl_SetRenderSource", "sgl_Blt",
    "sgl_SetClipRect_4i",      "sgl_Set2dClippingMode", "sgl_ResetClipper", "sgl_AddClipRect_4i",
    "sgl_Blt_RC",              "sgl_CreateHardwareTexture", "sgl_FreeTexture", nullptr,
};

// A second call cannot register the class again, but window creation still finds the existing one.
// WS_POPUP has no frame, so the client area is the full 640 by 480. Observers added beforehand
// also see the messages sent during creation.
HWND create_game_window() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Rasenko3StandIn";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"RASENKO 3", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    pump_messages();
    return window;
}

void pump_messages() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The signed difference survives the tick counter's wrap: from 0xFFFFFFF0 with 32 ms, end is 0x10
// and the difference is still 32. ms must stay below 2^31. Messages are pumped at least once, even
// for 0.
void run_messages(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    do {
        pump_messages();
        Sleep(5);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

bool draw_menu(const renderer_calls& r, bool backdrop) {
    bool ok = true;
    // A failure is reported and remembered, but drawing goes on, so one run can report several
    // failed steps.
    auto expect = [&](bool good, const char* what, std::uint32_t got, std::uint32_t want) {
        if (!good) {
            ok = false;
            r.expect(false, what, got, want);
        }
    };
    auto expect_eq = [&](const char* what, std::uint32_t got, std::uint32_t want) { expect(got == want, what, got, want); };
    auto fn = [&](const char* name) { return r.find(name); };
#define R3_CALL(type, name) reinterpret_cast<type>(fn(name))

    std::uint32_t sprite = R3_CALL(fn3, "sgl_CreateMemoryTexture")(24, 16, 0x08000000);
    expect(sprite != 0, "sgl_CreateMemoryTexture(8 bit)", sprite, 1);
    std::uint32_t palette[256];
    // Entry 0 comes out as 0xFF00FF40; its low 24 bits, 0x00FF40, become the colour key below.
    for (unsigned i = 0; i < 256; ++i) palette[i] = 0xFF000000u | (i << 16) | ((255 - i) << 8) | 0x40;
    expect_eq("sgl_ChangePalette", R3_CALL(fn2, "sgl_ChangePalette")(sprite, p(palette)), 1);
    expect_eq("sgl_SetColorKey", R3_CALL(fn2, "sgl_SetColorKey")(sprite, palette[0] & 0xFFFFFFu), 1);
    std::uint32_t info[5] = {};
    if (R3_CALL(fn3, "sgl_LockTexture")(sprite, p(info), 2) == 1 && info[0]) {
        // Diagonals where x + y divides by 5 get index 0, the keyed colour: x 3, y 2 gives 0,
        // while x 3, y 1 gives 31. The largest index, 23 * 10 + 15 = 245, fits a byte. Rows are
        // info[4] bytes apart.
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 24; ++x)
                reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(info[0]))[y * info[4] + x] =
                    static_cast<unsigned char>((x + y) % 5 ? x * 10 + y : 0);
        R3_CALL(fn1, "sgl_UnlockTexture")(sprite);
    }
    std::uint32_t panel = R3_CALL(fn3, "sgl_CreateMemoryTexture")(menu_panel_width, menu_panel_height, 0);
    // Drawing goes into the panel until the destination is set back to 0.
    expect_eq("sgl_SetRenderDest(panel)", R3_CALL(fn1, "sgl_SetRenderDest")(panel), 1);
    expect_eq("sgl_FillSolidRect(panel)",
              R3_CALL(fn5, "sgl_FillSolidRect")(0, 0, menu_panel_width, menu_panel_height, menu_panel_color), 1);
    expect_eq("sgl_DrawBitmapRect(panel)", R3_CALL(fn3, "sgl_DrawBitmapRect")(sprite, 8, 8), 1);
    expect_eq("sgl_SetRenderDest(back)", R3_CALL(fn1, "sgl_SetRenderDest")(0), 1);
    expect_eq("sgl_SetConstantColor", R3_CALL(fn1, "sgl_SetConstantColor")(0xFFFFFFFF), 1);
    if (backdrop)
        expect_eq("sgl_FillSolidRect(menu)", R3_CALL(fn5, "sgl_FillSolidRect")(0, 0, 640, 480, menu_backdrop_color), 1);
    expect_eq("sgl_DrawLine(menu)",
              R3_CALL(fn5, "sgl_DrawLine")(menu_line_left, menu_line_y, menu_line_right, menu_line_y, menu_line_color), 1);
    expect_eq("sgl_SetRenderSource", R3_CALL(fn1, "sgl_SetRenderSource")(panel), 1);
    expect_eq("sgl_Blt",
              R3_CALL(fn6, "sgl_Blt")(menu_panel_left, menu_panel_top, 0, 0, menu_panel_width, menu_panel_height), 1);
    expect_eq("sgl_SetClipRect_4i", R3_CALL(fn4, "sgl_SetClipRect_4i")(0, 0, 320, 240), 1);
    expect_eq("sgl_Set2dClippingMode(rect)", R3_CALL(fn1, "sgl_Set2dClippingMode")(1), 1);
    // The 24 by 16 sprite would reach 334, 246, so it crosses both the right and the bottom edge
    // of the clip rectangle.
    expect_eq("sgl_DrawBitmapRect(clipped)", R3_CALL(fn3, "sgl_DrawBitmapRect")(sprite, 310, 230), 1);
    expect_eq("sgl_ResetClipper", R3_CALL(fn0, "sgl_ResetClipper")(), 1);
    expect_eq("sgl_AddClipRect_4i", R3_CALL(fn4, "sgl_AddClipRect_4i")(270, 210, 300, 230), 1);
    expect_eq("sgl_Set2dClippingMode(region)", R3_CALL(fn1, "sgl_Set2dClippingMode")(2), 1);
    RECT dirty[1] = {{270, 210, 300, 230}};
    expect_eq("sgl_Blt_RC", R3_CALL(fn2, "sgl_Blt_RC")(p(dirty), 1), 1);
    // Clipping is switched off again so that it does not cut later drawing.
    expect_eq("sgl_Set2dClippingMode(off)", R3_CALL(fn1, "sgl_Set2dClippingMode")(0), 1);
    expect(R3_CALL(fn0, "sgl_CreateHardwareTexture")() != 0, "sgl_CreateHardwareTexture", 0, 1);
    R3_CALL(fn1, "sgl_FreeTexture")(panel);
    R3_CALL(fn1, "sgl_FreeTexture")(sprite);
#undef R3_CALL
    return ok;
}

// area is in screen coordinates and is already set when the client area turns out empty.
std::string capture_client(HWND window, const char* file, RECT& area) {
    RECT c{};
    POINT origin{0, 0};
    if (!GetClientRect(window, &c) || !ClientToScreen(window, &origin)) return "no client area";
    const int w = c.right, h = c.bottom;
    area = {origin.x, origin.y, origin.x + w, origin.y + h};
    if (w <= 0 || h <= 0) return "empty client area";
    HDC screen = GetDC(nullptr);
    HDC mem = screen ? CreateCompatibleDC(screen) : nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A positive height means bottom-up rows, the order a bitmap file uses, so the bits can be
    // written unchanged.
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bm = mem ? CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    std::string failed;
    if (!bm) {
        failed = "no bitmap";
    } else {
        HGDIOBJ old = SelectObject(mem, bm);
        if (!BitBlt(mem, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY)) failed = "BitBlt failed";
        // GDI may batch the copy; it must be finished before the bits are read directly.
        GdiFlush();
        // Rows are padded to four bytes: a width of 5 needs 15 bytes and takes 16.
        const DWORD stride = (static_cast<DWORD>(w) * 3 + 3) & ~3u, size = stride * static_cast<DWORD>(h);
        BITMAPFILEHEADER fh{};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
        fh.bfSize = fh.bfOffBits + size;
        bi.bmiHeader.biSizeImage = size;
        FILE* f = failed.empty() ? std::fopen(file, "wb") : nullptr;
        if (f) {
            const bool written = std::fwrite(&fh, sizeof fh, 1, f) == 1 &&
                                 std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
                                 std::fwrite(bits, 1, size, f) == size;
            // fclose comes first in the test so that it runs even after a failed write; it can
            // also fail itself while flushing.
            if (std::fclose(f) != 0 || !written) failed = "write failed";
        } else if (failed.empty()) {
            failed = "cannot create the file";
        }
        // A bitmap must be out of its device context before it is deleted.
        SelectObject(mem, old);
        DeleteObject(bm);
    }
    if (mem) DeleteDC(mem);
    if (screen) ReleaseDC(nullptr, screen);
    return failed;
}

// Walks upwards in the stacking order. Touching edges do not count as overlap, and 0 is also
// returned when the client area cannot be read.
unsigned windows_covering(HWND window) {
    RECT c{};
    POINT origin{0, 0};
    if (!GetClientRect(window, &c) || !ClientToScreen(window, &origin)) return 0;
    OffsetRect(&c, origin.x, origin.y);
    unsigned covering = 0;
    for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        RECT r{}, overlap{};
        if (IsWindowVisible(above) && GetWindowRect(above, &r) && IntersectRect(&overlap, &r, &c)) ++covering;
    }
    return covering;
}

}  // namespace standin_scene
