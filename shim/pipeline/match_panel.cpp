// The match module's ticker as a TV panel. Everything runs on the game's window thread:
// the per-call observation, the bitmap hook and the present step.
#include "shim/pipeline/match_panel.h"

#include "shim/core/export_table.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/startup.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"
#include "shim/pipeline/frame_state.h"
#include "shim/pipeline/sgl_hooks.h"
#include "shim/pipeline/texture_registry.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <new>

namespace {

using u32 = std::uint32_t;

// ---- recognition --------------------------------------------------------------------

struct Adapter {
    u32 checked = 0;   // module base seen last
    u32 accepted = 0;  // base accepted, or 0
} adapter;

// What each export index may be: decided once, so the per-call path does no string work.
struct CallKinds {
    bool ready = false;
    int begin3d = -1;
    bool site[export_count] = {};  // the export has a recognised call site
    // The two bounds start crossed, so the first call site sets both. With no call sites they stay
    // crossed, and classify() rejects every return offset.
    u32 max_return = 0, min_return = 0xFFFFFFFFu;
};
// Filled at the first call and kept for the life of the process. A match_layout() that changes
// after that is not picked up, so the layout has to be ready before the first observed export
// call.
CallKinds& kinds() {
    static CallKinds k;
    if (!k.ready) {
        k.ready = true;
        k.begin3d = export_index("sgl_Begin3D");
        for (const MatchCallSite& c : match_layout().calls) {
            const int i = export_index(c.export_name);
            if (i >= 0) k.site[i] = true;
            if (c.return_offset > k.max_return) k.max_return = c.return_offset;
            if (c.return_offset < k.min_return) k.min_return = c.return_offset;
        }
    }
    return k;
}

// The reader handed to match_check_module: `context` points at the module's base, so `offset`
// counts from the start of the loaded image and not from address zero.
bool read_loaded(void* context, u32 offset, std::uint8_t* out, std::size_t size) {
    return game_read(*static_cast<const u32*>(context) + offset, out, size);
}

// The module's file, read whole (at most one byte more than the build's size, so a longer
// file shows as longer). The buffer is made once.
MatchRefusal check_module(HMODULE module, u32 base, std::size_t* read_size) {
    const MatchLayout& layout = match_layout();
    *read_size = 0;
    // This test has to come before the static buffer, which takes its size from the layout the
    // first time control reaches it. If that one allocation fails, the null pointer is kept and
    // every later check ends as file_unreadable.
    if (!layout.valid) return MatchRefusal::no_layout;
    static std::uint8_t* buffer = new (std::nothrow) std::uint8_t[layout.size + 1];
    if (!buffer) return MatchRefusal::file_unreadable;
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // GetModuleFileNameW returns the full buffer size when the path was cut off, so n >= MAX_PATH
    // means an incomplete path that must not be opened.
    if (n == 0 || n >= MAX_PATH) return MatchRefusal::file_unreadable;
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return MatchRefusal::file_unreadable;
    std::size_t total = 0;
    bool failed = false;
    const std::size_t limit = static_cast<std::size_t>(layout.size) + 1;
    // ReadFile may deliver less than was asked for, so the loop goes on until the limit or the end
    // of the file (got == 0). A file 10 bytes longer than the layout's size stops at size + 1,
    // which is enough to show that it differs.
    while (total < limit) {
        DWORD got = 0;
        if (!ReadFile(f, buffer + total, static_cast<DWORD>(limit - total), &got, nullptr)) {
            failed = true;
            break;
        }
        if (got == 0) break;
        total += got;
    }
    CloseHandle(f);
    // A partly read file is never judged; *read_size is still 0 here, and that is what the log
    // then shows.
    if (failed) return MatchRefusal::file_unreadable;
    *read_size = total;
    u32 at = base;
    return match_check_module(layout, buffer, total, base, read_loaded, &at);
}

// Under Wine, looking a module up by name costs about 0.7 ms while it is not loaded (it is
// searched for on disk), which a 3D scene each frame cannot pay. The loader tells us when
// any library is loaded or unloaded; the name is looked up again only then. Without the
// loader's notifications (older systems) it is looked up at every 3D scene.
struct LdrNotificationData {
    // Matches the record ntdll passes to the callback. module_event reads none of it, because the
    // reason code alone decides what it does.
    ULONG flags;
    const void* full_name;
    const void* base_name;
    void* base;
    ULONG size;
};
using ldr_callback = void(CALLBACK*)(ULONG reason, const LdrNotificationData* data, void* context);
using ldr_register = LONG(NTAPI*)(ULONG flags, ldr_callback callback, void* context, void** cookie);

// Starts true so that the first recognise() looks the module up even if it was loaded before the
// notifications were registered.
std::atomic<bool> modules_changed{true};  // a library came or went since the last look-up
std::atomic<bool> module_left{false};     // a library went: the module at `checked` may be another now
bool notified = false;                    // the loader's notifications are registered

// The loader calls this on the thread that loads or unloads a library, in the middle of that work.
// It therefore just sets flags, and the look-up and the file check wait for recognise(). Reason 2
// is an unload, 1 a load.
void CALLBACK module_event(ULONG reason, const LdrNotificationData*, void*) {
    if (reason == 2) module_left.store(true);
    modules_changed.store(true);
}

// Registers once, whatever the outcome. If ntdll lacks the export or refuses, `notified` stays
// false and recognise() asks for the module name every time.
void watch_modules() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto reg = ntdll ? reinterpret_cast<ldr_register>(reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrRegisterDllNotification")))
                     : nullptr;
    void* cookie = nullptr;
    notified = reg && reg(0, module_event, nullptr, &cookie) == 0;
}

// Brings `adapter` up to date at the start of a 3D scene. The cheap tests come first, and the file
// is read just when the module's base differs from the one judged last.
void recognise() {
    watch_modules();
    // Another build may be loaded at the address the old one had. Forgetting `checked` makes the
    // base comparison below fail, so the newcomer is examined as well.
    if (module_left.exchange(false)) adapter.checked = adapter.accepted = 0;
    // The flag is cleared before the look-up, not after it, so a library that arrives during the
    // look-up is still noticed at the next scene.
    if (notified && !modules_changed.exchange(false)) return;
    HMODULE module = GetModuleHandleW(L"activesim.dll");
    const u32 base = static_cast<u32>(reinterpret_cast<std::uintptr_t>(module));
    if (base == adapter.checked) return;
    // Noted before the verdict, so a refused module is neither read from disk nor logged again at
    // each scene.
    adapter.checked = base;
    adapter.accepted = 0;
    if (!module) return;
    std::size_t size = 0;
    const MatchRefusal r = check_module(module, base, &size);
    if (r == MatchRefusal::none) adapter.accepted = base;
    r3_log(log_file, "match module activesim.dll base=%08x size=%lu %s%s\n", static_cast<unsigned>(base),
           static_cast<unsigned long>(size), r == MatchRefusal::none ? "accepted" : "refused: ",
           r == MatchRefusal::none ? "" : match_refusal_text(r));
    r3_log_flush(log_file);
}

// ---- the ticker and the current call ---------------------------------------------------

TickerText tv;

// What the export call under way was recognised as: 0 nothing, 1 the panel bitmap, 2 and 3 the two
// displays, 4 to 6 the name labels. match_observe() resets the code at every call.
// match_bitmap_drawn() acts on 1 and match_label_draw() on 4 to 6, so both must run within the
// call that was observed.
struct Draw {
    u32 code = 0;
    std::int32_t x = 0, y = 0;
    u32 width = 0;
} draw;

MatchNames label_places;  // the name labels placed in this 3D scene
LabelCall label;          // the label of the sgl_DrawText call under way

// The place of the ticker panel in the current scene. A width of 0 means no panel; match_observe()
// sets it at every sgl_Begin3D, so the panel has to be placed anew in each scene.
MatchPanel panel;

// A text of the module, up to ticker_slot bytes, read page by page so that a short text at
// the end of readable memory is still read; `available` says how much could be read.
std::size_t read_text(u32 address, char* out) {
    std::size_t have = 0;
    while (have < ticker_slot) {
        const u32 at = address + static_cast<u32>(have);
        // A chunk ends at the next 4096-byte page boundary. For an address ending in 0xFF0 the
        // first chunk is 16 bytes and the next starts on a page of its own, so an unreadable page
        // costs none of the bytes before it.
        std::size_t chunk = 0x1000 - (at & 0xFFFu);
        if (chunk > ticker_slot - have) chunk = ticker_slot - have;
        if (!game_read(at, out + have, chunk)) break;
        // The count returned takes in the whole chunk, including whatever follows the terminator.
        // It is the number of bytes read, not the length of the text.
        if (std::memchr(out + have, 0, chunk)) return have + chunk;
        have += chunk;
    }
    return have;
}

// Turns one export call into `draw`, `label` or a ticker line. frame[0] is the return address and
// the call's arguments start at frame[1].
void classify(unsigned index, const u32* frame) {
    // Unsigned on purpose: a return address below the module wraps round to a huge offset and
    // fails the max_return test, so one subtraction covers callers on both sides of the module.
    const u32 ret = frame[0] - adapter.accepted;
    const CallKinds& k = kinds();
    if (!k.site[index] || ret < k.min_return || ret > k.max_return) return;
    // The call's arguments lie on the game's stack above its return address; the sites
    // take at most 16.
    const MatchCall call = match_classify(match_layout(), names[index], ret, frame + 1, 16, adapter.accepted);
    switch (call.effect) {
    case MatchEffect::none: return;
    case MatchEffect::panel: draw.code = 1; return;
    case MatchEffect::display_2: draw.code = 2; return;
    case MatchEffect::display_3: draw.code = 3; return;
    case MatchEffect::label_4:
    case MatchEffect::label_5:
    case MatchEffect::label_6: {
        draw.code = call.effect == MatchEffect::label_4 ? 4 : call.effect == MatchEffect::label_5 ? 5 : 6;
        draw.x = static_cast<std::int32_t>(frame[1]);
        draw.y = static_cast<std::int32_t>(frame[2]);
        // The game's own routine measures the text at frame[3]. Without that routine the label
        // goes on with width 0.
        draw.width = match_text_width
                         ? reinterpret_cast<u32(__cdecl*)(u32)>(match_text_width)(frame[3])
                         : 0;
        // The width is capped before it becomes signed: 0xFFFFFFFF turns into 0x10000 here, where
        // a plain cast would give -1.
        label = LabelCall{draw.code, draw.x, draw.y,
                          static_cast<std::int32_t>(draw.width > 0x10000u ? 0x10000u : draw.width)};
        label_places.placed = false;
        return;
    }
    case MatchEffect::ticker: {
        // frame[4] is compared as an offset from the module base, so the result does not depend on
        // where the module was loaded. An unknown offset leaves the ticker as it is.
        const TickerLine meaning = match_ticker_line(match_layout(), frame[4] - adapter.accepted);
        if (meaning == TickerLine::unknown) return;
        char text[ticker_slot];
        // The text is read just for a start line or while a capture runs. In the other cases
        // `text` stays uninitialised and n is 0.
        const bool wanted = meaning != TickerLine::clear && (meaning == TickerLine::start || tv.capturing);
        const std::size_t n = wanted ? read_text(frame[3], text) : 0;
        const bool was = tv.capturing;
        ticker_capture(tv, meaning, text, n);
        // A text without an end within its slot, an empty first line or one that cannot be
        // converted ends this ticker's panel: said once.
        if (was && !tv.capturing && meaning != TickerLine::start)
            r3_log(log_file, "match ticker capture ended at line %d\n", meaning == TickerLine::score ? 1 : static_cast<int>(meaning));
        else if (meaning == TickerLine::start && !tv.capturing)
            r3_log(log_file, "match ticker capture ended at line 0\n");
        return;
    }
    }
}

// ---- the panel picture ----------------------------------------------------------------------

struct PanelPicture {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    u32* bits = nullptr;
    u32* scaled = nullptr;  // t x t/4, up to 1024 x 256
    // The ticker serial and the width t that `scaled` was last made for. Both must match before
    // match_prepare_panel() uses the picture again.
    u32 serial = 0, cached = 0;
} picture;

// Made once and kept; a failure ends only the ticker at hand (its capture is cleared), the
// next ticker tries again.
bool make_dib() {
    // `dc` is stored at the very end, after every step has succeeded, so a non-null dc stands for
    // the whole set. The scaled buffer is kept even if a later step fails and is not allocated
    // twice.
    if (picture.dc) return true;
    if (!picture.scaled) picture.scaled = new (std::nothrow) u32[1024 * 256];
    if (!picture.scaled) return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = static_cast<LONG>(tv_width);
    // The negative height asks for a top-down bitmap, so picture.bits starts with the top row. At
    // 32 bits per pixel the rows have no padding between them.
    bi.bmiHeader.biHeight = -static_cast<LONG>(tv_height);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return false;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc || !SelectObject(dc, bitmap)) {
        if (dc) DeleteDC(dc);
        DeleteObject(bitmap);
        return false;
    }
    picture.dc = dc;
    picture.bitmap = bitmap;
    picture.bits = static_cast<u32*>(bits);
    return true;
}

