// The shim inside the stand-in game, end to end under Wine: the game loads D3D_Dll.dll by
// its gl.cfg, the shim loads the stand-in R3REAL.dll beside it and forwards every call.
// Each test builds its own game folder under R3_BIN_DIR/e2e-shim.
#include "tests/shim/text_files.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using r3test::count_of;
using r3test::read_text;

namespace {

// Starts a built game as a child process in a freshly made folder and judges it from outside, by
// its exit code and by the text files it leaves behind. A test makes the folder with make_game or
// make_linked_game, then calls run_game, or start_game and finish_game when it needs the process
// id or several games at once. An env_override reaches the game by inheritance, so it must be
// alive when the game starts. Game folders stay after a test and are cleared when they are next
// made. Logs in the temporary folder are not cleared here and are told apart by process id.
enum class renderer { full, lacking, small, none };

fs::path standin(const char* name) { return r3test::binaryDir() / "standin" / name; }

// A game folder: the stand-in game, the shim as D3D_Dll.dll, the chosen stand-in
// renderer as R3REAL.dll and "gl.cfg" naming the shim.
fs::path make_game(const fs::path& dir, renderer real = renderer::full) {
    // The error code keeps a failed clearing from throwing here. A file that survives it is still
    // noticed, because copy_file without options throws when its target exists, so an old binary
    // cannot pass for a fresh one.
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    fs::copy_file(standin("rasenko3.exe"), dir / "rasenko3.exe");
    fs::copy_file(r3test::binaryDir() / "D3D_Dll.dll", dir / "D3D_Dll.dll");
    // The three renderers land under the same name, so the shim is tested with one fixed file
    // name. With renderer::none no line matches and R3REAL.dll is absent.
    if (real == renderer::full) fs::copy_file(standin("R3REAL.dll"), dir / "R3REAL.dll");
    if (real == renderer::lacking) fs::copy_file(standin("R3REAL-lacking.dll"), dir / "R3REAL.dll");
    if (real == renderer::small) fs::copy_file(standin("R3REAL-small.dll"), dir / "R3REAL.dll");
    // Binary mode keeps the CR LF as written. The temporary stream is closed at the end of the
    // statement, so the file is complete before a game starts.
    std::ofstream(dir / "gl.cfg", std::ios::binary) << "DLL = d3d_dll.dll\r\nWINDOW = 1\r\n";
    return dir;
}

fs::path game_dir(const std::string& name) { return r3test::binaryDir() / "e2e-shim" / name; }

// Sets a variable of the test process for one scope. A null value removes the variable, which lets
// a table row ask for the default. The destructor also removes it and does not bring back an
// earlier value, so use it for variables that are otherwise unset.
struct env_override {
    std::wstring name;
    env_override(const wchar_t* n, const wchar_t* value) : name(n) { SetEnvironmentVariableW(n, value); }
    ~env_override() { SetEnvironmentVariableW(name.c_str(), nullptr); }
};

// Plain handles without a destructor: a started game has to go through finish_game once, which
// waits for it and closes both handles.
struct game_process {
    PROCESS_INFORMATION pi{};
    bool started = false;
};

// The path is quoted because it may contain spaces. CreateProcessW may write into its command
// line, hence the local, writable string. The null environment hands the test's own variables to
// the game, and the game folder becomes its working directory.
game_process start_game(const fs::path& dir, const std::wstring& args) {
    std::wstring cmd = L"\"" + (dir / "rasenko3.exe").wstring() + L"\" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    game_process g;
    g.started = CreateProcessW((dir / "rasenko3.exe").c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               dir.c_str(), &si, &g.pi);
    return g;
}

// Returns the game's exit code, or a value the tests never expect: 0xFFFFFFFF when it did not
// start, 0xFFFFFFFE when the wait did not succeed in time. In the second case the game is
// terminated with 99, but the caller still gets 0xFFFFFFFE. The handles are closed on both paths
// after a start, so a second call for the same game is not allowed.
DWORD finish_game(game_process& g, DWORD timeout_ms = 60000) {
    if (!g.started) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(g.pi.hProcess, timeout_ms) == WAIT_OBJECT_0) GetExitCodeProcess(g.pi.hProcess, &code);
    else TerminateProcess(g.pi.hProcess, 99);
    CloseHandle(g.pi.hProcess);
    CloseHandle(g.pi.hThread);
    return code;
}

