/*
 * Logs how the renderer module uses DirectDraw, Direct3D 3 and message boxes, and gives two known
 * GetClientRect call sites the logical render size. `ddraw_attach` replaces import slots of the
 * module; `hook_create` and `hook_qi` then pass new interfaces to `observe_interface`, which
 * patches their method tables. Replaced pointers are kept in the observer's slot registry under
 * `registry_lock`: method hooks find their original there by slot address, import hooks in a saved
 * field. The logging hooks hand the caller's last error to the real function and give back the one
 * it leaves, so their own work does not show in it.
 */
#include "shim/diag/ddraw_observe.h"

#include "shim/diag/ddraw_observe_core.h"
#include "shim/diag/memory_proof.h"
#include "shim/diag/render_size.h"
#include "shim/diag/runtime_log.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

using create_fn = HRESULT(WINAPI*)(GUID*, void**, void*);
using enumerate_fn = HRESULT(WINAPI*)(void*, void*);
using message_a_fn = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
using message_w_fn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
using client_fn = BOOL(WINAPI*)(HWND, LPRECT);
using qi_fn = HRESULT(WINAPI*)(void*, const GUID*, void**);
using surface_fn = HRESULT(WINAPI*)(void*, void*, void**, void*);
using coop_fn = HRESULT(WINAPI*)(void*, HWND, DWORD);
using mode1_fn = HRESULT(WINAPI*)(void*, DWORD, DWORD, DWORD);
using mode2_fn = HRESULT(WINAPI*)(void*, DWORD, DWORD, DWORD, DWORD, DWORD);
using device_fn = HRESULT(WINAPI*)(void*, const GUID*, void*, void**, void*);

// An index means something only together with the interface: 6, 20 and 21 are positions in the
// DirectDraw method tables, 8 is one in the Direct3D 3 table, and 0 is common to COM interfaces.
constexpr unsigned kQueryInterface = 0, kCreateSurface = 6, kCreateDevice = 8, kSetCooperativeLevel = 20,
                   kSetDisplayMode = 21;

// Shared by the logging hooks, so one number ties an ENTER line to its RESULT line and shows the
// order in which calls began across threads.
std::atomic<long> sequence{0};
thread_local int logging_depth = 0;

// Renderer-module offsets of the GetClientRect slot and the return addresses of its two
// known call sites (build data); 0 when the data has none.
std::uint32_t client_slot_offset = 0;
std::uint32_t client_return_offsets[2] = {};
// Zero until `ddraw_attach` has patched the GetClientRect slot for the process observer;
// `sgl_client_rect` changes no size before that.
std::uintptr_t client_module_base = 0;

// Own-process reads: an unreadable address fails the read instead of faulting. For the
// module headers and message-box texts, which are read rarely.
bool read_own(const void* address, void* out, std::size_t n) {
    SIZE_T got = 0;
    return address && ReadProcessMemory(GetCurrentProcess(), address, out, n, &got) && got == n;
}

// The observers' reads of objects, method tables, identifiers and slots: a VirtualQuery
// proof (about 1 us under Wine) instead of a ReadProcessMemory, which under Wine is a server
// round trip of some 60 us and made an observed call cost over half a millisecond.
bool read_checked(const void* address, void* out, std::size_t n) {
    if (!memory_readable(address, n)) return false;
    std::memcpy(out, address, n);
    return true;
}

void write_line(const char* level, const char* stage, const char* format, ...) __attribute__((format(printf, 3, 4)));
void write_line(const char* level, const char* stage, const char* format, ...) {
    // The log writer must not come back here through an observed call.
    if (logging_depth) return;
    ++logging_depth;
    diag_runtime_log* log = ddraw_process_observer().log;
    va_list args;
    va_start(args, format);
    (log ? *log : diag_process_log()).write(level, stage, format, args);
    va_end(args);
    --logging_depth;
}

