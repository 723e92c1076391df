// The present step on the stand-in renderer under Wine: the game's presents reach the HD
// frame through the primary override and the visible DirectDraw surface; the pictures the
// step commits and the window shows are compared with references drawn here; the window
// device context as fallback, nested presents, the present line's cadence, the scene hold's
// time limit on an injected clock, the return to HD after 3D, forced native pictures, the
// native read's failure, WM_PAINT, and pictures scaled while large allocations fail.
#include "shim/pipeline/texture_registry.h"
#include "shim/core/entry_guard.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/core/window_subclass.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/motion.h"
#include "shim/pipeline/overlay_calls.h"
#include "shim/pipeline/present.h"
#include "shim/pipeline/present_draw.h"
#include "shim/pipeline/present_surface.h"
#include "tests/support/test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Allocations of at least this many bytes fail while it is non-zero: how a 32-bit game
// whose address space is fragmented sees a large request. Every form of operator new of
// this program goes through here, the non-throwing ones included.
std::atomic<std::size_t> fail_from{0};
std::atomic<unsigned> failed_allocations{0};

void* allocate(std::size_t n) {
    const std::size_t limit = fail_from.load();
    if (limit && n >= limit) {
        ++failed_allocations;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* allocate_or_null(std::size_t n) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}


void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using u32 = std::uint32_t;
using i32 = std::int32_t;

HMODULE renderer = nullptr;
HWND window = nullptr;
r3_log_stream detail;
std::wstring detail_path;

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(renderer, name)));
}
using f0 = u32(__cdecl*)();
using f1 = u32(__cdecl*)(u32);
using f3 = u32(__cdecl*)(u32, u32, u32);
using f4 = u32(__cdecl*)(u32, u32, u32, u32);
using f5 = u32(__cdecl*)(u32, u32, u32, u32, u32);

u32 addr(const void* p) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(p)); }

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

struct Picture {
    u32 w = 0, h = 0;
    std::vector<u32> px;
    Picture(u32 width, u32 height, u32 v = 0) : w(width), h(height), px(static_cast<std::size_t>(width) * height, v) {}
    u32 at(u32 x, u32 y) const { return px[static_cast<std::size_t>(y) * w + x]; }
    void fill(i32 x, i32 y, i32 fw, i32 fh, u32 c) {
        for (i32 j = y; j < y + fh; ++j)
            for (i32 i = x; i < x + fw; ++i) px[static_cast<std::size_t>(j) * w + i] = c;
    }
};

// The native drawing and the HD reference of the same fills.
struct Scene {
    Picture native{640, 480}, hd{1024, 768};
    void fill(i32 x, i32 y, i32 w, i32 h, u32 c) {
        real<f5>("sgl_FillSolidRect")(static_cast<u32>(x), static_cast<u32>(y), static_cast<u32>(w), static_cast<u32>(h), c);
        native.fill(x, y, w, h, c);
        hd.fill(hd_coord(x), hd_coord(y), hd_coord(x + w) - hd_coord(x), hd_coord(y + h) - hd_coord(y), c);
    }
    static i32 hd_coord(i32 n) { return ::hd(n); }
};

// The menu every test starts from: a full cover (so the HD frame is trusted) and two panels.
Scene menu(u32 base = 0xFF102030) {
    Scene s;
    s.fill(0, 0, 640, 480, base);
    s.fill(100, 50, 200, 100, 0xFFC03020);
    s.fill(420, 300, 180, 150, 0xFF20C040);
    return s;
}

// What the window shows, read back through its device context (alpha as 0xFF).
Picture window_pixels() {
    RECT c{};
    GetClientRect(window, &c);
    Picture p(static_cast<u32>(c.right), static_cast<u32>(c.bottom));
    HDC wdc = GetDC(window);
    HDC mem = CreateCompatibleDC(wdc);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = c.right;
    bi.bmiHeader.biHeight = -c.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(mem, 0, 0, c.right, c.bottom, wdc, 0, 0, SRCCOPY);
    GdiFlush();
    std::memcpy(p.px.data(), bits, p.px.size() * 4);
    for (u32& v : p.px) v |= 0xFF000000u;
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    ReleaseDC(window, wdc);
    return p;
}

