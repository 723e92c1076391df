// DirectDraw call observation in-process under Wine, against a module image of the tests'
// own (tests/shim/diag/fake_module.h) whose import slots point at recording stand-ins, and
// against Wine's own DirectDraw objects.
#include "shim/diag/ddraw_observe.h"

#include "shim/core/screen_state.h"
#include "shim/diag/runtime_log.h"
#include "tests/shim/diag/fake_module.h"
#include "tests/shim/text_files.h"
#include "tests/support/test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using r3test::count_of;
using r3test::read_text;

namespace {

// What the stand-ins saw.
struct Seen {
    const void* a = nullptr;
    const void* b = nullptr;
    DWORD c = 0;
    DWORD last_error = 0;
    int calls = 0;
};
Seen seen;

// The last error is read before it is overwritten. A test can thus check both directions: the
// caller's value has to reach the original function, and 4242 has to come back to the caller
// through the observer.
void saw(const void* a, const void* b, DWORD c) {
    seen.a = a, seen.b = b, seen.c = c, seen.last_error = GetLastError(), ++seen.calls;
    SetLastError(4242);
}

// A COM-shaped object: a method table of 32 entries.
struct FakeObject {
    void** table;
};
// Two separate writable tables, so that redirecting methods of the DirectDraw object leaves those
// of the Direct3D object alone until that object is handed out.
void* dd_table[32];
void* d3d_table[32];
FakeObject dd_object{dd_table};
FakeObject d3d_object{d3d_table};

const GUID kIID_DD1 = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID kIID_DD7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};
const GUID kIID_D3D3 = {0xBB223240, 0xE72B, 0x11D0, {0xA9, 0xB4, 0x00, 0xAA, 0x00, 0xC0, 0x99, 0x3E}};
const GUID kHalDevice = {0x84E63DE0, 0x46AA, 0x11CF, {0x81, 0x6F, 0x00, 0x00, 0xC0, 0x20, 0x15, 0x6E}};