DWORD run_game(const fs::path& dir, const std::wstring& args) {
    game_process g = start_game(dir, args);
    return finish_game(g);
}

std::string report_of(const fs::path& dir) { return read_text(dir / "game-report.txt"); }

// Gives the process id as text from the first start line that matches completely, with its CR LF,
// or an empty string when there is none. Callers compare text with text and need no conversion
// that could fail.
std::string pid_of_startup(const std::string& detail) {
    std::smatch m;
    std::regex re("R3HD 1\\.0\\.28\\.1 startup loader; pid=([0-9]+)\r\n");
    return std::regex_search(detail, m, re) ? m[1].str() : std::string();
}

TEST(ShimGame, ForwardsEveryExportWithRegistersFlagsAndResults) {
    fs::path dir = make_game(game_dir("forward"));
    ASSERT_EQ(run_game(dir, L"session sweep"), 0u) << report_of(dir);

    std::string detail = read_text(dir / "r3hd.log");
    EXPECT_NE(pid_of_startup(detail), "") << detail;
    EXPECT_NE(detail.find("\r\nR3 HD 1.0.28.1 startup; attach=1 error=0 logical640x480 output1024x768\r\n"),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find(" startup; attach=1 "), std::string::npos);
    EXPECT_NE(detail.find("startup call=sgl_InitHardware thread="), std::string::npos);
    // A CR LF pair contains one LF, so the two counts are equal only if no LF stands without its
    // CR.
    EXPECT_EQ(count_of(detail, "\n"), count_of(detail, "\r\n")) << "every line ends in CR LF";

    std::string runtime = read_text(dir / "r3hd-runtime.s0.log");
    // The entries are searched one by one, so their order in the log is not checked. Many stop
    // just before a value that differs between runs or machines, such as a path, a size or a
    // pointer.
    for (const char* line : {
             "level=INFO stage=session.begin component=renderer-1.0.11-match location=preferred path=",
             "level=INFO stage=privacy Explicit named binary/config/receipt metadata only;",
             "level=INFO stage=exception.handler critical FIRST-CHANCE breadcrumb handler=enabled;",
             "level=INFO stage=os.wine Wine runtime version=",
             "level=INFO stage=system process-bits=32 ",
             "level=INFO stage=file name=rasenko3.exe size=",
             "level=INFO stage=file name=ddraw.dll unavailable win32=2",
             "level=INFO stage=renderer-lifetime pinned=1 win32=",
             "level=INFO stage=native-load ENTER LoadLibrary R3REAL.dll",
             "level=INFO stage=native-load RESULT loaded=1 module_base=",
             "level=INFO stage=modules.begin current-process module map limit=128",
             "level=INFO stage=module name=R3REAL.dll base=0x10000000 ",
             "level=INFO stage=export-resolution resolved=171",
             "level=INFO stage=DDRAW.Attach module=10000000 patched_imports=5 ddraw_imports=2; named IAT imports only",
             "level=INFO stage=graphics-observer attached=1",
             "level=INFO stage=DDRAW.DirectDrawEnumerateA ENTER call=1 callback=",
             "level=INFO stage=DDRAW.DirectDrawCreate ENTER call=2 adapter=NULL out=",
             "level=INFO stage=DDRAW.QueryInterface ENTER call=3 self=",
             " iid=b3a6f3e0-2b43-11cf-a2de-00aa00b93356 out=",
             "level=INFO stage=DDRAW.SetCooperativeLevel ENTER call=4 self=",
             "level=INFO stage=renderer-attach attached=1 code=0",
             "level=INFO stage=sgl-call ENTER export=sgl_InitHardware",
         })
        EXPECT_NE(runtime.find(line), std::string::npos) << line;
    // getline removes the LF but leaves the CR, which the pattern therefore demands at the end.
    // The dot does not match a CR, so a second one inside a line fails as well. The stage name
    // must be printable and without spaces, while the text after it may be empty.
    std::regex line_shape(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z pid=[0-9]+ tid=[0-9]+ "
        "level=(INFO|WARN|ERROR) stage=[!-~]+ .*\r$");
    std::istringstream lines(runtime);
    for (std::string l; std::getline(lines, l);) EXPECT_TRUE(std::regex_match(l, line_shape)) << l;

    // Every export reached the stand-in renderer.
    std::string calls = read_text(dir / "standin-calls.txt");
    EXPECT_EQ(count_of(calls, "count name="), 171u);
    EXPECT_EQ(count_of(calls, " n=0\n"), 0u) << calls.substr(calls.find("count name="));
}

