/*
 * Loads the real renderer on the game's first call and from then on does the bookkeeping for calls
 * that pass the export stubs. `observe` lets one thread run `start_up` while others wait for
 * `initialized` to read 2, then hands the call to `per_call`. `start_up` opens the logs, loads the
 * renderer, copies its exports into both `originals` and `targets`, attaches, and near the end
 * lets `install_intercepts` replace single entries of `targets` with hooks. Without a renderer to
 * forward to, the process ends; a failed attachment, or an exception once the exports are
 * resolved, only leaves `attached` false.
 */
#include "shim/core/startup.h"

#include "shim/core/entry_guard.h"

#include "shim/core/hook.h"
#include "shim/core/hook_seams.h"
#include "shim/core/later_parts.h"
#include "shim/core/render_stats.h"
#include "shim/diag/detail_log.h"
#include "shim/diag/runtime_log.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

extern "C" {
void* targets[export_count];
// The linker's symbol for this module's own image (its module handle).
extern IMAGE_DOS_HEADER __ImageBase;
}
void* originals[export_count];
std::atomic<long> initialized{0};
r3_log_stream* log_file = nullptr;
bool perf_enabled = false;
std::int64_t perf_frequency = 0;
bool attached = false;
bool force_native = false;
HMODULE real_renderer = nullptr;
wchar_t game_folder[MAX_PATH];

void* init_hardware;
void* switch_screen;
void* init_screen;
void* present_flip;
void* present_front;
void* present_front_rc;
void* free_tex;
void* free_mem;
void* free_all_tex;
void* free_all_objects;
void* cursor_data;
void* load_memory_texture;
void* load_texture;
void* match_text_width;
void* check_window;

startup_trace trace;
std::uint32_t hd_presents = 0;
bool unmirrored_since_finish = false;
bool need_recovery = false;
std::uint32_t recovery_after = 0;

