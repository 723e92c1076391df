// The scene-switch adapter against the stand-in renderer's real memory: its state at the
// supported build's offsets, changed through its switches, and new screen objects of the
// game's making.
#include "shim/core/hook.h"
#include "shim/core/hook_seams.h"
#include "shim/core/screen_rules.h"
#include "shim/core/screen_state.h"
#include "shim/core/startup.h"
#include "shim/core/window_subclass.h"
#include "shim/diag/detail_log.h"
#include "tests/support/test_env.h"
#include "testworld/standin/call_regs.h"
#include "testworld/standin/standin_api.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What fakeSwitch met during its latest call. Width and height stay 0 when the object couldn't be
// read, so a test that resets this first can tell a call with a usable object from one without.
struct SeenCall {
    int calls = 0;
    void* object = nullptr;
    std::uint32_t width = 0, height = 0;
    DWORD error = 0;
};
SeenCall seen;
RendererLayout layout;

// Plays the renderer's switch function. It notes the size while the call is running, because the
// adapter may lend the object another size and take it back before returning. The result 5 and the
// last error 777 are marks by which the tests recognise that both came through unchanged.
extern "C" int __cdecl fakeSwitch(void* object) {
    // Read first, since the calls further down could replace the thread's last error.
    seen.error = GetLastError();
    ++seen.calls;
    seen.object = object;
    // Some tests pass null or memory that can't be read, and copying from it would crash the test
    // and not just fail it.
    if (object && memory_readable(object, 128)) {
        std::memcpy(&seen.width, static_cast<unsigned char*>(object) + layout.object.width, 4);
        std::memcpy(&seen.height, static_cast<unsigned char*>(object) + layout.object.height, 4);
    }
    SetLastError(777);
    return 5;
}

using InitScreenFn = std::uint32_t(__cdecl*)(HWND, int, std::uint32_t, const std::int32_t*);