// The attachment in the game: the supported stand-in attaches and only its method-table
// slots change (58 words); each variant is left byte for byte as it was and says why in both logs.
TEST(ShimGame, AttachmentTable) {
    struct Case {
        const char* name;
        renderer real;
        const wchar_t* layout;  // R3STANDIN_LAYOUT
        // The expected code carries the row that did not fit: 100 plus the row for code, so code:2
        // gives 102, and 200 plus the row for slot, so slot:0 gives 200. A refused attachment
        // still shows changed=5 from the import slots, and only the small image, with code 2,
        // stays at 0.
        unsigned attach, code, changed;
    } cases[] = {
        // Besides the 58 method-table slots, the DirectDraw observation redirects five
        // import slots of every renderer with the supported imports.
        {"supported", renderer::full, nullptr, 1, 0, 58 + 5},
        {"code-row-2", renderer::full, L"code:2", 0, 102, 5},
        {"code-row-14", renderer::full, L"code:14", 0, 114, 5},
        {"slot-row-3", renderer::full, L"slot:3", 0, 203, 5},
        {"slot-row-0", renderer::full, L"slot:0", 0, 200, 5},
        {"small-image", renderer::small, nullptr, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path dir = make_game(game_dir(std::string("attach-") + c.name), c.real);
        // Lives for one pass of the loop, so a layout chosen for one row is gone before the next
        // game starts.
        env_override layout(L"R3STANDIN_LAYOUT", c.layout);
        ASSERT_EQ(run_game(dir, L"image"), 0u) << report_of(dir);
        const std::string detail = read_text(dir / "r3hd.log");
        // The text after each number is part of the search, so that error=2 is not found in
        // error=200. The stage line and the changed= count below end in their line break for the
        // same reason.
        const std::string line = "\r\nR3 HD 1.0.28.1 startup; attach=" + std::to_string(c.attach) +
                                 " error=" + std::to_string(c.code) + " logical640x480 output1024x768\r\n";
        EXPECT_NE(detail.find(line), std::string::npos) << detail;
        const std::string runtime = read_text(dir / "r3hd-runtime.s0.log");
        const std::string stage = std::string(c.attach ? "level=INFO" : "level=ERROR") +
                                  " stage=renderer-attach attached=" + std::to_string(c.attach) +
                                  " code=" + std::to_string(c.code) + "\r\n";
        EXPECT_NE(runtime.find(stage), std::string::npos) << runtime;
        EXPECT_NE(report_of(dir).find(" changed=" + std::to_string(c.changed) + "\n"), std::string::npos)
            << report_of(dir);
    }
}

// Three starts in the same folder, one after the other. From the second on, the previous log must
// carry the process id of the run just before, which also shows that it is replaced each time and
// not kept from the first run.
TEST(ShimGame, EachStartMovesTheDetailLogToThePreviousOne) {
    fs::path dir = make_game(game_dir("previous"));
    std::vector<std::string> pids;
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(run_game(dir, L"session"), 0u) << report_of(dir);
        pids.push_back(pid_of_startup(read_text(dir / "r3hd.log")));
        if (run > 0) {
            EXPECT_EQ(pid_of_startup(read_text(dir / "r3hd.previous.log")), pids[run - 1]);
        }
    }
    EXPECT_NE(pids[1], pids[2]);
    // The runtime log rotates at each opening as well.
    EXPECT_TRUE(fs::exists(dir / "r3hd-runtime.s0.1.log"));
    // Needs the third start: two runs would leave only one older runtime log.
    EXPECT_TRUE(fs::exists(dir / "r3hd-runtime.s0.2.log"));
}