namespace {

r3_log_stream detail_stream;
call_kind_table call_kinds;

[[noreturn]] void end_game(unsigned code) { ExitProcess(code); }

HMODULE this_module() {
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

// The marker export is what reveals a copy of the shim, which loads as a separate module with a
// handle of its own; comparing handles alone would let it through.
bool is_this_shim(HMODULE renderer) {
    return renderer == this_module() || GetProcAddress(renderer, shim_marker_export) != nullptr;
}

// Environment switch as the game sees it; null when unset. The whole value is read so
// that a long value beginning with "1" still counts as set.
std::string switch_value(const char* name, bool& present) {
    char small[8];
    // On success the call returns the length without the terminator, and with too small a buffer
    // the size needed including it. So "1234567" gives 7 and fits, while "12345678" gives 9 and
    // goes on to the second read.
    DWORD n = GetEnvironmentVariableA(name, small, sizeof small);
    present = n > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (n < sizeof small) return std::string(small, n);
    std::string value(n, '\0');
    DWORD m = GetEnvironmentVariableA(name, value.data(), n);
    // The second read returns 8 for that example, so the resize drops the place of the terminator.
    // If the value grew between the two reads, the result is an empty string instead of a partial
    // one.
    value.resize(m < n ? m : 0);
    return value;
}

// Joins without adding a separator, so `folder` must end in a backslash. False when the result and
// its terminator do not fit in MAX_PATH characters; `out` must not be used then.
bool path_in_folder(wchar_t (&out)[MAX_PATH], const wchar_t* folder, const wchar_t* name) {
    int n = std::swprintf(out, MAX_PATH, L"%ls%ls", folder, name);
    return n > 0 && n < MAX_PATH;
}

// Tries the game folder first, moving the previous log aside, then the temporary folder.
// `log_file` stays null when neither works, and `link` is remembered so that the refusal can be
// reported once the substitute is known.
void open_detail_log() {
    wchar_t current[MAX_PATH], previous[MAX_PATH];
    // What r3hd.log turned out to be when it is a link: nothing is renamed, emptied or
    // written through it, and the temporary folder's log is used instead.
    bool link = false;
    wchar_t reached[MAX_PATH + 16] = {};
    if (path_in_folder(current, game_folder, L"r3hd.log") && path_in_folder(previous, game_folder, L"r3hd.previous.log")) {
        diag_file_result outcome;
        // Only a link stops the attempt here. After another rename result, failure included, the
        // log is still created, and creation can report a link of its own.
        if (diag_rename_file(current, previous, &reached) == diag_rename_status::link) {
            link = true;
        } else if (r3_log_create(detail_stream, current, &outcome)) {
            log_file = &detail_stream;
            return;
        } else if (outcome.status == diag_file_status::link) {
            link = true;
            std::wmemcpy(reached, outcome.reached, MAX_PATH + 16);
        }
    }
    // A read-only game folder still gets a detail log, one per process in the temporary
    // folder. The whole process id names it: ids are multiples of four, so any shorter
    // form lets two games running at once share, and truncate, one file.
    wchar_t temp[MAX_PATH];
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetTempPathW(MAX_PATH, temp);
    wchar_t dir[MAX_PATH];
    // Forty characters are kept free for what is appended: "R3HD", a backslash and
    // "r3hd-slot-4294967295.log" take 29 at the longest. A temporary path too long for the buffer
    // returns the size it needs, which fails the same test.
    if (n > 0 && n + 40 < MAX_PATH && path_in_folder(dir, temp, L"R3HD")) {
        CreateDirectoryW(dir, nullptr);
        int m = std::swprintf(path, MAX_PATH, L"%ls\\r3hd-slot-%lu.log", dir,
                              static_cast<unsigned long>(GetCurrentProcessId()));
        if (m > 0 && m < MAX_PATH && r3_log_create(detail_stream, path)) log_file = &detail_stream;
    }
    if (link) {
        char named[MAX_PATH * 3 + 1], target[(MAX_PATH + 16) * 3 + 1], instead[MAX_PATH * 3 + 1];
        diag_utf8(current, named, sizeof named);
        diag_utf8(reached[0] ? reached : L"<dangling>", target, sizeof target);
        diag_utf8(log_file ? path : L"<none>", instead, sizeof instead);
        diag_log("WARN", "log-link", "refused path=%s reached=%s; detail log written to %s instead", named, target,
                 instead);
        r3_log(log_file, "r3hd.log in the game folder is a link to %s; this detail log is kept here instead\n", target);
    }
}

// Needs `originals` filled and `attached` decided, so it runs after both in `start_up`. Each
// installed row saves the renderer's function for the hook to call and then redirects the stub.
void install_intercepts() {
    struct intercept {
        const char* name;
        void** saved;
        void* hook;
        bool always;
    };
    const intercept table[] = {
        {"sgl_InitHardware", &init_hardware, reinterpret_cast<void*>(&hook_init_hardware), true},
        {"sgl_SwitchActiveScreen", &switch_screen, reinterpret_cast<void*>(&hook_switch_screen), false},
        {"sgl_InitScreen", &init_screen, reinterpret_cast<void*>(&hook_init_screen), true},
        {"sgl_Flip", &present_flip, reinterpret_cast<void*>(&hook_flip), true},
        {"sgl_OffscreenToFront", &present_front, reinterpret_cast<void*>(&hook_front), true},
        {"sgl_OffscreenToFront_RC", &present_front_rc, reinterpret_cast<void*>(&hook_front_rc), true},
        {"sgl_FreeTexture", &free_tex, reinterpret_cast<void*>(&hook_free), true},
        {"sgl_FreeMemoryTexture", &free_mem, reinterpret_cast<void*>(&hook_free_mem), true},
        {"sgl_FreeAllTextures", &free_all_tex, reinterpret_cast<void*>(&hook_free_all_tex), true},
        {"sgl_FreeAllObjects", &free_all_objects, reinterpret_cast<void*>(&hook_free_all_objects), true},
        {"sgl_GetCursorData", &cursor_data, reinterpret_cast<void*>(&hook_cursor), true},
        {"sgl_LoadMemoryTexture", &load_memory_texture, reinterpret_cast<void*>(&hook_load_memory_texture), true},
        {"sgl_LoadTexture", &load_texture, reinterpret_cast<void*>(&hook_load_texture), true},
    };
    for (const intercept& i : table) {
        if (!i.always && !attached) continue;
        int index = export_index(i.name);
        // A name missing from the export table would leave its hook uninstalled, so the process
        // ends instead.
        if (index < 0) end_game(exit_intercept_unknown);
        *i.saved = originals[index];
        targets[index] = i.hook;
    }
}

void start_up() {
    // Step order matters: the logs exist before anything that can fail is tried, and
    // every table store happens before `initialized` reads 2.
    wchar_t exe[MAX_PATH + 2];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH + 2);
    // A truncated path returns the full buffer size, 262, and is refused here. Exactly 260 passes
    // this test and is left to `game_folder_length`.
    if (n == 0 || n > MAX_PATH) end_game(exit_bad_game_path);
    auto folder = game_folder_length(std::u16string_view(reinterpret_cast<const char16_t*>(exe), n));
    if (!folder) end_game(exit_bad_game_path);
    // For C:\Games\R3\game.exe the last backslash has index 11, so 12 characters are copied and
    // the terminator goes to index 12.
    std::wmemcpy(game_folder, exe, *folder);
    game_folder[*folder] = 0;

    diag_open(game_folder, "r3hd-runtime", "renderer-1.0.11-match");
    diag_enable_crash();
    diag_inventory(game_folder);

    HMODULE self = nullptr;
    // Hook addresses of this module end up in the renderer's import slots and in method tables,
    // where they must stay valid until the process ends. The pin prevents an unload, and without
    // it the observer below is not attached.
    bool pinned = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                     reinterpret_cast<LPCWSTR>(&observe), &self);
    DWORD pin_error = GetLastError();
    diag_log(pinned ? "INFO" : "ERROR", "renderer-lifetime", "pinned=%d win32=%lu", pinned ? 1 : 0,
             static_cast<unsigned long>(pin_error));

