#include "testworld/standin/slider_scene.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace standin_scene {

namespace {

using u32 = std::uint32_t;

// Where the game keeps its user-interface root and its current screen, and the class words
// of the 159-pixel slider's two front objects (the supported build's).
constexpr u32 root_at = 0x1C6BF34, screen_at = 0x1C6BF4C;
constexpr u32 slider_front_class = 0x832964, slider_layer_class = 0x81E734;
constexpr u32 capture_offset = 0x4140, slider_control = 0x4D2;

u32& word(u32 address) { return *reinterpret_cast<u32*>(static_cast<std::uintptr_t>(address)); }

bool writable(u32 address) {
    MEMORY_BASIC_INFORMATION m{};
    if (!VirtualQuery(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &m, sizeof m)) return false;
    const DWORD p = m.Protect & 0xFF;
    return m.State == MEM_COMMIT && (p == PAGE_READWRITE || p == PAGE_EXECUTE_READWRITE || p == PAGE_WRITECOPY ||
                                     p == PAGE_EXECUTE_WRITECOPY);
}

// The objects in a block of their own: root r (its layer at r + 4, its children at r + 8),
// the layer with its children, the front objects f (the slider, linked to g at f + 80) and g
// (its control id at g + 32), and the screen s, whose capture at s + 0x4140 is g's control.
u32 lay_out(void* block) {
    const u32 b = static_cast<u32>(reinterpret_cast<std::uintptr_t>(block));
    const u32 r = b, r_children = b + 0x100, layer = b + 0x200, layer_children = b + 0x300, f = b + 0x400,
              g = b + 0x500, s = b + 0x1000;
    word(r + 4) = layer;
    word(r + 8) = r_children;
    word(r_children + 4) = f;
    word(layer + 8) = layer_children;
    word(layer_children + 4) = g;
    word(f) = slider_front_class;
    word(f + 80) = g;
    word(g) = slider_layer_class;
    word(g + 32) = slider_control;
    word(s + capture_offset) = slider_control;
    return s;
}

// A button or move of the real mouse at a client point (absolute, on the whole screen).
void mouse(HWND window, POINT client, DWORD flags) {
    POINT p = client;
    ClientToScreen(window, &p);
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = static_cast<LONG>((p.x * 65535LL) / (w > 1 ? w - 1 : 1));
    in.mi.dy = static_cast<LONG>((p.y * 65535LL) / (h > 1 ? h - 1 : 1));
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &in, sizeof in);
}

}  // namespace

bool drag_slider(const renderer_calls& r, HWND window, unsigned moves,
                 void (*note)(const std::string&, const std::string&), std::string& why) {
    using fill_fn = u32(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
    using dest_fn = u32(__cdecl*)(std::uintptr_t);
    using front_fn = u32(__cdecl*)();
    using dirty_fn = void(__cdecl*)(int, int, int, int);
    auto fill = reinterpret_cast<fill_fn>(r.find("sgl_FillSolidRect"));
    auto dest = reinterpret_cast<dest_fn>(r.find("sgl_SetRenderDest"));
    auto front = reinterpret_cast<front_fn>(r.find("sgl_OffscreenToFront"));
    HMODULE real = GetModuleHandleW(L"R3REAL.dll");
    auto dirty = real ? reinterpret_cast<dirty_fn>(reinterpret_cast<void*>(GetProcAddress(real, "standin_set_front_dirty")))
                      : nullptr;
    if (!fill || !dest || !front || !dirty) {
        why = "slider: renderer calls";
        return false;
    }
    if (!window || !writable(root_at) || !writable(screen_at)) {
        why = "slider: no game image";
        return false;
    }
    void* block = VirtualAlloc(nullptr, 0x10000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!block) {
        why = "slider: no memory";
        return false;
    }
    const u32 old_root = word(root_at), old_screen = word(screen_at);
    const u32 screen = lay_out(block);
    word(root_at) = static_cast<u32>(reinterpret_cast<std::uintptr_t>(block));
    word(screen_at) = screen;

    RECT c{};
    GetClientRect(window, &c);
    POINT at{c.right / 2, c.bottom / 2};
    mouse(window, at, MOUSEEVENTF_LEFTDOWN);
    run_messages(30);
    bool ok = dest(0) == 1;
    auto strip = [&](int top, int width, u32 colour) {
        ok = fill(slider_strip_left, top, width, slider_strip_height, colour) == 1 && ok;
        dirty(slider_strip_left, top, slider_strip_left + width, top + slider_strip_height);
        ok = front() == 1 && ok;
    };
    for (unsigned i = 0; i < moves; ++i) {
        at.x += 3;
        mouse(window, at, 0);
        pump_messages();  // the move reaches the window before the redraw
        const bool held = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
        strip(slider_strip_top, slider_strip_width, 0xFF406080u + i * 0x101010u);
        char text[64];
        std::snprintf(text, sizeof text, "move=%u held=%d", i + 1, held ? 1 : 0);
        note("slider", text);
        run_messages(40);
    }
    strip(slider_wide_top, slider_wide_width, 0xFFC08040u);
    note("slider", "wide");
    run_messages(40);
    mouse(window, at, MOUSEEVENTF_LEFTUP);
    run_messages(30);

    word(root_at) = old_root;
    word(screen_at) = old_screen;
    VirtualFree(block, 0, MEM_RELEASE);
    if (!ok) why = "slider: a draw or present failed";
    return ok;
}

}  // namespace standin_scene