// GetTempPathW returns the length without the terminating null, which is what the string is built
// from. The check is an EXPECT because an ASSERT returns without a value and would not compile in
// a function that returns a path.
fs::path temp_r3hd() {
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    EXPECT_GT(n, 0u);
    return fs::path(std::wstring(temp, n)) / "R3HD";
}

TEST(ShimGame, DetailLogFallsBackToTheTemporaryFolderOnePerProcess) {
    // r3hd.log can be neither moved aside nor created: it is a folder, and so is a
    // non-empty r3hd.previous.log. Two games at once each keep a detail log of their own.
    fs::path dir = make_game(game_dir("detail-fallback"));
    fs::create_directories(dir / "r3hd.log");
    fs::create_directories(dir / "r3hd.previous.log" / "kept");
    // A manual-reset event: one SetEvent releases both games and it stays set for one that begins
    // to wait late. The games get the name without Local\, which is the same event, as names
    // without a prefix lie in the session's namespace too.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, L"Local\\R3ShimDetailFallbackTest");
    ASSERT_NE(go, nullptr);
    game_process games[2] = {start_game(dir, L"session wait R3ShimDetailFallbackTest"),
                             start_game(dir, L"session wait R3ShimDetailFallbackTest")};
    // Waits up to 600 times 100 ms, one minute, until both games have reported ready, so that they
    // are known to run at the same time. After a timeout the test goes on, so the event is set in
    // either case and no game is left waiting for it.
    for (int waited = 0; waited < 600 && count_of(report_of(dir), "ready pid=") < 2; ++waited) Sleep(100);
    SetEvent(go);
    DWORD pids[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(games[i].started);
        pids[i] = games[i].pi.dwProcessId;
        EXPECT_EQ(finish_game(games[i]), 0u) << report_of(dir);
    }
    CloseHandle(go);
    for (DWORD pid : pids) {
        fs::path fallback = temp_r3hd() / ("r3hd-slot-" + std::to_string(pid) + ".log");
        std::string detail = read_text(fallback);
        EXPECT_EQ(pid_of_startup(detail), std::to_string(pid)) << fallback;
        // Exactly one start line in the file named after the process shows that the two games did
        // not write into the same log.
        EXPECT_EQ(count_of(detail, "startup loader; pid="), 1u) << fallback;
        EXPECT_NE(detail.find(" startup; attach=1 "), std::string::npos);
    }
    EXPECT_TRUE(fs::is_directory(dir / "r3hd.log"));
}

// A folder outside the game folder with one file in it, for the tests in which links
// in the game folder point out there: after the run it must hold exactly that file,
// unchanged.
struct outside_canary {
    fs::path dir;
    static constexpr const char* bytes = "the player's own file\r\n";
    explicit outside_canary(const std::string& name) : dir(r3test::binaryDir() / "e2e-shim-outside" / name) {
        r3test::unix_shell("rm -rf '" + r3test::unix_path(dir) + "'");
        fs::create_directories(dir);
        std::ofstream(dir / "canary.txt", std::ios::binary) << bytes;
    }
    fs::path file() const { return dir / "canary.txt"; }
    // The list of names catches a file created through a dangling link, the content catches a
    // write through a link to the existing file. Either check alone would miss the other case.
    void expect_untouched(const std::string& what) const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"canary.txt"}) << what;
        EXPECT_EQ(read_text(file()), bytes) << what;
    }
};

// A game folder that may hold links: cleared on the Unix side, because a Win32 delete
// of a file link under Wine deletes the file it points to.
fs::path make_linked_game(const std::string& name, renderer real = renderer::full) {
    fs::path dir = game_dir(name);
    // Has to run before make_game: its remove_all then finds no folder and never meets a link.
    r3test::unix_shell("rm -rf '" + r3test::unix_path(dir) + "'");
    return make_game(dir, real);
}

// The runtime log this process wrote in TEMP\R3HD (any of the four slots), or "".
std::string temp_runtime_log_of(DWORD pid) {
    // Which slot the game got is not known in advance, so all four are searched. The space before
    // pid= and the tid= after the number keep process 12 from matching the log of process 123.
    for (int slot = 0; slot < 4; ++slot) {
        std::string log = read_text(temp_r3hd() / ("r3hd-runtime.s" + std::to_string(slot) + ".log"));
        if (log.find(" pid=" + std::to_string(pid) + " tid=") != std::string::npos) return log;
    }
    return "";
}