    open_detail_log();

    bool perf_present = false;
    std::string perf = switch_value("R3HD_PERF", perf_present);
    LARGE_INTEGER frequency{};
    // The counter is queried only when the switch is on, and measurement stays off if it is
    // unusable, so `perf_frequency` is nonzero exactly when `perf_enabled` is true.
    perf_enabled = perf_present && perf_switch_on(perf.c_str()) && QueryPerformanceFrequency(&frequency) &&
                   frequency.QuadPart > 0;
    perf_frequency = perf_enabled ? frequency.QuadPart : 0;

    r3_log(log_file, "R3HD 1.0.28.1 startup loader; pid=%lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
    r3_log_flush(log_file);

    wchar_t renderer_path[MAX_PATH];
    diag_log("INFO", "native-load", "ENTER LoadLibrary R3REAL.dll");
    // The full path names the file directly instead of leaving it to the DLL search order. When
    // the path does not fit, no load is tried and the null handle takes the failure branch below.
    HMODULE renderer = path_in_folder(renderer_path, game_folder, L"R3REAL.dll") ? LoadLibraryW(renderer_path) : nullptr;
    DWORD load_error = GetLastError();
    if (renderer && is_this_shim(renderer)) {
        // A second HD installation over the first can leave the shim itself as R3REAL.dll
        // (a copy, or a link that loads as this very module). Its exports are these stubs
        // again, so forwarding would recurse until the stack overflows: it is refused like
        // a renderer whose initialisation failed.
        diag_log("ERROR", "native-load-self", "R3REAL.dll is this HD shim (same-module=%d marker=%d), not the renderer",
                 renderer == this_module() ? 1 : 0, GetProcAddress(renderer, shim_marker_export) ? 1 : 0);
        renderer = nullptr;
        load_error = ERROR_DLL_INIT_FAILED;
    }
    if (!renderer) {
        DWORD e = load_error;
        if (e == 0) e = ERROR_FILENAME_EXCED_RANGE;
        diag_error("native-load-failed", e);
        r3_log(log_file, "LoadLibrary R3REAL.dll failed win32=%lu\n", static_cast<unsigned long>(e));
        r3_log_flush(log_file);
        end_game(exit_renderer_not_loaded);
    }
    real_renderer = renderer;
    diag_log("INFO", "native-load", "RESULT loaded=1 module_base=%p", static_cast<void*>(renderer));
    diag_modules();

    // Both tables get the renderer's function, so an export without a hook is forwarded directly.
    // One missing export ends the process, because its stub would have nowhere to continue.
    for (unsigned i = 0; i < export_count; ++i) {
        FARPROC f = GetProcAddress(renderer, names[i]);
        if (!f) {
            DWORD e = GetLastError();
            diag_log("ERROR", "export-resolution", "missing=%s win32=%lu", names[i], static_cast<unsigned long>(e));
            r3_log(log_file, "GetProcAddress failed export=%s win32=%lu\n", names[i], static_cast<unsigned long>(e));
            r3_log_flush(log_file);
            end_game(exit_export_missing);
        }
        originals[i] = reinterpret_cast<void*>(f);
        targets[i] = reinterpret_cast<void*>(f);
    }
    diag_log("INFO", "export-resolution", "resolved=171");

    bool observed = pinned && diagnostic_ddraw_attach(renderer);
    diag_log(observed ? "INFO" : "WARN", "graphics-observer", "attached=%d", observed ? 1 : 0);

    // Failure here is not fatal: the overrides below are skipped, but forwarding and the hooks
    // marked `always` are still set up.
    attached = attach_sgl(renderer);
    std::uint32_t stage = attached ? 0 : attach_sgl_failure_stage();
    diag_log(attached ? "INFO" : "ERROR", "renderer-attach", "attached=%d code=%u", attached ? 1 : 0,
             static_cast<unsigned>(stage));

    display_init(log_file);
    register_native_surface_observer();
    register_display_rects();

    if (attached) {
        asset_override_init(log_file);
        font_override_init(log_file);
        sprite_override_init(log_file);
        save_list_init(log_file);
        portrait_override_init(log_file, sprite_override_portraits_enabled());
        mouse_wheel_init(log_file);
        keyboard_nav_init(log_file);
        grounds_nav_init(log_file);
        register_primary_override();
    }

    bool native_present = false;
    std::string native = switch_value("R3HD_FORCE_NATIVE", native_present);
    force_native = native_present && force_native_switch_on(native.c_str());

    r3_log(log_file, "R3 HD 1.0.28.1 startup; attach=%d error=%u logical640x480 output1024x768\n", attached ? 1 : 0,
           static_cast<unsigned>(stage));
    r3_log_flush(log_file);

    // Taken from the renderer itself, so a call through this pointer does not pass the entry stub
    // and `observe` again.
    match_text_width = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_StrLen"));
    install_intercepts();
    check_window = reinterpret_cast<void*>(GetProcAddress(renderer, "sgl_CheckWindowSize"));
    call_kinds = make_call_kind_table();
}

// A start-up that threw: the shim stays off (every call forwarded, the native picture)
// when the renderer's exports were resolved; without them there is nothing to forward to.
void start_up_failed() {
    // Only empty entries of `targets` are filled below. Hooks installed before the exception stay,
    // so they must work with `attached` false.
    attached = false;
    stats.attached = 0;
    for (unsigned i = 0; i < export_count; ++i)
        if (!targets[i]) {
            if (!originals[i]) end_game(exit_renderer_not_loaded);
            targets[i] = originals[i];
        }
    r3_log(log_file, "startup failed; the shim stays off\n");
    r3_log_flush(log_file);
}

void mark_recovery() {
    hd_render_reset_coverage();
    need_recovery = true;
    recovery_after = pipeline_full_redraws();
}

}  // namespace