unsigned mismatches(const u32* got, const Picture& want, std::string* first, u32 x0 = 0) {
    unsigned n = 0;
    for (u32 y = 0; y < want.h; ++y)
        for (u32 x = x0; x < want.w; ++x) {
            const u32 g = got[static_cast<std::size_t>(y) * want.w + x], w = want.at(x, y);
            if (g != w && n++ == 0) {
                std::ostringstream o;
                o << x << "," << y << ": got " << std::hex << g << " want " << w;
                *first = o.str();
            }
        }
    return n;
}

void paint_window(COLORREF c) {
    HDC dc = GetDC(window);
    RECT r{};
    GetClientRect(window, &r);
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
    GdiFlush();
    ReleaseDC(window, dc);
}

int flip() { return present_and_paint("test-flip", reinterpret_cast<present_fn>(GetProcAddress(renderer, "sgl_Flip")), true); }

std::string detail_text() {
    std::ifstream f(std::filesystem::path(detail_path), std::ios::binary);
    std::ostringstream o;
    o << f.rdbuf();
    return o.str();
}

// The next 20 present lines are written whatever their number: the replacement count
// changes.
void log_next_presents() {
    const u32 t = real<f3>("sgl_CreateMemoryTexture")(10, 10, 0);
    std::vector<u32> image(16 * 16, 0xFF808080u);
    ASSERT_EQ(hd_render_replace_texture(t, image.data(), 16, 16, 64), 1);
}

u32 screen_object() {
    return *reinterpret_cast<const u32*>(static_cast<std::uintptr_t>(sgl.base + sgl.layout.screen_object_pointer));
}
u32& screen_field(u32 offset) { return *reinterpret_cast<u32*>(static_cast<std::uintptr_t>(screen_object() + offset)); }

u32 fake_clock = 0;
u32 fake_tick() { return fake_clock; }