TEST(ShimGame, LogsAreNeverWrittenThroughALink) {
    struct row {
        const char* name;     // in the game folder
        bool dangling;        // the link points to a file that does not exist (yet)
        bool runtime;         // a runtime-log file: the runtime log moves to TEMP\R3HD
    };
    const row rows[] = {
        {"r3hd.log", false, false},
        {"r3hd.log", true, false},
        {"r3hd.previous.log", false, false},
        {"r3hd-runtime.s0.lock", true, true},
        {"r3hd-runtime.s0.lock", false, true},
        {"r3hd-runtime.s0.log", false, true},
        {"r3hd-runtime.s0.1.log", false, true},
        {"r3hd-runtime.s0.crash.log", false, true},
    };
    int n = 0;
    for (const row& r : rows) {
        std::string what = std::string(r.name) + (r.dangling ? " (dangling)" : "");
        // A running number instead of the file name, because some names occur twice in the table
        // and each row needs its own game folder and its own canary.
        std::string label = "link-" + std::to_string(n++);
        outside_canary outside(label);
        fs::path dir = make_linked_game(label);
        // An earlier detail log, so that the start-up's rename has something to move.
        if (std::string(r.name) != "r3hd.log") std::ofstream(dir / "r3hd.log", std::ios::binary) << "earlier run\r\n";
        // A dangling link points to a name inside the canary's folder. If anything opened it for
        // writing, made-outside.txt would appear there and expect_untouched would report it.
        r3test::make_unix_link(r.dangling ? outside.dir / "made-outside.txt" : outside.file(), dir / r.name);
        game_process g = start_game(dir, L"session");
        ASSERT_TRUE(g.started);
        DWORD pid = g.pi.dwProcessId;
        EXPECT_EQ(finish_game(g), 0u) << what << report_of(dir);
        outside.expect_untouched(what);

        // Decides where the runtime log is looked for. A link on one of its own files sends it to
        // the temporary folder, where only the process id identifies it; a link on a detail log
        // leaves it in the game folder.
        std::string runtime = r.runtime ? temp_runtime_log_of(pid) : read_text(dir / "r3hd-runtime.s0.log");
        EXPECT_NE(runtime.find("level=INFO stage=session.begin component=renderer-1.0.11-match location=" +
                               std::string(r.runtime ? "TEMP\\R3HD" : "preferred")),
                  std::string::npos)
            << what << runtime;
        if (r.runtime) {
            EXPECT_NE(runtime.find("level=WARN stage=log-link refused path="), std::string::npos) << what;
            EXPECT_NE(read_text(dir / "r3hd.log").find(" startup; attach=1 "), std::string::npos) << what;
        } else if (std::string(r.name) == "r3hd.log") {
            // The detail log goes to the temporary folder, and the runtime log says so.
            EXPECT_NE(runtime.find("level=WARN stage=log-link refused path="), std::string::npos) << what << runtime;
            std::string detail = read_text(temp_r3hd() / ("r3hd-slot-" + std::to_string(pid) + ".log"));
            EXPECT_NE(detail.find(" startup; attach=1 "), std::string::npos) << what;
            // An ordinary r3hd.log would have been renamed to this name at start-up; for a link no
            // such move is expected.
            EXPECT_FALSE(fs::exists(dir / "r3hd.previous.log")) << what;
        } else {
            // A link as the previous log is replaced by the link's own rename.
            EXPECT_NE(read_text(dir / "r3hd.log").find(" startup; attach=1 "), std::string::npos) << what;
        }
    }
}

