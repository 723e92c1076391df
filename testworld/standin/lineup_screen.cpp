/*
 * Plays a team line-up screen inside the process: plan runs one command, and lay_out builds the
 * screen's objects in raw memory and points two fixed addresses at them. After that, window
 * messages reach observe, which turns them into presses, drags, popups and layout changes on the
 * state shared in this namespace. The handlers rewrite the object memory to match and set dirty;
 * drawing is left to plan, whose play loop calls draw once messages have been pumped. A scene
 * command has to lay the screen out before play is accepted. Outcomes leave through note as key
 * and value pairs.
 */
#include "testworld/standin/lineup_screen.h"

#include "testworld/standin/lineup_layout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace standin_lineup {
namespace {

constexpr u32 kRootPointer = 0x1C6BF34, kScreenPointer = 0x1C6BF4C;
constexpr u32 kCaptureOffset = 0x4140, kCurrentScreenSize = 0x4200;
constexpr u32 kLineupId = 0xA10, kPopupId = 0xA20, kTacticsId = 0xA21, kOtherId = 0xA30, kRootId = 0xA00;
constexpr u32 kAlive = 1u << 28;
// 12 bytes of header, 80 characters and the NUL make 93, rounded up to 96 so that the next slot's
// header stays on a 4-byte boundary.
constexpr u32 kTextSlot = 96;  // bytes per card text: refs, length, capacity, 80 characters, NUL

// drag is kept apart from lineup so that the tests for Front::lineup in observe refuse popups and
// layout changes while a card is being dragged.
enum class Front { lineup, drag, popup, tactics, other };

HWND game_window = nullptr;
note_fn note_line = nullptr;
standin_scene::renderer_calls calls{};

std::uint8_t* root = nullptr;  // the interface root: its layer at + 4, its children at + 8
std::uint8_t* root_node = nullptr;
std::uint8_t* layer = nullptr;
std::uint8_t* layer_node = nullptr;
// Doubles as the mark that lay_out got its memory: while it is null, observe ignores messages and
// plan refuses play.
std::uint8_t* lineup = nullptr;  // the line-up screen
std::uint8_t* current = nullptr;  // the game's current screen (capture at + 0x4140)
std::uint8_t* club = nullptr;
std::uint8_t* actor = nullptr;  // the card the game drags
std::uint8_t* popup = nullptr;
std::uint8_t* tactics = nullptr;
std::uint8_t* other = nullptr;
std::uint8_t* texts = nullptr;

// A permutation of 0 to kSlots - 1: lay_out starts it as the identity and release only exchanges
// two entries, so no player is lost or doubled.
unsigned slot_player[kSlots];  // index into kCards of the player in each slot
Front front = Front::lineup;
// -1 means none. These hold slots, not players, so after a swap the highlight stays at its place
// and marks whoever moved in.
int pressed = -1, selected = -1, popup_slot = -1;
bool dragging = false;
int press_x = 0, press_y = 0, drag_dx = 0, drag_dy = 0;
unsigned drag_moves = 0, frames = 0, f10_seen = 0;
int pointer_x = -1, pointer_y = -1;  // the last mouse move the window received
// Set by the handlers and cleared by plan just before it draws, so several changes in one pump
// cost a single redraw.
bool dirty = false;

void note(const std::string& key, const std::string& value) {
    if (note_line) note_line(key, value);
}

// Object fields hold 32-bit addresses, so this cast keeps a pointer whole only in a 32-bit address
// space; at turns such a field back into a pointer.
u32 addr(const void* p) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(p)); }
u32& word(std::uint8_t* o, u32 offset) { return *reinterpret_cast<u32*>(o + offset); }
std::uint16_t& half(std::uint8_t* o, u32 offset) { return *reinterpret_cast<std::uint16_t*>(o + offset); }
std::uint8_t* at(u32 address) { return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(address)); }
std::int32_t* rect(std::uint8_t* o) { return reinterpret_cast<std::int32_t*>(o + kRect); }