namespace {
void per_call(unsigned index, const std::uint32_t* frame);
}

// Realigns the stack on entry, since a caller in 32-bit code may arrive with less alignment than
// the compiler assumes for vector instructions. Nothing run by `start_up` may enter a stub on the
// same thread: it would find 1 in `initialized` and wait for itself forever.
extern "C" __attribute__((force_align_arg_pointer)) void observe(unsigned index, const std::uint32_t* frame) {
    // The acquire pairs with the exchange to 2 below: a thread that reads 2 also sees the finished
    // tables.
    if (initialized.load(std::memory_order_acquire) != 2) {
        long expected = 0;
        if (initialized.compare_exchange_strong(expected, 1)) {
            // The game's last error must survive the loader's work on its first call.
            DWORD saved = GetLastError();
            // Nothing may unwind into the game, and `initialized` must not stay at 1.
            try {
                start_up();
            } catch (...) {
                start_up_failed();
            }
            initialized.exchange(2);
            SetLastError(saved);
        } else {
            DWORD saved = GetLastError();
            while (initialized.load(std::memory_order_acquire) != 2) Sleep(0);
            SetLastError(saved);
        }
    }
    if (index >= export_count) return;
    shim_guard("export", [&] { per_call(index, frame); });
}

namespace {

void per_call(unsigned index, const std::uint32_t* frame) {
    if (attached) match_observe(index, frame);
    if (startup_trace_take(trace, index, hd_presents)) {
        diag_log("INFO", "sgl-call", "ENTER export=%s", names[index]);
        r3_log(log_file, "startup call=%s thread=%lu\n", names[index], static_cast<unsigned long>(GetCurrentThreadId()));
        // Flushed before the stub continues to the real function, so the log still names the call
        // if the game crashes inside it.
        r3_log_flush(log_file);
    }
    call_kind kind = call_kinds.kind[index];
    if (kind != call_plain && track_3d_call(kind, attached, unmirrored_since_finish)) mark_recovery();
}

}  // namespace