// Covers two exit codes: 81 when R3REAL.dll cannot be loaded, 82 when it loads but an export is
// not found. Each case has its own block, so the variable that makes the renderer refuse is
// removed before the lacking renderer is tried.
TEST(ShimGame, UnusableRendererEndsTheGameWithItsCode) {
    {
        fs::path dir = make_game(game_dir("no-renderer"), renderer::none);
        EXPECT_EQ(run_game(dir, L"session"), 81u);
        // Windows error 126 means that the module was not found; the runtime log repeats it in
        // hexadecimal as 0x7e.
        EXPECT_NE(read_text(dir / "r3hd.log").find("LoadLibrary R3REAL.dll failed win32=126\r\n"), std::string::npos);
        EXPECT_NE(read_text(dir / "r3hd-runtime.s0.log").find("level=ERROR stage=native-load-failed win32=126 hex=0x0000007e message="),
                  std::string::npos);
    }
    {
        fs::path dir = make_game(game_dir("renderer-refuses"));
        env_override refuse(L"R3STANDIN_FAIL_LOAD", L"1");
        EXPECT_EQ(run_game(dir, L"session"), 81u);
        EXPECT_NE(read_text(dir / "r3hd.log").find("LoadLibrary R3REAL.dll failed win32="), std::string::npos);
    }
    {
        fs::path dir = make_game(game_dir("lacking"), renderer::lacking);
        EXPECT_EQ(run_game(dir, L"session"), 82u);
        // Has to name the export that R3REAL-lacking.dll does not have. Windows error 127 stands
        // for a procedure that was not found.
        std::string missing = R3_STANDIN_MISSING_EXPORT;
        EXPECT_NE(read_text(dir / "r3hd.log").find("GetProcAddress failed export=" + missing + " win32=127\r\n"),
                  std::string::npos);
        EXPECT_NE(read_text(dir / "r3hd-runtime.s0.log").find("level=ERROR stage=export-resolution missing=" + missing +
                                                               " win32=127"),
                  std::string::npos);
    }
}

TEST(ShimGame, RendererThatIsTheShimItselfIsRefused) {
    // Installing HD twice can leave the shim as R3REAL.dll, as a copy or as a link to
    // D3D_Dll.dll. Forwarding into it would call the shim again, endlessly.
    for (bool as_link : {false, true}) {
        const char* what = as_link ? "link" : "copy";
        // Built as a linked game because an earlier run may have left R3REAL.dll as a link.
        // Without a renderer the name stays free for the copy or the link made below.
        fs::path dir = make_linked_game(std::string("self-") + what, renderer::none);
        if (as_link)
            r3test::make_unix_link("D3D_Dll.dll", dir / "R3REAL.dll");
        else
            fs::copy_file(dir / "D3D_Dll.dll", dir / "R3REAL.dll");
        EXPECT_EQ(run_game(dir, L"session"), 81u) << what;
        std::string detail = read_text(dir / "r3hd.log");
        // A second start line would mean that the shim loaded as R3REAL.dll had begun a start-up
        // of its own. Error 1114, 0x45a, is what LoadLibrary reports when a DLL's initialization
        // fails.
        EXPECT_EQ(count_of(detail, "startup loader; pid="), 1u) << what << detail.substr(0, 2000);
        EXPECT_NE(detail.find("\r\nLoadLibrary R3REAL.dll failed win32=1114\r\n"), std::string::npos) << what;
        EXPECT_EQ(detail.find(" startup; attach="), std::string::npos) << what;
        std::string runtime = read_text(dir / "r3hd-runtime.s0.log");
        EXPECT_NE(runtime.find("level=ERROR stage=native-load-self R3REAL.dll is this HD shim"), std::string::npos)
            << what;
        EXPECT_NE(runtime.find("level=ERROR stage=native-load-failed win32=1114 hex=0x0000045a message="),
                  std::string::npos)
            << what;
        EXPECT_EQ(runtime.find("stage=export-resolution"), std::string::npos) << what;
        EXPECT_EQ(runtime.find("stage=sgl-call"), std::string::npos) << what;
    }
}

TEST(ShimGame, GameFolderPathLengthLimit) {
    // The last backslash of the executable's path at index 227 still starts; at 228 the
    // shim ends the game with 80 before writing anything.
    fs::path base = game_dir("len");
    std::wstring prefix = base.wstring() + L"\\";
    for (std::size_t slash : {227u, 228u}) {
        // The lengths are unsigned, so a base path that is already too long would make the
        // subtraction below wrap round to a huge folder name. The test stops here instead.
        ASSERT_LT(prefix.size(), slash);
        // Pads the folder name until the whole path has slash characters, which puts the backslash
        // after it at index slash, counted from 0. With a prefix of 60 characters, 227 takes 167
        // letters and 228 takes 168.
        fs::path dir = base / std::wstring(slash - prefix.size(), slash == 227 ? L'a' : L'b');
        ASSERT_EQ(dir.wstring().size(), slash);
        make_game(dir);
        DWORD code = run_game(dir, L"session");
        if (slash == 227) {
            EXPECT_EQ(code, 0u) << report_of(dir);
            EXPECT_NE(read_text(dir / "r3hd.log").find(" startup; attach=1 "), std::string::npos);
        } else {
            EXPECT_EQ(code, 80u);
            EXPECT_FALSE(fs::exists(dir / "r3hd.log"));
            EXPECT_FALSE(fs::exists(dir / "r3hd-runtime.s0.log"));
        }
    }
}