// Walks the range page by page, from the page holding its first byte. For kRootPointer and size
// 0x20 that is the one page at 0x1C6B000, and the range also takes in kScreenPointer, 0x18 bytes
// further on.
bool writable(u32 address, u32 size) {
    for (u32 a = address & ~0xFFFu; a < address + size; a += 0x1000) {
        MEMORY_BASIC_INFORMATION m{};
        if (!VirtualQuery(at(a), &m, sizeof m)) return false;
        // The low byte holds the basic protection; modifier flags lie above it and would spoil the
        // comparisons.
        const DWORD p = m.Protect & 0xFF;
        if (m.State != MEM_COMMIT || !(p == PAGE_READWRITE || p == PAGE_EXECUTE_READWRITE || p == PAGE_WRITECOPY ||
                                       p == PAGE_EXECUTE_WRITECOPY))
            return false;
    }
    return true;
}

std::uint8_t* allocate(std::size_t size) {
    return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

// Writes only the header fields and the rectangle, so callers pass memory that is already zero:
// fresh pages in lay_out, a cleared card in write_cards.
void object(std::uint8_t* o, u32 table, u32 id, std::uint8_t* parent, int l, int t, int r, int b) {
    word(o, 0) = table;
    word(o, kScreenId) = id;
    word(o, kFlags) = kAlive;
    word(o, kParent) = addr(parent);
    std::int32_t* q = rect(o);
    q[0] = l, q[1] = t, q[2] = r, q[3] = b;
}

// The root's front object and the front object of its layer (the screen below popups and
// dragged cards).
void set_front(Front f) {
    // Change front through here: the two nodes in object memory have to name the matching object,
    // or readers of that memory see another screen than the one drawn.
    front = f;
    std::uint8_t* on_top = f == Front::drag ? actor : f == Front::popup ? popup : f == Front::tactics ? tactics
                         : f == Front::other ? other : lineup;
    word(root_node, 4) = addr(on_top);
    word(layer_node, 4) = addr(f == Front::other ? other : lineup);
}

std::uint8_t* card(unsigned slot) { return lineup + kCardsOffset + slot * kCardSize; }

// Where a slot's card lies: its place, or its place in another layout.
bool keeper_low = false, substitute_out = false;
// Drawing, hit tests and the cards' rectangles take their positions from here, so a moved card is
// clicked where it is seen. The two flags move a slot, whoever is in it.
POINT place_of(unsigned slot) {
    if (keeper_low && slot == kKeeperLow.slot) return POINT{kKeeperLow.left, kKeeperLow.top};
    if (substitute_out && slot == kSubstituteOut.slot) return POINT{kSubstituteOut.left, kSubstituteOut.top};
    return POINT{kCards[slot].left, kCards[slot].top};
}

void set_text(unsigned slot, const std::string& text) {
    std::uint8_t* t = texts + slot * kTextSlot;
    // Longer text is cut to 80 characters, which leaves room for the NUL at t[92] at the latest.
    const u32 n = static_cast<u32>(text.size() < 80 ? text.size() : 80);
    word(t, 0) = 1;
    word(t, 4) = n;
    word(t, 8) = 80;
    std::memcpy(t + 12, text.data(), n);
    t[12 + n] = 0;
    // The card points at the characters, not at the header, so length and capacity are found 8 and
    // 4 bytes before the address it holds.
    word(card(slot), kCardText) = addr(t + 12);
}

// The cards from the slots' players; the place and, for starters, the position belong to
// the slot.
void write_cards() {
    // Rebuilds the cards from slot_player and the layout flags, so it has to run after a change to
    // either. Anything else written into a card is lost by the memset.
    for (unsigned i = 0; i < kSlots; ++i) {
        const Card& place = kCards[i];
        const Card& p = kCards[slot_player[i]];
        const POINT at = place_of(i);
        std::uint8_t* c = card(i);
        std::memset(c, 0, kCardSize);
        object(c, kClassCard, kCardFirstId + i, lineup, at.x, at.y, at.x + kCardWidth, at.y + kCardHeight);
        half(c, kCardId) = static_cast<std::uint16_t>(kCardFirstId + i);
        half(c, kCardPlayer) = p.player;
        // A player from the bench who lands in a starter slot takes over that slot's position,
        // while one sent to the bench shows his own again.
        half(c, kCardPosition) = i < kStarters ? place.position : p.position;
        half(c, kCardValue) = p.value;
        // Bench cards carry a second line with the position label; p.position is the index and
        // must lie within kPositionLabels.
        set_text(i, i < kStarters ? std::string(p.name) : std::string(p.name) + "\r\n" + kPositionLabels[p.position]);
    }
}

void write_players() {
    for (const Card& p : kCards) {
        std::uint8_t* r = at(kPlayerTable + p.player * kPlayerSize);
        std::memset(r, 0, kPlayerSize);
        half(r, 0) = p.player;
        r[kPlayerFaceA] = p.face_a;
        r[kPlayerFaceB] = p.face_b;
        half(r, kPlayerClub) = p.club;
        r[kPlayerNumber] = p.number;
        r[kPlayerNation] = p.nation;
        // At most 39 characters and a NUL are written, starting right after the 16-bit player id.
        std::snprintf(reinterpret_cast<char*>(r + 2), 40, "%s", p.name);
    }
}

void report_order() {
    std::string order;
    for (unsigned i = 0; i < kSlots; ++i) order += (i ? "," : "") + std::to_string(kCards[slot_player[i]].player);
    note("lineup_order", order);
}

const char* screen_name() { return front == Front::other ? "other" : "lineup"; }

// ---- drawing, as the game draws its screens: fills and lines into the back buffer -------

using fill_fn = u32(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
using line_fn = u32(__cdecl*)(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
using dest_fn = u32(__cdecl*)(std::uintptr_t);
using flip_fn = u32(__cdecl*)();

// Collects failures over one frame: draw sets it anew, and a later successful call does not hide
// an earlier failed one.
bool ok_draw = true;
void fill(int l, int t, int w, int h, u32 colour) {
    // An empty area counts as nothing to do, not as a failed draw.
    if (w <= 0 || h <= 0) return;
    // The result of find is called untested here and in line; plan has looked up the names before
    // it lets a command draw.
    const u32 got = reinterpret_cast<fill_fn>(calls.find("sgl_FillSolidRect"))(static_cast<std::uintptr_t>(l),
                                                                                 static_cast<std::uintptr_t>(t), w, h, colour);
    if (got != 1) ok_draw = false;
}
void line(int x0, int y0, int x1, int y1, u32 colour) {
    const u32 got = reinterpret_cast<line_fn>(calls.find("sgl_DrawLine"))(
        static_cast<std::uintptr_t>(x0), static_cast<std::uintptr_t>(y0), static_cast<std::uintptr_t>(x1),
        static_cast<std::uintptr_t>(y1), colour);
    if (got != 1) ok_draw = false;
}
void frame(int l, int t, int r, int b, u32 colour) {
    line(l, t, r, t, colour);
    line(r, t, r, b, colour);
    line(r, b, l, b, colour);
    line(l, b, l, t, colour);
}
// An arc of the ellipse around (cx, cy) with radii rx, ry from angle a0 to a1 (degrees), in
// short segments.
void arc(int cx, int cy, int rx, int ry, int a0, int a1, u32 colour) {
    constexpr double kPi = 3.14159265358979323846;
    auto point = [&](int a, int& x, int& y) {
        // Screen y grows downwards, so angles from 0 to 180 run through the lower half of the
        // ellipse and 180 to 360 through the upper.
        x = cx + static_cast<int>(std::lround(rx * std::cos(a * kPi / 180)));
        y = cy + static_cast<int>(std::lround(ry * std::sin(a * kPi / 180)));
    };
    int x0, y0;
    point(a0, x0, y0);
    // Steps of 6 degrees reach a1 only if the span is a multiple of 6. The two calls fit: 180
    // degrees give 30 segments and 96 degrees give 16.
    for (int a = a0 + 6; a <= a1; a += 6) {
        int x1, y1;
        point(a, x1, y1);
        line(x0, y0, x1, y1, colour);
        x0 = x1, y0 = y1;
    }
}

void draw_card(int l, int t, const Card& p, bool chosen) {
    fill(l, t, kCardWidth, kCardHeight, 0xFF303030);
    fill(l + 1, t + 1, kCardWidth - 2, kCardHeight - 2, chosen ? kSelectedColour : kCardColour);
    // The stripe's colour follows the player's own position, not the slot's: position 1 gives
    // 0x204080 + 0x131100 = 0x335180, made opaque by the top byte.
    fill(l + 2, t + 2, 6, kCardHeight - 4, 0xFF000000u | (0x204080u + p.position * 0x131100u));
    // The name as the game's small font shows it: a dark bar as long as the name.
    const int n = static_cast<int>(std::strlen(p.name));
    // Five pixels a character up to 70: a name of 6 letters gets 30, and from 14 letters on the
    // bar stops growing.
    fill(l + 12, t + 6, n * 5 < 70 ? n * 5 : 70, 6, 0xFF202020);
    fill(l + 12, t + 15, 20, 4, 0xFF606060);
}

void draw_lineup() {
    fill(0, 0, 640, 480, 0xFF202830);
    // A half pitch seen from the halfway line (at the top) to the goal (below the screen),
    // stretched to twice its height as the game draws it: mowing stripes, the outer lines,
    // the centre circle, the penalty box with its arc and the goal box.
    // The stripes lie on one grass fill: side by side fills may leave a row between them
    // when scaled.
    fill(kPitchLeft, kPitchTop, kPitchRight - kPitchLeft, kPitchBottom - kPitchTop, kGrass);
    // Each stripe is 44 high with 44 of plain grass before the next; the last one is cut at
    // kPitchBottom.
    for (int y = kPitchTop + 44; y < kPitchBottom; y += 88)
        fill(kPitchLeft, y, kPitchRight - kPitchLeft, (y + 44 < kPitchBottom ? 44 : kPitchBottom - y), kGrassStripe);
    const int cx = 261;
    line(17, 24, 504, 24, kPitchLine);
    line(17, 24, 17, kPitchBottom - 1, kPitchLine);
    line(504, 24, 504, kPitchBottom - 1, kPitchLine);
    arc(cx, 24, 81, 162, 0, 180, kPitchLine);
    line(124, 318, 399, 318, kPitchLine);
    line(124, 318, 124, kPitchBottom - 1, kPitchLine);
    line(399, 318, 399, kPitchBottom - 1, kPitchLine);
    // The ends come out at (213,320) and (309,320), just below the box's line at 318, and the top
    // at (261,278), so the arc bulges out of the box.
    arc(cx, 406, 64, 128, 222, 318, kPitchLine);
    line(180, 414, 342, 414, kPitchLine);
    line(180, 414, 180, kPitchBottom - 1, kPitchLine);
    line(342, 414, 342, kPitchBottom - 1, kPitchLine);
    fill(kCards[11].left, 30, kCardWidth, 18, 0xFF404850);                                 // the bench's head
    for (unsigned i = 0; i < kSlots; ++i) {
        // The dragged card leaves a grey outline at its slot; the card itself is drawn after the
        // loop so that it covers the others.
        if (dragging && static_cast<int>(i) == pressed) {
            const POINT at = place_of(i);
            frame(at.x, at.y, at.x + kCardWidth - 1, at.y + kCardHeight - 1,
                  0xFF808080);
            continue;
        }
        const POINT at = place_of(i);
        draw_card(at.x, at.y, kCards[slot_player[i]], static_cast<int>(i) == selected);
    }
    fill(kButtonLeft, kButtonTop, kButtonRight - kButtonLeft, kButtonBottom - kButtonTop, 0xFF8090A0);
    fill(kButtonLeft + 3, kButtonTop + 3, kButtonRight - kButtonLeft - 6, kButtonBottom - kButtonTop - 6, 0xFF405060);
    if (dragging) {
        // move keeps this rectangle up to date, so the picture and the object in memory agree on
        // where the dragged card is.
        const std::int32_t* q = rect(actor);
        draw_card(q[0], q[1], kCards[slot_player[pressed]], false);
    }
    if (front == Front::popup) {
        fill(kPopupLeft, kPopupTop, kPopupRight - kPopupLeft, kPopupBottom - kPopupTop, 0xFFC0C8D0);
        fill(kPopupLeft + 4, kPopupTop + 4, kPopupRight - kPopupLeft - 8, kPopupBottom - kPopupTop - 8, 0xFF283848);
        fill(kPopupLeft + 20, kPopupTop + 20, 67, 93, 0xFF8098B0);  // the player's picture
        for (int k = 0; k < 6; ++k) fill(kPopupLeft + 110, kPopupTop + 24 + 30 * k, 200 - 20 * k, 10, 0xFFE0E0E0);
    } else if (front == Front::tactics) {
        fill(kTacticsLeft, kTacticsTop, kTacticsRight - kTacticsLeft, kTacticsBottom - kTacticsTop, 0xFFD0C090);
        fill(kTacticsLeft + 3, kTacticsTop + 3, kTacticsRight - kTacticsLeft - 6, kTacticsBottom - kTacticsTop - 6,
             0xFF504020);
    }
}

void draw_other() {
    fill(0, 0, 640, 480, kOtherScreenColour);
    for (int k = 0; k < 12; ++k) fill(40, 40 + 30 * k, 420 - (k % 4) * 40, 18, 0xFF3A4E7A);
    fill(kButtonLeft, kButtonTop, kButtonRight - kButtonLeft, kButtonBottom - kButtonTop, 0xFF8090A0);
    fill(kButtonLeft + 3, kButtonTop + 3, kButtonRight - kButtonLeft - 6, kButtonBottom - kButtonTop - 6, 0xFF605040);
}

bool draw() {
    ok_draw = reinterpret_cast<dest_fn>(calls.find("sgl_SetRenderDest"))(0) == 1;
    if (front == Front::other) draw_other();
    else draw_lineup();
    const bool shown = reinterpret_cast<flip_fn>(calls.find("sgl_Flip"))() == 1;
    ++frames;
    // Frames drawn in a drag are counted but not reported, so the next reported number may jump by
    // more than one.
    if (!dragging) note("lineup_frames", std::to_string(frames));
    return ok_draw && shown;
}

// ---- input ---------------------------------------------------------------------------

int slot_at(int x, int y, int except = -1) {
    for (unsigned i = 0; i < kSlots; ++i) {
        if (static_cast<int>(i) == except) continue;
        const POINT c = place_of(i);
        // Left and top edges belong to the card, right and bottom edges do not, so cards that
        // touch share no pixel. If cards overlap, the lowest slot wins.
        if (x >= c.x && x < c.x + kCardWidth && y >= c.y && y < c.y + kCardHeight) return static_cast<int>(i);
    }
    return -1;
}

bool in_button(int x, int y) { return x >= kButtonLeft && x < kButtonRight && y >= kButtonTop && y < kButtonBottom; }

// Keeps the current screen's capture field and the Windows capture in step. ReleaseCapture sends
// WM_CAPTURECHANGED back to the window, so callers clear dragging and pressed first; otherwise
// observe would report the drop as cancelled.
void set_capture(bool held) {
    word(current, kCaptureOffset) = held ? kLineupId : 0;
    if (held) SetCapture(game_window);
    else if (GetCapture() == game_window) ReleaseCapture();
}

void show(Front f) {
    // Switching screens abandons a press or drag without a swap: slot_player is untouched, so the
    // card is back at its slot when next drawn.
    if (dragging || pressed >= 0) {
        dragging = false;
        pressed = -1;
        set_capture(false);
    }
    set_front(f);
    if (f == Front::lineup || f == Front::other) note("lineup_screen", screen_name());
    dirty = true;
}

void open_popup(int slot) {
    // Covers both a click beside the cards, where slot_at gives -1, and bench slots, which have no
    // popup.
    if (slot < 0 || slot >= static_cast<int>(kStarters)) return;
    popup_slot = slot;
    half(popup, kCardPlayer) = kCards[slot_player[slot]].player;
    show(Front::popup);
    note("lineup_popup", "player " + std::to_string(slot));
}

void press(int x, int y) {
    if (front == Front::other) {
        if (in_button(x, y)) show(Front::lineup);
        return;
    }
    // The press that closes a popup is used up here: pressed stays -1, so its release selects
    // nothing.
    if (front == Front::popup || front == Front::tactics) {
        show(Front::lineup);
        note("lineup_popup", "closed");
        return;
    }
    if (in_button(x, y)) return show(Front::other);
    pressed = slot_at(x, y);
    press_x = x, press_y = y;
    // The capture is taken even when no card was hit and pressed is -1; release gives it back in
    // either case.
    set_capture(true);
    note("lineup_press", std::to_string(pressed) + " " + std::to_string(x) + "," + std::to_string(y));
}

void move(int x, int y, bool left_held) {
    if (pressed < 0 || !left_held || front == Front::other) return;
    if (!dragging) {
        // Horizontal and vertical distance are added: a move by (2,1) makes 3 and is still a
        // click, (2,2) makes 4 and starts the drag.
        if (std::abs(x - press_x) + std::abs(y - press_y) <= 3) return;
        dragging = true;
        drag_moves = 0;
        // The copy takes over the card's id, player and text pointer; only its rectangle changes
        // from here on. kCardSize has to fit the 0x100 bytes between actor and popup in the block.
        std::memcpy(actor, card(static_cast<unsigned>(pressed)), kCardSize);
        set_front(Front::drag);
        note("lineup_drag", std::to_string(pressed));
    }
    drag_dx = x - press_x, drag_dy = y - press_y;
    const POINT c = place_of(static_cast<unsigned>(pressed));
    std::int32_t* q = rect(actor);
    // Offsets count from the press, so the card keeps its grip on the pointer: a card at (100,50)
    // pressed at (110,60) lies at (120,65) when the pointer is at (130,75).
    q[0] = c.x + drag_dx, q[1] = c.y + drag_dy, q[2] = q[0] + kCardWidth, q[3] = q[1] + kCardHeight;
    ++drag_moves;
    dirty = true;
}

void release(int x, int y) {
    if (front == Front::other) return;
    if (pressed >= 0 && dragging) {
        note("lineup_drag_moves", std::to_string(drag_moves));
        // The pointer decides the target, not the dragged card's outline. The card's own slot is
        // left out, so a drop back onto it ends as "none".
        const int target = slot_at(x, y, pressed);
        if (target >= 0) {
            const unsigned keep = slot_player[pressed];
            slot_player[pressed] = slot_player[target];
            slot_player[target] = keep;
            // The cards in memory still show the old order until this runs.
            write_cards();
            note("lineup_swap", std::to_string(pressed) + "," + std::to_string(target));
        } else {
            note("lineup_drop", "none");
        }
        dragging = false;
        set_front(Front::lineup);
        report_order();
    } else if (pressed >= 0) {
        selected = pressed;
        note("lineup_select", std::to_string(pressed));
    }
    // Has to come before set_capture(false), whose WM_CAPTURECHANGED arrives while this function
    // is still running.
    pressed = -1;
    set_capture(false);
    dirty = true;
}

void observe(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window != game_window || !lineup) return;
    // With the capture held the pointer can be left of or above the window; the cast to short
    // keeps such values negative, 0xFFF6 becoming -10.
    const int x = static_cast<short>(LOWORD(lparam)), y = static_cast<short>(HIWORD(lparam));
    switch (message) {
        case kSceneMessage:
            if (wparam == 1) show(Front::lineup);
            if (wparam == 2) show(Front::other);
            if (wparam == 3 && front == Front::lineup) {
                show(Front::tactics);
                note("lineup_popup", "tactics");
            }
            if (wparam == 4 && front == Front::lineup) open_popup(static_cast<int>(lparam));
            if (wparam == 5) note("lineup_pointer", std::to_string(pointer_x) + "," + std::to_string(pointer_y));
            // No layout change while a card is pressed: the drag measures from the slot's place,
            // which would shift under it.
            if ((wparam == 6 || wparam == 7) && front == Front::lineup && pressed < 0) {
                bool& moved = wparam == 6 ? keeper_low : substitute_out;
                moved = !moved;
                write_cards();
                note("lineup_layout", std::string(wparam == 6 ? "keeper " : "substitute ") + (moved ? "moved" : "back"));
                dirty = true;
            }
            break;
        // Windows delivers F10 as WM_SYSKEYDOWN, so WM_KEYDOWN alone would miss it.
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (wparam == VK_F10)
                note("lineup_f10_to_game", std::to_string(++f10_seen) + " screen=" + screen_name());
            break;
        case WM_LBUTTONDOWN: press(x, y); break;
        case WM_MOUSEMOVE:
            pointer_x = x, pointer_y = y;
            move(x, y, (wparam & MK_LBUTTON) != 0);
            break;
        case WM_LBUTTONUP: release(x, y); break;
        case WM_RBUTTONDOWN:
            if (front == Front::lineup && pressed < 0) open_popup(slot_at(x, y));
            break;
        case WM_CANCELMODE:
        case WM_CAPTURECHANGED:
            // For WM_CAPTURECHANGED lparam is the window that gains the capture, so the game's
            // window taking it again does not end the drag. WM_CANCELMODE passes 0 and does end
            // it.
            if (dragging && reinterpret_cast<HWND>(lparam) != game_window) {
                note("lineup_drop", "cancelled");
                dragging = false;
                pressed = -1;
                word(current, kCaptureOffset) = 0;
                set_front(Front::lineup);
                dirty = true;
            }
            break;
        default: break;
    }
}

bool lay_out(std::string& why) {
    // The addresses used below are fixed, so they are checked before anything is written: the
    // program has to be loaded at 0x400000, and the pointers and player records 100 to 119 must be
    // writable.
    if (reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)) != 0x400000 || !writable(kRootPointer, 0x20) ||
        !writable(kPlayerTable + 100 * kPlayerSize, 20 * kPlayerSize)) {
        why = "lineup: no game image";
        return false;
    }
    // One block: small objects, the card texts, the line-up screen, the current screen.
    static_assert(0x1000 + kSlots * kTextSlot <= 0x4000 && 0x4000 + kScreenObjectSize <= 0xA000 &&
                  0xA000 + kCurrentScreenSize <= 0x20000);
    // VirtualAlloc returns zeroed pages, so fields not set below read as 0. The block is kept,
    // since the two fixed pointers go on naming objects in it.
    std::uint8_t* block = allocate(0x20000);
    if (!block) {
        why = "lineup: no memory";
        return false;
    }
    root = block;
    root_node = block + 0x200;
    layer = block + 0x300;
    layer_node = block + 0x500;
    club = block + 0x600;
    actor = block + 0x800;
    popup = block + 0x900;
    tactics = block + 0xA00;
    other = block + 0xB00;
    texts = block + 0x1000;
    lineup = block + 0x4000;
    current = block + 0xA000;
    object(root, kClassPlain, kRootId, nullptr, 0, 0, 640, 480);
    word(root, 4) = addr(layer);
    word(root, 8) = addr(root_node);
    object(layer, kClassPlain, kRootId + 1, root, 0, 0, 640, 480);
    word(layer, 8) = addr(layer_node);
    object(lineup, kClassLineupScreen, kLineupId, root, 0, 0, 640, 480);
    word(lineup, kClubPointer) = addr(club);
    object(popup, kClassPlayerPopup, kPopupId, lineup, kPopupLeft, kPopupTop, kPopupRight, kPopupBottom);
    object(tactics, kClassTacticsPopup, kTacticsId, lineup, kTacticsLeft, kTacticsTop, kTacticsRight, kTacticsBottom);
    object(other, kClassPlain, kOtherId, root, 0, 0, 640, 480);
    std::snprintf(reinterpret_cast<char*>(club), 32, "SV Rasenko 09");
    club[224] = kClubShirtByte;
    club[227] = kClubSecondByte;
    // The club id is stored high byte first, across two odd-aligned bytes: 0x0123 would become
    // 0x01, 0x23.
    club[255] = static_cast<std::uint8_t>(kClubId >> 8);
    club[256] = static_cast<std::uint8_t>(kClubId);
    for (unsigned i = 0; i < kSlots; ++i) slot_player[i] = i;
    write_players();
    // Needs slot_player, texts and lineup, so it comes after the three are set.
    write_cards();
    word(current, kCaptureOffset) = 0;
    set_front(Front::lineup);
    // The fixed pointers are set once the objects are filled, so whoever follows them finds
    // complete ones.
    word(at(kRootPointer), 0) = addr(root);
    word(at(kScreenPointer), 0) = addr(current);
    // Reached once, because plan calls lay_out only while lineup is null; a second registration
    // could handle a click twice.
    standin_scene::add_message_observer(observe);
    char text[96];
    std::snprintf(text, sizeof text, "root=%08x screen=%08x current=%08x club=%08x", addr(root), addr(lineup),
                  addr(current), addr(club));
    note("lineup", text);
    note("lineup_screen", "lineup");
    report_order();
    return true;
}

}  // namespace

