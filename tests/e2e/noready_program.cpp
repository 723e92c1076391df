// A program that starts and ends at once without ever answering "--ready": the update
// archive built around it must make the helper put the old launcher back.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
