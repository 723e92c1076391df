// The stand-in game logic R3Game.dll, called by the world's program as
// `int r3_game_main(const char* folder)`. The program hands over the installation folder
// its installer registered (the registry value "InstalledTo", empty when there is none),
// or "." when it is a launch copy. The logic then behaves like the game where it
// matters to the launcher:
//   1. it uses that folder for its files ("." = the working folder);
//   2. it reads "gl.cfg" there and loads the renderer library its "DLL" line names
//      (lines outside any BEGIN/END section; the game compares keys ignoring case);
//   3. it follows the optional plan "r3game-plan.txt" in that folder, one step a line:
//        call NAME   call the renderer export NAME without arguments (the first call
//                    starts our shim, which may end the process with its own code)
//        delay MS    keep running for MS milliseconds
//        exit CODE   the exit code to return (default 0)
//   4. it writes what it did to "r3game-report.txt" in the working folder, one
//      "key=value" line per fact, flushed as it goes, so a test can read it even after a
//      renderer ended the process.
// Exit codes of its own: 2 no "gl.cfg" or no "DLL" line in it, 3 the library did not load,
// 4 a planned export is missing.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

FILE* report = nullptr;

void note(const std::string& key, const std::string& value) {
    if (!report) return;
    std::fprintf(report, "%s=%s\n", key.c_str(), value.c_str());
    std::fflush(report);
}

std::string trim(std::string s) {
    const char* blanks = " \t\r\n";
    s.erase(0, s.find_first_not_of(blanks));
    const std::size_t end = s.find_last_not_of(blanks);
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

bool sameWord(const std::string& a, const char* b) { return _stricmp(a.c_str(), b) == 0; }

std::string firstWord(const std::string& line) {
    const std::string t = trim(line);
    return t.substr(0, t.find_first_of(" \t"));
}

std::string inFolder(const std::string& folder, const char* name) {
    return folder == "." ? std::string(name) : folder + "\\" + name;
}

// The "DLL" value outside sections, or "" when there is none or no file.
std::string rendererName(const std::string& path, bool& found) {
    found = false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    found = true;
    std::string name;
    bool inSection = false;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, f)) {
        const std::string line = buffer;
        const std::string word = firstWord(line);
        if (sameWord(word, "BEGIN")) inSection = true;
        if (sameWord(word, "END")) inSection = false;
        const std::size_t eq = line.find('=');
        if (inSection || eq == std::string::npos) continue;
        if (sameWord(trim(line.substr(0, eq)), "DLL") && name.empty()) name = trim(line.substr(eq + 1));
    }
    std::fclose(f);
    return name;
}

}  // namespace

extern "C" __declspec(dllexport) int r3_game_main(const char* folder) {
    report = std::fopen("r3game-report.txt", "wb");
    const std::string base = folder ? folder : "";
    char text[MAX_PATH * 2] = {};
    note("folder", base);
    GetCurrentDirectoryA(sizeof text, text);
    note("cwd", text);
    GetModuleFileNameA(nullptr, text, sizeof text);
    note("program", text);

    bool haveConfig = false;
    const std::string dll = rendererName(inFolder(base, "gl.cfg"), haveConfig);
    note("gl.cfg", haveConfig ? "read" : "missing");
    if (dll.empty()) {
        note("exit", "2");
        return 2;
    }
    note("dll", dll);
    HMODULE renderer = LoadLibraryA(inFolder(base, dll.c_str()).c_str());
    if (!renderer) {
        note("load", "failed " + std::to_string(GetLastError()));
        note("exit", "3");
        return 3;
    }
    GetModuleFileNameA(renderer, text, sizeof text);
    note("loaded", text);

    int code = 0;
    if (FILE* plan = std::fopen(inFolder(base, "r3game-plan.txt").c_str(), "rb")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, plan)) {
            const std::string line = trim(buffer);
            const std::string word = firstWord(line);
            const std::string arg = trim(line.substr(word.size()));
            if (word == "delay") {
                note("delay", arg);
                Sleep(static_cast<DWORD>(std::strtoul(arg.c_str(), nullptr, 10)));
            } else if (word == "exit") {
                code = static_cast<int>(std::strtol(arg.c_str(), nullptr, 10));
            } else if (word == "call") {
                auto fn = reinterpret_cast<unsigned(__cdecl*)()>(GetProcAddress(renderer, arg.c_str()));
                if (!fn) {
                    note("missing", arg);
                    std::fclose(plan);
                    note("exit", "4");
                    return 4;
                }
                note("call", arg);
                note("result", std::to_string(fn()));
            }
        }
        std::fclose(plan);
    }
    note("exit", std::to_string(code));
    if (report) std::fclose(report);
    report = nullptr;
    return code;
}
