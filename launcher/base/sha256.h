#pragma once
// SHA-256 over bytes in memory, using the processor's SHA instructions where it has them
// and a portable implementation otherwise. Every HD installation hashes more than 600 MB
// of game and asset files: the platform's CryptoAPI reaches about an eighth of what the
// SHA instructions do, which users feel as minutes of "VORBEREITUNG".
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace launcher {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;
    enum class Engine { Auto, Portable, Instructions };

    // Engine::Instructions on a processor without them falls back to Portable.
    explicit Sha256(Engine engine = Engine::Auto);
    void update(const void* data, std::size_t size);
    Digest finish();  // the object may not be updated afterwards

    Engine engine() const { return engine_; }

private:
    void blocks(const std::uint8_t* p, std::size_t count);
    std::uint32_t state_[8];
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
    std::uint64_t total_ = 0;
    Engine engine_;
};

// True when this processor runs the SHA instructions (and the SSE4.1 they need).
bool hasShaInstructions();

// 64 lower-case hex digits.
std::string sha256Hex(const void* data, std::size_t size, Sha256::Engine engine = Sha256::Engine::Auto);
std::string hexOf(const Sha256::Digest& d);

}  // namespace launcher
