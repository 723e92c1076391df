/*
 * Runs the overlay inside the game: for a frame about to be presented it returns the frame
 * untouched, the composed line-up, or that line-up with a dragged card or popup over it. The
 * choice rests on reads of the game's memory and on shared state that ties the composed picture to
 * its cards, radius and source frame. Two DIB sections let a new picture be finished and confirmed
 * while the old one stays valid. Pointer positions are mapped back onto the game's own cards, and
 * a short timer asks for a repaint once the game has stopped drawing.
 */
#include "shim/lineup/lineup_shell.h"

#include "shim/assets/sprite_override.h"
#include "shim/assets/texture_pixels.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/display.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/game_memory.h"
#include "shim/lineup/lineup_colours.h"
#include "shim/lineup/lineup_draw.h"
#include "shim/pipeline/present.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr std::uint32_t popup_class = 0x827154, dialog_class = 0x83349C;
constexpr std::uint32_t drag_outline = 0x68DFDA;
constexpr std::size_t picture_pixels = static_cast<std::size_t>(lu_width) * lu_height;
constexpr std::size_t picture_bytes = picture_pixels * sizeof(std::uint32_t);
constexpr std::int32_t neutral_x = 9, neutral_y = 25;  // a logical point on no control

// Two DIB sections: one holds lu_shown, the other takes the next composition.
struct Gdi {
    bool tried = false, ok = false;
    HDC dc[2] = {};
    HBITMAP bitmap[2] = {};
    std::uint32_t* bits[2] = {};
    HFONT font[6] = {};
};

// window, visible and radius, together with composed_from, describe the picture in section
// `shown`. lineup_present replaces them together, and they must not be used while have_shown is
// false.
struct State {
    bool on = false;
    std::uint32_t window = 0;  // lu_window
    LuSlot visible[lu_slot_count];  // lu_visible
    int radius = 0;                 // the figures' radius in lu_shown
    int shown = 0;                  // the DIB section holding lu_shown
    bool have_shown = false;
    bool showing = false;  // the last picture handed out was lu_shown
    // Set where an identical frame does not prove that the cards are unchanged: lineup_present
    // then skips that shortcut and reads the cards again.
    bool stale = false;    // the next present composes afresh
    unsigned composed = 0;
    // Drag: lu_source, lu_actor, the last drawn place, lu_duplicate.
    int source = -1;
    std::uint32_t actor = 0;
    int drag_x = 0, drag_y = 0;
    bool drag_drawn = false, duplicate = false;
    std::int32_t pointer_x = -1, pointer_y = -1;  // the last logical pointer position
    // lineup_timer with its tick count, last root flag and last epoch.
    UINT_PTR timer = 0;
    unsigned ticks = 0;
    bool last_root = false;
    std::uint32_t last_epoch = 0;
    LuChecks checks, colour_checks;
    bool files_read = false, flags_loaded = false;
    LuPalettes palettes;
};

State st;
// Grows with each present made while the overlay is on and `presenting` is 1. The timer compares
// two readings to learn whether the game is still drawing.
std::atomic<std::uint32_t> epoch{0};  // lineup_epoch
Gdi gdi;
std::uint32_t pitch[lu_pitch_rows * lu_pitch_columns];
bool pitch_drawn = false;
// Shared by the drag and the popup picture. A drag updates it in small pieces and relies on what
// it left here, so the popup path has to end the drag.
std::uint32_t moving[picture_pixels];        // lu_moving
std::uint32_t composed_from[picture_pixels];  // the frame lu_shown was composed over
std::uint32_t flags[lu_flag_count * lu_flag_pixels];
LuFigureCache figures;
// `fresh` takes the cards of the present being worked on and is copied to st.visible once the
// picture is confirmed; `probe` keeps lineup_snapshot from overwriting it.
LuSlot fresh[lu_slot_count], probe[lu_slot_count];

