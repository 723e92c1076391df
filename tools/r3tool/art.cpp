#include "tools/r3tool/art.h"

#include <cstdlib>

namespace r3tool {
namespace {

void put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// 0xAARRGGBB of the pitch icon at (x, y) for a square of side n.
std::uint32_t pitchPixel(int x, int y, int n) {
    const int m = n / 8;  // margin
    if (x < 1 || y < 1 || x >= n - 1 || y >= n - 1) return 0x00000000;
    bool inside = x >= m && x < n - m && y >= m && y < n - m;
    bool border = inside && (x == m || x == n - m - 1 || y == m || y == n - m - 1);
    bool midline = inside && y == n / 2;
    int dx = 2 * x - (n - 1), dy = 2 * y - (n - 1);
    int r2 = dx * dx + dy * dy, r = n / 3;
    bool circle = inside && std::abs(r2 - r * r) <= r * 2;
    if (border || midline || circle) return 0xFFFFFFFF;
    bool stripe = ((y - m) / (n / 8 > 0 ? n / 8 : 1)) % 2 == 0;
    return stripe ? 0xFF2E8B3A : 0xFF267A31;
}

std::vector<std::uint8_t> iconImage(int n) {
    std::vector<std::uint8_t> b;
    put32(b, 40);
    put32(b, n);
    put32(b, 2 * n);  // colour rows plus mask rows
    put16(b, 1);
    put16(b, 32);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) put32(b, pitchPixel(x, y, n));
    const int maskStride = ((n + 31) / 32) * 4;
    for (int y = n - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskStride, 0);
        for (int x = 0; x < n; ++x)
            if ((pitchPixel(x, y, n) >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

}  // namespace

std::vector<std::uint8_t> launcherIcon() {
    const int sizes[] = {32, 16};
    std::vector<std::vector<std::uint8_t>> images;
    for (int n : sizes) images.push_back(iconImage(n));
    std::vector<std::uint8_t> ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, static_cast<unsigned>(images.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        ico.push_back(static_cast<std::uint8_t>(sizes[i]));
        ico.push_back(static_cast<std::uint8_t>(sizes[i]));
        ico.push_back(0);
        ico.push_back(0);
        put16(ico, 1);
        put16(ico, 32);
        put32(ico, static_cast<std::uint32_t>(images[i].size()));
        put32(ico, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (auto& img : images) ico.insert(ico.end(), img.begin(), img.end());
    return ico;
}

}  // namespace r3tool
