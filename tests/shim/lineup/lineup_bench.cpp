// The line-up composition's cost (tools/bench-lineup.sh): one changed frame with every figure
// drawn anew, one with the figures from their cache, and the floor: a memcpy of the
// 1024 x 768 picture. Under Windows also the whole present step's part in the running shim
// (lineup_present over game memory read as the shim reads it, the texts drawn by GDI): a
// changed frame, and an unchanged one, which composes nothing. Aim: at most 4 ms per changed
// frame.
#include "shim/lineup/lineup_draw.h"

#ifdef _WIN32
#include "shim/core/hook_seams.h"
#include "shim/diag/game_memory.h"
#include "shim/diag/memory_proof.h"
#include "shim/lineup/lineup_shell.h"
#include "tests/shim/lineup/lineup_fake_game.h"

#include <windows.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Results are added here so that the compiler has to keep the measured work.
volatile std::uint32_t sink;
// Takes the place of a text drawer and only sums the lengths, so the compositions timed in main do
// not include drawing the names.
void count_text(void*, const LuText& t) { sink = sink + static_cast<std::uint32_t>(t.length); }

// Takes the clock once before and once after the whole loop and returns the mean, with any slow
// first round in it. The round number goes to f so that it can vary its input. rounds must be
// above zero, as it is the divisor.
template <class F>
double per_call_ms(int rounds, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < rounds; ++k) f(k);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

#ifdef _WIN32
// What the shim's reader does for each read (the proof, then ReadProcessMemory on the own
// process), on the fake game's blocks.
unsigned reads = 0;
// The count goes up before the checks, so a refused read counts too. The && chain stops at a null
// pointer before anything is read from it, and a partial copy is a failure.
bool proved_read(std::uint32_t address, void* out, std::size_t size) {
    ++reads;
    const unsigned char* p = lineup_fake::host_of(address, size);
    SIZE_T done = 0;
    return p && memory_readable(p, size) && ReadProcessMemory(GetCurrentProcess(), p, out, size, &done) && done == size;
}