const LuBuildData* test_data = nullptr;
bool (*test_keyboard)() = nullptr;
wchar_t test_folder[MAX_PATH] = {};

const LuBuildData& data() { return test_data ? *test_data : lu_recorded(); }
bool keyboard_ok() { return test_keyboard ? test_keyboard() : keyboard_nav_verified(); }
bool supported() {
    const LuBuildData& d = data();
    return lu_supported(st.checks, keyboard_ok(), game_read, d.checks, d.check_count);
}
// The keyboard condition is passed as met, so the club colours depend on their own regions alone.
bool colours_supported() {
    const LuBuildData& d = data();
    return lu_supported(st.colour_checks, true, game_read, d.colours, d.colour_count);
}

const std::uint32_t* shown_pixels() { return gdi.bits[st.shown]; }

// The pixels and st.visible stay as they are; clearing window and have_shown keeps them from being
// used.
void drop_picture() {
    st.window = 0;
    st.have_shown = st.showing = false;
    st.source = -1;
    st.actor = 0;
    st.drag_drawn = st.duplicate = false;
}

// ---- files of the game folder ----------------------------------------------------------

bool game_folder(wchar_t* out, std::size_t size) {
    if (test_folder[0]) {
        if (std::wcslen(test_folder) + 1 >= size) return false;
        std::wcscpy(out, test_folder);
    } else {
        const DWORD n = GetModuleFileNameW(nullptr, out, static_cast<DWORD>(size));
        // A result that fills the buffer means a truncated path and counts as a failure.
        if (n == 0 || n >= size) return false;
        wchar_t* slash = std::wcsrchr(out, L'\\');
        if (!slash) return false;
        // Keeps the backslash, since read_files appends relative paths directly.
        slash[1] = 0;
    }
    const std::size_t n = std::wcslen(out);
    if (n && out[n - 1] != L'\\' && n + 1 < size) out[n] = L'\\', out[n + 1] = 0;
    return true;
}

// The whole file when it has exactly `size` bytes.
bool read_exact(const wchar_t* path, std::vector<unsigned char>& bytes, std::size_t size) {
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length{};
    bool ok = GetFileSizeEx(f, &length) && static_cast<std::uint64_t>(length.QuadPart) == size;
    if (ok) {
        bytes.resize(size);
        std::size_t done = 0;
        // Reads in pieces of 1 MiB: 1,652,558 bytes take one of 1,048,576 and one of 603,982. A
        // short read ends the loop as a failure.
        while (ok && done < size) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(size - done < (1u << 20) ? size - done : (1u << 20));
            ok = ReadFile(f, bytes.data() + done, want, &got, nullptr) && got == want;
            done += got;
        }
    }
    CloseHandle(f);
    return ok;
}

// The palette files and the flag archive, read once.
void read_files() {
    if (st.files_read) return;
    // Set before the first attempt, so absent files are not looked for again at each composition;
    // lineup_use_build clears it.
    st.files_read = true;
    wchar_t folder[MAX_PATH], path[MAX_PATH + 40];
    if (!game_folder(folder, MAX_PATH)) return;
    std::vector<unsigned char> bytes;
    unsigned palettes = 0;
    for (unsigned n = 0; n < lu_palette_count; ++n) {
        std::swprintf(path, sizeof path / sizeof path[0], L"%lsPalette\\pal%02u_viper.pal", folder, n);
        // A palette that is absent or of another size just loses its valid flag; the others still
        // load.
        st.palettes.valid[n] = read_exact(path, bytes, lu_palette_file_size) &&
                               lu_palette_colour(bytes.data(), bytes.size(), st.palettes.colour[n]);
        palettes += st.palettes.valid[n];
    }
    std::swprintf(path, sizeof path / sizeof path[0], L"%lsArchives\\flaggen.cpr", folder);
    const LuBuildData& d = data();
    // Without the recorded offsets and CRC-32 the archive is not even opened, and the cards are
    // drawn without flags.
    st.flags_loaded = d.flags && read_exact(path, bytes, lu_flag_archive_size) &&
                      lu_load_flags(bytes.data(), bytes.size(), d.flag_crc, d.flag_offsets, flags);
    r3_log(log_file, "lineup files palettes=%u flags=%d\n", palettes, st.flags_loaded ? 1 : 0);
}