class StandinRenderer : public testing::Test {
protected:
    // Runs once for the whole suite: the layout, the renderer library and both windows are shared
    // by its tests. A failed assertion here only ends this function, which is why SetUp checks the
    // renderer again before each test.
    static void SetUpTestSuite() {
        ASSERT_TRUE(renderer_layout_load(&layout));
        renderer = LoadLibraryW((r3test::binaryDir() / "standin" / "R3REAL.dll").c_str());
        ASSERT_NE(renderer, nullptr) << GetLastError();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"R3StandinRendererTest";
        RegisterClassW(&wc);
        // Hidden: a 1024 x 768 client like the one the layout made.
        RECT r{0, 0, 1024, 768};
        // Turns the wanted client size into the outer window size, so that the client area really
        // has 1024 x 768 pixels whatever the style adds.
        AdjustWindowRectEx(&r, WS_POPUP, FALSE, 0);
        window = CreateWindowExW(0, wc.lpszClassName, L"RASENKO 3", WS_POPUP, 0, 0, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        // Not named by the screen objects, which are set up on `window`; it serves as the wrong
        // window in one of the refused cases.
        other = CreateWindowExW(0, wc.lpszClassName, L"other", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void SetUp() override {
        ASSERT_NE(renderer, nullptr);
        // Shim globals that make the renderer count as attached. TearDown takes them back so that
        // other tests in the process don't find them set.
        real_renderer = renderer;
        attached = true;
        seen = SeenCall{};
    }
    void TearDown() override {
        // Environment variables belong to the process, so a switch left behind would change the
        // next test's screen set-up. Clearing them here also covers a test that an assertion ended
        // early.
        for (const char* v : {"R3STANDIN_DISPLAY_MODE", "R3STANDIN_BACK_BUFFER", "R3STANDIN_SCENE_BYTE",
                              "R3STANDIN_SCENE_WORD", "R3STANDIN_SCREEN_CLASS", "R3STANDIN_METHOD_SLOT",
                              "R3STANDIN_SCREEN_FULLSCREEN"})
            SetEnvironmentVariableA(v, nullptr);
        attached = false;
        real_renderer = nullptr;
    }
    // A screen set-up in the stand-in renderer (its state follows the switches now set);
    // returns a copy of the new current screen object as the game's next screen.
    std::vector<unsigned char> screenSetUp(std::int32_t depth = 16) {
        auto init = reinterpret_cast<InitScreenFn>(reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_InitScreen")));
        const std::int32_t desc[3] = {640, 480, depth};
        EXPECT_EQ(init(window, 0, 0, desc), 1u);
        const auto* base = reinterpret_cast<const unsigned char*>(renderer);
        std::uint32_t current = 0;
        // The renderer keeps the address of its current screen object at a fixed offset from its
        // module base. Four bytes are enough because the process is 32-bit, the same width as the
        // pointers in the layout.
        std::memcpy(&current, base + layout.screen_object_pointer, 4);
        std::vector<unsigned char> next(layout.object.size);
        // A copy, not the renderer's own object: the new screen agrees with the current one in
        // each field until a test changes one, and changing it leaves the current screen alone.
        std::memcpy(next.data(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(current)), next.size());
        return next;
    }
    // `field` is a byte offset from the layout, not an index, and the value always takes four
    // bytes.
    static void put(std::vector<unsigned char>& o, std::uint32_t field, std::uint32_t value) {
        std::memcpy(o.data() + field, &value, 4);
    }
    static std::uint32_t get(const std::vector<unsigned char>& o, std::uint32_t field) {
        std::uint32_t v;
        std::memcpy(&v, o.data() + field, 4);
        return v;
    }
    // Calls the adapter with fakeSwitch as the real function. The last error 4321 is set right
    // before, so that seen.error shows whether the adapter's own checks disturbed it.
    int adapt(void* object, HWND w, bool* reused) {
        SetLastError(4321);
        return hd_render_switch_windowed(object, w, reinterpret_cast<void*>(&fakeSwitch), reused);
    }
    static HMODULE renderer;
    static HWND window, other;
};
HMODULE StandinRenderer::renderer = nullptr;
HWND StandinRenderer::window = nullptr;
HWND StandinRenderer::other = nullptr;

TEST_F(StandinRenderer, SceneSwitchReusesTheDisplayModeForTheCallOnly) {
    auto next = screenSetUp();
    bool reused = false;
    EXPECT_EQ(adapt(next.data(), window, &reused), 5);
    EXPECT_TRUE(reused);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.object, next.data());
    // During the call the object carried the display mode's 1024 x 768 and not the game's 640 x
    // 480, which is back in place afterwards, as the two checks on `next` show.
    EXPECT_EQ(seen.width, 1024u);
    EXPECT_EQ(seen.height, 768u);
    EXPECT_EQ(seen.error, 4321u) << "the caller's last error reaches the renderer";
    EXPECT_EQ(GetLastError(), 777u) << "the renderer's last error reaches the caller";
    EXPECT_EQ(get(next, layout.object.width), 640u);
    EXPECT_EQ(get(next, layout.object.height), 480u);

    // 800 x 600 display mode while the back buffer is the client size.
    SetEnvironmentVariableA("R3STANDIN_DISPLAY_MODE", "800x600x16");
    SetEnvironmentVariableA("R3STANDIN_BACK_BUFFER", "1024x768");
    next = screenSetUp();
    seen = SeenCall{};
    EXPECT_EQ(adapt(next.data(), window, &reused), 5);
    EXPECT_TRUE(reused);
    // Mode and back buffer differ here, which tells them apart: the size lent to the object is
    // that of the display mode, not the back buffer's 1024 x 768.
    EXPECT_EQ(seen.width, 800u);
    EXPECT_EQ(seen.height, 600u);
}

// Each case breaks one of the conditions for reuse, either in the renderer's state through a
// switch or in the new object through `game`. The expected result is the same for them all: one
// call to the real function with the object as the game made it.
TEST_F(StandinRenderer, SceneSwitchWithAnyConditionBrokenPassesUnchanged) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> switches;  // renderer side
        std::function<void(std::vector<unsigned char>&)> game;      // the new object
        bool attachedRenderer = true;
        // Hands the adapter `other`, while the current screen and the new object both belong to
        // `window`.
        bool otherWindow = false;
    } cases[] = {
        {"renderer not attached", {}, nullptr, false},
        {"renderer byte set", {{"R3STANDIN_SCENE_BYTE", "1"}}, nullptr},
        {"renderer word set", {{"R3STANDIN_SCENE_WORD", "0x100"}}, nullptr},
        {"current screen of another class", {{"R3STANDIN_SCREEN_CLASS", "other"}}, nullptr},
        {"method slot not intact", {{"R3STANDIN_METHOD_SLOT", "moved"}}, nullptr},
        {"current screen full screen", {{"R3STANDIN_SCREEN_FULLSCREEN", "1"}}, nullptr},
        {"display mode 1280 x 1024", {{"R3STANDIN_DISPLAY_MODE", "1280x1024x16"}}, nullptr},
        {"display mode 1024 x 768 with other depth", {{"R3STANDIN_DISPLAY_MODE", "1024x768x32"}}, nullptr},
        {"back buffer neither client nor mode", {{"R3STANDIN_BACK_BUFFER", "640x480"}}, nullptr},
        {"new object of another class", {}, [](auto& o) { put(o, layout.object.cls, get(o, layout.object.cls) + 8); }},
        {"new object of another window", {}, [](auto& o) { put(o, layout.object.window, 0x1234); }},
        {"new object full screen", {}, [](auto& o) { put(o, layout.object.fullscreen, 1); }},
        {"new object 639 wide", {}, [](auto& o) { put(o, layout.object.width, 639); }},
        {"new object 481 high", {}, [](auto& o) { put(o, layout.object.height, 481); }},
        {"new object of other depth", {}, [](auto& o) { put(o, layout.object.depth, 32); }},
        {"back buffers differ", {}, [](auto& o) { put(o, layout.object.back_width, 1000); }},
        {"current screen of another window", {}, nullptr, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The switches take effect during the screen set-up, so they are set just around it and
        // removed at once; otherwise they would also shape the cases that follow.
        for (const auto& [k, v] : c.switches) SetEnvironmentVariableA(k, v);
        auto next = screenSetUp();
        for (const auto& [k, v] : c.switches) SetEnvironmentVariableA(k, nullptr);
        if (c.game) c.game(next);
        // Taken after the case's own change, so the comparison below shows only what the adapter
        // did.
        const auto before = next;
        attached = c.attachedRenderer;
        seen = SeenCall{};
        // Starts as true, so the check below fails if the adapter leaves the flag unwritten when
        // it passes a call on.
        bool reused = true;
        EXPECT_EQ(adapt(next.data(), c.otherWindow ? other : window, &reused), 5);
        EXPECT_FALSE(reused);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.error, 4321u);
        EXPECT_EQ(next, before) << "the new object is not touched";
        attached = true;
    }
}

TEST_F(StandinRenderer, SceneSwitchWithUnreadableObjectOrEmptyClientPassesUnchanged) {
    auto next = screenSetUp();
    // Committed but without access rights: the address is valid to the system, yet reading from it
    // faults.
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(page, nullptr);
    bool reused = true;
    EXPECT_EQ(adapt(page, window, &reused), 5);
    EXPECT_FALSE(reused);
    EXPECT_EQ(seen.object, page);
    // The object reaching past the end of readable memory.
    void* two = VirtualAlloc(nullptr, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD old;
    VirtualProtect(static_cast<char*>(two) + 4096, 4096, PAGE_NOACCESS, &old);
    // Only the object's first 64 bytes are readable, and they are real ones. A check of the start
    // address alone would accept them and then run into the closed page.
    auto* tail = static_cast<unsigned char*>(two) + 4096 - 64;
    std::memcpy(tail, next.data(), 64);
    EXPECT_EQ(adapt(tail, window, &reused), 5);
    EXPECT_FALSE(reused);
    EXPECT_EQ(adapt(nullptr, window, &reused), 5);
    EXPECT_FALSE(reused);
    EXPECT_EQ(adapt(next.data(), nullptr, &reused), 5);
    EXPECT_FALSE(reused);
    // A window without client area.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(adapt(next.data(), window, &reused), 5);
    EXPECT_FALSE(reused);
    // The window is shared by the whole suite, and later tests need its client area again.
    RECT r{0, 0, 1024, 768};
    AdjustWindowRectEx(&r, WS_POPUP, FALSE, 0);
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    VirtualFree(page, 0, MEM_RELEASE);
    VirtualFree(two, 0, MEM_RELEASE);
}

TEST_F(StandinRenderer, SceneSwitchLogsOnlyTheFirstTwelveReuses) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test programs running side by side from writing to the same file.
    const auto path = std::filesystem::path(temp) / ("r3hd-switch-" + std::to_string(GetCurrentProcessId()) + ".log");
    r3_log_stream stream;
    ASSERT_TRUE(r3_log_create(stream, path.c_str()));
    r3_log_stream* savedLog = log_file;
    // The hook takes its target and its window from globals, unlike the adapter, which gets them
    // as arguments. The old target and log are kept and put back below.
    void* savedReal = switch_screen;
    log_file = &stream;
    switch_screen = reinterpret_cast<void*>(&fakeSwitch);
    game_window = window;
    auto next = screenSetUp();
    // Fifteen reuses against a limit of twelve lines: the last three must still reach the real
    // function, only without a line in the log.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(hook_switch_screen(next.data()), 5);
    EXPECT_EQ(seen.calls, 15);
    // A call that cannot reuse writes nothing either.
    put(next, layout.object.width, 800);
    EXPECT_EQ(hook_switch_screen(next.data()), 5);
    r3_log_close(stream);
    log_file = savedLog;
    switch_screen = savedReal;
    game_window = nullptr;
    std::string t;
    {
        // The inner block closes the file before it is removed at the end, as Windows normally
        // won't delete a file that is still open.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        t = text.str();
    }
    int n = 0;
    for (auto at = t.find("scene switch reused Direct3D display mode\r\n"); at != std::string::npos;
         at = t.find("scene switch reused", at + 1))
        ++n;
    EXPECT_EQ(n, 12) << t;
    std::filesystem::remove(path);
}

// Opens the file in binary mode, so that the \r\n line ends the tests look for stay as written. A
// file that can't be opened gives an empty string and lets the text checks fail.
std::string readLog(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The independent render size and the description the game passes to the screen set-up.
TEST_F(StandinRenderer, ScreenSetUpRenderSizeFromTheDescription) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const auto path = std::filesystem::path(temp) / ("r3hd-init-" + std::to_string(GetCurrentProcessId()) + ".log");
    r3_log_stream stream;
    ASSERT_TRUE(r3_log_create(stream, path.c_str()));
    r3_log_stream* savedLog = log_file;
    void* savedReal = init_screen;
    log_file = &stream;
    init_screen = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_InitScreen"));
    HWND w = CreateWindowExW(0, L"R3StandinRendererTest", L"RASENKO 3", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    // An independent render size needs a description of at least 640 x 480 and an attached client;
    // one pixel less on either side turns it off. The size is packed with the height in the upper
    // 16 bits and the width in the lower: 480 x 65536 + 640 = 31457920.
    struct Case {
        std::vector<std::int32_t> desc;  // empty: no description
        bool client;
        std::uint32_t size;
        const char* line;
    } cases[] = {
        {{640, 480, 16}, true, 480u * 65536 + 640, "SGL requested=640x480 independent=1\r\n"},
        {{1024, 768, 16}, true, 768u * 65536 + 1024, "SGL requested=1024x768 independent=1\r\n"},
        {{639, 480, 16}, true, 0, "SGL requested=639x480 independent=0\r\n"},
        {{640, 479, 16}, true, 0, "SGL requested=640x479 independent=0\r\n"},
        {{}, true, 0, "SGL requested=0x0 independent=0\r\n"},
        {{1024, 768, 16}, false, 0, "SGL requested=1024x768 independent=0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        client_attached = c.client;
        SetLastError(55);
        const std::uint32_t result = hook_init_screen(w, 1, 0, c.desc.empty() ? nullptr : c.desc.data());
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(render_size, c.size);
        // Size and window go together: without an independent size there is no render window
        // either, even if the case before had set one.
        EXPECT_EQ(render_window, c.size ? w : nullptr);
        if (c.size) {
            EXPECT_EQ(render_width, c.desc[0]);
            EXPECT_EQ(render_height, c.desc[1]);
        }
        EXPECT_EQ(game_window, w);
        // Holds after the first set-up and after each repeat on the same window.
        EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(hd_wndproc));
        // Read while the log is still open, so a line must have reached the file by the time the
        // hook returns. The expected lines all differ, so an earlier case's line can't satisfy a
        // later one.
        EXPECT_NE(readLog(path).find(c.line), std::string::npos);
    }
    const std::string text = readLog(path);
    EXPECT_NE(text.find("result=1 logical=-1x-1 depth=-1\r\n"), std::string::npos) << text;
    // The calls above all pass 1 as their second argument, so a request logged as 0 would mean it
    // was changed or misread.
    EXPECT_EQ(text.find("requested_fullscreen=0"), std::string::npos);
    // Back to the state before the test, so that later ones don't start with this window or its
    // render size.
    client_attached = false;
    game_window = nullptr;
    render_size = 0;
    render_window = nullptr;
    log_file = savedLog;
    init_screen = savedReal;
    r3_log_close(stream);
    std::filesystem::remove(path);
}

// The three free hooks run the shadow bookkeeping and then jump into the real function:
// the real function must see the game's registers, flags, arguments and last error.
TEST_F(StandinRenderer, FreeHooksHandOnRegistersFlagsArgumentsAndLastError) {
    auto lastOf = reinterpret_cast<standin_last_call_of_fn>(
        reinterpret_cast<void*>(GetProcAddress(renderer, "standin_last_call_of")));
    ASSERT_NE(lastOf, nullptr);
    struct Case {
        const char* name;
        void (*hook)();
        void** saved;
    } cases[] = {
        {"sgl_FreeTexture", hook_free, &free_tex},
        {"sgl_FreeMemoryTexture", hook_free_mem, &free_mem},
        {"sgl_FreeAllTextures", hook_free_all_tex, &free_all_tex},
    };
    std::uint32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        void* const saved = *c.saved;
        *c.saved = reinterpret_cast<void*>(GetProcAddress(renderer, c.name));
        // The first argument changes with the case, so a record left over from another case would
        // be noticed.
        const std::uint32_t args[3] = {0x4300u + n, 0x22u, 0x33u};
        // Every flag the stand-in can see set in one case and clear in another.
        const std::uint32_t flags = 0x0002u | (n == 2 ? 0u : standin_flag_mask & ~(n == 1 ? 0x400u : 0u));
        // Each register gets its own leading byte plus the case number, so two swapped registers
        // show up as clearly as a lost one.
        const call_regs in{0xA1000000u + n, 0xC1000000u + n, 0xD1000000u + n, 0xB1000000u + n,
                           0x51000000u + n, 0xE1000000u + n, 0x71000000u + n, flags};
        call_regs out{};
        SetLastError(9000 + n);
        call_with_regs(reinterpret_cast<void*>(c.hook), &in, &out, args, 3);
        // Fetched straight after the call, before another function can change it.
        const DWORD after = GetLastError();
        *c.saved = saved;
        standin_record r{};
        const int index = export_index(c.name);
        ASSERT_GE(index, 0);
        ASSERT_EQ(lastOf(static_cast<unsigned>(index), &r), 1);
        EXPECT_EQ(r.eax, in.eax);
        EXPECT_EQ(r.ecx, in.ecx);
        EXPECT_EQ(r.edx, in.edx);
        EXPECT_EQ(r.ebx, in.ebx);
        EXPECT_EQ(r.esi, in.esi);
        EXPECT_EQ(r.edi, in.edi);
        EXPECT_EQ(r.ebp, in.ebp);
        EXPECT_EQ(r.eflags & standin_flag_mask, in.eflags & standin_flag_mask);
        EXPECT_EQ(r.error, 9000 + n);
        for (unsigned a = 0; a < 3; ++a) EXPECT_EQ(r.args[a], args[a]) << a;
        // What the real function returns comes back to the game as it left it.
        EXPECT_EQ(out.edx, args[1] ^ 0xA5A5A5A5u);
        EXPECT_EQ(out.ecx, in.ecx);
        EXPECT_EQ(out.ebx, in.ebx);
        EXPECT_EQ(out.esi, in.esi);
        EXPECT_EQ(out.edi, in.edi);
        EXPECT_EQ(out.ebp, in.ebp);
        EXPECT_EQ(after, 9000 + n);
    }
}

// Another component subclasses the game window on top of the shim, then the game sets up
// its screen again: the shim must keep chaining to the game's own procedure, not to the
// other component's (which chains back to the shim's).
int gameProcCalls = 0;
// Counts how deep otherProc is nested at the moment; it returns to 0 once a message has been
// handled.
int otherProcDepth = 0;
bool otherProcRecursed = false;
WNDPROC otherProcPrevious = nullptr;
// Lies in the range Windows leaves to applications, so the system doesn't send it by itself and
// the counts below come from the tests' own messages.
constexpr UINT kProbe = WM_APP + 17;

// Answers the probe with 99, which default handling wouldn't return, so the reply shows that the
// message got to the end of the chain.
LRESULT CALLBACK gameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kProbe) {
        ++gameProcCalls;
        return 99;
    }
    return DefWindowProcW(w, m, wp, lp);
}
LRESULT CALLBACK otherProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // A message that comes round again means the chain is a loop; stop it before the
    // stack runs out so the test can say so.
    if (otherProcDepth > 4) {
        otherProcRecursed = true;
        return 0;
    }
    ++otherProcDepth;
    // The previous procedure may be a handle and not a plain address, so Windows requires it to be
    // called through CallWindowProcW.
    const LRESULT r = CallWindowProcW(otherProcPrevious, w, m, wp, lp);
    --otherProcDepth;
    return r;
}

