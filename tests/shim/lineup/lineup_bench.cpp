// The line-up composition's cost (tools/bench-lineup.sh): one changed frame with every figure
// drawn anew, one with the figures from their cache, and the floor: a memcpy of the
// 1024 x 768 picture. Aim: at most 4 ms per changed frame.
#include "shim/lineup/lineup_draw.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

volatile std::uint32_t sink;
void count_text(void*, const LuText& t) { sink = sink + static_cast<std::uint32_t>(t.length); }

template <class F>
double per_call_ms(int rounds, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < rounds; ++k) f(k);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::vector<std::uint32_t> pitch(lu_pitch_rows * lu_pitch_columns);
    const double pitch_ms = per_call_ms(1, [&](int) { lu_pitch(pitch.data()); });
    std::vector<std::uint32_t> frame(lu_width * lu_height, 0x206020), picture(lu_width * lu_height);
    std::vector<std::uint32_t> face(lu_portrait_width * lu_portrait_height);
    for (std::size_t k = 0; k < face.size(); ++k) face[k] = static_cast<std::uint32_t>(k * 2654435761u) & 0xFFFFFF;
    LuSlot slots[lu_slot_count];
    // A 4-4-2 as the game lays it out: keeper, four, four, two.
    const int places[11][2] = {{211, 230}, {40, 170}, {150, 170}, {270, 170}, {380, 170}, {40, 100},
                               {150, 100}, {270, 100}, {380, 100}, {150, 30},  {270, 30}};
    for (unsigned i = 0; i < lu_slot_count; ++i) {
        LuSlot& s = slots[i];
        const int left = i <= 10 ? places[i][0] : 530, top = i <= 10 ? places[i][1] : 26 * static_cast<int>(i) - 233;
        s.used = true;
        s.x = hd(left), s.y = hd(top), s.width = hd(left + 99) - s.x, s.height = hd(top + 24) - s.y;
        s.text_card = i > 10;
        s.position = static_cast<std::uint16_t>(i <= 10 ? 1 + i % 10 : 0);
        s.portrait = face.data();
        s.pattern = i % 11;
        std::memcpy(s.name, u"Mustermann", sizeof u"Mustermann");
    }
    auto figures = std::make_unique<LuFigureCache>();
    const double fresh = per_call_ms(rounds, [&](int k) {
        for (auto& f : figures->slot) f.valid = false;
        lu_compose(frame.data(), picture.data(), slots, pitch.data(), *figures, count_text, nullptr);
    });
    const double cached = per_call_ms(rounds, [&](int) {
        lu_compose(frame.data(), picture.data(), slots, pitch.data(), *figures, count_text, nullptr);
    });
    const double floor = per_call_ms(rounds, [&](int k) {
        frame[k % 1000] ^= 1;
        std::memcpy(picture.data(), frame.data(), picture.size() * sizeof picture[0]);
        sink = sink + picture[k % 1000];
    });
    std::printf("lineup: figure radius %d, pitch drawn once in %.2f ms\n", lu_layout_radius(slots), pitch_ms);
    std::printf("lineup: changed frame, figures anew   %.3f ms (aim <= 4 ms, %.1f x the memcpy floor)\n", fresh,
                fresh / floor);
    std::printf("lineup: changed frame, figures cached %.3f ms (%.1f x the floor)\n", cached, cached / floor);
    std::printf("lineup: memcpy of the 1024 x 768 picture %.3f ms\n", floor);
    return 0;
}