// Eight threads make their first call while start-up is still running. One start line, one
// attachment and one session show that a single thread did the work, and eight recorded calls show
// that the others were held back and then forwarded, not dropped.
TEST(ShimGame, SimultaneousFirstCallsStartUpOnce) {
    fs::path dir = make_game(game_dir("threads"));
    // A slow renderer load keeps start-up busy while the other threads arrive.
    env_override slow(L"R3STANDIN_SLOW_LOAD_MS", L"400");
    ASSERT_EQ(run_game(dir, L"threads 8"), 0u) << report_of(dir);
    std::string detail = read_text(dir / "r3hd.log");
    EXPECT_EQ(count_of(detail, "startup loader; pid="), 1u);
    EXPECT_EQ(count_of(detail, " startup; attach="), 1u);
    EXPECT_EQ(count_of(read_text(dir / "r3hd-runtime.s0.log"), "stage=session.begin"), 1u);
    std::string calls = read_text(dir / "standin-calls.txt");
    EXPECT_EQ(count_of(calls, "name=sgl_GetDllInfo eax="), 8u);
}

TEST(ShimGame, StartupTraceLimits) {
    fs::path dir = make_game(game_dir("trace"));
    // Native pictures only: no HD frame ends the trace early, so its own limits show.
    env_override native(L"R3HD_FORCE_NATIVE", L"1");
    ASSERT_EQ(run_game(dir, L"session sweep sweep sweep"), 0u) << report_of(dir);
    std::string detail = read_text(dir / "r3hd.log");
    EXPECT_NE(detail.find("present=3 cause=primary-frame-instead-of-native ready=1 native=1 "), std::string::npos)
        << detail;
    EXPECT_EQ(count_of(detail, " hd=0 fallback="), count_of(detail, "present=")) << detail;
    std::regex re("startup call=(sgl_[A-Za-z0-9_]+) thread=[0-9]+\r\n");
    std::map<std::string, int> per_export;
    int total = 0;
    for (auto it = std::sregex_iterator(detail.begin(), detail.end(), re); it != std::sregex_iterator(); ++it) {
        ++per_export[(*it)[1].str()];
        ++total;
    }
    // 171 exports called three times and more would give 342 lines; the limit is 192.
    EXPECT_EQ(total, 192);
    for (auto& [name, n] : per_export) EXPECT_LE(n, 2) << name;
    EXPECT_EQ(per_export["sgl_InitScreen"], 2);  // the session calls it twice, the sweeps never
    EXPECT_EQ(per_export["sgl_InitHardware"], 1);
    EXPECT_EQ(count_of(read_text(dir / "r3hd-runtime.s0.log"), "stage=sgl-call ENTER export="), 192u);
}

// With HD frames the start-up trace ends at the third one: the session presents three HD
// frames before it calls further exports, none of which is traced any more.
TEST(ShimGame, StartupTraceEndsWithTheThirdHdFrame) {
    fs::path dir = make_game(game_dir("trace-hd"));
    ASSERT_EQ(run_game(dir, L"session sweep"), 0u) << report_of(dir);
    std::string detail = read_text(dir / "r3hd.log");
    const std::size_t third = detail.find(" hd=3 fallback=0 ");
    ASSERT_NE(third, std::string::npos) << detail;
    EXPECT_LT(detail.rfind("startup call=sgl_OffscreenToFront_RC thread="), third);
    EXPECT_EQ(detail.find("startup call=", third), std::string::npos) << detail.substr(third);
    // The exports the session calls after its presents (3D, cursor, frees) are never traced.
    EXPECT_EQ(detail.find("startup call=sgl_Begin3D "), std::string::npos);
    EXPECT_EQ(count_of(detail, "present=1 cause=primary-frame-instead-of-native ready=1 native=0 "), 1u) << detail;
}