// ---- GDI -----------------------------------------------------------------------------------

bool gdi_ready() {
    // There is one attempt per process. After a failure, a present that would need a new picture
    // returns the game's frame.
    if (gdi.tried) return gdi.ok;
    gdi.tried = true;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = lu_width;
    info.bmiHeader.biHeight = -lu_height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
        void* bits = nullptr;
        gdi.dc[k] = CreateCompatibleDC(nullptr);
        gdi.bitmap[k] = gdi.dc[k] ? CreateDIBSection(gdi.dc[k], &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        gdi.bits[k] = static_cast<std::uint32_t*>(bits);
        // Each bitmap stays selected in its own context, so text drawn there lands in the same
        // memory that `bits` points to.
        ok = gdi.bitmap[k] && bits && SelectObject(gdi.dc[k], gdi.bitmap[k]);
        if (ok) SetBkMode(gdi.dc[k], TRANSPARENT);
    }
    // Bold anti-aliased Arial of 17, 15, 13 and 11 pixels, and narrow ones of 13 and 11.
    const int heights[6] = {17, 15, 13, 11, 13, 11}, widths[6] = {0, 0, 0, 0, 6, 5};
    for (int k = 0; k < 6 && ok; ++k) {
        // A negative height asks for the character height without internal leading, and width 0
        // leaves the width to the font's own proportions.
        gdi.font[k] = CreateFontW(-heights[k], widths[k], 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                  DEFAULT_PITCH | FF_SWISS, L"Arial");
        ok = gdi.font[k] != nullptr;
    }
    gdi.ok = ok;
    if (!ok) r3_log(log_file, "lineup gdi failed error=%lu\n", GetLastError());
    return ok;
}

// The next smaller font of a name that does not fit: 17 -> 15 -> 13 -> 11, narrow 13 -> 11.
int smaller(int font) { return font == 3 || font == 5 ? -1 : font + 1; }

void draw_text(void* context, const LuText& t) {
    HDC dc = *static_cast<HDC*>(context);
    if (!t.text || !t.length || t.width <= 0 || t.height <= 0) return;
    int font = t.font < 0 || t.font > 5 ? 0 : t.font;
    const int length = static_cast<int>(t.length);
    if (t.shrink) {
        for (;;) {
            SIZE size{};
            SelectObject(dc, gdi.font[font]);
            // A name in font 1 goes from 15 to 13 to 11 pixels and then stops; if it is still too
            // wide, DrawTextW adds the ellipsis.
            if (!GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(t.text), length, &size) ||
                size.cx <= t.width || smaller(font) < 0)
                break;
            font = smaller(font);
        }
    }
    SelectObject(dc, gdi.font[font]);
    // The pictures keep red in the third byte, a COLORREF keeps it in the lowest, so the channels
    // are taken apart.
    SetTextColor(dc, RGB((t.colour >> 16) & 0xFF, (t.colour >> 8) & 0xFF, t.colour & 0xFF));
    RECT r{t.x, t.y, t.x + t.width, t.y + t.height};
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(t.text), length, &r,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
}

// ---- the game's objects ----------------------------------------------------------------------

std::uint32_t word(std::uint32_t address) { return lu_word(game_read, address); }

// Returns false when the screen pointer is 0 or the read fails, which keeps an unknown capture
// apart from capture 0.
bool capture_of(std::uint32_t& capture) {
    const std::uint32_t screen = word(lu_screen_pointer);
    return screen && game_read(screen + lu_capture_offset, &capture, 4);
}

