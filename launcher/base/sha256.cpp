/*
 * Computes SHA-256 by collecting input into 64-byte blocks and running each block through one of
 * two interchangeable engines that update the same eight state words. The constructor picks the
 * engine once, update feeds whole blocks to it and keeps the remainder in the buffer, and finish
 * adds the padding and reads the digest from the state. Both engines take a block count, so large
 * inputs are hashed straight from the caller's memory.
 */
#include "launcher/base/sha256.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#define R3_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace launcher {
namespace {

// One constant per round, in round order; the vector engine loads four neighbouring ones at a
// time.
constexpr std::uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie between 1 and 31, because a shift by 32 is undefined.
inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads the words big-endian from single bytes, so neither the alignment of p nor the processor's
// byte order matters. The first 16 schedule words are the block itself, the other 48 are derived
// from earlier ones.
void portableBlocks(std::uint32_t* s, const std::uint8_t* p, std::size_t count) {
    for (; count--; p += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16 | std::uint32_t(p[4 * i + 2]) << 8 |
                   p[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the state it started from, which chains the blocks; the
        // sums wrap modulo 2^32 as the standard demands.
        s[0] += a;
        s[1] += b;
        s[2] += c;
        s[3] += d;
        s[4] += e;
        s[5] += f;
        s[6] += g;
        s[7] += h;
    }
}

#ifdef R3_SHA_X86
// The SHA extensions keep the state as two vectors ABEF and CDGH and do two rounds per
// instruction; the message schedule uses msg1/msg2 over four-word groups.
__attribute__((target("sha,sse4.1"))) void instructionBlocks(std::uint32_t* s, const std::uint8_t* p,
                                                             std::size_t count) {
    // Reverses the bytes inside each 32-bit lane, since the message words are big-endian and the
    // lanes little-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s[0]));     // words a b c d
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s[4]));  // words e f g h
    // From the lowest lane up, the shuffles give b a d c and h g f e; the align and blend below
    // then combine them into f e b a and h g d c, the order the round instruction expects.
    tmp = _mm_shuffle_epi32(tmp, 0xB1);
    state1 = _mm_shuffle_epi32(state1, 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH

    for (; count--; p += 64) {
        const __m128i abefSaved = state0;
        const __m128i cdghSaved = state1;
        __m128i m[4];
#pragma GCC unroll 16
        // Each pass does four rounds, 16 passes making the 64. m is a ring of the last four word
        // groups, so slot g & 3 holds the oldest group when it is overwritten.
        for (int g = 0; g < 16; ++g) {
            __m128i w;
            if (g < 4) {
                w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), byteSwap);
            } else {
                const __m128i a = m[g & 3], b = m[(g + 1) & 3], c = m[(g + 2) & 3], d = m[(g + 3) & 3];
                // The align picks the words seven places back: for words 16 to 19 these are words
                // 9 to 12. msg1 and msg2 add the two sigma terms, and msg2 needs d for the words
                // two places back.
                w = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(a, b), _mm_alignr_epi8(d, c, 4)), d);
            }
            m[g & 3] = w;
            __m128i k = _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kK[4 * g])));
            // The instruction returns the new ABEF, while the old ABEF becomes the new CDGH. The
            // two variables therefore swap roles after the first call and swap back after the
            // second, so the order of the calls matters.
            state1 = _mm_sha256rnds2_epu32(state1, state0, k);
            // The round instruction reads only the two low lanes, so the upper two words are moved
            // down for the second pair of rounds.
            k = _mm_shuffle_epi32(k, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, k);
        }
        state0 = _mm_add_epi32(state0, abefSaved);
        state1 = _mm_add_epi32(state1, cdghSaved);
    }

    // Undoes the rearrangement from the start, so that s again holds a to h in order and either
    // engine could continue from it.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&s[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&s[4]), state1);
}
#endif

bool detectShaInstructions() {
#ifdef R3_SHA_X86
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // Read before the next query overwrites c. SSSE3 is needed for the byte shuffle and the align,
    // SSE4.1 for the blend.
    const bool sse41 = (c >> 19) & 1, ssse3 = (c >> 9) & 1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse41 && ssse3 && ((b >> 29) & 1);
#else
    return false;
#endif
}

}  // namespace

bool hasShaInstructions() {
    // The processor is queried on the first call only; later calls return the stored answer.
    static const bool has = detectShaInstructions();
    return has;
}

// engine_ never stays Auto: it is settled here as Portable or Instructions, so blocks has a plain
// choice and engine() reports what really runs.
Sha256::Sha256(Engine engine)
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      engine_(engine == Engine::Portable || !hasShaInstructions() ? Engine::Portable : Engine::Instructions) {}

void Sha256::blocks(const std::uint8_t* p, std::size_t count) {
#ifdef R3_SHA_X86
    if (engine_ == Engine::Instructions) return instructionBlocks(state_, p, count);
#endif
    portableBlocks(state_, p, count);
}

// Tops up a partly filled buffer first, then hashes whole blocks directly from the input and keeps
// the rest. 100 bytes into an empty object hash one block and leave 36 buffered.
void Sha256::update(const void* data, std::size_t size) {
    if (size == 0) return;  // also for no data at all: memcpy must not see a null pointer
    const auto* p = static_cast<const std::uint8_t*>(data);
    total_ += size;
    if (buffered_) {
        const std::size_t take = std::min(size, 64 - buffered_);
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        // Still short of a block, so all input is used up; going on would reset buffered_ and lose
        // the bytes collected so far.
        if (buffered_ < 64) return;
        blocks(buffer_, 1);
        buffered_ = 0;
    }
    if (size >= 64) {
        blocks(p, size / 64);
        p += size / 64 * 64;
        size %= 64;
    }
    std::memcpy(buffer_, p, size);
    buffered_ = size;
}

Sha256::Digest Sha256::finish() {
    // Taken before the padding goes through update, which raises total_ as well.
    const std::uint64_t bits = total_ * 8;
    std::uint8_t pad[72] = {0x80};
    // Padding fills up to 8 bytes short of a block end, where the bit length goes. With 3 bytes
    // buffered it is 53 long, and 3 + 53 + 8 = 64. With 56 buffered the length no longer fits, so
    // it is 64 long and a second block is used; that is the longest case and fills all 72 bytes of
    // pad.
    const std::size_t padLength = (buffered_ < 56 ? 56 : 120) - buffered_;
    for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    update(pad, padLength + 8);
    // The padded input ended on a block boundary, so the state is final; its words are written
    // high byte first.
    Digest d;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) d[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    return d;
}

// Two digits per byte, high nibble first, so a leading zero is kept: 15 becomes "0f".
std::string hexOf(const Sha256::Digest& d) {
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : d) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

std::string sha256Hex(const void* data, std::size_t size, Sha256::Engine engine) {
    Sha256 h(engine);
    h.update(data, size);
    return hexOf(h.finish());
}

}  // namespace launcher