TEST_F(StandinRenderer, SecondScreenSetUpAfterAnotherSubclassKeepsOneChain) {
    void* savedReal = init_screen;
    init_screen = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_InitScreen"));
    WNDCLASSW wc{};
    wc.lpfnWndProc = gameProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"R3SubclassChainTest";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"RASENKO 3", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ASSERT_NE(w, nullptr);
    const std::int32_t desc[3] = {640, 480, 16};
    ASSERT_EQ(hook_init_screen(w, 0, 0, desc), 1u);
    // The call returns the procedure it replaces, which has to be the shim's, since the set-up
    // above subclassed the window first.
    otherProcPrevious =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(otherProc)));
    ASSERT_EQ(otherProcPrevious, reinterpret_cast<WNDPROC>(hd_wndproc));
    // At each repeat the shim finds otherProc on the window and not itself. If it took that for
    // the game's procedure, the shim would call otherProc, which calls the shim again, without
    // end.
    for (int again = 0; again < 2; ++again) ASSERT_EQ(hook_init_screen(w, 0, 0, desc), 1u);

    gameProcCalls = 0;
    otherProcRecursed = false;
    // SendMessageW to a window of the same thread returns only after the message is handled, so
    // the counters can be checked at once.
    EXPECT_EQ(SendMessageW(w, kProbe, 0, 0), 99);
    EXPECT_FALSE(otherProcRecursed) << "the message came round the chain again";
    EXPECT_EQ(gameProcCalls, 1);
    // The shim leaves the other component on top and doesn't install itself a second time; it is
    // still reached through otherProc.
    EXPECT_EQ(GetWindowLongPtrW(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(otherProc));
    EXPECT_EQ(subclass_original(w), reinterpret_cast<WNDPROC>(gameProc));

    DestroyWindow(w);
    game_window = nullptr;
    render_window = nullptr;
    render_size = 0;
    init_screen = savedReal;
}