class Present : public testing::Test {
protected:
    static void SetUpTestSuite() {
        renderer = LoadLibraryW((r3test::binaryDir() / "standin" / "R3REAL.dll").c_str());
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(attach_sgl(renderer));
        window = CreateWindowExW(0, L"STATIC", L"present", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        pump();
        i32 desc[3] = {640, 480, 32};
        hd_render_set_screen_thread();
        ASSERT_EQ(real<f4>("sgl_InitScreen")(addr(window), 0, 0, addr(desc)), 1u);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        detail_path = std::wstring(temp) + L"r3hd-present-test.log";
        ASSERT_TRUE(r3_log_create(detail, detail_path.c_str()));
        log_file = &detail;
        attached = true;
        game_window = window;
        register_primary_override();
        register_native_surface_observer();
    }
    static void TearDownTestSuite() {
        hd_render_set_primary_override(nullptr);
        hd_render_set_native_surface_observer(nullptr);
        attached = false;
        game_window = nullptr;
        log_file = nullptr;
        r3_log_close(detail);
        DestroyWindow(window);
    }
    void SetUp() override {
        force_native = false;
        holding_frame = awaiting_scene = waiting_for_content = false;
        present_set_clock(nullptr);
        real<f1>("sgl_SetRenderDest")(0);
        real<f1>("sgl_Set2dClippingMode")(0);
        real<f0>("sgl_ResetClipper")();
        SetWindowPos(window, nullptr, 0, 0, 1024, 768, SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
    }
};

TEST_F(Present, HdFrameReachesTheWindowPixelExact) {
    // The visible surface is drawn at screen coordinates: the window at the origin and away
    // from it.
    for (const POINT at : {POINT{0, 0}, POINT{100, 50}}) {
        SCOPED_TRACE(testing::Message() << "window at " << at.x << "," << at.y);
        SetWindowPos(window, nullptr, at.x, at.y, 1024, 768, SWP_NOZORDER | SWP_NOACTIVATE);
        pump();
        const Scene s = menu(0xFF102030 + static_cast<u32>(at.x));
        const u32 hd_before = hd_presents, commits = present_counts().primary_commits;
        EXPECT_EQ(flip(), 1);
        EXPECT_EQ(hd_presents, hd_before + 1);
        EXPECT_EQ(present_counts().primary_commits, commits + 1) << "shown instead of the renderer's own copy";
        EXPECT_FALSE(present_native_committed());
        std::string first;
        EXPECT_EQ(mismatches(present_frame(), s.hd, &first), 0u) << first;
        const Picture shown = window_pixels();
        EXPECT_EQ(mismatches(shown.px.data(), s.hd, &first), 0u) << first;
    }
}

TEST_F(Present, NativeReadTakesTheBackBuffersViewport) {
    const Scene s = menu(0xFF123456);
    u32& vw = *reinterpret_cast<u32*>(static_cast<std::uintptr_t>(screen_field(sgl.layout.object_back_buffer) +
                                                                   sgl.layout.surface_viewport_width));
    u32& vh = *reinterpret_cast<u32*>(static_cast<std::uintptr_t>(screen_field(sgl.layout.object_back_buffer) +
                                                                   sgl.layout.surface_viewport_height));
    struct Case {
        u32 vw, vh, want_w, want_h;
    } cases[] = {
        {320, 200, 320, 200},  // the viewport as the back buffer says
        {0, 0, 640, 480},      // none: the surface, which has a standard size
        {700, 480, 640, 480},  // larger than the surface
        {640, 0, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vw << "x" << c.vh);
        vw = c.vw;
        vh = c.vh;
        NativePicture p;
        ASSERT_TRUE(hd_render_capture(&p));
        EXPECT_EQ(p.width, c.want_w);
        EXPECT_EQ(p.height, c.want_h);
        unsigned wrong = 0;
        for (u32 y = 0; y < p.height; ++y)
            for (u32 x = 0; x < p.width; ++x) wrong += p.pixels[y * p.width + x] != s.native.at(x, y);
        EXPECT_EQ(wrong, 0u);
        std::free(p.pixels);
    }
    vw = 640;
    vh = 480;
    // The surface's format never changes here: one line, whichever read came first.
    const std::string text = detail_text();
    const std::regex line("native-surface backing=640x480 viewport=[0-9]+x[0-9]+ bits=32 pitch=2560 "
                          "rgb=00ff0000/0000ff00/000000ff bgrx=1\r\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), 1) << text;
    EXPECT_EQ(text.find("native-surface"), text.rfind("native-surface"));
}

TEST_F(Present, NativePicturesWholeAndInRectangles) {
    force_native = true;
    Scene s = menu(0xFF304050);
    const u32 fallback = present_counts().fallback_presents;
    EXPECT_EQ(flip(), 1);
    EXPECT_EQ(present_counts().fallback_presents, fallback + 1);
    // A whole native frame is kept at its own size and drawn scaled.
    ASSERT_TRUE(present_native_committed());
    const NativePicture& c = present_committed();
    ASSERT_EQ(c.width, 640u);
    ASSERT_EQ(c.height, 480u);
    std::string first;
    EXPECT_EQ(mismatches(c.pixels, s.native, &first), 0u) << first;
    const Picture shown = window_pixels();
    for (const POINT p : {POINT{5, 5}, POINT{hd(150), hd(100)}, POINT{hd(500), hd(400)}, POINT{1020, 764}})
        EXPECT_EQ(shown.at(static_cast<u32>(p.x), static_cast<u32>(p.y)),
                  s.native.at(static_cast<u32>(p.x) * 5 / 8, static_cast<u32>(p.y) * 5 / 8))
            << p.x << "," << p.y;

    // Rectangles: the scaled native read inside them, the committed picture scaled outside.
    NativePicture before{s.native.px.data(), 640 * 480, 640, 480};
    Picture was(1024, 768);
    hd_render_normalize(before, was.px.data(), 4096);
    s.fill(200, 150, 100, 100, 0xFFE0E000);
    NativePicture after{s.native.px.data(), 640 * 480, 640, 480};
    Picture now(1024, 768);
    hd_render_normalize(after, now.px.data(), 4096);
    const HdRegion rect{hd(200), hd(150), hd(300), hd(250)};
    EXPECT_EQ(try_primary_hd(&rect, 1), 1);
    EXPECT_FALSE(present_native_committed());
    Picture want = was;
    for (i32 y = rect.top; y < rect.bottom; ++y)
        for (i32 x = rect.left; x < rect.right; ++x) want.px[static_cast<std::size_t>(y) * 1024 + x] = now.at(x, y);
    EXPECT_EQ(mismatches(present_frame(), want, &first), 0u) << first;
}

// HD rectangles after whole HD frames copy only the rectangles from the shadow: outside them
// the picture is the last frame shown, not an older one, and twice in a row.
TEST_F(Present, HdRectanglesAfterWholeFramesKeepTheLastFrameOutside) {
    menu(0xFF405060);
    ASSERT_EQ(flip(), 1);
    Scene s = menu(0xFF506070);
    ASSERT_EQ(flip(), 1);
    const struct {
        i32 x, y, w, h;
        u32 colour;
    } parts[] = {{200, 150, 100, 100, 0xFFE0E000}, {20, 300, 60, 40, 0xFF00E0E0}};
    for (const auto& part : parts) {
        SCOPED_TRACE(testing::Message() << part.x << "," << part.y);
        s.fill(part.x, part.y, part.w, part.h, part.colour);
        const HdRegion rect{hd(part.x), hd(part.y), hd(part.x + part.w), hd(part.y + part.h)};
        EXPECT_EQ(try_primary_hd(&rect, 1), 1);
        std::string first;
        EXPECT_EQ(mismatches(present_frame(), s.hd, &first), 0u) << first;
        const Picture shown = window_pixels();
        EXPECT_EQ(mismatches(shown.px.data(), s.hd, &first), 0u) << first;
    }
}

TEST_F(Present, RectanglesWithoutAValidFrameWaitForAWholeScreen) {
    const Scene s = menu(0xFF334455);
    ASSERT_EQ(flip(), 1);
    frame_valid = false;  // as after a fresh screen set-up
    menu(0xFF556677);
    const HdRegion part{0, 0, 512, 384}, whole{0, 0, 1024, 768};
    const u32 presents = present_counts().presents, commits = present_counts().primary_commits;
    EXPECT_EQ(try_primary_hd(&part, 1), 0) << "the renderer copies its own picture instead";
    EXPECT_EQ(present_counts().presents, presents + 1);
    EXPECT_FALSE(frame_valid);
    std::string first;
    EXPECT_EQ(mismatches(present_frame(), s.hd, &first), 0u) << "the last frame is kept: " << first;
    const HdRegion both[2] = {part, whole};
    EXPECT_EQ(try_primary_hd(both, 2), 1);
    EXPECT_TRUE(frame_valid);
    EXPECT_EQ(present_counts().primary_commits, commits + 1);
    EXPECT_EQ(present_frame()[0], 0xFF556677u);
}

TEST_F(Present, WindowOutsideTheSurfaceFallsBackToTheWindowContext) {
    const Scene s = menu(0xFF0060A0);
    SetWindowPos(window, nullptr, -40, 0, 1024, 768, SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    std::vector<u32> probe(4 * 4, 0xFF000000u);
    EXPECT_EQ(hd_render_present_frame(window, probe.data(), 4, 4, 16), 0xC7000027u);
    const u32 hd_before = hd_presents;
    const std::size_t from = detail_text().size();
    log_next_presents();
    EXPECT_EQ(flip(), 1);
    EXPECT_EQ(hd_presents, hd_before + 1);
    EXPECT_NE(detail_text().find(" ready=1 native=0 lines=768 sync=00000000 primary=c7000027 ", from), std::string::npos);
    // The part of the window on the screen.
    std::string first;
    const Picture shown = window_pixels();
    EXPECT_EQ(mismatches(shown.px.data(), s.hd, &first, 40), 0u) << first;
}

TEST_F(Present, BackBufferAsTheVisibleSurfaceDrawsNothing) {
    menu(0xFF506070);
    u32& wrapper = screen_field(sgl.layout.object_visible_surface);
    const u32 saved = wrapper;
    wrapper = screen_field(sgl.layout.object_back_buffer);
    std::vector<u32> probe(4 * 4, 0xFF000000u);
    EXPECT_EQ(hd_render_present_frame(window, probe.data(), 4, 4, 16), 0xC7000022u);
    EXPECT_EQ(hd_render_wait_native_present(), 0xC7000012u);
    paint_window(RGB(0, 255, 0));
    const u32 hd_before = hd_presents, fallback = present_counts().fallback_presents;
    const u32 native = [] {
        HdRenderStats st;
        return hd_render_get_stats(&st)->native_primary;
    }();
    const std::size_t from = detail_text().size();
    log_next_presents();
    EXPECT_EQ(flip(), 1);
    wrapper = saved;
    EXPECT_NE(detail_text().find(" primary=c7000022 ", from), std::string::npos);
    HdRenderStats st;
    hd_render_get_stats(&st);
    EXPECT_EQ(st.native_primary, native + 1) << "the renderer's own copy ran";
    EXPECT_EQ(hd_presents, hd_before);
    EXPECT_EQ(present_counts().fallback_presents, fallback);
    // The renderer's copy covers its 640 x 480; the rest stays as it was.
    const Picture shown = window_pixels();
    EXPECT_EQ(shown.at(800, 700), 0xFF00FF00u);
    EXPECT_EQ(shown.at(10, 10), 0xFF506070u);
}

TEST_F(Present, SurfaceCallsRefuseBadArgumentsAndReentry) {
    std::vector<u32> px(4097 * 2, 0xFF000000u);
    struct Case {
        HWND w;
        const u32* pixels;
        u32 width, height, pitch;
    } cases[] = {
        {nullptr, px.data(), 4, 4, 16}, {window, nullptr, 4, 4, 16}, {window, px.data(), 0, 4, 0},
        {window, px.data(), 4097, 1, 4097 * 4}, {window, px.data(), 4, 4097, 16}, {window, px.data(), 4, 4, 20},
    };
    for (const Case& c : cases) EXPECT_EQ(hd_render_present_frame(c.w, c.pixels, c.width, c.height, c.pitch), 0xC7000020u);
    EXPECT_EQ(hd_render_present_frame(window, px.data(), 4, 4, 16), 0u);
    EXPECT_EQ(hd_render_wait_native_present(), 0u);
    depth = 1;  // inside the shim's own renderer call
    EXPECT_EQ(hd_render_present_frame(window, px.data(), 4, 4, 16), 0xC7000020u);
    EXPECT_EQ(hd_render_wait_native_present(), 0xC7000010u);
    depth = 0;
}

TEST_F(Present, NestedPresentIsDropped) {
    menu();
    for (long running : {1L, 2L}) {
        SCOPED_TRACE(running);
        const u32 presents = present_counts().presents;
        presenting.store(running);
        EXPECT_FALSE(paint_regions(nullptr, "nested", 0, false));
        EXPECT_FALSE(repaint_committed());
        EXPECT_EQ(presenting.load(), running);
        presenting.store(0);
        EXPECT_EQ(present_counts().presents, presents);
    }
}

TEST_F(Present, PresentLineCadence) {
    menu();
    // Past any window of lines left open by an earlier replacement change.
    for (int i = 0; i < 21; ++i) ASSERT_TRUE(paint_regions(nullptr, "warm", 0, false));
    const u32 start = present_counts().presents;
    const std::size_t from = detail_text().size();
    u32 changed_after = 0;
    while (present_counts().presents < start + 250) {
        if (present_counts().presents == start + 130) {
            changed_after = present_counts().presents;
            log_next_presents();
        }
        ASSERT_TRUE(paint_regions(nullptr, "cadence", 0, false));
    }
    const std::string text = detail_text().substr(from);
    std::set<u32> logged;
    std::regex line("present=([0-9]+) cause=cadence ready=1 native=0 lines=768 ");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        logged.insert(static_cast<u32>(std::stoul((*it)[1].str())));
    std::set<u32> want;
    for (u32 p = start + 1; p <= start + 250; ++p)
        if (p < 11 || p % 120 == 0 || (p > changed_after && p <= changed_after + 20)) want.insert(p);
    EXPECT_EQ(logged, want);
    EXPECT_GE(want.size(), 22u);
}

TEST_F(Present, SceneHoldEndsAfterEightSeconds) {
    const Scene s = menu(0xFF405060);
    ASSERT_EQ(flip(), 1);
    present_set_clock(fake_tick);
    struct Case {
        bool content;          // the new scene draws something at once
        u32 second_after_ms;   // the clock at the second present
        bool still_held;
    } cases[] = {{false, 7999, true}, {false, 8000, false}, {true, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "content " << c.content << " at " << c.second_after_ms);
        ASSERT_EQ(flip(), 1);  // the last picture is the HD menu
        // A repeated screen set-up while the frame is valid; the new scene's pictures are native.
        holding_frame = awaiting_scene = true;
        waiting_for_content = false;
        force_native = true;
        Scene next;
        next.fill(0, 0, 640, 480, 0xFF000000);
        if (c.content) next.fill(0, 0, 640, 480, 0xFF708090);
        const std::size_t from = detail_text().size();
        fake_clock = 100000;
        log_next_presents();
        ASSERT_EQ(flip(), 1);
        std::string first;
        if (!c.content) {
            EXPECT_TRUE(holding_frame);
            EXPECT_EQ(mismatches(window_pixels().px.data(), s.hd, &first), 0u) << first;
            fake_clock += c.second_after_ms;
            ASSERT_EQ(flip(), 1);
        }
        EXPECT_EQ(holding_frame, c.still_held);
        EXPECT_EQ(awaiting_scene, c.still_held);
        EXPECT_EQ(present_native_committed(), !c.still_held);
        const std::string text = detail_text().substr(from);
        EXPECT_EQ(text.find("match transition holding loading frame at present=") != std::string::npos, !c.content)
            << text;
        const std::string waited = "waited_ms=" + std::to_string(c.content ? 0 : c.second_after_ms) + "\r\n";
        EXPECT_EQ(text.find("match transition native output at present=") != std::string::npos && text.find(waited) != std::string::npos,
                  !c.still_held)
            << text;
        if (c.still_held) {
            EXPECT_EQ(mismatches(window_pixels().px.data(), s.hd, &first), 0u) << first;
            fake_clock += 1;
            ASSERT_EQ(flip(), 1);
            EXPECT_FALSE(holding_frame);
        }
        force_native = false;
        menu(0xFF405060);
    }
}

TEST_F(Present, HdFrameReturnsAfter3dOnlyWhenCoverageIsFullAgain) {
    menu();
    ASSERT_EQ(flip(), 1);
    // 3D drawing marks recovery and restarts the coverage.
    unmirrored_since_finish = true;
    hd_render_reset_coverage();
    struct Step {
        i32 x, w;        // a fill over the whole height
        bool hd;         // the present after it shows the HD frame
    } steps[] = {{0, 0, false}, {0, 320, false}, {0, 320, false}, {320, 320, true}, {100, 50, true}};
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << "fill " << st.x << "+" << st.w);
        if (st.w) real<f5>("sgl_FillSolidRect")(static_cast<u32>(st.x), 0, static_cast<u32>(st.w), 480, 0xFF222222);
        const u32 hd_before = hd_presents, fallback = present_counts().fallback_presents;
        ASSERT_EQ(flip(), 1);
        EXPECT_EQ(hd_presents - hd_before, st.hd ? 1u : 0u);
        EXPECT_EQ(present_counts().fallback_presents - fallback, st.hd ? 0u : 1u);
    }
}

TEST_F(Present, FailedNativeReadShowsNothing) {
    menu();
    force_native = true;
    using result_fn = void(__cdecl*)(long);
    const long busy = static_cast<long>(0x887601C2u);  // surface lost
    real<result_fn>("standin_back_lock_result")(busy);
    HdRenderStats before;
    hd_render_get_stats(&before);
    const std::size_t from = detail_text().size();
    const u32 fallback = present_counts().fallback_presents;
    log_next_presents();
    EXPECT_EQ(flip(), 1);
    real<result_fn>("standin_back_lock_result")(0);
    HdRenderStats after;
    hd_render_get_stats(&after);
    EXPECT_EQ(after.native_error, static_cast<u32>(busy));
    EXPECT_EQ(after.capture_failures - before.capture_failures, 2u) << "the override and the present after the copy";
    EXPECT_EQ(present_counts().fallback_presents, fallback);
    const std::string text = detail_text().substr(from);
    EXPECT_NE(text.find(" ready=0 native=1 lines=0 sync=00000000 primary=ffffffff "), std::string::npos) << text;
    // The lock was asked for a read without waiting.
    using counts_fn = void(__cdecl*)(u32*);
    u32 locks[3] = {};
    real<counts_fn>("standin_back_lock_counts")(locks);
    EXPECT_EQ(locks[2], 0x10u | 0x4000u);
}

unsigned game_paints = 0;
WNDPROC static_proc = nullptr;
LRESULT CALLBACK game_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) ++game_paints;
    return CallWindowProcW(static_proc, w, m, wp, lp);
}

