// Run once before the Wine tests: creates and destroys one window, so that the prefix's
// desktop process is up before the first test programs start side by side. Several
// programs that each find no desktop yet start it at the same moment, and one of them was
// seen to get no window at all (every window test of that program then failed at once).
// Tries for up to 60 s; exit code 0 when a window could be made, 1 otherwise.
#include <windows.h>

#include <cstdio>

int main() {
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"R3WineReady";
    RegisterClassW(&c);
    DWORD error = 0;
    for (int attempt = 0; attempt < 600; ++attempt) {
        HWND w = CreateWindowExW(0, L"R3WineReady", L"", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 c.hInstance, nullptr);
        if (w) {
            DestroyWindow(w);
            return 0;
        }
        error = GetLastError();
        Sleep(100);
    }
    std::fprintf(stderr, "wine_ready: no window could be created within 60 s (error %lu)\n", error);
    return 1;
}