// The game's front object and the mouse capture, read once per present.
struct Front {
    std::uint32_t ui = 0, object = 0, capture = 0;
    bool capture_read = false;
};
Front read_front() {
    Front f;
    f.ui = word(lu_root_pointer);
    f.object = lu_front(game_read, f.ui);
    f.capture_read = capture_of(f.capture);
    return f;
}

// A line-up screen: its class and a non-zero id (one read of both).
bool lineup_screen(std::uint32_t object, std::uint32_t& id) {
    unsigned char head[36];
    if (!object || !game_read(object, head, sizeof head)) return false;
    std::uint32_t cls = 0;
    // The class lies at offset 0 and the id at 32. `id` keeps its old value when the read above
    // fails.
    std::memcpy(&cls, head, 4);
    std::memcpy(&id, head + 32, 4);
    return cls == lu_screen_class && id != 0;
}

// What lies in front of a composed line-up `window`.
enum class Over {
    none,       // compose afresh (or nothing to keep)
    unchanged,  // the line-up itself holds the mouse, or a card beyond the pitch: lu_shown as it is
    popup,      // a compatible object over it: lu_shown with the object's place from the live frame
};

Over over(std::uint32_t window, const Front& f, std::int32_t* rect) {
    std::uint32_t id = 0;
    if (!f.object || !f.capture_read || !lineup_screen(window, id)) return Over::none;
    // With the line-up itself in front, only a capture by its own id keeps the picture here;
    // otherwise lineup_present goes on to compare the frame.
    if (f.object == window) return f.capture == id ? Over::unchanged : Over::none;
    // Another object in front counts only when the lookup through the word at ui + 4 leads back to
    // this window.
    if (lu_front(game_read, word(f.ui + 4)) != window) return Over::none;
    const std::uint32_t front = f.object;
    const std::uint32_t cls = word(front), parent = word(front + 80);
    const bool card = cls == lu_card_class && parent == window;
    const bool popup = cls == popup_class;
    const bool dialog = cls == dialog_class && parent == window;
    if (!card && !popup && !dialog) return Over::none;
    std::int32_t r[4];
    if (!game_read(front + 84, r, sizeof r)) return Over::none;
    // A card 99 wide and 24 high just fits 640 x 480 at left 541 and top 456. Past both it sticks
    // out of the screen, so this test has to come before the bounds check, which would refuse it.
    if (card && r[0] > 541 && r[1] > 456) return Over::unchanged;
    if (!(r[0] < r[2] && r[2] <= 640 && r[1] < r[3] && r[3] <= 480)) return Over::none;
    // Popups are accepted with this one rectangle; the same class at another place or size counts
    // as none.
    if (popup && !(r[0] == 60 && r[1] == 30 && r[2] == 580 && r[3] == 450)) return Over::none;
    if (card && (r[2] - r[0] != 99 || r[3] - r[1] != 24)) return Over::none;
    if (rect) std::memcpy(rect, r, sizeof r);
    return Over::popup;
}

// Clips each pixel against both pictures, so either rectangle may hang over an edge.
void copy_rect(const std::uint32_t* from, int fx, int fy, std::uint32_t* to, int tx, int ty, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const int sy = fy + y, dy = ty + y;
        if (sy < 0 || sy >= lu_height || dy < 0 || dy >= lu_height) continue;
        for (int x = 0; x < w; ++x) {
            const int sx = fx + x, dx = tx + x;
            if (sx >= 0 && sx < lu_width && dx >= 0 && dx < lu_width) to[dy * lu_width + dx] = from[sy * lu_width + sx];
        }
    }
}

