// The stand-in renderer R3REAL.dll: all 171 exports of the renderer interface. Each call
// is recorded (export, registers, flags, arguments) where the stand-in game and the tests
// can read it, and the screen, draw, texture and present calls really draw: into a
// 640 x 480 back buffer that the present calls copy into the game's window through GDI.
//
// Switches (environment, read when the library is loaded):
//   R3STANDIN_FAIL_LOAD=1       the library refuses to load (DllMain fails)
//   R3STANDIN_SLOW_LOAD_MS=n    loading takes n ms longer (widens start-up races)
// When the process ends, the calls are written to "standin-calls.txt" beside the library.
#include "testworld/standin/standin_api.h"
#include "testworld/standin/ddraw_surfaces.h"
#include "testworld/standin/glyph_text.h"
#include "testworld/standin/renderer_imports.h"
#include "testworld/standin/renderer_state.h"
#include "testworld/standin/state_layout.h"
#include "testworld/standin/surfaces.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Must equal the number of entries in sgl_exports.inc, since it also sizes the counters, the
// meanings and the per-thread records.
constexpr unsigned export_total = 171;

// The names are placed in the order of the list and the index given there is not used here, while
// the export entries pass that index to standin_call(). The list must therefore stay in index
// order, or calls would be recorded under the wrong name.
const char* const export_names[export_total] = {
#define R3_SGL(index, name) #name,
#include "sgl_exports.inc"
#undef R3_SGL
};

// Gives -1 for an unknown name, which assign_meanings() relies on to skip it.
int index_of(const char* name) {
    for (unsigned i = 0; i < export_total; ++i)
        if (std::strcmp(export_names[i], name) == 0) return static_cast<int>(i);
    return -1;
}

// ---- recording --------------------------------------------------------------------

#ifdef R3STANDIN_SMALL_IMAGE
constexpr unsigned record_capacity = 256;  // keeps the module well below the supported image size
#else
constexpr unsigned record_capacity = 16384;
#endif
standin_record records[record_capacity];
// Numbers the calls across all threads and goes on counting after records[] is full.
std::atomic<unsigned> sequence{0};
std::atomic<unsigned> counts[export_total];
// The value of sequence when loading finished; calls numbered from here on came after DllMain had
// done its set-up.
unsigned loaded_sequence = 0;
// The last-call data is kept per thread, so standin_last_call() and standin_last_call_of() answer
// for the calling thread and are not disturbed by calls made elsewhere.
thread_local standin_record last_record;
thread_local standin_record last_of_export[export_total];
thread_local bool has_last_of[export_total];
thread_local bool has_last = false;
wchar_t record_path[MAX_PATH];

void record(unsigned index, const standin_regs* r, DWORD error) {
    // fetch_add hands each call a number of its own, so threads write to different slots of
    // records[] without a lock.
    unsigned seq = sequence.fetch_add(1);
    counts[index].fetch_add(1, std::memory_order_relaxed);
    standin_record rec;
    rec.sequence = seq;
    rec.thread = GetCurrentThreadId();
    rec.index = index;
    rec.eax = r->eax;
    rec.ecx = r->ecx;
    rec.edx = r->edx;
    rec.ebx = r->ebx;
    rec.esi = r->esi;
    rec.edi = r->edi;
    rec.ebp = r->ebp;
    rec.eflags = r->eflags;
    rec.error = error;
    for (unsigned i = 0; i < standin_recorded_args; ++i) rec.args[i] = r->args[i];
    // Later calls no longer fit: with a capacity of 16384 the call numbered 16384 is left out of
    // records[], but it is still counted and still becomes the thread's last call.
    if (seq < record_capacity) records[seq] = rec;
    last_record = rec;
    has_last = true;
    last_of_export[index] = rec;
    has_last_of[index] = true;
}

