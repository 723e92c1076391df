/*
 * Scroll decisions for the map, worked out from values the caller passes in. Each key is one bit
 * in the masks of GroundsKeyState: a key message sets the bits, a poll narrows the active ones to
 * the keys still down, and a change of root drops them. The taken bit outlives such a change, so
 * the release of a swallowed press is swallowed too.
 */
#include "shim/comfort/grounds_nav_core.h"

namespace {

// The order carries meaning: an index is also a bit number, and the first four match
// grounds_polling_sites. D is index 5, bit 0x20; shifted right by four it becomes 2,
// grounds_right.
constexpr std::uint32_t grounds_keys[8] = {0x25, 0x27, 0x26, 0x28, 'A', 'D', 'W', 'S'};
constexpr std::int32_t edge_band = 16;

}  // namespace

int grounds_nav_index(std::uint32_t virtual_key) {
    for (int i = 0; i < 8; ++i)
        if (grounds_keys[i] == virtual_key) return i;
    return -1;
}

int grounds_nav_call(std::uint32_t virtual_key, std::uint32_t return_address) {
    const int index = grounds_nav_index(virtual_key);
    if (index < 0 || index >= 4) return -1;
    return grounds_polling_sites[index] == return_address ? index : -1;
}

bool grounds_minimap_call(std::uint32_t return_address) { return return_address == grounds_minimap_site; }

unsigned grounds_edge_directions(std::int32_t x, std::int32_t y, const DisplayRect& rect) {
    // Both bands are 16 pixels wide despite the different comparisons. For a rectangle from 0 to
    // 640, x = 15 scrolls left and 16 does not, while 624 scrolls right and 623 does not.
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return 0;
    unsigned d = 0;
    if (x - rect.left < edge_band) d |= grounds_left;
    if (rect.right - x <= edge_band) d |= grounds_right;
    if (y - rect.top < edge_band) d |= grounds_up;
    if (rect.bottom - y <= edge_band) d |= grounds_down;
    return d;
}

bool grounds_edge_patch(std::uint8_t* code, std::size_t size, bool apply) {
    if (!code || size != grounds_edge_code_size) return false;
    if (apply) {
        // All four jumps are compared before the first write, so a mismatch in the last one still
        // leaves the copy untouched.
        for (const GroundsEdgeBranch& b : grounds_edge_branches) {
            const std::size_t at = b.address - grounds_edge_code;
            if (code[at] != b.opcode || code[at + 1] != b.offset) return false;
        }
        for (const GroundsEdgeBranch& b : grounds_edge_branches) {
            const std::size_t at = b.address - grounds_edge_code;
            code[at] = code[at + 1] = 0x90;
        }
        return true;
    }
    // Putting back: every jump must be either ours (NOPs) or already the game's.
    for (const GroundsEdgeBranch& b : grounds_edge_branches) {
        const std::size_t at = b.address - grounds_edge_code;
        const bool nops = code[at] == 0x90 && code[at + 1] == 0x90;
        const bool game = code[at] == b.opcode && code[at + 1] == b.offset;
        if (!nops && !game) return false;
    }
    // Writing over bytes that are already the game's changes nothing, so putting back twice also
    // succeeds.
    for (const GroundsEdgeBranch& b : grounds_edge_branches) {
        const std::size_t at = b.address - grounds_edge_code;
        code[at] = b.opcode;
        code[at + 1] = b.offset;
    }
    return true;
}

bool grounds_minimap_scale(const DisplayLayout* layout, std::int32_t x, std::int32_t y, std::int32_t* out_x,
                           std::int32_t* out_y) {
    return display_map_client(layout, x, y, out_x, out_y);
}

int grounds_nav_event(GroundsKeyState* state, int index, int kind, bool repeat, std::uint32_t map_root,
                      std::uint32_t now) {
    if (!state || index < 0 || index >= 8) return 0;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << index);
    grounds_nav_context(state, map_root);
    if (kind == grounds_key_up) {
        // Read before the bits are cleared, since the result depends on it.
        const bool taken = (state->taken & bit) != 0;
        state->seen &= static_cast<std::uint8_t>(~bit);
        state->taken &= static_cast<std::uint8_t>(~bit);
        state->active &= static_cast<std::uint8_t>(~bit);
        state->held &= static_cast<std::uint8_t>(~bit);
        return taken ? 1 : 0;
    }
    // A key already down when the map opens is not taken by its repeats; it has to be released and
    // pressed again.
    const bool again = repeat || (state->seen & bit) != 0;
    state->seen |= bit;
    if (state->taken & bit) return 1;  // the repeats of a key the map took
    if (kind != grounds_key_down || again || map_root == 0) return 0;
    state->taken |= bit;
    state->active |= bit;
    // A fresh press has not been read down by a poll yet, which is what entitles it to the grace.
    state->held &= static_cast<std::uint8_t>(~bit);
    state->taken_at[index] = now;
    state->root = map_root;
    return 1;
}

void grounds_nav_context(GroundsKeyState* state, std::uint32_t map_root) {
    if (!state) return;
    // Seen and taken stay as they are, because the key-up of those keys is still to come.
    if (map_root == 0 || map_root != state->root) state->active = state->held = 0;
    if (map_root != 0) state->root = map_root;
}

unsigned grounds_nav_directions(GroundsKeyState* state, std::uint8_t physical, unsigned edge, std::uint8_t* dropped,
                                std::uint32_t now) {
    if (dropped) *dropped = 0;
    if (!state) return edge & 0xF;
    // Comes before the loop: a key once read down loses its grace, so its release stops the scroll
    // at once.
    state->held |= static_cast<std::uint8_t>(state->active & physical);
    std::uint8_t kept = state->active & physical;
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << i);
        // The unsigned difference survives the tick count's wrap: now = 10 and taken_at =
        // 0xFFFFFFF6 give 20.
        if ((state->active & bit) && !(physical & bit) && !(state->held & bit) &&
            now - state->taken_at[i] < grounds_press_grace_ms)
            kept |= bit;  // pressed a moment ago; the physical state has not caught up yet
    }
    if (dropped) *dropped = static_cast<std::uint8_t>(state->active & ~kept);
    state->active = kept;
    state->held &= kept;
    return (kept & 0xFu) | (kept >> 4) | (edge & 0xFu);
}