void outline(std::uint32_t* picture, const LuSlot& s) {
    for (int k = 0; k < 2; ++k) {
        // Two nested lines, 1 and 2 pixels outside the card, so the card's own pixels stay
        // untouched.
        const int x0 = s.x - 1 - k, y0 = s.y - 1 - k, x1 = s.x + s.width + k, y1 = s.y + s.height + k;
        for (int x = x0; x <= x1; ++x)
            for (int y : {y0, y1})
                if (x >= 0 && x < lu_width && y >= 0 && y < lu_height) picture[y * lu_width + x] = drag_outline;
        for (int y = y0; y <= y1; ++y)
            for (int x : {x0, x1})
                if (x >= 0 && x < lu_width && y >= 0 && y < lu_height) picture[y * lu_width + x] = drag_outline;
    }
}

// Any difference leads to a new composition. The whole name buffer is compared, so differing bytes
// after the terminator cost an extra composition but cannot leave an old name on show.
bool same_slot(const LuSlot& a, const LuSlot& b) {
    return a.used == b.used && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.left == b.left && a.top == b.top && a.text_card == b.text_card && a.club == b.club &&
           a.shirt == b.shirt && a.second == b.second && a.pattern == b.pattern && a.club_colours == b.club_colours &&
           a.position == b.position && a.value == b.value && a.number == b.number && a.nation == b.nation &&
           a.player == b.player && a.portrait_id == b.portrait_id && a.portrait == b.portrait &&
           std::memcmp(a.name, b.name, sizeof a.name) == 0;
}

// The logical cursor position of a drag: where the pointer was at the last message the game's
// thread took (GetMessagePos costs 0.1 us under Wine, GetCursorPos 50 to 240 us, a call into
// the server), else the last position the pointer tracking saw.
void cursor(std::int32_t& x, std::int32_t& y) {
    x = st.pointer_x, y = st.pointer_y;
    const DWORD at = GetMessagePos();
    // Screen coordinates are negative on a monitor left of or above the primary one, hence the
    // signed casts.
    POINT p{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    std::int32_t lx = 0, ly = 0;
    if (game_window && ScreenToClient(game_window, &p) && display_map_window_client(game_window, p.x, p.y, &lx, &ly))
        x = lx, y = ly;
}

void end_drag() {
    st.source = -1;
    st.actor = 0;
    st.drag_drawn = st.duplicate = false;
}

void CALLBACK timer_proc(HWND, UINT, UINT_PTR id, DWORD) {
    // KillTimer leaves messages that are already queued, so a late one is told by its id and
    // ignored.
    if (id == st.timer) lineup_tick();
}

}  // namespace

// ---- the overlay ------------------------------------------------------------------------------

namespace {

// Returns the drag picture, or null when no card is being dragged and the caller should go on. The
// front object has to be a card of this window while the mouse is captured; the player number read
// from it picks the slot in st.visible. After the first picture just the card's old and new places
// are redrawn.
const std::uint32_t* drag(const Front& f) {
    if (!st.on || !st.window || !st.have_shown) return nullptr;
    const std::uint32_t front = f.object;
    std::uint16_t player = 0;
    if (!front || front == st.window || !f.capture_read || f.capture == 0 || word(front) != lu_card_class ||
        word(front + 80) != st.window || !game_read(front + 218, &player, 2)) {
        end_drag();
        return nullptr;
    }
    int slot = -1;
    for (unsigned i = 0; i < lu_slot_count && slot < 0; ++i)
        if (st.visible[i].used && st.visible[i].player == player) slot = static_cast<int>(i);
    if (slot < 0) {
        end_drag();
        return nullptr;
    }
    const LuSlot& s = st.visible[slot];
    const std::uint32_t* shown = shown_pixels();
    // A new drag starts from a full copy of the shown picture, in which the source card keeps its
    // place and gets the outline.
    if (st.source != slot || st.actor != front) {
        std::memcpy(moving, shown, picture_bytes);
        outline(moving, s);
        st.source = slot;
        st.actor = front;
        st.drag_drawn = false;
    }
    std::int32_t px = 0, py = 0;
    cursor(px, py);
    // The card is centred on the pointer and then kept inside the picture: one that is 150 wide
    // starts at 874 at most.
    int x = hd(px) - s.width / 2, y = hd(py) - s.height / 2;
    x = x < 0 ? 0 : (x > lu_width - s.width ? lu_width - s.width : x);
    y = y < 0 ? 0 : (y > lu_height - s.height ? lu_height - s.height : y);
    // The card has not moved, so the picture handed out before still holds; `duplicate` reports
    // this through lineup_state.
    if (st.drag_drawn && x == st.drag_x && y == st.drag_y) {
        st.duplicate = true;
        return moving;
    }
    if (st.drag_drawn) {
        // The card's previous place gets its pixels back, and the outline, which it may have covered.
        copy_rect(shown, st.drag_x, st.drag_y, moving, st.drag_x, st.drag_y, s.width, s.height);
        outline(moving, s);
    }
    // The card is taken from the shown picture, where it is complete; in `moving` its original
    // place may be covered by the dragged copy.
    copy_rect(shown, s.x, s.y, moving, x, y, s.width, s.height);
    st.drag_x = x, st.drag_y = y;
    st.drag_drawn = true;
    st.duplicate = false;
    return moving;
}

}  // namespace