void write_records() {
    HANDLE f = CreateFileW(record_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    char line[512];
    // n is the length snprintf reports, which is the full length even when the text was cut. Each
    // format must therefore fit in line, or WriteFile would read beyond it.
    auto put = [&](int n) {
        DWORD w;
        if (n > 0) WriteFile(f, line, static_cast<DWORD>(n), &w, nullptr);
    };
    put(std::snprintf(line, sizeof line, "loaded sequence=%u\n", loaded_sequence));
    unsigned total = sequence.load();
    // The listing ends at the capacity, while the "count" lines below give the full totals.
    for (unsigned i = 0; i < total && i < record_capacity; ++i) {
        const standin_record& r = records[i];
        put(std::snprintf(line, sizeof line,
                          "call seq=%u tid=%u name=%s eax=%08x ecx=%08x edx=%08x ebx=%08x esi=%08x edi=%08x ebp=%08x "
                          "flags=%08x error=%u args=%08x,%08x,%08x,%08x,%08x,%08x\n",
                          r.sequence, r.thread, export_names[r.index], r.eax, r.ecx, r.edx, r.ebx, r.esi, r.edi, r.ebp,
                          r.eflags, r.error, r.args[0], r.args[1], r.args[2], r.args[3], r.args[4], r.args[5]));
    }
    for (unsigned i = 0; i < export_total; ++i)
        put(std::snprintf(line, sizeof line, "count name=%s n=%u\n", export_names[i], counts[i].load()));
    CloseHandle(f);
}

// ---- drawing ------------------------------------------------------------------------

bool readable(const void* p, std::size_t n) {
    // Looks at the one memory region that holds p. A range running on into a region with other
    // attributes is refused even if that region could be read, so callers may see false for a
    // buffer that is split this way.
    if (!p) return false;
    MEMORY_BASIC_INFORMATION m;
    if (!VirtualQuery(p, &m, sizeof m) || m.State != MEM_COMMIT) return false;
    // Guard pages are refused as well, because merely touching one raises an exception.
    if (m.Protect & (PAGE_NOACCESS | PAGE_GUARD)) return false;
    auto end = static_cast<const char*>(m.BaseAddress) + m.RegionSize;
    return static_cast<const char*>(p) + n <= end;
}

// Owns the memory DC and its bitmap. pixels points into the bitmap and ends with it, and a null dc
// means that there is no screen.
struct screen_state {
    HWND window = nullptr;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The bitmap the DC was created with; destroy_screen() needs it to release ours.
    HGDIOBJ old = nullptr;
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
} screen;

// Held by standin_call() while it carries out a call, so the screen and the renderer state change
// for one call at a time.
CRITICAL_SECTION draw_lock;

std::uint32_t addr(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The current drawing destination (the back buffer unless the game chose a texture).
std::uint32_t destination() {
    std::uint32_t d = standin_state(0x82C44);
    return d ? d : addr(standin_back_buffer(nullptr, 0, 0));
}

void destroy_screen() {
    if (screen.dc) {
        // GDI does not delete a bitmap that is still selected into a DC, so the first one goes
        // back in before ours is deleted.
        SelectObject(screen.dc, screen.old);
        DeleteObject(screen.bitmap);
        DeleteDC(screen.dc);
    }
    // Clearing everything makes a second call harmless and lets the drawing calls see that no
    // screen exists.
    screen = screen_state{};
    standin_set_present_target(nullptr, nullptr, 0, 0);
}

bool init_screen(HWND window, const std::int32_t* desc) {
    if (!IsWindow(window)) return false;
    // The size used when the description is missing, unreadable or outside 1 to 2048: 800 x 600 is
    // taken as given, while 0 x 600 gives 640 x 480.
    int w = 640, h = 480;
    if (desc && readable(desc, 12) && desc[0] > 0 && desc[1] > 0 && desc[0] <= 2048 && desc[1] <= 2048) {
        w = desc[0];
        h = desc[1];
    }
    // The old screen is dropped only after the window has proved valid. If creating the new bitmap
    // then fails, there is no screen at all.
    destroy_screen();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so pixels starts with the top row.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bm) {
        if (dc) DeleteDC(dc);
        return false;
    }
    screen.window = window;
    screen.dc = dc;
    screen.bitmap = bm;
    screen.old = SelectObject(dc, bm);
    screen.pixels = static_cast<std::uint32_t*>(bits);
    screen.width = w;
    screen.height = h;
    standin_surface* back = standin_back_buffer(screen.pixels, w, h);
    standin_set_present_target(window, dc, w, h);
    // Both state words start at the new back buffer, so a texture chosen as destination for an
    // earlier screen is not carried over.
    standin_state(0x82C44) = addr(back);
    standin_state(0x82F3C) = addr(back);
    return true;
}

// The screen object's copy to the window (through its method table, where the shim's
// primary interception sits); a screen of another class presents directly.
// The part of the screen the next whole-screen copy takes (standin_set_front_dirty), or none:
// how the game copies only what it redrew.
RECT front_dirty{};
// Valid for one copy: set by standin_set_front_dirty() and cleared by the next present_rc(false)
// that has a screen.
bool have_front_dirty = false;

bool present_rc(bool rc) {
    const std::uint32_t object = standin_state(0x82F34);
    if (!object || !screen.dc) return false;
    // Without a dirty rectangle the copy runs from the origin over the whole screen.
    std::uint32_t args[7] = {0, 0, 0, 0, static_cast<std::uint32_t>(screen.width),
                             static_cast<std::uint32_t>(screen.height), 0};
    // The rectangle form does not use the pending rectangle and leaves it for the next
    // whole-screen copy.
    if (!rc && have_front_dirty) {
        const RECT d = front_dirty;
        have_front_dirty = false;
        // Source and target position are the same, followed by the size: the rectangle (10, 20,
        // 110, 70) gives 10, 20, 10, 20, 100, 50, 0.
        args[0] = args[2] = static_cast<std::uint32_t>(d.left);
        args[1] = args[3] = static_cast<std::uint32_t>(d.top);
        args[4] = static_cast<std::uint32_t>(d.right - d.left);
        args[5] = static_cast<std::uint32_t>(d.bottom - d.top);
    }
    const std::uint32_t rc_args[2] = {0, 0};
    // The copy's source is the back buffer; the rectangle form finds the dirty rectangles
    // (here always the whole screen) in the current clipper. Both are the game's again after.
    const std::uint32_t source = standin_state(0x82C40), clipper = standin_state(0x82C68);
    standin_state(0x82C40) = addr(standin_back_buffer(nullptr, 0, 0));
    if (rc) standin_state(0x82C68) = standin_dirty_clipper(screen.width, screen.height);
    // The method reports success with 0, hence the comparison.
    const bool ok = standin_method(object, rc ? slot_blt_rc : slot_blt, rc ? 1 : 0, rc ? rc_args : args, rc ? 2 : 7) == 0;
    standin_state(0x82C40) = source;
    standin_state(0x82C68) = clipper;
    return ok;
}

std::size_t text_length(const char* s) {
    // Each byte is checked before it is read, so a string without terminator ends at the first
    // unreadable page or after 4096 characters. Null gives 0.
    std::size_t n = 0;
    while (readable(s + n, 1) && s[n] && n < 4096) ++n;
    return n;
}

// An uncompressed true-colour TGA file (image type 2, 24 or 32 bits, rows bottom-up or,
// with descriptor bit 5, top-down) as a 32-bit texture with opaque pixels; null when the
// file is missing or anything else.
standin_surface* texture_from_file(const std::string& name) {
    HANDLE f = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    std::vector<unsigned char> bytes;
    LARGE_INTEGER size{};
    // 18 bytes is the length of the TGA header; the upper limit keeps an unsuitable file from
    // being read into memory.
    if (GetFileSizeEx(f, &size) && size.QuadPart >= 18 && size.QuadPart <= 16 * 1024 * 1024) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        // A short read empties the buffer, so the header test below rejects the file after its
        // handle has been closed.
        if (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size())
            bytes.clear();
    }
    CloseHandle(f);
    if (bytes.size() < 18 || bytes[1] != 0 || bytes[2] != 2) return nullptr;
    // The sizes are stored low byte first: the bytes 0x40, 0x0C give 0x0C40 = 3136.
    const int w = bytes[12] | bytes[13] << 8, h = bytes[14] | bytes[15] << 8, depth = bytes[16] / 8;
    const bool top_down = (bytes[17] & 0x20) != 0;
    // The header is followed by an optional text whose length is in its first byte; the pixels
    // begin after it.
    const std::size_t start = 18u + bytes[0];
    if (w <= 0 || h <= 0 || w > 4096 || h > 2048 ||  // the game's font strips are 3136 wide
        (depth != 3 && depth != 4) ||
        bytes.size() < start + static_cast<std::size_t>(w) * h * depth)
        return nullptr;
    standin_surface* t = standin_new_surface(w, h, 0);
    if (!t) return nullptr;
    auto* px = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(t->pixels));
    for (int y = 0; y < h; ++y) {
        // For a bottom-up file the first target row comes from the last stored one: with h = 64, y
        // = 0 reads row 63.
        const unsigned char* row = bytes.data() + start + static_cast<std::size_t>(top_down ? y : h - 1 - y) * w * depth;
        for (int x = 0; x < w; ++x) {
            const unsigned char* s = row + x * depth;
            // The file stores blue, green, red: the bytes 0x10, 0x20, 0x30 become 0xFF302010. A
            // fourth byte, if there is one, is ignored and the pixel is opaque.
            const std::uint32_t v = 0xFF000000u | std::uint32_t(s[2]) << 16 | std::uint32_t(s[1]) << 8 | s[0];
            std::memcpy(px + y * t->pitch + x * 4, &v, 4);
        }
    }
    return t;
}