void write_line_to(ddraw_observer& o, const char* level, const char* stage, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void write_line_to(ddraw_observer& o, const char* level, const char* stage, const char* format, ...) {
    if (logging_depth) return;
    ++logging_depth;
    va_list args;
    va_start(args, format);
    (o.log ? *o.log : diag_process_log()).write(level, stage, format, args);
    va_end(args);
    --logging_depth;
}

// Called after `registry_lock` is released: if the log writer reached an observed method, its hook
// would ask for the same lock, which is not recursive. The exchange takes the stored error out, so
// it is reported once.
void report_protection(ddraw_observer& o) {
    if (DWORD e = o.protection_error.exchange(0))
        write_line_to(o, "ERROR", "DDRAW.Hook", "page protection restoration failed win32=%lu", static_cast<unsigned long>(e));
}

ddraw_slot* find_slot(ddraw_observer& o, void** slot) {
    for (unsigned i = 0; i < o.slot_count; ++i)
        if (o.slots[i].slot == slot) return &o.slots[i];
    return nullptr;
}

// The caller holds `registry_lock` exclusively. True when `slot` holds `function` with a record of
// what it replaced, so patching the same slot twice succeeds without a second record, while a
// known slot since changed by someone else is left alone and gives false.
bool patch_slot_locked(ddraw_observer& o, void* function, void** slot, void** save) {
    void* current = nullptr;
    // The exchange below needs an aligned pointer, so an address that is not a multiple of 4 is
    // refused before it is read.
    if (!slot || !function || reinterpret_cast<std::uintptr_t>(slot) % 4 != 0 ||
        !read_checked(slot, &current, sizeof current))
        return false;
    if (ddraw_slot* known = find_slot(o, slot)) return current == known->installed && known->installed == function;
    // A slot that holds `function` without a record is refused as well, because its original is
    // unknown and the hook would have nothing to call.
    if (!current || o.slot_count >= ddraw_slot_limit || current == function) return false;
    // One saved field serves one original. Two import slots may share it only if they held the
    // same address; a second, different one would make the hook call the wrong function for one of
    // them.
    if (save && *save && *save != current) return false;

    MEMORY_BASIC_INFORMATION mbi{};
    if (VirtualQuery(slot, &mbi, sizeof mbi) != sizeof mbi || mbi.State != MEM_COMMIT ||
        (mbi.Protect & (PAGE_NOACCESS | PAGE_GUARD)))
        return false;
    // Execute rights are kept if the page had them, because taking them away would fault a thread
    // running code on that page at that moment.
    const DWORD executable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    DWORD before = 0;
    if (!VirtualProtect(slot, sizeof(void*), (mbi.Protect & executable) ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE, &before))
        return false;
    // Record and saved pointer are in place before the exchange: from then on another thread can
    // enter the hook, and the import hooks read their saved field without taking the lock.
    ddraw_slot& record = o.slots[o.slot_count++];
    record = {slot, current, function};
    void* saved_before = save ? *save : nullptr;
    if (save) *save = current;
    // The slot may be changed by another thread between the read and the exchange; then
    // the new value is left alone.
    void* seen = InterlockedCompareExchangePointer(slot, function, current);
    const bool ok = seen == current;
    if (!ok) {
        // Undoes the registration in full, so `slot_count` and the saved field are as they were
        // and a later try can start afresh.
        --o.slot_count;
        record = {};
        if (save) *save = saved_before;
    }
    DWORD ignored = 0;
    // Failing to restore the page rights does not undo the patch, which is already in place; the
    // error waits for `report_protection`.
    if (!VirtualProtect(slot, sizeof(void*), before, &ignored)) o.protection_error.store(GetLastError());
    return ok;
}

// Takes the lock itself in shared mode, so it must not be called by code that already holds it.
// Null means that the registry has no record of the slot.
void* original_locked(ddraw_observer& o, void** slot) {
    AcquireSRWLockShared(&o.registry_lock);
    ddraw_slot* s = find_slot(o, slot);
    void* previous = s ? s->previous : nullptr;
    ReleaseSRWLockShared(&o.registry_lock);
    return previous;
}

std::string guid_text(const void* guid) {
    if (!guid) return "NULL";
    std::uint8_t b[16];
    if (!read_checked(guid, b, sizeof b)) return "unreadable";
    return ddraw_guid_text(b);
}

void* out_value(HRESULT hr, void** out) {
    void* value = nullptr;
    if (SUCCEEDED(hr) && out && read_checked(out, &value, sizeof value)) return value;
    return nullptr;
}

const char* result_level(long result) { return result < 0 ? "ERROR" : "INFO"; }

// Title or text of a message box, read one character at a time so that a string ending at
// the edge of readable memory is still shown.
template <typename Char>
std::string box_text(const Char* text) {
    if (!text) return "(null)";
    // At most 511 characters are taken. The text also ends at the first one that cannot be read,
    // so an unreadable pointer gives an empty text, not a fault.
    Char chars[512];
    std::size_t n = 0;
    while (n < 511) {
        Char c;
        if (!read_own(text + n, &c, sizeof c) || c == 0) break;
        chars[n++] = c;
    }
    wchar_t wide[512];
    int w = 0;
    if constexpr (sizeof(Char) == 1) {
        // An empty text skips both conversions: they reject a length of zero, and their zero
        // result would look like a failed conversion.
        w = n ? MultiByteToWideChar(CP_ACP, 0, chars, static_cast<int>(n), wide, 512) : 0;
        if (n && w <= 0) return "(conversion failed)";
    } else {
        std::memcpy(wide, chars, n * sizeof(wchar_t));
        w = static_cast<int>(n);
    }
    char utf8[2048 + 4];
    // Even 512 UTF-16 units need at most 512 * 3 = 1536 bytes, so 2048 are enough.
    int u = w ? WideCharToMultiByte(CP_UTF8, 0, wide, w, utf8, 2048, nullptr, nullptr) : 0;
    if (w && u <= 0) return "(conversion failed)";
    return ddraw_message_text(std::string_view(utf8, static_cast<std::size_t>(u)));
}

// A COM object begins with a pointer to its method table, and a method's slot is the table entry
// at its index: with four-byte pointers, CreateSurface at index 6 lies 24 bytes into the table.
void** method_slot(void* object, unsigned method) {
    void** table = nullptr;
    if (!read_checked(object, &table, sizeof table) || !table) return nullptr;
    return table + method;
}

// Looks the original up by slot address, not by hook, because one hook can stand in several method
// tables whose originals differ.
void* method_original(void* object, unsigned method) {
    void** slot = method_slot(object, method);
    return slot ? original_locked(ddraw_process_observer(), slot) : nullptr;
}

HRESULT WINAPI hook_qi(void* self, const GUID* iid, void** out);
HRESULT WINAPI hook_surface(void* self, void* desc, void** out, void* outer);
HRESULT WINAPI hook_coop(void* self, HWND window, DWORD flags);
HRESULT WINAPI hook_mode1(void* self, DWORD width, DWORD height, DWORD bpp);
HRESULT WINAPI hook_mode2(void* self, DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags);
HRESULT WINAPI hook_device(void* self, const GUID* guid, void* surface, void** out, void* outer);

HRESULT WINAPI hook_create(GUID* guid, void** out, void* outer) {
    // Must come first, as the logging below may change the last error. It is put back before the
    // real call, and the value the real function leaves is put back before returning; the other
    // logging hooks keep the same pattern.
    const DWORD entry = GetLastError();
    const long call = ++sequence;
    auto real = reinterpret_cast<create_fn>(ddraw_process_observer().create_original);
    write_line("INFO", "DDRAW.DirectDrawCreate", "ENTER call=%ld adapter=%s out=%p outer=%p", call,
               guid_text(guid).c_str(), static_cast<void*>(out), outer);
    SetLastError(entry);
    const HRESULT hr = real ? real(guid, out, outer) : E_UNEXPECTED;
    const DWORD after = GetLastError();
    void* made = out_value(hr, out);
    if (ddraw_logs_result(call, hr))
        write_line(result_level(hr), "DDRAW.DirectDrawCreate",
                   "RESULT call=%ld hr=0x%08lx last_error=%lu out_arg=%p out_success=%p", call,
                   static_cast<unsigned long>(hr), static_cast<unsigned long>(after), static_cast<void*>(out), made);
    // DirectDrawCreate hands out the first DirectDraw interface and takes no interface id, so the
    // id is supplied here. The method table is patched before the caller gets the pointer and can
    // use it.
    if (made) {
        static const GUID dd1 = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
        observe_interface(made, dd1);
    }
    SetLastError(after);
    return hr;
}

HRESULT WINAPI hook_enumerate(void* callback, void* context) {
    const DWORD entry = GetLastError();
    const long call = ++sequence;
    auto real = reinterpret_cast<enumerate_fn>(ddraw_process_observer().enumerate_original);
    write_line("INFO", "DDRAW.DirectDrawEnumerateA", "ENTER call=%ld callback=%p context=%p", call, callback, context);
    SetLastError(entry);
    // The callback runs inside the real function, so observed calls it makes are logged between
    // this call's ENTER and RESULT lines.
    const HRESULT hr = real ? real(callback, context) : E_UNEXPECTED;
    const DWORD after = GetLastError();
    if (ddraw_logs_result(call, hr))
        write_line(result_level(hr), "DDRAW.DirectDrawEnumerateA",
                   "RESULT call=%ld hr=0x%08lx last_error=%lu out_arg=%p out_success=%p", call,
                   static_cast<unsigned long>(hr), static_cast<unsigned long>(after), nullptr, nullptr);
    SetLastError(after);
    return hr;
}

template <typename Char, typename Fn>
int message_box(const char* stage, void* original, HWND window, const Char* text, const Char* title, UINT flags) {
    const DWORD entry = GetLastError();
    const long call = ++sequence;
    auto real = reinterpret_cast<Fn>(original);
    // `write_line` would drop the line anyway; the test also saves reading both texts. The entry
    // line has to come before the real call, which does not return until the box is closed.
    if (!logging_depth) {
        write_line("WARN", stage, "ENTER call=%ld flags=0x%08x title=%s text=%s", call, flags, box_text(title).c_str(),
                   box_text(text).c_str());
    }
    SetLastError(entry);
    const int result = real ? real(window, text, title, flags) : 0;
    const DWORD after = GetLastError();
    write_line(result_level(result), stage, "RESULT call=%ld return=%d last_error=%lu", call, result,
               static_cast<unsigned long>(after));
    SetLastError(after);
    return result;
}

int WINAPI hook_message_a(HWND window, LPCSTR text, LPCSTR title, UINT flags) {
    return message_box<char, message_a_fn>("NATIVE.MessageBoxA", ddraw_process_observer().message_a_original, window,
                                           text, title, flags);
}

int WINAPI hook_message_w(HWND window, LPCWSTR text, LPCWSTR title, UINT flags) {
    return message_box<wchar_t, message_w_fn>("NATIVE.MessageBoxW", ddraw_process_observer().message_w_original,
                                              window, text, title, flags);
}

// The common shape of the method observers: entry line (calls 1..4096), the call, result
// line (calls 1..4096 and failures).
struct method_call {
    const char* stage;
    long call = ++sequence;
    // Taken when the object is constructed, so `method_call` must be the first thing a hook
    // creates; work done before it could change the caller's last error.
    DWORD entry = GetLastError();
    DWORD after = 0;
    explicit method_call(const char* s) : stage(s) {}
    bool logs_entry() const { return call >= 1 && call <= 4096; }
    void result(HRESULT hr, void** out, void* made) {
        if (ddraw_logs_result(call, hr))
            write_line(result_level(hr), stage, "RESULT call=%ld hr=0x%08lx last_error=%lu out_arg=%p out_success=%p", call,
                       static_cast<unsigned long>(hr), static_cast<unsigned long>(after), static_cast<void*>(out), made);
    }
};

HRESULT WINAPI hook_qi(void* self, const GUID* iid, void** out) {
    method_call m("DDRAW.QueryInterface");
    auto real = reinterpret_cast<qi_fn>(method_original(self, kQueryInterface));
    if (m.logs_entry())
        write_line("INFO", m.stage, "ENTER call=%ld self=%p iid=%s out=%p", m.call, self, guid_text(iid).c_str(),
                   static_cast<void*>(out));
    SetLastError(m.entry);
    const HRESULT hr = real ? real(self, iid, out) : E_UNEXPECTED;
    m.after = GetLastError();
    void* made = out_value(hr, out);
    m.result(hr, out, made);
    // A DirectDraw object can hand out a newer DirectDraw or a Direct3D 3 interface with a method
    // table of its own, which is patched here before the caller gets it. Ids of other interfaces
    // are ignored by `observe_interface`.
    GUID wanted;
    if (made && read_checked(iid, &wanted, sizeof wanted)) observe_interface(made, wanted);
    SetLastError(m.after);
    return hr;
}

HRESULT WINAPI hook_surface(void* self, void* desc, void** out, void* outer) {
    method_call m("DDRAW.CreateSurface");
    auto real = reinterpret_cast<surface_fn>(method_original(self, kCreateSurface));
    if (m.logs_entry()) {
        // The description starts with size, flags, height and width in this order, hence width
        // from `head[3]` and height from `head[2]` in the line below. An unreadable description is
        // logged as zeros.
        DWORD head[4] = {};
        if (!read_checked(desc, head, sizeof head)) std::memset(head, 0, sizeof head);
        write_line("INFO", m.stage,
                   "ENTER call=%ld self=%p desc=%p size=%lu flags=0x%08lx width=%lu height=%lu out=%p outer=%p", m.call,
                   self, desc, static_cast<unsigned long>(head[0]), static_cast<unsigned long>(head[1]),
                   static_cast<unsigned long>(head[3]), static_cast<unsigned long>(head[2]), static_cast<void*>(out),
                   outer);
    }
    SetLastError(m.entry);
    const HRESULT hr = real ? real(self, desc, out, outer) : E_UNEXPECTED;
    m.after = GetLastError();
    m.result(hr, out, out_value(hr, out));
    SetLastError(m.after);
    return hr;
}

HRESULT WINAPI hook_coop(void* self, HWND window, DWORD flags) {
    method_call m("DDRAW.SetCooperativeLevel");
    auto real = reinterpret_cast<coop_fn>(method_original(self, kSetCooperativeLevel));
    if (m.logs_entry())
        write_line("INFO", m.stage, "ENTER call=%ld self=%p hwnd=%p flags=0x%08lx", m.call, self,
                   static_cast<void*>(window), static_cast<unsigned long>(flags));
    SetLastError(m.entry);
    const HRESULT hr = real ? real(self, window, flags) : E_UNEXPECTED;
    m.after = GetLastError();
    m.result(hr, nullptr, nullptr);
    SetLastError(m.after);
    return hr;
}

// The first DirectDraw interface takes three arguments here and the later ones five. With WINAPI
// the callee removes the arguments from the stack, so a hook of the wrong form would unbalance it;
// `observe_interface` picks the form by interface kind.
HRESULT WINAPI hook_mode1(void* self, DWORD width, DWORD height, DWORD bpp) {
    method_call m("DDRAW.SetDisplayMode");
    auto real = reinterpret_cast<mode1_fn>(method_original(self, kSetDisplayMode));
    if (m.logs_entry())
        write_line("INFO", m.stage, "ENTER call=%ld interface=DD1 self=%p width=%lu height=%lu bpp=%lu", m.call, self,
                   static_cast<unsigned long>(width), static_cast<unsigned long>(height), static_cast<unsigned long>(bpp));
    SetLastError(m.entry);
    const HRESULT hr = real ? real(self, width, height, bpp) : E_UNEXPECTED;
    m.after = GetLastError();
    m.result(hr, nullptr, nullptr);
    SetLastError(m.after);
    return hr;
}

HRESULT WINAPI hook_mode2(void* self, DWORD width, DWORD height, DWORD bpp, DWORD refresh, DWORD flags) {
    method_call m("DDRAW.SetDisplayMode");
    auto real = reinterpret_cast<mode2_fn>(method_original(self, kSetDisplayMode));
    if (m.logs_entry())
        write_line("INFO", m.stage,
                   "ENTER call=%ld interface=DD2+ self=%p width=%lu height=%lu bpp=%lu refresh=%lu flags=0x%08lx", m.call,
                   self, static_cast<unsigned long>(width), static_cast<unsigned long>(height),
                   static_cast<unsigned long>(bpp), static_cast<unsigned long>(refresh), static_cast<unsigned long>(flags));
    SetLastError(m.entry);
    const HRESULT hr = real ? real(self, width, height, bpp, refresh, flags) : E_UNEXPECTED;
    m.after = GetLastError();
    m.result(hr, nullptr, nullptr);
    SetLastError(m.after);
    return hr;
}

HRESULT WINAPI hook_device(void* self, const GUID* guid, void* surface, void** out, void* outer) {
    method_call m("D3D3.CreateDevice");
    auto real = reinterpret_cast<device_fn>(method_original(self, kCreateDevice));
    std::uint8_t g[16];
    const char* device = read_checked(guid, g, sizeof g) ? ddraw_device_name(g) : "unknown";
    // Neither line depends on the call number, unlike those of the other method hooks, and the
    // RESULT line is written directly so that it can carry the device name.
    write_line("INFO", m.stage, "ENTER call=%ld device=%s guid=%s self=%p surface=%p out=%p outer=%p", m.call, device,
               guid_text(guid).c_str(), self, surface, static_cast<void*>(out), outer);
    SetLastError(m.entry);
    const HRESULT hr = real ? real(self, guid, surface, out, outer) : E_UNEXPECTED;
    m.after = GetLastError();
    write_line(result_level(hr), m.stage, "RESULT call=%ld device=%s hr=0x%08lx last_error=%lu out_arg=%p", m.call,
               device, static_cast<unsigned long>(hr), static_cast<unsigned long>(m.after), static_cast<void*>(out));
    SetLastError(m.after);
    return hr;
}

bool hex_value(const char* key, std::uint32_t& out) { return ddraw_layout_value(key, out); }

}  // namespace