const std::uint32_t* lu_drag() { return drag(read_front()); }

// Answers 1 where over() would let lineup_present reuse its picture for this root, without
// building anything.
int lu_transfer(std::uint32_t root) {
    if (!st.on || holding_frame || !root || !supported()) return 0;
    return over(root, read_front(), nullptr) != Over::none ? 1 : 0;
}

// The cheaper answers come first: the untouched frame, a drag, a popup, an identical frame,
// identical cards, and last a new composition. A new picture takes over the state only after the
// root has been confirmed, so an early return cannot pair the old picture with new cards.
const std::uint32_t* lineup_present(const std::uint32_t* frame) {
    st.showing = false;
    if (!frame || !st.on) return frame;
    if (presenting.load() == 1) epoch.fetch_add(1);
    if (holding_frame || !supported()) return frame;
    const Front f = read_front();
    // Comes before over(), which would treat a dragged card as a popup and show it as the game's
    // frame has it.
    if (const std::uint32_t* d = drag(f)) return d;
    if (st.window && st.have_shown) {
        std::int32_t r[4];
        const Over o = over(st.window, f, r);
        if (o == Over::unchanged) {
            st.showing = true;
            return shown_pixels();
        }
        if (o == Over::popup) {
            std::memcpy(moving, shown_pixels(), picture_bytes);
            // `moving` has just been overwritten, so a later drag has to begin with a new copy.
            end_drag();
            const int x = hd(r[0]), y = hd(r[1]);
            copy_rect(frame, x, y, moving, x, y, hd(r[2]) - x, hd(r[3]) - y);
            return moving;
        }
    }
    // The game draws every change of its screen into its frame: the same frame over the same
    // line-up root is the shown picture, without reading the cards again.
    std::uint32_t id = 0;
    if (st.window && st.have_shown && !st.stale && f.object == st.window && f.capture_read && f.capture == 0 &&
        std::memcmp(frame, composed_from, picture_bytes) == 0 && lineup_screen(st.window, id)) {
        st.showing = true;
        return shown_pixels();
    }
    // The line-up root from the reads above (the rule of lu_root), its cards, and after the
    // composition the root once more (step 5 below).
    const bool is_root = f.object && f.capture_read && f.capture == 0 && lineup_screen(f.object, id);
    const std::uint32_t root = is_root && lu_read_slots(game_read, f.object, fresh, sprite_lineup_portrait) ? f.object : 0;
    // Without a line-up root, or when the frame does not show the pitch, the old picture is given
    // up and the game's frame goes out.
    if (!root || !lu_pitch_visible(frame)) {
        drop_picture();
        return frame;
    }
    // Has to precede lu_club_colours, which takes the palettes; repeated calls return at once.
    read_files();
    lu_club_colours(game_read, colours_supported(), root, st.palettes, fresh);
    // After a deferred update the cards may say what the frame does not show yet.
    bool same = st.window == root && st.have_shown;
    for (unsigned i = 0; same && i < lu_slot_count; ++i) same = same_slot(fresh[i], st.visible[i]);
    if (same && std::memcmp(frame, composed_from, picture_bytes) == 0) {
        // The cards were read again and agree, so the identical-frame shortcut may be used from
        // the next present on.
        st.stale = false;
        st.showing = true;
        return shown_pixels();
    }
    if (!gdi_ready()) return frame;
    if (!pitch_drawn) {
        lu_pitch(pitch);
        pitch_drawn = true;
    }
    // Works in the section that is not on show, which keeps the shown picture whole if the root
    // check below fails.
    const int work = st.have_shown ? 1 - st.shown : st.shown;
    if (same) {
        // Only the game's frame changed: the cards with their texts are those of lu_shown.
        lu_compose(frame, gdi.bits[work], fresh, pitch, figures, nullptr, nullptr, st.flags_loaded ? flags : nullptr);
        // Without a sink the cards come out with no texts; copying the finished rectangles brings
        // the texts back without GDI text calls.
        for (const LuSlot& s : fresh)
            if (s.used) copy_rect(shown_pixels(), s.x, s.y, gdi.bits[work], s.x, s.y, s.width, s.height);
    } else {
        lu_compose(frame, gdi.bits[work], fresh, pitch, figures, draw_text, &gdi.dc[work],
                   st.flags_loaded ? flags : nullptr);
        // GDI may batch its calls; the flush gets the texts into the section before its pixels are
        // read directly.
        GdiFlush();
    }
    ++st.composed;
    // The game may have changed its screen during the composition. The previous picture and
    // st.visible are then still a matching pair.
    if (lu_root(game_read, true) != root) return frame;
    st.shown = work;
    st.have_shown = true;
    std::memcpy(st.visible, fresh, sizeof fresh);
    st.radius = lu_layout_radius(st.visible);
    st.window = root;
    st.stale = false;
    // A drag picture in `moving` was built from the previous picture and must not be continued.
    end_drag();
    std::memcpy(composed_from, frame, picture_bytes);
    st.showing = true;
    return shown_pixels();
}