// ---- the calls ------------------------------------------------------------------------

enum meaning : unsigned char {
    // m_generic must stay first: its value is 0, so exports that assign_meanings() does not name
    // keep it from the zeroed meanings[].
    m_generic, m_init_hardware, m_init_screen, m_switch_screen, m_destroy_screen, m_fill, m_line, m_text,
    m_create_texture, m_load_memory_texture, m_load_texture, m_lock, m_unlock, m_draw_bitmap, m_free_texture,
    m_free_all_textures, m_free_all_objects, m_cursor, m_flip, m_front_rc, m_strlen, m_rotate, m_y_axis, m_true,
    m_set_dest, m_set_source, m_clip_rect, m_clip_mode, m_add_clip, m_reset_clipper, m_blt, m_blt_rc, m_color_key,
    m_palette, m_constant_color, m_hardware,
};
meaning meanings[export_total];

void assign_meanings() {
    struct pair {
        const char* name;
        meaning m;
    };
    const pair table[] = {
        {"sgl_InitHardware", m_init_hardware},  {"sgl_InitHardware_vid", m_init_hardware},
        {"sgl_InitScreen", m_init_screen},      {"sgl_SwitchActiveScreen", m_switch_screen},
        {"sgl_DestroyActiveScreen", m_destroy_screen}, {"sgl_FillSolidRect", m_fill},
        {"sgl_ClearBuffer", m_fill},            {"sgl_DrawLine", m_line},
        {"sgl_DrawText", m_text},               {"sgl_CreateMemoryTexture", m_create_texture},
        {"sgl_CreateTexture", m_create_texture}, {"sgl_LoadMemoryTexture", m_load_memory_texture},
        {"sgl_LoadTexture", m_load_texture},    {"sgl_LockTexture", m_lock},
        {"sgl_UnlockTexture", m_unlock},        {"sgl_DrawBitmapRect", m_draw_bitmap},
        {"sgl_FreeTexture", m_free_texture},    {"sgl_FreeMemoryTexture", m_free_texture},
        {"sgl_FreeAllTextures", m_free_all_textures}, {"sgl_FreeAllObjects", m_free_all_objects},
        {"sgl_GetCursorData", m_cursor},        {"sgl_Flip", m_flip},
        {"sgl_OffscreenToFront", m_flip},       {"sgl_OffscreenToFront_RC", m_front_rc},
        {"sgl_StrLen", m_strlen},               {"sgl_RotatePointBuffer", m_rotate},
        {"sgl_SetYAxis", m_y_axis},             {"sgl_Begin3D", m_true},
        {"sgl_Finish3D", m_true},               {"sgl_CheckWindowSize", m_true},
        {"sgl_SetRenderDest", m_set_dest},      {"sgl_SetRenderSource", m_set_source},
        {"sgl_SetClipRect_4i", m_clip_rect},    {"sgl_Set2dClippingMode", m_clip_mode},
        {"sgl_AddClipRect_4i", m_add_clip},     {"sgl_ResetClipper", m_reset_clipper},
        {"sgl_Blt", m_blt},                     {"sgl_Blt_RC", m_blt_rc},
        {"sgl_SetColorKey", m_color_key},       {"sgl_ChangePalette", m_palette},
        {"sgl_SetConstantColor", m_constant_color}, {"sgl_CreateHardwareTexture", m_hardware},
    };
    // A name missing from the export list is skipped without notice. Several exports may share a
    // meaning, as sgl_Flip and sgl_OffscreenToFront do.
    for (const pair& p : table) {
        int i = index_of(p.name);
        if (i >= 0) meanings[i] = p.m;
    }
}