ddraw_observer& ddraw_process_observer() {
    static ddraw_observer* const observer = new ddraw_observer();  // lives until the process ends
    return *observer;
}

bool patch_slot(ddraw_observer& o, void* function, void** slot, void** save) {
    AcquireSRWLockExclusive(&o.registry_lock);
    const bool ok = patch_slot_locked(o, function, slot, save);
    ReleaseSRWLockExclusive(&o.registry_lock);
    return ok;
}

bool patch_slot(void* function, void** slot, void** save) {
    return patch_slot(ddraw_process_observer(), function, slot, save);
}

void* original_for(void* object, unsigned method) { return method_original(object, method); }

void observe_interface(void* object, const GUID& iid) {
    ddraw_observer& o = ddraw_process_observer();
    std::uint8_t id[16];
    std::memcpy(id, &iid, sizeof id);
    const ddraw_interface kind = ddraw_interface_of(id);
    void** table = nullptr;
    if (kind == ddraw_interface::none || !read_checked(object, &table, sizeof table) || !table) return;
    struct Method {
        unsigned index;
        void* hook;
    };
    // QueryInterface is common to both kinds. Direct3D 3 adds one method, so 2 are expected; a
    // DirectDraw interface adds three, so 4.
    Method methods[4] = {{kQueryInterface, reinterpret_cast<void*>(&hook_qi)}};
    int expected = 1;
    if (kind == ddraw_interface::d3d3) {
        methods[expected++] = {kCreateDevice, reinterpret_cast<void*>(&hook_device)};
    } else {
        methods[expected++] = {kCreateSurface, reinterpret_cast<void*>(&hook_surface)};
        methods[expected++] = {kSetCooperativeLevel, reinterpret_cast<void*>(&hook_coop)};
        methods[expected++] = {kSetDisplayMode, kind == ddraw_interface::ddraw1 ? reinterpret_cast<void*>(&hook_mode1)
                                                                                : reinterpret_cast<void*>(&hook_mode2)};
    }
    int installed = 0;
    AcquireSRWLockExclusive(&o.registry_lock);
    // One slot that cannot be patched does not stop the others. Objects can share a method table,
    // and a table patched earlier counts as installed again, so a second object causes no warning.
    for (int i = 0; i < expected; ++i)
        if (patch_slot_locked(o, methods[i].hook, table + methods[i].index, nullptr)) ++installed;
    ReleaseSRWLockExclusive(&o.registry_lock);
    report_protection(o);
    if (installed < expected)
        write_line_to(o, "WARN", "DDRAW.Hook", "partial interface=%s object=%p installed=%d expected=%d",
                      ddraw_interface_family(kind), object, installed, expected);
}