void lu_pointer(std::int32_t& x, std::int32_t& y) {
    // Stored before the early returns and the mapping, because cursor() falls back on the real
    // position.
    st.pointer_x = x, st.pointer_y = y;
    // Only over lu_shown itself: while the game drags a card or a popup lies over the
    // line-up (lu_moving is shown) its positions are the game's own.
    if (!st.on || !st.window || !st.showing) return;
    const std::int32_t hx = hd(x), hy = hd(y);
    if (hx >= 824 || hy >= 424) return;
    const int r = st.radius;
    for (unsigned i = 0; i <= 10; ++i) {
        const LuSlot& s = st.visible[i];
        if (!s.used || s.text_card) continue;
        // The disc's centre lies r above the card's top, matching where lu_compose drew the figure
        // with the same radius.
        const int cx = s.x + s.width / 2, cy = s.y - r;
        const bool disc = (hx - cx) * (hx - cx) + (hy - cy) * (hy - cy) < r * r;
        const bool card = hx >= s.x && hx < s.x + s.width && hy >= s.y && hy < s.y + s.height;
        if (disc || card) {
            // The middle of the game's own 99 x 24 card, so that a click on the large figure or
            // card reaches it: left 200 and top 100 give (249, 112).
            x = s.left + 49, y = s.top + 12;
            return;
        }
    }
    for (const LuSlot& s : st.visible) {
        if (!s.used || x < s.left || x >= s.left + 99 || y < s.top || y >= s.top + 24) continue;
        // The pointer is on a game card that the overlay draws elsewhere. The neutral point keeps
        // the game from reacting to a card the user does not see there.
        if (!(hx >= s.x && hx < s.x + s.width && hy >= s.y && hy < s.y + s.height)) {
            x = neutral_x, y = neutral_y;
            return;
        }
    }
}