std::uint32_t arg(const standin_regs* r, unsigned i) { return r->args[i]; }

}  // namespace

// Called by every export's entry with the caller's registers; sets the results in them.
extern "C" __attribute__((force_align_arg_pointer)) void standin_call(unsigned index, standin_regs* r) {
    // Read before anything else can change it: it is stored in the record and given back at the
    // end, so the game's last error survives the call.
    DWORD saved_error = GetLastError();
    record(index, r, saved_error);
    // The default answer; a case that really does something replaces it.
    std::uint32_t result = standin_generic_result(index, arg(r, 0));
    // edx is overwritten on every call with a value derived from the second argument, for example
    // 0xA5A5A5A5 for 0, so a caller cannot count on its old content.
    std::uint32_t high = arg(r, 1) ^ 0xA5A5A5A5u;
    // The call was recorded before this lock, so with several threads the sequence shows the order
    // of arrival, which may differ from the order of drawing.
    EnterCriticalSection(&draw_lock);
    switch (meanings[index]) {
    case m_generic: break;
    case m_true: result = 1; break;
    case m_init_hardware:
        standin_directdraw_probe(nullptr);
        result = 1;
        break;
    case m_init_screen: {
        HWND w = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(arg(r, 0)));
        const auto* d = reinterpret_cast<const std::int32_t*>(static_cast<std::uintptr_t>(arg(r, 3)));
        // init_screen() runs only if the state accepted the call, and both must succeed for an
        // answer of 1.
        result = standin_state_before_init_screen(w, arg(r, 1), d) && init_screen(w, d) ? 1 : 0;
        if (result) {
            standin_state_screen_created(w, d && readable(d, 12) ? d : nullptr);
            // The screen object's back-buffer surface and the wrapper of its visible surface.
            if (std::uint32_t object = standin_state(0x82F34)) {
                auto* o = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(object));
                std::memcpy(o + 0x70, &standin_state(0x82C44), 4);
                if (standin_surface* v = standin_visible_wrapper()) {
                    v->ddraw = standin_primary_surface(w);
                    const std::uint32_t wrapper = addr(v);
                    std::memcpy(o + 0x4C, &wrapper, 4);
                }
            }
        }
        // A failed set-up leaves an error of its own, which must reach the game unchanged.
        else saved_error = ERROR_NOT_SUPPORTED;
        break;
    }
    case m_switch_screen: result = screen.dc ? 1 : 0; break;
    case m_destroy_screen: destroy_screen(); result = 1; break;
    case m_fill: {
        const std::uint32_t a[5] = {arg(r, 0), arg(r, 1), arg(r, 2), arg(r, 3), arg(r, 4)};
        // Without a screen nothing is drawn and the answer is 0; the line and copy calls follow
        // the same rule.
        result = screen.dc ? standin_method(destination(), slot_fill, 3, a, 5) : 0;
        break;
    }
    case m_line: {
        // Integer end points from the game; the internal routine takes floats.
        std::uint32_t a[5];
        // The floats travel as raw bits in the argument words: the integer 10 becomes 10.0f,
        // stored as 0x41200000. The fifth word is passed on unchanged.
        for (unsigned i = 0; i < 4; ++i) {
            const float v = static_cast<float>(static_cast<std::int32_t>(arg(r, i)));
            std::memcpy(&a[i], &v, 4);
        }
        a[4] = arg(r, 4);
        result = screen.dc ? standin_method(destination(), slot_line, 4, a, 5) : 0;
        break;
    }
    case m_text: {
        const char* s = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(arg(r, 2)));
        std::size_t n = text_length(s);
        standin_glyph_font font;
        if (screen.dc && n && standin_glyph_font_at(arg(r, 3), &font)) {
            // A glyph font: every character through the destination's bitmap routine.
            standin_glyph_text(destination(), static_cast<std::int32_t>(arg(r, 0)), static_cast<std::int32_t>(arg(r, 1)), s,
                               n, font);
        } else if (screen.dc && n) {
            // Any other font value falls back to GDI, in white whatever the caller passed as font.
            SetBkMode(screen.dc, TRANSPARENT);
            SetTextColor(screen.dc, RGB(255, 255, 255));
            TextOutA(screen.dc, static_cast<std::int32_t>(arg(r, 0)), static_cast<std::int32_t>(arg(r, 1)), s,
                     static_cast<int>(n));
        }
        // The character count is returned even when no screen exists and nothing was drawn.
        result = static_cast<std::uint32_t>(n);
        break;
    }
    case m_create_texture:
        // Both creating exports arrive here, but only sgl_CreateMemoryTexture has a third argument
        // that counts; for the other one 0 is passed.
        result = addr(standin_new_surface(static_cast<std::int32_t>(arg(r, 0)), static_cast<std::int32_t>(arg(r, 1)),
                                          index == static_cast<unsigned>(index_of("sgl_CreateMemoryTexture")) ? arg(r, 2) : 0));
        break;
    case m_hardware: result = addr(standin_hardware_surface()); break;
    case m_load_memory_texture: {
        int w = static_cast<std::int32_t>(arg(r, 1)), h = static_cast<std::int32_t>(arg(r, 2));
        const void* src = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(arg(r, 0)));
        result = 0;
        // The source must hold w * h * 4 readable bytes: 64 x 64 needs 16384. Otherwise the answer
        // stays 0.
        if (w > 0 && h > 0 && w <= 2048 && h <= 2048 && readable(src, static_cast<std::size_t>(w) * h * 4)) {
            standin_surface* t = standin_new_surface(w, h, 0);
            // Copied row by row because the surface's pitch may differ from the tightly packed w *
            // 4 bytes of the source.
            if (t)
                for (int y = 0; y < h; ++y)
                    std::memcpy(reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(t->pixels)) + y * t->pitch,
                                static_cast<const unsigned char*>(src) + y * w * 4, static_cast<std::size_t>(w) * 4);
            result = addr(t);
        }
        break;
    }
    case m_load_texture: {
        // A named texture: the picture of the TGA file of that name (relative to the working
        // folder) when there is one, else a pattern derived from the name, 64 x 64.
        const char* name = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(arg(r, 0)));
        std::size_t n = text_length(name);
        // An empty or unreadable name has length 0 and yields neither a file nor a pattern, so the
        // answer is 0.
        standin_surface* t = n ? texture_from_file(std::string(name, n)) : nullptr;
        if (t) {
            result = addr(t);
            break;
        }
        t = n ? standin_new_surface(64, 64, 0) : nullptr;
        if (t) {
            // A hash over the bytes of the name: the same name gives the same pattern in every
            // run, and different names can be told apart on the screen.
            std::uint32_t seed = 2166136261u;
            for (std::size_t i = 0; i < n; ++i) seed = (seed ^ static_cast<unsigned char>(name[i])) * 16777619u;
            auto* px = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(t->pixels));
            for (int i = 0; i < 64 * 64; ++i) {
                // Mixing in the pixel index varies the pattern across the texture; the top byte is
                // forced to 0xFF to keep it opaque.
                const std::uint32_t v = 0xFF000000u | (seed ^ (static_cast<std::uint32_t>(i) * 2654435761u));
                std::memcpy(px + (i / 64) * t->pitch + (i % 64) * 4, &v, 4);
            }
        }
        result = addr(t);
        break;
    }
    case m_lock: {
        // sgl_LockTexture(texture, lock information, mode): five words, first row first.
        standin_surface* t = standin_surface_at(arg(r, 0));
        auto* info = reinterpret_cast<std::uint32_t*>(static_cast<std::uintptr_t>(arg(r, 1)));
        const std::uint32_t a[2] = {arg(r, 1), arg(r, 2)};
        // A null information pointer is passed on; any other must point to 20 readable bytes, the
        // five words to be filled.
        result = t && (!info || readable(info, 20)) ? standin_lock_call(true, addr(t), a) : 0;
        break;
    }
    case m_unlock: {
        standin_surface* t = standin_surface_at(arg(r, 0));
        result = t ? standin_lock_call(false, addr(t), nullptr) : 0;
        break;
    }
    case m_draw_bitmap: {
        standin_surface* t = standin_surface_at(arg(r, 0));
        if (t && screen.dc) {
            // The texture becomes the current source and stays so after the call, unlike in
            // present_rc(), which puts the old source back.
            standin_state(0x82C40) = addr(t);
            const std::uint32_t a[2] = {arg(r, 1), arg(r, 2)};
            result = standin_method(destination(), slot_bitmap, 2, a, 2);
        } else {
            result = 0;
        }
        break;
    }
    case m_free_texture: result = standin_free_surface(standin_surface_at(arg(r, 0))) ? 1 : 0; break;
    case m_free_all_textures: result = standin_free_all_surfaces(); break;
    case m_free_all_objects: result = 1; break;
    case m_set_dest:
        // Zero selects the back buffer. Any other value must be a known surface; if it is not, the
        // destination stays as it was and the answer is 0.
        result = arg(r, 0) == 0 || standin_surface_at(arg(r, 0)) ? 1 : 0;
        if (result) standin_state(0x82C44) = arg(r, 0) ? arg(r, 0) : addr(standin_back_buffer(nullptr, 0, 0));
        break;
    case m_set_source:
        result = standin_surface_at(arg(r, 0)) ? 1 : 0;
        if (result) standin_state(0x82C40) = arg(r, 0);
        break;
    case m_clip_rect:
        // The four values go into consecutive words, 0x82C6C, 0x82C70, 0x82C74 and 0x82C78.
        for (unsigned i = 0; i < 4; ++i) standin_state(0x82C6C + 4 * i) = arg(r, i);
        result = 1;
        break;
    case m_clip_mode: standin_state(0x82C64) = arg(r, 0); result = 1; break;
    case m_add_clip: result = standin_clipper_add(static_cast<std::int32_t>(arg(r, 0)), static_cast<std::int32_t>(arg(r, 1)),
                                                  static_cast<std::int32_t>(arg(r, 2)), static_cast<std::int32_t>(arg(r, 3))); break;
    case m_reset_clipper: standin_clipper_clear(); result = 1; break;
    case m_blt: {
        const std::uint32_t a[6] = {arg(r, 0), arg(r, 1), arg(r, 2), arg(r, 3), arg(r, 4), arg(r, 5)};
        result = screen.dc ? standin_blit(destination(), slot_blt, 5, a, 6) : 0;
        break;
    }
    case m_blt_rc: {
        const std::uint32_t a[2] = {arg(r, 0), arg(r, 1)};
        result = screen.dc ? standin_blit(destination(), slot_blt_rc, 7, a, 2) : 0;
        break;
    }
    case m_color_key: {
        standin_surface* t = standin_surface_at(arg(r, 0));
        if (t) {
            t->key = arg(r, 1);
            t->flags |= 7u;
        }
        result = t ? 1 : 0;
        break;
    }
    case m_palette: {
        // sgl_ChangePalette(texture, 256 entries)
        standin_surface* t = standin_surface_at(arg(r, 0));
        const void* src = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(arg(r, 1)));
        result = 0;
        // Only surfaces with one byte per pixel take a palette. Its 256 entries of 4 bytes are
        // copied into the surface, so the caller's buffer need not stay alive.
        if (t && t->bpp == 1 && readable(src, 1024)) {
            std::memcpy(t->own_palette, src, 1024);
            t->palette = addr(t->own_palette);
            result = 1;
        }
        break;
    }
    case m_constant_color: standin_state(0x82D00) = arg(r, 0); result = 1; break;
    case m_cursor: {
        auto* out = reinterpret_cast<std::int32_t*>(static_cast<std::uintptr_t>(arg(r, 0)));
        result = 0;
        if (readable(out, 8)) {
            POINT p{0, 0};
            GetCursorPos(&p);
            // The position is relative to the game's window once a screen exists, and in screen
            // coordinates before that.
            if (screen.window) ScreenToClient(screen.window, &p);
            out[0] = p.x;
            out[1] = p.y;
            result = 1;
        }
        break;
    }
    case m_flip: result = present_rc(false) ? 1 : 0; break;
    // No arguments: the stand-in keeps no dirty rectangles, so its whole back buffer is dirty.
    case m_front_rc: result = present_rc(true) ? 1 : 0; break;
    // Eight pixels a character: "Bayern" gives 48.
    case m_strlen: result = static_cast<std::uint32_t>(8 * text_length(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(arg(r, 0))))); break;
    case m_rotate: {
        // This export takes its input from registers, the address in esi and the number of words
        // in ecx. Changing the entry code must keep both in the register image.
        const auto* p = reinterpret_cast<const std::int32_t*>(static_cast<std::uintptr_t>(r->esi));
        std::uint32_t sum = 0;
        // The count is limited first, so ecx * 4 cannot overflow in the range check. The sum
        // itself wraps at 32 bits.
        if (r->ecx <= 4096 && readable(p, r->ecx * 4u))
            for (std::uint32_t i = 0; i < r->ecx; ++i) sum += static_cast<std::uint32_t>(p[i]);
        result = sum;
        break;
    }
    case m_y_axis:
        // Bit 0 of the flags is the carry. Its incoming value is the answer and its inverse goes
        // back to the caller: carry set returns 1 and leaves it clear.
        result = r->eflags & 1u;
        r->eflags ^= 1u;  // the answer also comes back in the carry flag
        break;
    }
    LeaveCriticalSection(&draw_lock);
    // Written into the saved register image, from which the export's entry reloads the registers
    // on its way out.
    r->eax = result;
    r->edx = high;
    // Comes last because the work above, down to releasing the lock, may have changed the thread's
    // last error.
    SetLastError(saved_error);
}