// Two game windows, each with its own procedure: whichever window the screen is set up on,
// and however often it moves between them, each window's messages reach its own procedure,
// once.
int windowProcCalls[2] = {};
// Counts the probe and then answers 1, while windowProcB answers 2. The reply i + 1 in the test
// therefore names the procedure that handled it.
LRESULT CALLBACK windowProcA(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kProbe) return ++windowProcCalls[0], 1;
    return DefWindowProcW(w, m, wp, lp);
}
LRESULT CALLBACK windowProcB(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kProbe) return ++windowProcCalls[1], 2;
    return DefWindowProcW(w, m, wp, lp);
}

TEST_F(StandinRenderer, ScreenSetUpOnTwoWindowsKeepsEachWindowsProcedure) {
    void* savedReal = init_screen;
    init_screen = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_InitScreen"));
    HWND windows[2] = {};
    const WNDPROC procs[2] = {windowProcA, windowProcB};
    const wchar_t* classes[2] = {L"R3TwoWindowsA", L"R3TwoWindowsB"};
    for (int i = 0; i < 2; ++i) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = procs[i];
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = classes[i];
        RegisterClassW(&wc);
        windows[i] = CreateWindowExW(0, classes[i], L"RASENKO 3", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                     wc.hInstance, nullptr);
        ASSERT_NE(windows[i], nullptr);
    }
    const std::int32_t desc[3] = {640, 480, 16};
    // A, B, A, B, B: a message that came round to the shim's procedure again would not end.
    bool setUp[2] = {};
    // Moving back and forth shows that the original procedure is kept for each window: with a
    // single record, the set-up on B would make A's messages end in B's procedure. The repeated B
    // at the end covers a second set-up without a change of window.
    for (const int on : {0, 1, 0, 1, 1}) {
        SCOPED_TRACE(on ? "set up on B" : "set up on A");
        ASSERT_EQ(hook_init_screen(windows[on], 0, 0, desc), 1u);
        setUp[on] = true;
        for (int i = 0; i < 2; ++i) {
            windowProcCalls[0] = windowProcCalls[1] = 0;
            EXPECT_EQ(SendMessageW(windows[i], kProbe, 0, 0), i + 1) << i;
            EXPECT_EQ(windowProcCalls[i], 1) << i;
            EXPECT_EQ(windowProcCalls[1 - i], 0) << i;
            // The shim's procedure may be installed only where a screen has been set up so far;
            // after the first round B must still have its own.
            EXPECT_EQ(GetWindowLongPtrW(windows[i], GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(hd_wndproc), setUp[i])
                << i;
        }
        // The next set-up would send the messages round the chain for ever.
        if (HasFailure()) break;
    }
    // The game puts its own procedure back on A: the next set-up on A subclasses it again.
    SetWindowLongPtrW(windows[0], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(windowProcA));
    ASSERT_EQ(hook_init_screen(windows[0], 0, 0, desc), 1u);
    EXPECT_EQ(GetWindowLongPtrW(windows[0], GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(hd_wndproc));
    windowProcCalls[0] = 0;
    EXPECT_EQ(SendMessageW(windows[0], kProbe, 0, 0), 1);
    // Exactly one call: subclassing again didn't put a second link into the chain.
    EXPECT_EQ(windowProcCalls[0], 1);
    // A destroyed window's record goes with it.
    for (HWND w : windows) {
        // Windows may give a destroyed window's handle to a new one, so a record that stayed
        // behind could send the new window's messages to the wrong procedure.
        EXPECT_NE(subclass_original(w), nullptr);
        DestroyWindow(w);
        EXPECT_EQ(subclass_original(w), nullptr);
    }
    game_window = nullptr;
    render_window = nullptr;
    render_size = 0;
    init_screen = savedReal;
}

// One committed page with nothing readable behind it, so that bytes of the game can run up
// to the end of readable memory.
struct PageEdge {
    unsigned char* page = nullptr;
    // Reserves two neighbouring pages and commits the first, so no other allocation can land
    // behind it. With `guard` the second is committed too but raises an exception on first touch,
    // which shows that being committed isn't enough for being readable.
    explicit PageEdge(bool guard) {
        page = static_cast<unsigned char*>(VirtualAlloc(nullptr, 2 * 4096, MEM_RESERVE, PAGE_NOACCESS));
        if (!page) return;
        VirtualAlloc(page, 4096, MEM_COMMIT, PAGE_READWRITE);
        if (guard) VirtualAlloc(page + 4096, 4096, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD);
    }
    ~PageEdge() {
        // Releasing with size 0 frees the whole reservation, both pages at once.
        if (page) VirtualFree(page, 0, MEM_RELEASE);
    }
};

TEST(ForeignMemory, TextIsReadOnlyAsFarAsItIsProvedReadable) {
    PageEdge edge(false);
    ASSERT_NE(edge.page, nullptr);
    char* const end = reinterpret_cast<char*>(edge.page) + 4096;
    using namespace std::string_literals;
    struct Case {
        const char* what;
        // The literals need the s suffix: it keeps zero bytes within the text, so "abc\0xyz"s has
        // seven characters, and "abc"s has no zero byte at its end.
        std::string tail;  // the page's last bytes, where the text begins
        // Counts the closing zero byte: "abc" just fits into 4, while "abcd" would need 5 and is
        // refused, not shortened.
        std::size_t capacity;
        const char* read;  // null: refused
    } cases[] = {
        {"ends before the page's end", "abc\0xyz"s, 64, "abc"},
        {"zero byte is the page's last", "abc\0"s, 64, "abc"},
        {"runs into memory not committed", "abc"s, 64, nullptr},
        {"fits the capacity with its zero byte", "abc\0"s, 4, "abc"},
        {"longer than the capacity", "abcd\0"s, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Places the tail so that its last byte is the last readable one.
        char* text = end - c.tail.size();
        std::memcpy(text, c.tail.data(), c.tail.size());
        char out[128];
        const bool ok = memory_read_text(text, out, c.capacity);
        EXPECT_EQ(ok, c.read != nullptr);
        if (ok && c.read) {
            EXPECT_STREQ(out, c.read);
        }
    }
    char out[8];
    EXPECT_FALSE(memory_read_text(nullptr, out, sizeof out));
    // An address near zero, such as a small number passed in place of a pointer; Windows keeps
    // that region unmapped.
    EXPECT_FALSE(memory_read_text(reinterpret_cast<const char*>(0x100), out, sizeof out));
}

// A memory load's first argument is the texture's source data, not a name; and a name is
// read only as far as memory was proved readable. Neither may take the game down.
TEST_F(StandinRenderer, TextureLoadsReadNoGameMemoryBeyondWhatIsReadable) {
    void* savedMemory = load_memory_texture;
    void* savedTexture = load_texture;
    load_memory_texture = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_LoadMemoryTexture"));
    load_texture = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_LoadTexture"));
    hd_render_set_screen_thread();
    for (const bool guard : {false, true}) {
        SCOPED_TRACE(guard ? "guard page behind" : "nothing committed behind");
        PageEdge edge(guard);
        ASSERT_NE(edge.page, nullptr);
        // 32 x 32 pixels of 4 bytes fill the page, none of them zero.
        std::memset(edge.page, 0x7F, 4096);
        SetLastError(41);
        // A handle other than 0 means the load went through to the renderer, and the last error
        // set before must survive the hook's own work.
        EXPECT_NE(hook_load_memory_texture(reinterpret_cast<const char*>(edge.page), 32, 32, 0), 0u);
        EXPECT_EQ(GetLastError(), 41u);
        // A name whose last byte is the page's last, without its zero byte.
        static const char name[] = "bilder/hauptmenue.tga";
        // sizeof counts the closing zero byte, so subtracting 1 leaves only the characters. The
        // name's 21 bytes begin 21 before the page's end.
        char* at = reinterpret_cast<char*>(edge.page) + 4096 - (sizeof name - 1);
        std::memcpy(at, name, sizeof name - 1);
        SetLastError(42);
        // An unreadable end of the name may only cost the shim its own use of the name; the load
        // itself still has to give a handle.
        EXPECT_NE(hook_load_texture(at, 0, 0, 0), 0u);
        EXPECT_EQ(GetLastError(), 42u);
    }
    load_memory_texture = savedMemory;
    load_texture = savedTexture;
}

// Texture loads return the renderer's handle; with tracing on, one line per load until the
// shared limit of performance lines is reached.
TEST_F(StandinRenderer, TextureLoadsTracedUpToTheLimit) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const auto path = std::filesystem::path(temp) / ("r3hd-load-" + std::to_string(GetCurrentProcessId()) + ".log");
    r3_log_stream stream;
    ASSERT_TRUE(r3_log_create(stream, path.c_str()));
    r3_log_stream* savedLog = log_file;
    void* savedMemory = load_memory_texture;
    void* savedTexture = load_texture;
    log_file = &stream;
    load_memory_texture = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_LoadMemoryTexture"));
    load_texture = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_LoadTexture"));
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    // Ticks per second of the performance counter, needed to turn measured ticks into the
    // milliseconds of the trace lines.
    perf_frequency = f.QuadPart;
    perf_enabled = true;
    // Leaves room for two more lines, so the limit is reached after two loads instead of after a
    // long run of them.
    perf_records = perf_record_limit - 2;
    // A number easy to find again: the lines must carry it as input=9.
    perf_active_input = 9;

    std::vector<std::uint32_t> pixels(4 * 4, 0xFF00FF00u);
    SetLastError(31);
    const std::uint32_t a = hook_load_memory_texture(reinterpret_cast<const char*>(pixels.data()), 4, 4, 0);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(GetLastError(), 31u);
    const std::uint32_t b = hook_load_texture("bg_stadion", 0, 0, 0);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // The third load finds the limit reached: it gets its handle, but the counter stays where it
    // is and no line is written.
    EXPECT_NE(hook_load_texture("bg_tribuene", 0, 0, 0), 0u);
    EXPECT_EQ(perf_records, perf_record_limit);
    // With tracing off, a load has to work just the same.
    perf_enabled = false;
    EXPECT_NE(hook_load_texture("bg_kabine", 0, 0, 0), 0u);

    log_file = savedLog;
    load_memory_texture = savedMemory;
    load_texture = savedTexture;
    // The counter is shared by the performance lines, so leaving it at the limit would silence
    // tracing for later tests.
    perf_records = 0;
    perf_active_input = 0;
    // Closed before it is read and removed, so that the text is complete and the file can be
    // deleted.
    r3_log_close(stream);
    const std::string text = readLog(path);
    std::filesystem::remove(path);
    EXPECT_NE(text.find("perf load input=9 kind=memory native_ms="), std::string::npos) << text;
    EXPECT_NE(text.find("perf load input=9 kind=texture native_ms="), std::string::npos) << text;
    EXPECT_NE(text.find(" background_ms="), std::string::npos);
    EXPECT_NE(text.find(" font_ms="), std::string::npos);
    EXPECT_NE(text.find(" sprite_ms="), std::string::npos);
    int lines = 0;
    for (auto at = text.find("perf load "); at != std::string::npos; at = text.find("perf load ", at + 1)) ++lines;
    // Four loads, two lines: the third was stopped by the limit and the fourth came after tracing
    // was switched off.
    EXPECT_EQ(lines, 2);
}

}  // namespace