void lineup_tick() {
    if (!st.on) {
        lineup_timer_stop();
        return;
    }
    const bool buttons = ((GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON)) & 0x8000) != 0;
    const bool sees = !holding_frame && presenting.load() == 0 && !present_native_committed() && !buttons &&
                      lu_root(game_read, supported()) != 0;
    const std::uint32_t e = epoch.load();
    // Takes two ticks in a row that see the line-up with no button down, and no present counted in
    // the epoch between them.
    if (sees && st.last_root && e == st.last_epoch) {
        // The game has finished drawing: the repaint composes afresh.
        lineup_timer_stop();
        st.stale = true;
        repaint_committed();
        return;
    }
    st.last_root = sees;
    st.last_epoch = e;
    // Gives up after 30 ticks, at 10 ms each about 0.3 seconds after the last lineup_defer.
    if (++st.ticks >= 30) lineup_timer_stop();
}

LineupState lineup_state() {
    LineupState s;
    s.on = st.on;
    s.window = st.window;
    s.epoch = epoch.load();
    s.composed = st.composed;
    s.timer = st.timer != 0;
    s.duplicate = st.duplicate;
    s.source = st.source;
    return s;
}

const std::uint32_t* lineup_shown() { return st.have_shown ? shown_pixels() : nullptr; }

// Null arguments bring back the recorded values, the real keyboard check and the program's own
// folder. Check results, palettes and flags are reset, since they came from the previous build
// data and folder.
void lineup_use_build(const LuBuildData* d, bool (*keyboard_verified)(), const wchar_t* folder) {
    test_data = d;
    test_keyboard = keyboard_verified;
    test_folder[0] = 0;
    // A folder that does not fit is ignored, and game_folder then uses the program's own.
    if (folder && std::wcslen(folder) < MAX_PATH) std::wcscpy(test_folder, folder);
    st.checks = LuChecks{};
    st.colour_checks = LuChecks{};
    st.files_read = st.flags_loaded = false;
    st.palettes = LuPalettes{};
    drop_picture();
}

// ---- the seams the window procedure and the present step call --------------------------------

const std::uint32_t* lineup_compose(const std::uint32_t* picture) { return lineup_present(picture); }
void lineup_pointer(std::int32_t& x, std::int32_t& y) { lu_pointer(x, y); }

void lineup_reset_screen() {
    st.window = 0;
    st.have_shown = st.showing = false;
    end_drag();
}

int lineup_snapshot() { return supported() && lu_snapshot(game_read, true, probe, nullptr) != 0 ? 1 : 0; }

void lineup_toggle() {
    // The timer is left alone here; when the overlay goes off, the next tick stops it.
    st.on = !st.on;
    drop_picture();
    st.stale = true;
    r3_log(log_file, "lineup %s\n", st.on ? "on" : "off");
}

bool lineup_is_on() { return st.on; }
bool lineup_has_window() { return st.on && st.window != 0; }
bool lineup_build_supported() { return supported(); }
// With no window the root passed is 0, which gives the answer 0.
int lineup_transfer_window() { return lu_transfer(st.window); }

void lineup_defer(HWND) {
    if (!st.on) return;
    // A running timer keeps its last readings and just gets its 30 ticks anew, so repeated calls
    // extend the wait without restarting the comparison.
    if (!st.timer) {
        // With no window given, the system chooses the id and the callback runs from this thread's
        // message dispatch. If creation fails, 0 is stored and the next call tries again.
        st.timer = SetTimer(nullptr, 0, 10, timer_proc);
        st.last_root = false;
        st.last_epoch = epoch.load();
    }
    st.ticks = 0;
}

void lineup_timer_stop() {
    if (st.timer) KillTimer(nullptr, st.timer);
    st.timer = 0;
}

void lineup_switch_off() {
    st.on = false;
    drop_picture();
}