bool ddraw_attach(ddraw_observer& o, HMODULE module) {
    diag_keep_last_error keep;
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    ddraw_import_scan scan;
    // Offsets in the import scan are relative to the module's load address. Reads go through
    // `read_own`, so a bad offset gives a failed read instead of a fault.
    const bool readable = module && ddraw_scan_imports(
                                        [base](std::uint32_t rva, void* out, std::size_t n) {
                                            return read_own(reinterpret_cast<const void*>(base + rva), out, n);
                                        },
                                        scan);
    int patched = 0;
    bool refused = false;
    AcquireSRWLockExclusive(&o.registry_lock);
    // One observer serves one module. Attaching the same module again is allowed and finds its
    // slots already patched.
    if (o.attached_module && o.attached_module != module) {
        refused = true;
    } else if (readable) {
        o.attached_module = module;
        std::uint32_t slot_offset = 0, return1 = 0, return2 = 0;
        // The checks for 6 keep `ret - 6` below from wrapping under zero. All three values must be
        // known, or GetClientRect is left alone.
        const bool client_known = hex_value("client_rect_slot", slot_offset) &&
                                  hex_value("client_rect_call_site_1", return1) &&
                                  hex_value("client_rect_call_site_2", return2) && return1 >= 6 && return2 >= 6;
        for (const ddraw_import& imp : scan.imports) {
            void** slot = reinterpret_cast<void**>(base + imp.slot_rva);
            const bool ddraw = imp.library.size() == 9 && _stricmp(imp.library.c_str(), "ddraw.dll") == 0;
            void* hook = nullptr;
            void** save = nullptr;
            if (ddraw && imp.function == "DirectDrawCreate") {
                hook = reinterpret_cast<void*>(&hook_create), save = &o.create_original;
            } else if (ddraw && imp.function == "DirectDrawEnumerateA") {
                hook = reinterpret_cast<void*>(&hook_enumerate), save = &o.enumerate_original;
            } else if (!ddraw && imp.function == "MessageBoxA") {
                hook = reinterpret_cast<void*>(&hook_message_a), save = &o.message_a_original;
            } else if (!ddraw && imp.function == "MessageBoxW") {
                hook = reinterpret_cast<void*>(&hook_message_w), save = &o.message_w_original;
            } else if (!ddraw && imp.function == "GetClientRect" && client_known && imp.slot_rva == slot_offset) {
                // Only the supported build: its slot and both call sites exactly as recorded.
                bool sites = true;
                for (std::uint32_t ret : {return1, return2}) {
                    std::uint8_t code[6];
                    // An indirect call through an absolute address takes six bytes, which end at
                    // the return address: for a recorded return offset of 0x1006, the bytes at
                    // 0x1000 to 0x1005 must be a call through this slot.
                    sites = sites && read_own(reinterpret_cast<const void*>(base + ret - 6), code, sizeof code) &&
                            ddraw_is_call_through(code, static_cast<std::uint32_t>(base + slot_offset));
                }
                if (sites) hook = reinterpret_cast<void*>(&sgl_client_rect), save = &o.client_original;
            }
            if (hook && patch_slot_locked(o, hook, slot, save)) {
                ++patched;
                if (save == &o.client_original) {
                    o.client_attached = true;
                    // These globals serve `sgl_client_rect`, which asks the process observer for
                    // its original, so another observer's module must not overwrite them.
                    if (&o == &ddraw_process_observer()) {
                        client_module_base = base;
                        client_slot_offset = slot_offset;
                        client_return_offsets[0] = return1;
                        client_return_offsets[1] = return2;
                    }
                }
            }
        }
    }
    ReleaseSRWLockExclusive(&o.registry_lock);
    if (refused) {
        write_line_to(o, "WARN", "DDRAW.Attach", "module=%p refused; already attached module=%p",
                      static_cast<void*>(module), static_cast<void*>(o.attached_module));
        return false;
    }
    report_protection(o);
    write_line_to(o, patched ? "INFO" : "WARN", "DDRAW.Attach",
                  "module=%p patched_imports=%d ddraw_imports=%d; named IAT imports only", static_cast<void*>(module),
                  patched, static_cast<int>(scan.ddraw_imports));
    return patched > 0;
}

