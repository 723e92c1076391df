// Shared main of the test programs: brief output, so a long suite prints what failed.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

namespace {

// Under Wine a test program's first window hung for good, its one thread waiting on a lock
// inside win32u: user32 made its display context for the first time (CreateWindowExW ->
// LoadImageW -> get_display_bpp -> CreateDCW "DISPLAY") nested inside the window's
// creation. user32 keeps that context and the colour depth once made, so a program that
// uses user32 makes them first, on their own, before any test. Programs without user32 are
// left as they are (the kill tests' children do no display set-up at all).
void makeDisplayContextFirst() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return;
    using LoadImageFn = HANDLE(WINAPI*)(HINSTANCE, LPCWSTR, UINT, int, int, UINT);
    const auto load = reinterpret_cast<LoadImageFn>(reinterpret_cast<void*>(GetProcAddress(user32, "LoadImageW")));
    if (load) load(nullptr, MAKEINTRESOURCEW(32512), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);  // IDI_APPLICATION
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    makeDisplayContextFirst();
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
