/*
 * Sorts dialog buttons into confirm and cancel by their picture ids, picks a button only when it
 * is the sole one of its role, and tells the caller what to do with each key message. The key rule
 * keeps its memory in the caller's record: a first press returns act with accepted still false,
 * and the caller sets accepted if the repeats and the release are to be swallowed.
 */
#include "shim/comfort/keyboard_nav_core.h"

namespace {

struct RolePair {
    std::uint16_t a, b;
    std::uint8_t role;
};

// The game's confirm and cancel pictures (normal and pressed), as its dialogs use them.
constexpr RolePair role_pairs[] = {
    {1002, 1003, 1}, {1004, 1005, 1}, {1086, 2511, 1}, {1226, 1227, 2}, {1256, 1257, 2}, {1258, 1259, 2},
    {1260, 1261, 2}, {1262, 1263, 2}, {1264, 1265, 2}, {1266, 1267, 2}, {1268, 1269, 2}, {1270, 1271, 2},
    {1272, 1273, 1}, {1274, 1287, 1}, {1291, 1292, 1}, {1815, 1816, 1}, {2512, 2513, 1}, {2514, 2515, 1},
    {2591, 2513, 1}, {2877, 2878, 1}, {2879, 2880, 1}, {2881, 2882, 1}, {2883, 2884, 1}, {2885, 2886, 1},
    {2887, 2888, 1}, {2889, 2890, 1}, {2891, 2892, 1}, {2893, 2894, 1}, {2895, 2896, 2}, {2897, 2898, 2},
    {2899, 2900, 2}, {2901, 2902, 2}, {2903, 2904, 2}, {2905, 2906, 2}, {2907, 2908, 2}, {2909, 2910, 2},
    {2911, 2912, 2},
};

}  // namespace

int keyboard_nav_role(std::uint16_t picture_a, std::uint16_t picture_b, std::uint16_t state) {
    if ((state & 0x8) == 0) return keyboard_nav_role_none;
    // Order counts: 1002 with 1003 gives role 1, but 1003 with 1002 gives none.
    for (const RolePair& p : role_pairs)
        if (p.a == picture_a && p.b == picture_b) return p.role;
    return keyboard_nav_role_none;
}

int keyboard_nav_choose(const KeyboardNavCandidate* candidates, unsigned count, int role, unsigned* index) {
    if (!candidates || role == keyboard_nav_role_none) return 0;
    unsigned found = 0, at = 0;
    for (unsigned i = 0; i < count; ++i)
        if (candidates[i].role == role) {
            ++found;
            at = i;
        }
    // Two matches are as useless as none, so index stays unwritten in both cases.
    if (found != 1) return 0;
    if (index) *index = at;
    return 1;
}

int keyboard_nav_key_event(KeyboardNavKeyState* state, bool down, bool repeat) {
    if (!state) return keyboard_nav_pass;
    if (!down) {
        const bool accepted = state->accepted;
        *state = {};
        return accepted ? keyboard_nav_swallow : keyboard_nav_pass;
    }
    if (state->held) return state->accepted ? keyboard_nav_swallow : keyboard_nav_pass;
    // held stays false here, so further repeats and the release pass as well.
    if (repeat) return keyboard_nav_pass;
    state->held = true;
    state->accepted = false;
    return keyboard_nav_act;
}