// The fake game, the reader and the build have to be in place before the toggle and the first
// present.
void bench_shell(int rounds) {
    lineup_fake::lay_out_game();
    game_memory_set_reader(proved_read);
    lineup_use_build(&lineup_fake::build, lineup_fake::keyboard_verified, nullptr);
    lineup_toggle();
    std::vector<std::uint32_t> frame(lu_width * lu_height, 0x206020);
    // Getting the caller's own pointer back means that no picture was composed. This first present
    // also stays outside the timed loops.
    if (lineup_present(frame.data()) == frame.data()) {
        std::printf("lineup: the shell composed nothing (set-up failed)\n");
        return;
    }
    LuSlot probe[lu_slot_count];
    reads = 0;
    const double snapshot = per_call_ms(rounds, [&](int) { sink = sink + lu_snapshot(proved_read, true, probe, nullptr); });
    // Taken before the next loop, because proved_read counts those reads in the same counter.
    const unsigned snapshot_reads = reads / static_cast<unsigned>(rounds);
    std::uint32_t word = 0;
    // One read is short, so ten times the rounds are averaged; the result also serves for the
    // estimate without reads below.
    const double one_read = per_call_ms(rounds * 10, [&](int) { sink = sink + proved_read(lu_root_pointer, &word, 4); });
    // A name that changes every round: the cards' texts are drawn anew.
    const double renamed = per_call_ms(rounds, [&](int k) {
        // Odd rounds write one name and even rounds the other, so no round finds the name of the
        // round before.
        lineup_fake::set_name(3, k % 2 ? "Schmidt" : "Schneider");
        frame[(k % 700) * lu_width + 900] ^= 1;
        sink = sink + lineup_present(frame.data())[k % 1000];
    });
    // From here the name stays fixed, and the next loop changes nothing but a pixel. Only its
    // first round still sees a new name.
    lineup_fake::set_name(3, "Spieler3");
    const unsigned before = lineup_state().composed;
    reads = 0;
    const double changed = per_call_ms(rounds, [&](int k) {
        // Round k flips one bit in row k % 700. Round 700 comes back to row 0 and flips it back,
        // which still differs from the frame just before.
        frame[(k % 700) * lu_width + 900] ^= 1;  // beyond the pitch, as a game's panel changes
        sink = sink + lineup_present(frame.data())[k % 1000];
    });
    const unsigned composed = lineup_state().composed - before;
    const unsigned changed_reads = reads / static_cast<unsigned>(rounds);
    reads = 0;
    const double unchanged = per_call_ms(rounds, [&](int k) { sink = sink + lineup_present(frame.data())[k % 1000]; });
    // Takes the count before the changed frames and their own compositions off the total, which
    // leaves those of the unchanged loop.
    const unsigned again = lineup_state().composed - before - composed;
    const unsigned unchanged_reads = reads / static_cast<unsigned>(rounds);
    // The aim is judged by the slower of the two kinds of changed frame.
    const double worst = renamed > changed ? renamed : changed;
    std::printf("lineup: shell, changed frame, same line-up (cards from lu_shown) %.3f ms (%u reads; %u of %d composed)\n",
                changed, changed_reads, composed, rounds);
    std::printf("lineup: shell, changed frame and a changed name (GDI texts anew) %.3f ms\n", renamed);
    std::printf("lineup: shell, aim <= 4 ms per changed frame: %s\n", worst <= 4.0 ? "holds" : "missed");
    std::printf("lineup: shell, of it the snapshot of the 18 cards %.3f ms (%u reads of game memory, one 4-byte read %.1f us)\n",
                snapshot, snapshot_reads, one_read * 1000.0);
    std::printf("lineup: shell, unchanged frame %.3f ms (%u reads, a compare of the frame; %u composed)\n", unchanged,
                unchanged_reads, again);
    // An estimate: the number of reads times the mean time of one is taken off. With 300 reads of
    // 0.002 ms that is 0.6 ms. The changed name uses the read count of the changed frame, as its
    // own loop does not keep one.
    std::printf("lineup: shell, without the reads of game memory: changed frame %.3f ms, changed name %.3f ms, "
                "unchanged frame %.3f ms\n",
                changed - changed_reads * one_read, renamed - changed_reads * one_read,
                unchanged - unchanged_reads * one_read);
    lineup_toggle();
    game_memory_set_reader(nullptr);
    // Each present of a drag reads the cursor over the game window.
    if (HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr)) {
        const double cursor = per_call_ms(rounds * 10, [&](int) {
            POINT p{};
            GetCursorPos(&p);
            ScreenToClient(w, &p);
            sink = sink + static_cast<std::uint32_t>(p.x);
        });
        const double message_pos = per_call_ms(rounds * 10, [&](int) {
            const DWORD m = GetMessagePos();
            // GetMessagePos packs two signed 16-bit screen coordinates. The cast to short keeps
            // the sign on a monitor left of the primary one: -10 would otherwise become 65526.
            POINT p{static_cast<short>(LOWORD(m)), static_cast<short>(HIWORD(m))};
            ScreenToClient(w, &p);
            sink = sink + static_cast<std::uint32_t>(p.x);
        });
        std::printf("lineup: shell, the cursor by GetCursorPos and ScreenToClient %.1f us, by GetMessagePos and "
                    "ScreenToClient %.1f us\n",
                    cursor * 1000.0, message_pos * 1000.0);
        DestroyWindow(w);
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number; the lower bound of 1 then prevents a division by
    // zero.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::vector<std::uint32_t> pitch(lu_pitch_rows * lu_pitch_columns);
    const double pitch_ms = per_call_ms(1, [&](int) { lu_pitch(pitch.data()); });
    std::vector<std::uint32_t> frame(lu_width * lu_height, 0x206020), picture(lu_width * lu_height);
    std::vector<std::uint32_t> face(lu_portrait_width * lu_portrait_height);
    // The multiplication gives neighbouring pixels unrelated colours, and the mask clears the top
    // byte: k = 1 gives 0x3779B1.
    for (std::size_t k = 0; k < face.size(); ++k) face[k] = static_cast<std::uint32_t>(k * 2654435761u) & 0xFFFFFF;
    LuSlot slots[lu_slot_count];
    // A 4-4-2 as the game lays it out: keeper, four, four, two.
    const int places[11][2] = {{211, 230}, {40, 170}, {150, 170}, {270, 170}, {380, 170}, {40, 100},
                               {150, 100}, {270, 100}, {380, 100}, {150, 30},  {270, 30}};
    for (unsigned i = 0; i < lu_slot_count; ++i) {
        LuSlot& s = slots[i];
        // The cards after the eleventh form a column at x 530, 26 apart: i = 11 gives top 53, i =
        // 17 gives 209.
        const int left = i <= 10 ? places[i][0] : 530, top = i <= 10 ? places[i][1] : 26 * static_cast<int>(i) - 233;
        s.used = true;
        // The size is the difference of two scaled edges, so the right edge lies exactly at
        // hd(left + 99), however hd rounds.
        s.x = hd(left), s.y = hd(top), s.width = hd(left + 99) - s.x, s.height = hd(top + 24) - s.y;
        s.text_card = i > 10;
        s.position = static_cast<std::uint16_t>(i <= 10 ? 1 + i % 10 : 0);
        s.portrait = face.data();
        s.pattern = i % 11;
        std::memcpy(s.name, u"Mustermann", sizeof u"Mustermann");
    }
    auto figures = std::make_unique<LuFigureCache>();
    const double fresh = per_call_ms(rounds, [&](int k) {
        // Clearing the flags makes each round draw the figures again, while the cache's memory is
        // reused.
        for (auto& f : figures->slot) f.valid = false;
        lu_compose(frame.data(), picture.data(), slots, pitch.data(), *figures, count_text, nullptr);
    });
    // Has to follow the loop above, whose last round leaves the figures in the cache.
    const double cached = per_call_ms(rounds, [&](int) {
        lu_compose(frame.data(), picture.data(), slots, pitch.data(), *figures, count_text, nullptr);
    });
    const double floor = per_call_ms(rounds, [&](int k) {
        // The changed pixel and the read of the copy keep the memcpy from being optimised away.
        frame[k % 1000] ^= 1;
        std::memcpy(picture.data(), frame.data(), picture.size() * sizeof picture[0]);
        sink = sink + picture[k % 1000];
    });
    std::printf("lineup: figure radius %d, pitch drawn once in %.2f ms\n", lu_layout_radius(slots), pitch_ms);
    std::printf("lineup: changed frame, figures anew   %.3f ms (aim <= 4 ms, %.1f x the memcpy floor)\n", fresh,
                fresh / floor);
    std::printf("lineup: changed frame, figures cached %.3f ms (%.1f x the floor)\n", cached, cached / floor);
    std::printf("lineup: memcpy of the 1024 x 768 picture %.3f ms\n", floor);
#ifdef _WIN32
    bench_shell(rounds);
#endif
    return 0;
}
