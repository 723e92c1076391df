// A program that starts, shows nothing and never answers "--ready": the helper must stop
// it after its wait and put the old launcher back.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    Sleep(120000);
    return 0;
}