// Right and bottom are exclusive: a bar from 0 to 7 covers rows 0 to 6, and the next one can start
// at 7 without overlap.
void fill(HDC dc, COLORREF c, int l, int t, int r, int b) {
    SetDCBrushColor(dc, c);
    RECT rc{l, t, r, b};
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// Draws with whatever brush and pen are selected. The colour takes effect because
// match_prepare_panel() has selected DC_BRUSH, and there is no outline because it selected
// NULL_PEN.
void polygon(HDC dc, COLORREF c, std::initializer_list<POINT> points) {
    SetDCBrushColor(dc, c);
    Polygon(dc, points.begin(), static_cast<int>(points.size()));
}

constexpr COLORREF navy = RGB(7, 22, 44), off_white = RGB(243, 252, 255), white = RGB(250, 253, 255),
                   dark_blue = RGB(6, 23, 47), pale_blue = RGB(197, 222, 244);

void draw_symbol(HDC dc, const TickerAccent& a, COLORREF accent) {
    switch (a.symbol) {
    case TickerSymbol::yellow_card:
    case TickerSymbol::red_card:
        // The same card shifted 10 right and 9 down, as a shadow. It has to be drawn first so that
        // the card covers most of it.
        polygon(dc, navy, {{82, 134}, {161, 114}, {192, 231}, {113, 252}});
        polygon(dc, accent, {{72, 125}, {151, 105}, {182, 222}, {103, 243}});
        polygon(dc, a.symbol == TickerSymbol::yellow_card ? RGB(255, 235, 122) : RGB(255, 121, 118),
                {{72, 125}, {151, 105}, {155, 121}, {76, 141}});
        break;
    case TickerSymbol::ball: {
        SetDCBrushColor(dc, off_white);
        Ellipse(dc, 52, 101, 197, 246);
        polygon(dc, navy, {{124, 142}, {153, 163}, {142, 197}, {106, 197}, {95, 163}});
        polygon(dc, navy, {{97, 108}, {124, 101}, {151, 108}, {143, 119}, {106, 119}});
        polygon(dc, navy, {{54, 161}, {64, 135}, {79, 138}, {82, 159}, {62, 177}});
        polygon(dc, navy, {{168, 138}, {184, 135}, {195, 161}, {187, 177}, {166, 159}});
        polygon(dc, navy, {{62, 208}, {83, 211}, {101, 229}, {96, 240}, {75, 225}});
        polygon(dc, navy, {{165, 211}, {186, 208}, {174, 225}, {152, 240}, {147, 229}});
        HPEN pen = CreatePen(PS_SOLID, 3, navy);
        // Without a pen the seams are left out and the ball is still shown. The seams run outwards
        // from the five corners of the middle pentagon.
        if (pen) {
            HGDIOBJ old = SelectObject(dc, pen);
            static constexpr POINT from[5] = {{124, 142}, {153, 163}, {142, 197}, {106, 197}, {95, 163}};
            static constexpr POINT to[5] = {{124, 115}, {172, 151}, {162, 219}, {86, 219}, {75, 151}};
            for (int i = 0; i < 5; ++i) {
                MoveToEx(dc, from[i].x, from[i].y, nullptr);
                LineTo(dc, to[i].x, to[i].y);
            }
            // A pen cannot be deleted while it is selected; putting the old one back also restores
            // the null pen that later polygons count on.
            SelectObject(dc, old);
            DeleteObject(pen);
        }
        break;
    }
    case TickerSymbol::flag:
        fill(dc, off_white, 89, 113, 96, 241);
        fill(dc, off_white, 63, 239, 187, 244);
        polygon(dc, accent, {{96, 113}, {190, 139}, {96, 163}});
        break;
    }
}

// A ticker line for the detail log, as UTF-8 (the code page's characters all lie below
// U+10000).
void utf8_of(const char16_t* line, char* out, std::size_t capacity) {
    // A character is written whole or not at all, and each test keeps one byte for the terminator.
    // U+00E4, for example, becomes C3 A4: 0xE4 >> 6 is 3, and its low six bits are 0x24. The
    // capacity must be at least 1.
    std::size_t n = 0;
    for (std::size_t i = 0; i < ticker_slot && line[i]; ++i) {
        const char16_t c = line[i];
        if (c < 0x80) {
            if (n + 1 >= capacity) break;
            out[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            if (n + 2 >= capacity) break;
            out[n++] = static_cast<char>(0xC0 | (c >> 6));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            if (n + 3 >= capacity) break;
            out[n++] = static_cast<char>(0xE0 | (c >> 12));
            out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out[n] = 0;
}

void log_panel(u32 t, const TickerAccent& a) {
    r3_log(log_file, "match panel width=%u serial=%u layout=%s accent=%02x%02x%02x lines=%u\n", t, tv.serial,
           tv.flag ? "score" : "ticker", a.r, a.g, a.b, tv.max + 1);
    for (unsigned i = 0; i <= tv.max && i < ticker_lines; ++i) {
        // One UTF-16 unit takes at most three bytes here, so a full slot and its terminator fit
        // without being cut.
        char text[ticker_slot * 3 + 1];
        utf8_of(tv.line[i], text, sizeof text);
        r3_log(log_file, "match panel line%u=%s\n", i, text);
    }
    r3_log_flush(log_file);
}

}  // namespace

// Draws one line of text in the largest size that fits its box, trying `size` first and then two
// less each time. It returns false when a font cannot be made or measured, or when no size fits.
// An empty text counts as drawn, so a missing line does not cost the panel.
bool tv_label(const char16_t* text, HDC dc, int x, int y, int width, int height, int size, COLORREF colour, bool bold,
              UINT format) {
    const int length = static_cast<int>(ticker_length(text));
    if (length == 0) return true;
    const auto* wide = reinterpret_cast<const wchar_t*>(text);
    for (;;) {
        // A negative height asks for the character height without the internal leading, so the
        // measured extent can be taller than `size`.
        HFONT font = CreateFontW(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
        if (!font) return false;
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent{};
        const bool measured = old && GetTextExtentPoint32W(dc, wide, length, &extent);
        const bool fits = measured && extent.cx <= width - 3 && extent.cy <= height;
        bool drawn = false;
        if (fits) {
            SetTextColor(dc, colour);
            RECT rc{x, y, x + width, y + height};
            drawn = DrawTextW(dc, wide, length, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | format) != 0;
        }
        if (old) SelectObject(dc, old);
        DeleteObject(font);
        if (!measured) return false;
        if (fits) return drawn;
        // Tested after the attempt: from 24 the sizes are 24, 22 and 20, and from 51 the last one
        // tried is 19.
        if (size <= 20) return false;  // the smallest size tried did not fit
        size -= 2;
    }
}

// Makes `scaled` hold the current ticker at width t, and returns true at once when it already
// does, so an unchanged ticker is drawn once and not at every present. Any failure clears
// tv.capturing, which makes the first test here refuse until a capture runs again.
bool match_prepare_panel(u32 t) {
    if (!tv.capturing || !tv.line[0][0]) return false;
    if (picture.scaled && picture.serial == tv.serial && picture.cached == t) return true;
    if (!make_dib()) {
        tv.capturing = false;
        r3_log(log_file, "match panel off: no picture for the panel\n");
        return false;
    }
    HDC dc = picture.dc;
    // GDI may hold drawing back in a batch. It is flushed here before the background is written
    // straight into the bitmap's memory, and again below before tv_scale() reads that memory.
    GdiFlush();
    tv_fill_background(picture.bits);
    SetBkMode(dc, TRANSPARENT);
    // fill() names its brush itself, but polygon() and the ball's Ellipse rely on these two
    // selections. The old objects go back once the drawing is done.
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(DC_BRUSH));
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    const TickerAccent a = ticker_accent(tv.line[0]);
    const COLORREF accent = RGB(a.r, a.g, a.b);
    fill(dc, accent, 0, 0, 1280, 7);
    fill(dc, accent, 0, 7, 12, 320);
    fill(dc, dark_blue, 0, 307, 1280, 320);
    polygon(dc, accent, {{12, 7}, {303, 7}, {287, 64}, {12, 64}});
    fill(dc, RGB(212, 35, 65), 1136, 19, 1244, 55);
    bool ok = tv_label(u"RASENKO FREUNDE TV", dc, 20, 7, 262, 56, 24, dark_blue, true, DT_CENTER) &&
              tv_label(u"LIVE", dc, 1136, 18, 108, 38, 24, white, true, DT_CENTER);
    if (tv.flag) {
        ok = ok && tv_label(tv.line[0], dc, 311, 15, 780, 48, 32, pale_blue, true, DT_CENTER);
        fill(dc, accent, 520, 104, 760, 230);
        ok = ok && tv_label(tv.line[1], dc, 32, 79, 462, 180, 51, white, true, DT_CENTER) &&
             tv_label(tv.line[2], dc, 526, 108, 228, 114, 80, dark_blue, true, DT_CENTER) &&
             tv_label(tv.line[3], dc, 785, 79, 460, 180, 51, white, true, DT_CENTER);
    } else {
        draw_symbol(dc, a, accent);
        const TickerRows rows = ticker_rows(tv);
        const TickerRow& first = rows.row[0];
        ok = ok && tv_label(tv.line[0], dc, first.x, first.y, first.width, first.height, first.size, white, true, DT_LEFT);
        if (rows.separator) {
            // A thin line two pixels high, then a thicker accent piece over its first 112 pixels;
            // the order keeps the accent on top.
            fill(dc, RGB(65, 103, 145), 260, rows.separator_y + 77, 1238, rows.separator_y + 79);
            fill(dc, accent, 260, rows.separator_y + 76, 372, rows.separator_y + 80);
        }
        for (unsigned i = 1; ok && i < rows.count; ++i) {
            const TickerRow& r = rows.row[i];
            ok = tv_label(tv.line[r.line], dc, r.x, r.y, r.width, r.height, r.size, pale_blue, false, DT_LEFT);
        }
    }
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    GdiFlush();
    // One text that cannot be drawn drops the whole panel, so a half-filled picture is never
    // scaled. The cache key is written after this point and still describes what `scaled` holds.
    if (!ok) {
        tv.capturing = false;
        r3_log(log_file, "match panel off: a text of the ticker could not be drawn\n");
        return false;
    }
    tv_scale(picture.bits, t, picture.scaled);
    picture.serial = tv.serial;
    picture.cached = t;
    log_panel(t, a);
    return true;
}

// Null until the first panel picture has been started; after that the same buffer every time,
// rewritten in place by match_prepare_panel().
const std::uint32_t* match_panel_pixels() { return picture.scaled; }

void match_compose(NativePicture& pic) {
    // A panel is placed only for a draw of an accepted module.
    if (panel.width == 0 || !pic.pixels) return;
    if (!match_panel_fits(panel, pic.width, pic.height)) return;
    if (!match_prepare_panel(static_cast<u32>(panel.width))) return;
    tv_compose(picture.scaled, panel, pic.pixels, pic.width, pic.height);
}

std::uint32_t match_draw_code() { return draw.code; }

void match_bitmap_drawn(u32 object, u32 source, u32 clip_mode, const u32* args, bool hardware) {
    // Placement is taken from the module's own bitmap draw, recognised by code 1, and just when it
    // goes through hardware with clip mode 1. A placement of width 0 leaves the earlier panel in
    // force.
    if (draw.code != 1 || !hardware || clip_mode != 1) return;
    NativeTexture dst, src;
    if (!renderer_record(object, &dst, false) || !renderer_record(source, &src, false)) return;
    const MatchPanel p = match_place_panel(dst.width, dst.height, static_cast<std::int32_t>(args[0]),
                                           static_cast<std::int32_t>(args[1]), src.width, src.height);
    if (p.width) panel = p;
}


// ---- the labels -------------------------------------------------------------------------

namespace {

// Scaled copies of the module's glyph textures, made with the renderer and kept: a label's
// glyphs come back every frame. An entry is used again only while its source still holds
// the same pixels (the game may write a glyph texture through a lock); the oldest entry
// makes room when all are taken.
struct ScaledGlyph {
    u32 source = 0, texture = 0;
    u32 width = 0, height = 0;  // the scaled size
    u32 flags = 0, key = 0;
    std::uint64_t hash = 0;
};
constexpr unsigned glyph_capacity = 256;
ScaledGlyph glyph_cache[glyph_capacity];
// The next slot to give up, going round from 255 to 0. Slots are filled in this order, which is
// what makes the one replaced the oldest.
unsigned glyph_next = 0;
bool glyph_failure_logged = false;

// Returns a copy of `source` at the given size, from the cache or newly made, or 0 on failure. The
// source stays locked from the hash to the end of the scaling because both read its pixels, and
// every way out unlocks it.
u32 scaled_glyph(u32 source, const NativeTexture& t, u32 width, u32 height) {
    LockedPixels lock;
    if (!renderer_lock(source, 1, &lock)) return 0;
    if (!lock_matches(t, lock)) {
        renderer_unlock(source);
        return 0;
    }
    std::uint64_t hash = fnv1a_basis;
    // Row by row over width * 4 bytes, so the padding between the end of a row and the pitch does
    // not change the hash.
    for (u32 y = 0; y < t.height; ++y) hash = fnv1a(lock.rows + static_cast<std::size_t>(y) * lock.pitch, t.width * 4u, hash);
    ScaledGlyph* reuse = nullptr;
    for (ScaledGlyph& g : glyph_cache) {
        // The size is part of the match, so one source can have several entries when labels need
        // it at different sizes.
        if (g.source != source || g.width != width || g.height != height || !g.texture) continue;
        if (g.hash == hash && g.flags == t.flags && g.key == t.color_key) {
            renderer_unlock(source);
            return g.texture;
        }
        reuse = &g;  // the same glyph texture with other pixels now: made again in place
    }
    if (!reuse) {
        reuse = &glyph_cache[glyph_next];
        glyph_next = (glyph_next + 1) % glyph_capacity;
        // The old copy is released before the entry is cleared, since the entry holds the one
        // handle to it.
        if (reuse->texture) renderer_release(reuse->texture);
        *reuse = ScaledGlyph{};
        reuse->texture = renderer_create(width, height, t.flags);
    }
    bool ok = reuse->texture != 0;
    LockedPixels out;
    if (ok) ok = renderer_lock(reuse->texture, 2, &out);
    if (ok) {
        // The renderer may hand out a larger surface than asked for, but never may the scaler
        // write past a smaller one, so size and pitch are checked first.
        ok = out.width >= width && out.height >= height && out.pitch >= width * 4;
        if (ok)
            match_scale_glyph(lock.rows, t.width, t.height, lock.pitch, const_cast<unsigned char*>(out.rows), width, height,
                              out.pitch);
        renderer_unlock(reuse->texture);
    }
    renderer_unlock(source);
    // A failure gives up the whole entry, also one that was being remade in place, so no stale
    // pixels can be found under its key.
    if (!ok) {
        if (reuse->texture) renderer_release(reuse->texture);
        *reuse = ScaledGlyph{};
        return 0;
    }
    // A record the renderer made for us: its colour key follows the glyph's.
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(reuse->texture + 8)), &t.color_key, 4);
    reuse->source = source;
    reuse->width = width;
    reuse->height = height;
    reuse->flags = t.flags;
    reuse->key = t.color_key;
    reuse->hash = hash;
    return reuse->texture;
}

// A 32-bit word of the renderer's own data, at an offset from the layout. It is a reference, so
// assigning to it changes the renderer's state directly; sgl.base must have been set by the
// attachment.
u32& renderer_state(u32 offset) { return *reinterpret_cast<u32*>(static_cast<std::uintptr_t>(sgl.base + offset)); }

}  // namespace

// Draws one glyph of a recognised label at its new place and size. False means nothing was drawn
// and the renderer's state is as it was, so the caller has to let the game's own draw go ahead;
// `result` is written just when it returns true.
bool match_label_draw(unsigned row, u32 object, u32 source, const u32* args, bool hardware, bool known_object,
                      bool known_source, u32* result) {
    if (draw.code < 4 || draw.code > 6 || !hardware) return false;
    NativeTexture dst, src;
    if (!renderer_record(object, &dst, known_object) || !renderer_record(source, &src, known_source)) return false;
    if (dst.width < 640 || dst.width > 4096 || dst.height < 480 || dst.height > 3072) return false;
    // Glyphs of 32-bit pixels only; a palette glyph keeps the game's own drawing.
    if (src.bytes_per_pixel != 4) return false;
    LabelScreen screen;
    screen.m = static_cast<std::int32_t>(dst.width);
    screen.v = static_cast<std::int32_t>(dst.height);
    if (panel.width) screen.ticker = LabelRect{panel.x, panel.y, panel.width, panel.height};
    const LabelGlyph g = match_label_glyph(label_places, label, screen, static_cast<std::int32_t>(args[0]),
                                           static_cast<std::int32_t>(args[1]), static_cast<std::int32_t>(src.width),
                                           static_cast<std::int32_t>(src.height));
    if (!g.ok) return false;
    // A glyph that keeps its size is drawn from the game's texture, which spares a lock, a hash
    // and a cache entry.
    const u32 scaled = static_cast<u32>(g.width) == src.width && static_cast<u32>(g.height) == src.height
                           ? source
                           : scaled_glyph(source, src, static_cast<u32>(g.width), static_cast<u32>(g.height));
    if (!scaled) {
        if (!glyph_failure_logged) {
            glyph_failure_logged = true;
            r3_log(log_file, "match labels: a glyph could not be scaled; drawn as the game drew it\n");
        }
        return false;
    }
    const SglLayout& l = sgl.layout;
    // The source, clip mode and clip rectangle are the game's. There is no return between here and
    // the restore below, and one added there would leave the game drawing with the label's
    // settings.
    const u32 saved_source = renderer_state(l.blit_source), saved_mode = renderer_state(l.clip_mode);
    std::int32_t saved_clip[4];
    std::memcpy(saved_clip, &renderer_state(l.clip_rect), 16);
    // The clip rectangle around the label, within the game's own when it clips.
    std::int32_t clip[4] = {g.clip.x, g.clip.y, g.clip.x + g.clip.width, g.clip.y + g.clip.height};
    // The two rectangles are intersected: a label from 100 to 300 inside a game clip from 150 to
    // 280 is drawn from 150 to 280. With the game's clipping off, its old rectangle is ignored.
    if (saved_mode & 1u) {
        if (saved_clip[0] > clip[0]) clip[0] = saved_clip[0];
        if (saved_clip[1] > clip[1]) clip[1] = saved_clip[1];
        if (saved_clip[2] < clip[2]) clip[2] = saved_clip[2];
        if (saved_clip[3] < clip[3]) clip[3] = saved_clip[3];
    }
    renderer_state(l.blit_source) = scaled;
    renderer_state(l.clip_mode) = saved_mode | 1u;
    std::memcpy(&renderer_state(l.clip_rect), clip, 16);
    // A copy, because the position is replaced for each draw while the caller's arguments stay
    // untouched. `args` must have eight readable words.
    u32 a[8];
    std::memcpy(a, args, sizeof a);
    if (g.shadow && sgl.match_color) {
        // The shadow one pixel right and down, in 0x121A20 at half the current alpha.
        const auto set_color = reinterpret_cast<int(__cdecl*)(u32)>(sgl.match_color);
        const u32 current = renderer_state(l.constant_color);
        set_color(match_shadow_color(current));
        a[0] = static_cast<u32>(g.x + 1);
        a[1] = static_cast<u32>(g.y + 1);
        sgl_call_routine(sgl_routine[row], object, a);
        // The colour goes back before the glyph itself is drawn, otherwise the glyph would come
        // out in the shadow's colour.
        set_color(current);
    }
    a[0] = static_cast<u32>(g.x);
    a[1] = static_cast<u32>(g.y);
    *result = sgl_call_routine(sgl_routine[row], object, a);
    renderer_state(l.blit_source) = saved_source;
    renderer_state(l.clip_mode) = saved_mode;
    std::memcpy(&renderer_state(l.clip_rect), saved_clip, 16);
    return true;
}

// Drops every copy made from this texture, and an entry whose copy is the texture itself. The loop
// does not stop at the first hit, because one source may be cached at several sizes.
void match_glyphs_forget(u32 texture) {
    for (ScaledGlyph& g : glyph_cache)
        if (g.texture && (g.source == texture || g.texture == texture)) {
            renderer_release(g.texture);
            g = ScaledGlyph{};
        }
}

void match_glyphs_forget_all() {
    for (ScaledGlyph& g : glyph_cache)
        if (g.texture) renderer_release(g.texture);
    for (ScaledGlyph& g : glyph_cache) g = ScaledGlyph{};
    glyph_next = 0;
}

unsigned match_glyphs_kept() {
    unsigned n = 0;
    for (const ScaledGlyph& g : glyph_cache) n += g.texture != 0;
    return n;
}

const MatchNames& match_label_places() { return label_places; }

const TickerText& match_ticker() { return tv; }
MatchPanel match_current_panel() { return panel; }

void match_set_for_test(const TickerText& text, const MatchPanel& p) {
    tv = text;
    panel = p;
}

// Runs for each observed export call, before the draw it describes. `frame` points at the return
// address on the game's stack.
void match_observe(unsigned index, const std::uint32_t* frame) {
    // Cleared before anything else, so a call that is not recognised cannot inherit the code of
    // the one before it.
    draw.code = 0;
    CallKinds& k = kinds();
    // A new 3D scene: the module is looked up here, ahead of the `accepted` test that this look-up
    // feeds, and the labels and the panel of the last scene are dropped.
    if (static_cast<int>(index) == k.begin3d) {
        recognise();
        label_places.count = 0;
        panel.width = 0;
        return;
    }
    // The index is bounded before classify() uses it on the site table and the export names.
    if (!adapter.accepted || !frame || index >= export_count) return;
    classify(index, frame);
}

// Ends the ticker at hand and takes its panel off the screen. The picture buffers and the scaled
// glyphs are kept.
void match_clear_text() {
    ticker_clear(tv);
    tv.capturing = false;
    panel.width = 0;
}