bool diagnostic_ddraw_attach(HMODULE module) {
    ddraw_observer& o = ddraw_process_observer();
    const bool ok = ddraw_attach(o, module);
    // Copied whatever `ok` says: when a second module is refused, the observer still holds the
    // result of the first.
    client_attached = o.client_attached;
    return ok;
}

BOOL WINAPI sgl_client_rect(HWND window, LPRECT rect) {
    // Identifies the calling instruction: with the module at 0x10000000 and a recorded return
    // offset of 0x1234, a return address of 0x10001234 matches. It has to be read here, because a
    // helper would see its own caller.
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    auto real = reinterpret_cast<client_fn>(ddraw_process_observer().client_original);
    if (!real) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return FALSE;
    }
    const BOOL ok = real(window, rect);
    const DWORD after = GetLastError();
    // Only the renderer's two client queries see the logical size; everyone else the truth.
    if (ok && rect && render_size && window == render_window && client_module_base &&
        (from == client_module_base + client_return_offsets[0] || from == client_module_base + client_return_offsets[1])) {
        // A client rectangle starts at 0,0, so right and bottom alone give the size: with
        // `render_width` 640 and `render_height` 480 the caller sees a 640x480 window.
        rect->right = render_width;
        rect->bottom = render_height;
    }
    SetLastError(after);
    return ok;
}