HRESULT WINAPI fake_create(GUID* guid, void** out, void* outer) {
    saw(guid, outer, 0);
    *out = &dd_object;
    return 0;
}
HRESULT WINAPI fake_enumerate(void* callback, void* context) {
    saw(callback, context, 0);
    return static_cast<HRESULT>(0x88760091);  // a DirectDraw error
}
int WINAPI fake_box_a(HWND, LPCSTR text, LPCSTR title, UINT flags) {
    saw(text, title, flags);
    return IDOK;
}
int WINAPI fake_box_w(HWND, LPCWSTR text, LPCWSTR title, UINT flags) {
    saw(text, title, flags);
    return IDCANCEL;
}
// Gives the three outcomes the tests need: another object for Direct3D 3, the same object for
// DirectDraw 1, and E_NOINTERFACE with a null result for the rest, which serves as the failing
// call past the log limit.
HRESULT WINAPI fake_qi(void* self, const GUID* iid, void** out) {
    saw(self, iid, 0);
    if (IsEqualGUID(*iid, kIID_D3D3)) {
        *out = &d3d_object;
        return 0;
    }
    if (IsEqualGUID(*iid, kIID_DD1)) {
        *out = self;
        return 0;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
// The surface address is made up. It is only passed on as a number and must not be dereferenced.
HRESULT WINAPI fake_surface(void* self, void* desc, void** out, void*) {
    saw(self, desc, 0);
    *out = reinterpret_cast<void*>(0x5000);
    return 0;
}
HRESULT WINAPI fake_coop(void* self, HWND window, DWORD flags) {
    saw(self, window, flags);
    return 0;
}
// Packs both sizes into the one recorded pointer: 640 by 480 becomes 640 * 10000 + 480 = 6400480.
HRESULT WINAPI fake_mode(void* self, DWORD w, DWORD h, DWORD bpp) {
    saw(self, reinterpret_cast<void*>(static_cast<std::uintptr_t>(w * 10000 + h)), bpp);
    return 0;
}
HRESULT WINAPI fake_device(void* self, const GUID* guid, void* surface, void** out, void*) {
    saw(self, guid, static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(surface)));
    *out = nullptr;
    return E_FAIL;
}
// Fills slots and table entries whose address is compared but which the tests do not call. It
// takes no arguments, so calling it through a method signature would leave the stack unbalanced
// under the 32-bit WINAPI convention.
BOOL WINAPI fake_other() { return FALSE; }

// The module image in executable memory, its import slots filled with the stand-ins (or
// with the real GetClientRect), and small routines around the two call sites so that the
// tests can call GetClientRect from there: push rect; push window; call [slot]; ret.
struct FakeRenderer {
    std::uint8_t* base = nullptr;
    r3test::FakeModuleLayout layout;
    explicit FakeRenderer(const r3test::FakeModuleLayout& l = {}) : layout(l) {
        base = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, l.image_size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        // The image is built for the address it really got, because its call instructions hold
        // absolute slot addresses. The cast to 32 bits relies on a 32-bit process.
        std::vector<std::uint8_t> image = r3test::fakeModule(l, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(base)));
        std::memcpy(base, image.data(), image.size());
        for (std::uint32_t site : l.call_sites) {
            // Both pushes use the same bytes, a push of [esp+8]. On entry that is the rectangle;
            // the first push moves the stack by four, so the same offset then finds the window.
            const std::uint8_t before[8] = {0xFF, 0x74, 0x24, 0x08, 0xFF, 0x74, 0x24, 0x08};
            std::memcpy(base + site - 8, before, 8);
            // The ret sits right behind the six-byte call. GetClientRect removes its own two
            // arguments, so the stack again points at the return address here.
            base[site + 6] = 0xC3;
        }
        void* ddraw[] = {reinterpret_cast<void*>(&fake_create), reinterpret_cast<void*>(&fake_enumerate)};
        for (std::size_t i = 0; i < l.ddraw.size() && i < 2; ++i) slot(l.ddraw_slots + 4 * i) = ddraw[i];
        void* user[] = {reinterpret_cast<void*>(&fake_box_a), reinterpret_cast<void*>(&fake_box_w),
                        reinterpret_cast<void*>(&fake_other),
                        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetClientRect"))};
        for (std::size_t i = 0; i < l.user32.size() && i < 4; ++i) slot(l.user32_slots + 4 * i) = user[i];
        DWORD old;
        // This has to come after the slots are filled, since they cannot be written directly from
        // here on. Attaching must therefore lift the protection itself.
        VirtualProtect(base, l.image_size, PAGE_EXECUTE_READ, &old);  // like a loaded image's code
    }
    ~FakeRenderer() = default;  // stays mapped: redirections are never removed
    void*& slot(std::uint32_t rva) { return *reinterpret_cast<void**>(base + rva); }
    HMODULE module() const { return reinterpret_cast<HMODULE>(base); }
    // Enters the small routine eight bytes before the call. The real call then comes from the
    // site's own address, by which the observer tells the renderer's queries from others.
    BOOL client_rect_from_site(int i, HWND w, RECT* r) const {
        return reinterpret_cast<BOOL(__cdecl*)(HWND, RECT*)>(base + layout.call_sites[i] - 8)(w, r);
    }
};

// Clears out logs of an earlier run so that old lines cannot satisfy a search. A failed removal is
// ignored, but a failed creation throws.
fs::path fresh_dir(const std::string& name) {
    fs::path dir = r3test::binaryDir() / "shim-ddraw-tests" / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

// The start is the file size in bytes taken before the step under test, so just the lines added
// since are returned, or an empty string if there are none.
std::string lines_after(const diag_runtime_log& log, std::size_t from) {
    std::string text = read_text(log.path());
    return from < text.size() ? text.substr(from) : std::string();
}

}  // namespace

TEST(DDrawObserve, AttachRedirectsNamedImportsAndGetClientRectOnlyOnTheSupportedLayout) {
    r3test::FakeModuleLayout supported;
    r3test::FakeModuleLayout slot_elsewhere;
    slot_elsewhere.user32_slots = 0x5A594;  // GetClientRect at 0x5A5A0, the calls still name 0x5A5A4
    slot_elsewhere.called_slot = 0x5A5A0;
    r3test::FakeModuleLayout one_site_differs;
    // The slot is right and one call site still matches, yet GetClientRect must stay untouched:
    // the layout counts as supported only as a whole.
    one_site_differs.call_sites[1] = 0x2EF70;
    r3test::FakeModuleLayout by_ordinal;
    // Imports by ordinal carry no name to match, so nothing is redirected, although both still
    // count as ddraw_imports in the log line.
    by_ordinal.ddraw = {{"", 1}, {"", 2}};
    by_ordinal.user32.clear();
    struct Case {
        const char* what;
        r3test::FakeModuleLayout layout;
        int patched;
        bool client;
    };
    // Five redirections are the two DirectDraw functions, the two message boxes and GetClientRect;
    // an unsupported layout loses just the last one and gives four.
    const Case cases[] = {
        {"supported", supported, 5, true},
        {"GetClientRect slot elsewhere", slot_elsewhere, 4, false},
        {"a call site elsewhere", one_site_differs, 4, false},
        {"imports by ordinal", by_ordinal, 0, false},
    };
    const fs::path dir = fresh_dir("attach");
    diag_runtime_log log;
    ASSERT_TRUE(log.open(dir.c_str(), "attach", "x"));
    for (const Case& c : cases) {
        FakeRenderer r(c.layout);
        ddraw_observer o;
        o.log = &log;
        // Must be read before attaching, as it is later compared both with the changed slot and
        // with the saved original.
        void* create_before = r.slot(c.layout.ddraw_slots);
        const std::size_t from = read_text(log.path()).size();
        // An arbitrary marker: attaching changes page protection and writes a log line, and none
        // of that may show in the caller's last error.
        SetLastError(31);
        EXPECT_EQ(ddraw_attach(o, r.module()), c.patched > 0) << c.what;
        EXPECT_EQ(GetLastError(), 31u) << c.what;
        EXPECT_EQ(o.client_attached, c.client) << c.what;
        char expected[200];
        std::snprintf(expected, sizeof expected,
                      " level=%s stage=DDRAW.Attach module=%p patched_imports=%d ddraw_imports=2; named IAT imports only\r\n",
                      c.patched ? "INFO" : "WARN", static_cast<void*>(r.base), c.patched);
        EXPECT_NE(lines_after(log, from).find(expected), std::string::npos) << c.what << "\n" << lines_after(log, from);
        EXPECT_EQ(r.slot(c.layout.ddraw_slots) != create_before, c.patched > 0) << c.what;
        if (c.patched) {
            EXPECT_EQ(o.create_original, create_before) << c.what;
        }
        // The slot of GetWindowRect is never touched.
        if (!c.layout.user32.empty()) {
            EXPECT_EQ(r.slot(c.layout.user32_slots + 8), reinterpret_cast<void*>(&fake_other)) << c.what;
        }

        // A second module is refused and the first keeps its redirections.
        FakeRenderer second;
        void* second_create = second.slot(second.layout.ddraw_slots);
        void* first_create = r.slot(c.layout.ddraw_slots);
        // Skipped for the ordinal case, where the first attach redirected nothing and returned
        // false, so there is no attachment to defend.
        if (c.patched) {
            EXPECT_FALSE(ddraw_attach(o, second.module())) << c.what;
            EXPECT_EQ(second.slot(second.layout.ddraw_slots), second_create) << c.what;
            EXPECT_EQ(r.slot(c.layout.ddraw_slots), first_create) << c.what;
            EXPECT_EQ(o.attached_module, r.module()) << c.what;
        }
    }
}

TEST(DDrawObserve, PatchSlotRules) {
    // The arguments of patch_slot are the observer with its records, the new function, the slot's
    // address and an optional place for the old function.
    ddraw_observer o;
    static void* cell[4];
    void* a = reinterpret_cast<void*>(&fake_other);
    void* b = reinterpret_cast<void*>(&fake_coop);
    void* c = reinterpret_cast<void*>(&fake_mode);
    cell[0] = a;
    cell[1] = nullptr;
    cell[2] = b;
    void* save = nullptr;
    EXPECT_FALSE(patch_slot(o, b, reinterpret_cast<void**>(reinterpret_cast<char*>(&cell[0]) + 1), nullptr));  // unaligned
    EXPECT_FALSE(patch_slot(o, b, &cell[1], nullptr));  // holds null
    EXPECT_FALSE(patch_slot(o, b, &cell[2], nullptr));  // already holds it
    // The cell holds a while the save place already names c. Patching would either lose that saved
    // function or leave the new one forwarding to the wrong original, so the call is refused and
    // the cell stays as it was.
    void* other = c;
    EXPECT_FALSE(patch_slot(o, b, &cell[0], &other));  // the save place holds another function
    EXPECT_EQ(cell[0], a);
    EXPECT_TRUE(patch_slot(o, b, &cell[0], &save));
    EXPECT_EQ(cell[0], b);
    EXPECT_EQ(save, a);
    EXPECT_TRUE(patch_slot(o, b, &cell[0], &save));   // recorded, same function: nothing to do
    EXPECT_FALSE(patch_slot(o, c, &cell[0], &save));  // recorded with another function
    // The record says b, but the cell now holds c. The refusal keeps the other party's function
    // from being overwritten.
    cell[0] = c;                                      // somebody else changed it since
    EXPECT_FALSE(patch_slot(o, b, &cell[0], &save));
    EXPECT_FALSE(patch_slot(o, b, nullptr, nullptr));

    // Page protection: a read-only page is made writable and restored; no access is refused.
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    auto* page = static_cast<void**>(VirtualAlloc(nullptr, si.dwPageSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    page[0] = a;
    DWORD old;
    VirtualProtect(page, si.dwPageSize, PAGE_READONLY, &old);
    EXPECT_TRUE(patch_slot(o, b, &page[0], nullptr));
    EXPECT_EQ(page[0], b);
    MEMORY_BASIC_INFORMATION mbi{};
    VirtualQuery(page, &mbi, sizeof mbi);
    // The write needed a writable page for a moment; the page must end up read-only again, as it
    // was found.
    EXPECT_EQ(mbi.Protect, static_cast<DWORD>(PAGE_READONLY));
    VirtualProtect(page, si.dwPageSize, PAGE_READWRITE, &old);
    page[1] = a;
    VirtualProtect(page, si.dwPageSize, PAGE_NOACCESS, &old);
    EXPECT_FALSE(patch_slot(o, b, &page[1], nullptr));
    // Access is given back first, since reading page[1] for the check would otherwise fault.
    VirtualProtect(page, si.dwPageSize, PAGE_READWRITE, &old);
    EXPECT_EQ(page[1], a);

    // 256 records at most.
    static void* many[300];
    // A new observer starts with no records, so the patches above do not count toward the limit.
    ddraw_observer full;
    int done = 0;
    for (void*& m : many) {
        m = a;
        if (patch_slot(full, b, &m, nullptr)) ++done;
    }
    // Of 300 attempts the first 256 succeed. The next cell, at index 256, keeps its old function:
    // without a free record a slot is not changed.
    EXPECT_EQ(done, 256);
    EXPECT_EQ(many[256], a);
}

TEST(DDrawObserve, ObserversLogAroundEachCallAndChangeNothing) {
    const fs::path dir = fresh_dir("observers");
    diag_runtime_log log;
    ASSERT_TRUE(log.open(dir.c_str(), "observers", "x"));
    // This is the process-wide observer, and its call numbers run on through the whole test, from
    // 1 for DirectDrawCreate to 4098 at the end. Adding or moving a call shifts the numbers
    // expected below.
    ddraw_observer& o = ddraw_process_observer();
    o.log = &log;
    for (unsigned m = 0; m < 32; ++m) {
        dd_table[m] = reinterpret_cast<void*>(&fake_other);
        d3d_table[m] = reinterpret_cast<void*>(&fake_other);
    }
    // The indexes are positions in the COM method tables: 0 is QueryInterface, 6, 20 and 21 are
    // CreateSurface, SetCooperativeLevel and SetDisplayMode of DirectDraw, and 8 is CreateDevice
    // of Direct3D 3.
    dd_table[0] = d3d_table[0] = reinterpret_cast<void*>(&fake_qi);
    dd_table[6] = reinterpret_cast<void*>(&fake_surface);
    dd_table[20] = reinterpret_cast<void*>(&fake_coop);
    dd_table[21] = reinterpret_cast<void*>(&fake_mode);
    d3d_table[8] = reinterpret_cast<void*>(&fake_device);
    static FakeRenderer r;
    ASSERT_TRUE(diagnostic_ddraw_attach(r.module()));
    EXPECT_TRUE(client_attached);
    std::size_t from = read_text(log.path()).size();

    // DirectDrawCreate through the renderer's slot: arguments, result and last error pass
    // through unchanged, and the new object's methods are observed.
    using create_fn = HRESULT(WINAPI*)(GUID*, void**, void*);
    void* made = nullptr;
    SetLastError(1111);
    // The adapter pointer 2 is not a readable address. The observer has to log it as unreadable
    // instead of faulting, and still hand it on unchanged.
    HRESULT hr = reinterpret_cast<create_fn>(r.slot(0x1200))(reinterpret_cast<GUID*>(2), &made, &dd_object);
    EXPECT_EQ(hr, 0);
    EXPECT_EQ(GetLastError(), 4242u);
    EXPECT_EQ(seen.last_error, 1111u);
    EXPECT_EQ(seen.a, reinterpret_cast<void*>(2));
    EXPECT_EQ(made, &dd_object);
    EXPECT_NE(dd_table[0], reinterpret_cast<void*>(&fake_qi));
    EXPECT_EQ(original_for(&dd_object, 0), reinterpret_cast<void*>(&fake_qi));
    EXPECT_EQ(original_for(&dd_object, 21), reinterpret_cast<void*>(&fake_mode));
    EXPECT_EQ(original_for(&dd_object, 5), nullptr);
    EXPECT_EQ(dd_table[5], reinterpret_cast<void*>(&fake_other));
    std::string text = lines_after(log, from);
    char line[300];
    std::snprintf(line, sizeof line, " level=INFO stage=DDRAW.DirectDrawCreate ENTER call=1 adapter=unreadable out=%p outer=%p\r\n",
                  static_cast<void*>(&made), static_cast<void*>(&dd_object));
    EXPECT_NE(text.find(line), std::string::npos) << text;
    std::snprintf(line, sizeof line,
                  " level=INFO stage=DDRAW.DirectDrawCreate RESULT call=1 hr=0x00000000 last_error=4242 out_arg=%p "
                  "out_success=%p\r\n",
                  static_cast<void*>(&made), static_cast<void*>(&dd_object));
    EXPECT_NE(text.find(line), std::string::npos) << text;

    // The methods: QueryInterface to Direct3D 3, then its CreateDevice.
    auto table = [](FakeObject& obj, unsigned m) { return obj.table[m]; };
    using qi_fn = HRESULT(WINAPI*)(void*, const GUID*, void**);
    using surface_fn = HRESULT(WINAPI*)(void*, void*, void**, void*);
    using coop_fn = HRESULT(WINAPI*)(void*, HWND, DWORD);
    using mode_fn = HRESULT(WINAPI*)(void*, DWORD, DWORD, DWORD);
    using device_fn = HRESULT(WINAPI*)(void*, const GUID*, void*, void**, void*);
    from = read_text(log.path()).size();
    void* d3d = nullptr;
    EXPECT_EQ(reinterpret_cast<qi_fn>(table(dd_object, 0))(&dd_object, &kIID_D3D3, &d3d), 0);
    EXPECT_EQ(d3d, &d3d_object);
    // The successful query for Direct3D 3 is what brings the new object under observation, so its
    // CreateDevice entry is replaced by now.
    EXPECT_NE(d3d_table[8], reinterpret_cast<void*>(&fake_device));
    // Laid out as a surface description: 27 values of four bytes make the 108 in the first field,
    // followed by flags, height and width. Height comes before width, which the log line must turn
    // round.
    DWORD desc[27] = {108, 7, 480, 640};
    void* surface = nullptr;
    EXPECT_EQ(reinterpret_cast<surface_fn>(table(dd_object, 6))(&dd_object, desc, &surface, nullptr), 0);
    EXPECT_EQ(seen.b, desc);
    EXPECT_EQ(reinterpret_cast<coop_fn>(table(dd_object, 20))(&dd_object, reinterpret_cast<HWND>(0x1234), 0x11), 0);
    EXPECT_EQ(seen.c, 0x11u);
    EXPECT_EQ(reinterpret_cast<mode_fn>(table(dd_object, 21))(&dd_object, 640, 480, 16), 0);
    EXPECT_EQ(seen.b, reinterpret_cast<void*>(6400480));
    void* device = reinterpret_cast<void*>(1);
    SetLastError(2222);
    EXPECT_EQ(reinterpret_cast<device_fn>(table(d3d_object, 8))(&d3d_object, &kHalDevice, surface, &device, nullptr),
              E_FAIL);
    EXPECT_EQ(seen.last_error, 2222u);
    EXPECT_EQ(GetLastError(), 4242u);
    text = lines_after(log, from);
    // Addresses differ from run to run, so the lines are matched in pieces around them. Calls 2 to
    // 6 follow DirectDrawCreate's call 1 in the same numbering.
    for (const std::string& want :
         {std::string("stage=DDRAW.QueryInterface ENTER call=2 self=") , std::string(" iid=bb223240-e72b-11d0-a9b4-00aa00c0993e out="),
          std::string("stage=DDRAW.CreateSurface ENTER call=3 self="), std::string(" size=108 flags=0x00000007 width=640 height=480 out="),
          std::string(" level=INFO stage=DDRAW.SetCooperativeLevel RESULT call=4 hr=0x00000000 last_error=4242 out_arg=00000000 out_success=00000000\r\n"),
          std::string(" stage=DDRAW.SetDisplayMode ENTER call=5 interface=DD1 self="), std::string(" width=640 height=480 bpp=16\r\n"),
          std::string(" level=INFO stage=D3D3.CreateDevice ENTER call=6 device=HAL guid=84e63de0-46aa-11cf-816f-0000c020156e self="),
          std::string(" level=ERROR stage=D3D3.CreateDevice RESULT call=6 device=HAL hr=0x80004005 last_error=4242 out_arg=")})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

    // Enumeration fails: its result line is an error.
    from = read_text(log.path()).size();
    using enumerate_fn = HRESULT(WINAPI*)(void*, void*);
    EXPECT_EQ(reinterpret_cast<enumerate_fn>(r.slot(0x1204))(reinterpret_cast<void*>(0x77), nullptr),
              static_cast<HRESULT>(0x88760091));
    EXPECT_NE(lines_after(log, from).find(" level=ERROR stage=DDRAW.DirectDrawEnumerateA RESULT call=7 hr=0x88760091 "
                                          "last_error=4242 out_arg=00000000 out_success=00000000\r\n"),
              std::string::npos);

    // Message boxes: a null title, a text cut to 511 characters, ANSI text through the code
    // page, control characters as spaces; the box's own result unchanged.
    from = read_text(log.path()).size();
    using box_w_fn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    using box_a_fn = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
    const std::wstring long_text(600, L'x');
    EXPECT_EQ(reinterpret_cast<box_w_fn>(r.slot(0x5A59C))(nullptr, long_text.c_str(), nullptr, MB_OK), IDCANCEL);
    // The cut to 511 characters concerns the log text alone; the box still receives the caller's
    // own pointer with all 600.
    EXPECT_EQ(seen.a, long_text.c_str());
    // The byte E4 turns into the UTF-8 pair C3 A4 only under an ANSI code page that maps it to
    // that letter, such as 1252, so the check depends on the environment's code page.
    EXPECT_EQ(reinterpret_cast<box_a_fn>(r.slot(0x5A598))(nullptr, "Ger\xe4t\r\nfehlt", "Titel", 0x30), IDOK);
    text = lines_after(log, from);
    EXPECT_NE(text.find(" level=WARN stage=NATIVE.MessageBoxW ENTER call=8 flags=0x00000000 title=(null) text=" +
                        std::string(511, 'x') + "\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" level=INFO stage=NATIVE.MessageBoxW RESULT call=8 return=2 last_error=4242\r\n"), std::string::npos);
    EXPECT_NE(text.find(" level=WARN stage=NATIVE.MessageBoxA ENTER call=9 flags=0x00000030 title=Titel text=Ger\xc3\xa4t  fehlt\r\n"),
              std::string::npos)
        << text;

    // From call 4097 on, successful method calls leave no lines; failures still do.
    diag_runtime_log quiet;  // never opened: the bulk of calls costs no disk writes
    o.log = &quiet;
    void* out = nullptr;
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    // The message boxes were calls 8 and 9, so this loop makes calls 10 to 4096. That is 4087
    // calls, the divisor in the timing below.
    for (int call = 10; call <= 4096; ++call)
        EXPECT_EQ(reinterpret_cast<qi_fn>(table(dd_object, 0))(&dd_object, &kIID_DD1, &out), 0);
    QueryPerformanceCounter(&t1);
    std::printf("observed QueryInterface under Wine (lines formatted, not written): %.1f us a call\n",
                1e6 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(f.QuadPart) / 4087);
    // The real log has to be back before call 4097, or its silence would prove nothing.
    o.log = &log;
    from = read_text(log.path()).size();
    EXPECT_EQ(reinterpret_cast<qi_fn>(table(dd_object, 0))(&dd_object, &kIID_DD1, &out), 0);  // call 4097
    EXPECT_EQ(lines_after(log, from), "");
    EXPECT_EQ(reinterpret_cast<qi_fn>(table(dd_object, 0))(&dd_object, &kIID_DD7, &out), E_NOINTERFACE);  // 4098
    text = lines_after(log, from);
    // Just the RESULT line appears. At entry the outcome is not yet known, so past the limit there
    // is no ENTER line even for a call that then fails.
    EXPECT_EQ(count_of(text, "\r\n"), 1u) << text;
    EXPECT_NE(text.find(" level=ERROR stage=DDRAW.QueryInterface RESULT call=4098 hr=0x80004002 "), std::string::npos) << text;

    // GetClientRect: the renderer's two queries of the render window get the render size,
    // every other caller and window the true rectangle.
    HWND window = CreateWindowExW(0, L"STATIC", L"client", WS_POPUP, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    // Height goes into the upper 16 bits and width into the lower: 480 * 65536 + 640 = 31457920.
    render_size = 480u * 65536u + 640u;
    render_window = window;
    render_width = 640;
    render_height = 480;
    RECT rc{};
    for (int site = 0; site < 2; ++site) {
        EXPECT_TRUE(r.client_rect_from_site(site, window, &rc));
        EXPECT_EQ(rc.right, 640) << site;
        EXPECT_EQ(rc.bottom, 480) << site;
    }
    // The same window, but asked from the test's own code instead of one of the two call sites, so
    // the true size comes back.
    EXPECT_TRUE(sgl_client_rect(window, &rc));
    EXPECT_EQ(rc.right, 320);
    EXPECT_EQ(rc.bottom, 200);
    render_window = nullptr;
    EXPECT_TRUE(r.client_rect_from_site(0, window, &rc));
    EXPECT_EQ(rc.right, 320);
    SetLastError(5);
    // The render window and the window asked for are both null here. They must not count as a
    // match: the real function has to run, fail and leave its own error code.
    EXPECT_FALSE(r.client_rect_from_site(1, nullptr, &rc));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // Clears the shared render size so that code running later in this process does not see it.
    render_size = 0;
    DestroyWindow(window);
    // The process-wide observer outlives the local logs, so its pointer must be cleared before
    // they are destroyed.
    o.log = nullptr;
}