extern "C" int __cdecl standin_last_call(standin_record* out) {
    // Returns 0 and leaves out untouched when this thread has made no call yet.
    if (!has_last || !out) return 0;
    *out = last_record;
    return 1;
}

extern "C" int __cdecl standin_last_call_of(unsigned index, standin_record* out) {
    // The index is checked before it is used to look into the per-thread arrays.
    if (index >= export_total || !has_last_of[index] || !out) return 0;
    *out = last_of_export[index];
    return 1;
}

extern "C" unsigned __cdecl standin_call_count(unsigned index) {
    return index < export_total ? counts[index].load() : 0;
}

extern "C" unsigned __cdecl standin_loaded_sequence() { return loaded_sequence; }

// The next sgl_Flip / sgl_OffscreenToFront copies only this rectangle of the logical screen.
extern "C" void __cdecl standin_set_front_dirty(int left, int top, int right, int bottom) {
    // right and bottom are exclusive, since present_rc() takes the size as right - left and bottom
    // - top. A second call before the copy replaces the first rectangle.
    front_dirty = RECT{left, top, right, bottom};
    have_front_dirty = true;
}

// The export entries: the stack and registers arrive as the caller left them; the
// implementation sees them as a standin_regs image and writes eax, edx and the flags
// back into it before they are restored.
__asm__(
    ".macro R3_REAL i\n"
    "    .globl _real_\\i\n"
    "    .def _real_\\i; .scl 2; .type 32; .endef\n"
    "    .p2align 4\n"
    "_real_\\i:\n"
    "    pushfl\n"
    "    pushal\n"
    "    cld\n"
    "    movl %esp, %eax\n"
    "    pushl %eax\n"
    "    pushl $\\i\n"
    "    call _standin_call\n"
    "    addl $8, %esp\n"
    "    popal\n"
    "    popfl\n"
    "    ret\n"
    ".endm\n"
    ".text\n"
#define R3_SGL(index, name) "R3_REAL " #index "\n"
#include "sgl_exports.inc"
#undef R3_SGL
    ".purgem R3_REAL\n");

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        char v[16];
        DWORD n = GetEnvironmentVariableA("R3STANDIN_FAIL_LOAD", v, sizeof v);
        // Refusing comes before any set-up, so there is nothing to undo. The detach call that
        // follows finds record_path still empty and writes no file.
        if (n > 0 && n < sizeof v && v[0] == '1') return FALSE;
        // The lock and the meanings must be ready before the first export call, which needs both.
        InitializeCriticalSection(&draw_lock);
        assign_meanings();
        DWORD len = GetModuleFileNameW(instance, record_path, MAX_PATH);
        // A path that does not fit makes the length reach MAX_PATH and is treated like a missing
        // one.
        wchar_t* slash = len && len < MAX_PATH ? wcsrchr(record_path, L'\\') : nullptr;
        // The file name takes 17 characters and a terminator after the backslash, which the margin
        // of 20 covers. If it does not fit, the path is emptied, which turns off writing at
        // detach.
        if (slash && (slash - record_path) + 20 < MAX_PATH) wcscpy(slash + 1, L"standin-calls.txt");
        else record_path[0] = 0;
        standin_state_layout_init(reinterpret_cast<unsigned char*>(instance));
        n = GetEnvironmentVariableA("R3STANDIN_SLOW_LOAD_MS", v, sizeof v);
        // Sleeping inside DllMain holds the loader lock, so other threads that load or unload
        // libraries wait as well.
        if (n > 0 && n < sizeof v) Sleep(static_cast<DWORD>(std::atoi(v)));
        loaded_sequence = sequence.load();
    } else if (reason == DLL_PROCESS_DETACH) {
        // This also runs when the library is unloaded while the process goes on, so the file then
        // shows the calls up to that moment.
        if (record_path[0]) write_records();
    }
    return TRUE;
}
