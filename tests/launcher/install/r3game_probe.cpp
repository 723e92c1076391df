// A stand-in game logic library for the world's program: it notes the folder the program
// handed over (the registry's or, in a launch copy, ".") and returns 7 as exit code.
#include <cstdio>

extern "C" __declspec(dllexport) int r3_game_main(const char* folder) {
    if (FILE* f = std::fopen("game-folder.txt", "wb")) {
        std::fputs(folder, f);
        std::fclose(f);
    }
    return 7;
}
