#pragma once
// Deterministic filler: every byte of the world follows from the seed and a label, so two
// runs give identical files and no part's bytes depend on the order parts are made in.
#include <cstdint>
#include <string_view>
#include <vector>

namespace testworld {

class Random {
public:
    Random(std::uint64_t seed, std::string_view label) : state_(seed * 0x9E3779B97F4A7C15ull) {
        for (char c : label) state_ = (state_ ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
        next();
    }
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    void fill(std::uint8_t* p, std::size_t n) {
        while (n >= 8) {
            std::uint64_t v = next();
            for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
            p += 8;
            n -= 8;
        }
        std::uint64_t v = next();
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::vector<std::uint8_t> bytes(std::size_t n) {
        std::vector<std::uint8_t> b(n);
        fill(b.data(), n);
        return b;
    }

private:
    std::uint64_t state_;
};

}  // namespace testworld