TEST(ShimGame, FourProcessesGetTheirOwnSlotsAndTheFifthNone) {
    fs::path dir = make_game(game_dir("slots"));
    // All five run at once: each waits, after its session, for the test's go.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, L"Local\\R3ShimSlotsTest");
    ASSERT_NE(go, nullptr);
    std::vector<game_process> games;
    std::vector<DWORD> pids;
    for (int i = 0; i < 5; ++i) {
        games.push_back(start_game(dir, L"session wait R3ShimSlotsTest"));
        ASSERT_TRUE(games.back().started);
        pids.push_back(games.back().pi.dwProcessId);
    }
    // Looks at each game with a timeout of 0, without waiting. A game that has ended before the go
    // will not report ready any more, so the loop below stops early instead of using up its
    // minute.
    auto any_ended = [&] {
        for (auto& g : games)
            if (WaitForSingleObject(g.pi.hProcess, 0) == WAIT_OBJECT_0) return true;
        return false;
    };
    for (int waited = 0; waited < 600 && count_of(report_of(dir), "ready pid=") < 5 && !any_ended(); ++waited)
        Sleep(100);
    EXPECT_EQ(count_of(report_of(dir), "ready pid="), 5u);
    SetEvent(go);
    // All five must end with 0, so the game that gets no slot still has to run normally without a
    // runtime log.
    for (auto& g : games) EXPECT_EQ(finish_game(g), 0u);
    CloseHandle(go);
    std::set<std::string> slot_pids;
    for (int slot = 0; slot < 4; ++slot) {
        std::string log = read_text(dir / ("r3hd-runtime.s" + std::to_string(slot) + ".log"));
        std::smatch m;
        // Takes the process id from the session.begin line itself. Together with the count below,
        // this ties each slot's log to a single process.
        ASSERT_TRUE(std::regex_search(log, m, std::regex(" pid=([0-9]+) tid=[0-9]+ level=INFO stage=session.begin ")))
            << "slot " << slot;
        slot_pids.insert(m[1].str());
        EXPECT_EQ(count_of(log, "stage=session.begin"), 1u);
    }
    EXPECT_EQ(slot_pids.size(), 4u);
    EXPECT_FALSE(fs::exists(dir / "r3hd-runtime.s4.log"));
    int without = 0;
    // Counts the games whose id appears in no slot. With four different ids in the slots, a result
    // of 1 also proves that all four belong to games of this test and none to a log from
    // elsewhere.
    for (DWORD p : pids) without += slot_pids.count(std::to_string(p)) ? 0 : 1;
    EXPECT_EQ(without, 1);
}

// The exit code 0 and the line in the report show that the game's own handler still got the
// exception after the shim had noted it.
TEST(ShimGame, FaultLeavesOneCrashNoteAndTheGameHandlesIt) {
    fs::path dir = make_game(game_dir("fault"));
    game_process g = start_game(dir, L"fault");
    ASSERT_TRUE(g.started);
    DWORD pid = g.pi.dwProcessId;
    ASSERT_EQ(finish_game(g), 0u) << report_of(dir);
    EXPECT_NE(report_of(dir).find("fault handled=1"), std::string::npos);
    std::string notes = read_text(dir / "r3hd-runtime.s0.crash.log");
    EXPECT_EQ(count_of(notes, "\r\n"), 1u) << notes;
    // Matches the whole file, so nothing may stand before or after the one note. The process id is
    // fixed, while time, thread and address are free. 0xc0000005 is an access violation, and flags
    // of 0 mark the exception as continuable.
    std::regex shape("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z level=WARN "
                     "stage=exception\\.first-chance FIRST-CHANCE \\(not necessarily fatal\\) pid=" +
                     std::to_string(pid) +
                     " tid=[0-9]+ code=0xc0000005 address=0x[0-9a-f]{8} flags=0x00000000\r\n$");
    EXPECT_TRUE(std::regex_match(notes, shape)) << notes;
}

}  // namespace
