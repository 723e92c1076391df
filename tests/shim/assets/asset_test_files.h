#pragma once
// Files in memory under a game folder's HDAssets root, for the override protocols, and the
// TGA images they read.
#include "shim/assets/asset_override_core.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace asset_test {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;

class MemoryFiles : public asset_files {
public:
    explicit MemoryFiles(std::string root) : root(std::move(root)) {}
    std::string root;
    std::map<std::string, Bytes> files;
    std::vector<std::string> opened;
    void put(const std::string& rel, Bytes b) { files[root + rel] = std::move(b); }
    void put(const std::string& rel, const std::string& text) { put(rel, Bytes(text.begin(), text.end())); }
    std::unique_ptr<asset_file> open(const std::string& path) override {
        opened.push_back(path);
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        return std::make_unique<File>(it->second);
    }

private:
    struct File : asset_file {
        explicit File(const Bytes& b) : source(b) {}
        bool size(std::uint64_t& out) override { return source.size(out); }
        bool seek(std::uint64_t p) override { return source.seek(p); }
        bool read(void* b, std::size_t n, std::size_t& got) override { return source.read(b, n, got); }
        bool identity(asset_file_identity&) override { return false; }
        hd_memory_source source;
    };
};

// An uncompressed 32-bit TGA, first row at the top, with the given pixels.
inline Bytes tga(unsigned w, unsigned h, const Pixels& px, std::uint8_t descriptor = 0x28) {
    Bytes out(18, 0);
    out[2] = 2, out[12] = std::uint8_t(w), out[13] = std::uint8_t(w >> 8), out[14] = std::uint8_t(h),
    out[15] = std::uint8_t(h >> 8), out[16] = 32, out[17] = descriptor;
    const std::size_t at = out.size();
    out.resize(at + px.size() * 4);
    if (!px.empty()) std::memcpy(out.data() + at, px.data(), px.size() * 4);
    return out;
}

// w x h opaque pixels, different in every row and column.
inline Pixels pattern(unsigned w, unsigned h, std::uint32_t seed) {
    Pixels p(std::size_t(w) * h);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = 0xFF000000u | ((std::uint32_t(i) * 2654435761u + seed) & 0xFFFFFFu);
    return p;
}

}  // namespace asset_test
