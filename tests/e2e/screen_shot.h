#pragma once
// The launcher's client area as the screen shows it, saved as a 24-bit BMP file for
// looking at.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace r3e2e {

// The client area as the screen shows it.
struct Shot {
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
    int width = 880, height = 622;
    std::uint32_t at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<std::size_t>(y) * width + x] : 0xFF000000u;
    }
};

// Other test programs may show windows on the same screen meanwhile: the launcher's window
// stays above them (it is not activated, so its focus and keys are as they were).
inline void keepOnTop(HWND w) {
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The top left `width` x `height` pixels of the client area.
inline Shot capture(HWND w, int width, int height) {
    keepOnTop(w);
    Shot s;
    s.width = width;
    s.height = height;
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = s.width;
    bi.bmiHeader.biHeight = -s.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(mem, 0, 0, s.width, s.height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    s.pixels.assign(p, p + static_cast<std::size_t>(s.width) * s.height);
    for (auto& v : s.pixels) v &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return s;
}

// The launcher's client area.
inline Shot capture(HWND w) { return capture(w, 880, 622); }

// The whole client area, whatever its size.
inline Shot captureClient(HWND w) {
    RECT c{};
    GetClientRect(w, &c);
    return capture(w, c.right, c.bottom);
}

// A 24-bit bottom-up BMP, the form every viewer reads.
inline void saveShot(const Shot& s, const std::wstring& folder, const char* name) {
    const DWORD stride = (static_cast<DWORD>(s.width) * 3 + 3) & ~3u, size = stride * static_cast<DWORD>(s.height);
    std::string out(54 + size, '\0');
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = 54;
    fh.bfSize = 54 + size;
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof ih;
    ih.biWidth = s.width;
    ih.biHeight = s.height;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biSizeImage = size;
    std::memcpy(&out[0], &fh, 14);
    std::memcpy(&out[14], &ih, 40);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const std::uint32_t v = s.at(x, y);
            char* px = &out[54 + static_cast<std::size_t>(s.height - 1 - y) * stride + x * 3];
            px[0] = static_cast<char>(v & 0xFF), px[1] = static_cast<char>((v >> 8) & 0xFF),
            px[2] = static_cast<char>((v >> 16) & 0xFF);
        }
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring file = folder + L"\\";
    for (const char* c = name; *c; ++c) file += static_cast<wchar_t>(*c);
    HANDLE h = CreateFileW((file + L".bmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    if (h != INVALID_HANDLE_VALUE) {
        WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
        CloseHandle(h);
    }
}

// The part of a row of the picture, from x0 to x1 (excluded), that has colour c.
inline int runOf(const Shot& s, int y, int x0, int x1, std::uint32_t c) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += s.at(x, y) == c;
    return n;
}

// Where the pictures go: R3_SHOTS_DIR, else launcher-shots in the build folder.
inline std::wstring shotsFolder(const std::wstring& bin) {
    wchar_t v[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"R3_SHOTS_DIR", v, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(v) : bin + L"\\launcher-shots";
}

}  // namespace r3e2e