bool plan(const std::string& arg, HWND window, const standin_scene::renderer_calls& r, note_fn n, std::string& why) {
    note_line = n;
    calls = r;
    const std::string verb = arg.substr(0, arg.find(' '));
    if (!window) {
        why = "lineup without a window";
        return false;
    }
    for (const char* name : {"sgl_SetRenderDest", "sgl_FillSolidRect", "sgl_DrawLine", "sgl_Flip"})
        if (!r.find(name)) {
            why = std::string("lineup: ") + name;
            return false;
        }
    if (verb == "scene") {
        game_window = window;
        // A repeated scene draws the existing screen again, with swaps and moved cards kept.
        if (!lineup && !lay_out(why)) return false;
        dirty = false;
        if (!draw()) {
            why = "lineup: a draw or present failed";
            return false;
        }
        return true;
    }
    if (verb == "play") {
        if (!lineup) {
            why = "lineup play before lineup scene";
            return false;
        }
        const std::string rest = arg.size() > verb.size() ? arg.substr(verb.size() + 1) : std::string();
        // No number means run until the window closes; text that is not a number gives 0, and the
        // loop ends at once.
        const DWORD ms = rest.empty() ? INFINITE : static_cast<DWORD>(std::strtoul(rest.c_str(), nullptr, 10));
        const DWORD start = GetTickCount();
        // The unsigned difference stays right when GetTickCount wraps past zero.
        while (IsWindow(game_window) && (ms == INFINITE || GetTickCount() - start < ms)) {
            standin_scene::pump_messages();
            // Pumping messages may have closed the window, hence the second test before drawing.
            if (dirty && IsWindow(game_window)) {
                dirty = false;
                if (!draw()) {
                    why = "lineup: a draw or present failed";
                    return false;
                }
            }
            Sleep(5);
        }
        return true;
    }
    if (verb == "report") {
        report_order();
        note("lineup_screen", screen_name());
        return true;
    }
    why = "lineup " + arg;
    return false;
}

}  // namespace standin_lineup