TEST_F(Present, PaintRepaintsTheLastPicture) {
    // The game paints (and is told); while a frame is held the held picture is painted and
    // the game does not see the message.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        const Scene s = menu(held ? 0xFF706050 : 0xFF607080);
        ASSERT_EQ(flip(), 1);
        static_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(game_proc));
        ASSERT_TRUE(subclass_install(window, hd_wndproc));
        holding_frame = held;
        paint_window(RGB(255, 0, 255));
        const u32 paints = present_counts().paint_events;
        game_paints = 0;
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        holding_frame = false;
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_proc));
        subclass_forget(window);
        EXPECT_EQ(present_counts().paint_events, paints + (held ? 0 : 1));
        EXPECT_EQ(game_paints, held ? 0u : 1u);
        std::string first;
        EXPECT_EQ(mismatches(window_pixels().px.data(), s.hd, &first), 0u) << first;
    }
}

// The layout a full-screen mode would give, without the layout code: the picture fills
// the client area.
bool whole_client(HWND w, RECT* client, RECT* picture) {
    GetClientRect(w, client);
    *picture = *client;
    return true;
}

TEST_F(Present, ScaledPicturesSurviveAFailedAllocation) {
    // A 1280 x 960 client needs a scaled picture larger than any before in this program, so
    // the scaler must take new memory, and large allocations fail. The present, a repaint
    // through the window procedure and the next present all still show the picture (GDI
    // stretches it instead), nothing escapes, and the log says so once.
    SetWindowPos(window, nullptr, 0, 0, 1280, 960, SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    hd_render_set_display_rects(whole_client);
    const std::size_t from = detail_text().size();
    const Scene s = menu(0xFF405060);
    fail_from = 1u << 20;
    failed_allocations = 0;
    const int flipped = flip();
    paint_window(RGB(255, 0, 255));

    InvalidateRect(window, nullptr, FALSE);
    const LRESULT painted = hd_wndproc(window, WM_PAINT, 0, 0);
    const int again = flip();
    const unsigned failed = failed_allocations.load();
    fail_from = 0;
    const Picture shown = window_pixels();
    hd_render_set_display_rects(nullptr);
    SetWindowPos(window, nullptr, 0, 0, 1024, 768, SWP_NOZORDER | SWP_NOACTIVATE);
    pump();

    EXPECT_EQ(flipped, 1);
    EXPECT_EQ(painted, 0);
    EXPECT_EQ(again, 1);
    EXPECT_GE(failed, 1u) << "the scaled picture was never asked for";
    // Inside each filled area (away from its edges) the stretched picture has the fill's colour.
    const struct {
        u32 x, y, colour;
    } samples[] = {{20, 20, 0xFF405060}, {1270, 950, 0xFF405060}, {250, 125, 0xFFC03020}, {640, 480, 0xFF405060},
                   {1010, 750, 0xFF20C040}};
    for (const auto& c : samples) EXPECT_EQ(shown.at(c.x, c.y), c.colour) << c.x << "," << c.y;
    const std::string text = detail_text().substr(from);
    const std::string line = "present scaler failed: no memory for 1024x768 -> 1280x960; pictures are stretched by GDI instead";
    const std::size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "said once: " << text;
}

TEST_F(Present, EntryGuardEndsTheShimsPartAndSaysSoOncePerEntry) {
    const std::size_t from = detail_text().size();
    SetLastError(1234);
    unsigned after_throw = 0;
    EXPECT_FALSE(shim_guard("test-entry", [&] {
        throw std::bad_alloc();
        ++after_throw;
    }));
    EXPECT_EQ(GetLastError(), 1234u) << "the caller's last error is kept";
    EXPECT_FALSE(shim_guard("test-entry", [] { throw std::bad_alloc(); }));
    EXPECT_FALSE(shim_guard("other-entry", [] { throw 7; }));
    bool ran = false;
    EXPECT_TRUE(shim_guard("test-entry", [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(after_throw, 0u);
    const std::string text = detail_text().substr(from);
    const std::string oom = "entry test-entry failed: out of memory; the shim's part of the call was skipped (said once)";
    const std::size_t first = text.find(oom);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(oom, first + 1), std::string::npos) << text;
    EXPECT_NE(text.find("entry other-entry failed: unexpected exception;"), std::string::npos) << text;
}

// The game's objects while its 159-pixel slider is dragged, as 32-bit words at the game's
// addresses: root, current screen, the two front children with their class words, the
// link between them and the control holding the capture.
std::map<u32, u32> slider_words = [] {
    std::map<u32, u32> m;
    for (u32 a = 0x1C6BF34; a <= 0x1C6BF4C; a += 4) m[a] = 0;
    for (u32 a = 0x2300000; a <= 0x2300000 + 80; a += 4) m[a] = 0;
    for (u32 a = 0x2400000; a <= 0x2400000 + 32; a += 4) m[a] = 0;
    const std::map<u32, u32> words = {
        {0x1C6BF34, 0x2000000}, {0x1C6BF4C, 0x2100000},
        {0x2000008, 0x2000100}, {0x2000104, 0x2300000}, {0x2000004, 0x2200000},
        {0x2200008, 0x2200100}, {0x2200104, 0x2400000},
        {0x2300000, 0x832964}, {0x2400000, 0x81E734}, {0x2300000 + 80, 0x2400000},
        {0x2400000 + 32, 0x77}, {0x2100000 + 0x4140, 0x77},
    };
    for (const auto& [a, v] : words) m[a] = v;
    return m;
}();
bool slider_read(u32 address, void* out, std::size_t size) {
    if (size % 4) return false;
    for (std::size_t i = 0; i < size / 4; ++i) {
        const auto it = slider_words.find(address + static_cast<u32>(4 * i));
        if (it == slider_words.end()) return false;
        std::memcpy(static_cast<char*>(out) + 4 * i, &it->second, 4);
    }
    return true;
}

u32 window_pixel(u32 x, u32 y) { return window_pixels().at(x, y); }

TEST_F(Present, SliderDragShowsItsStripByTheTimer) {
    // The game redraws the dragged slider's strip and presents it: 200 x 50 HD pixels wait
    // for the motion timer, which shows them 10 ms (on the present clock) after the
    // present; 400 x 50 is no slider strip and is shown at once.
    menu(0xFF304050);
    ASSERT_EQ(flip(), 1);
    game_memory_set_reader(slider_read);
    // The slider's memory holds no game code: the line-up overlay's own functions, with its
    // build checks (which drag smoothing asks) taken as passed.
    static const OverlayCalls proved{lineup_snapshot,   lineup_toggle,       lineup_is_on,
                                     lineup_has_window, [] { return true; }, lineup_transfer_window,
                                     lineup_pointer,    lineup_defer,        lineup_timer_stop,
                                     lineup_switch_off};
    overlay_set_calls(&proved);
    motion_set_button_reader([] { return true; });
    fake_clock = 5000;
    present_set_clock(fake_tick);
    hd_wndproc(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 300));
    EXPECT_EQ(motion_width.load(), 159u);
    EXPECT_NE(motion_timer, 0u);

    real<f5>("sgl_FillSolidRect")(0, 0, 640, 480, 0xFFA0B0C0);
    const HdRegion strip{100, 100, 300, 150};
    EXPECT_EQ(try_primary_hd(&strip, 1), 1) << "committed without output";
    EXPECT_EQ(motion_pending.load(), 1u);
    EXPECT_EQ(present_frame()[120 * 1024 + 150], 0xFFA0B0C0u);
    EXPECT_EQ(window_pixel(150, 120), 0xFF304050u) << "not shown yet";
    fake_clock += 9;
    for (int i = 0; i < 4; ++i) {
        Sleep(15);
        pump();
    }
    EXPECT_EQ(motion_pending.load(), 1u) << "9 ms after the present";
    EXPECT_EQ(window_pixel(150, 120), 0xFF304050u);
    fake_clock += 1;
    for (int i = 0; i < 40 && motion_pending.load(); ++i) {
        Sleep(15);
        pump();
    }
    EXPECT_EQ(motion_pending.load(), 0u) << "the timer repainted";
    EXPECT_EQ(window_pixel(150, 120), 0xFFA0B0C0u);

    real<f5>("sgl_FillSolidRect")(0, 0, 640, 480, 0xFF102030);
    const HdRegion wide{100, 200, 500, 250};
    EXPECT_EQ(try_primary_hd(&wide, 1), 1);
    EXPECT_EQ(motion_pending.load(), 0u);
    EXPECT_EQ(window_pixel(150, 220), 0xFF102030u) << "shown at once";

    motion_set_button_reader(nullptr);
    game_memory_set_reader(nullptr);
    overlay_set_calls(nullptr);
    present_set_clock(nullptr);
    present_clear_motion();
    motion_timer_stop();
}

}  // namespace
