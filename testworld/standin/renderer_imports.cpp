/*
 * Builds a new import table inside the module's image, points the executable header at it, and
 * lets the renderer call GetClientRect and DirectDraw through its slots. standin_imports_init has
 * to run first: it stores the module base and the two call-site offsets that the other functions
 * share. If the build data does not fit, those offsets stay 0; standin_client_rect then calls
 * Windows directly and the DirectDraw probe does nothing. Offsets are relative to the module base
 * throughout, and `word` turns them into memory.
 */
#include "testworld/standin/renderer_imports.h"

#include "builddata/build_data.h"

#include <ddraw.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// Where the import table is built (inside the image section, clear of the state and
// routine offsets): descriptors, name thunks, names, then the address slots.
constexpr std::uint32_t kDescriptors = 0x5A000, kDescriptorSpace = 0x400;
constexpr std::uint32_t kThunks = 0x5A400, kNames = 0x5A480;
// The order of the user32 imports matters: GetClientRect is the fourth, so its slot is 0x5A598 +
// 12 = 0x5A5A4.
constexpr std::uint32_t kDdrawSlots = 0x5A580, kUser32Slots = 0x5A598;

unsigned char* image = nullptr;
std::uint32_t call_sites[2] = {};  // of the six-byte calls, low offset first

// Reads a hexadecimal value. A missing or unreadable entry gives 0, which the checks in
// standin_imports_init turn down.
std::uint32_t layout(std::string_view key) {
    auto v = build_data::value("renderer_layout", key);
    std::uint32_t n = 0;
    if (v) std::from_chars(v->data(), v->data() + v->size(), n, 16);
    return n;
}

std::uint32_t& word(std::uint32_t rva) { return *reinterpret_cast<std::uint32_t*>(image + rva); }
std::uint32_t address(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

bool is_library(std::uint32_t name_rva, const char* name) {
    return _stricmp(reinterpret_cast<const char*>(image + name_rva), name) == 0;
}

}  // namespace

void standin_imports_init(unsigned char* base) {
    image = base;
    const std::uint32_t slot = layout("client_rect_slot");
    const std::uint32_t return1 = layout("client_rect_call_site_1"), return2 = layout("client_rect_call_site_2");
    // A return offset must leave room for the six-byte call and the eight bytes of pushes before
    // it. A return to 0x1014 puts the call at 0x100E and the start of the routine at 0x1006.
    if (slot != kUser32Slots + 12 || return1 < 14 || return2 < 14) return;
    call_sites[0] = (return2 < return1 ? return2 : return1) - 6;
    call_sites[1] = (return2 < return1 ? return1 : return2) - 6;

    const std::uint32_t pe = word(0x3C);
    // 24 bytes are the signature and file header; 104 is the start of the directories in a 32-bit
    // optional header (96) plus one entry of 8.
    const std::uint32_t directory = pe + 24 + 104;  // optional header, data directory 1
    const std::uint32_t old_rva = word(directory);

    // The linker's descriptors stay (their slots are what the stand-in's own code calls
    // through), except those of the two libraries the supported build's table names.
    std::uint32_t at = kDescriptors;
    for (std::uint32_t d = old_rva; word(d + 12) != 0 && at + 3 * 20 <= kDescriptors + kDescriptorSpace; d += 20) {
        if (is_library(word(d + 12), "ddraw.dll") || is_library(word(d + 12), "user32.dll")) continue;
        std::memcpy(image + at, image + d, 20);
        at += 20;
    }
    std::uint32_t names = kNames;
    // Appends a name and returns the offset where its entry starts, including the two hint bytes
    // if asked for. Entries begin at even offsets: "DirectDrawCreate" starts at 0x5A48A, its text
    // at 0x5A48C, and the next entry at 0x5A49E.
    auto text = [&](const char* s, bool hint) {
        if (hint) names += 2;
        const std::uint32_t start = names - (hint ? 2 : 0);
        std::strcpy(reinterpret_cast<char*>(image + names), s);
        names += static_cast<std::uint32_t>(std::strlen(s)) + 1;
        names = (names + 1) & ~1u;
        return start;
    };
    struct Import {
        const char* name;
        void* function;
    };
    HMODULE user32 = GetModuleHandleA("user32.dll");
    auto user = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(user32, name)); };
    const Import ddraw_imports[] = {{"DirectDrawCreate", reinterpret_cast<void*>(&DirectDrawCreate)},
                                    {"DirectDrawEnumerateA", reinterpret_cast<void*>(&DirectDrawEnumerateA)}};
    const Import user32_imports[] = {{"MessageBoxA", user("MessageBoxA")},
                                     {"MessageBoxW", user("MessageBoxW")},
                                     {"GetWindowRect", user("GetWindowRect")},
                                     {"GetClientRect", user("GetClientRect")}};
    std::uint32_t thunks = kThunks;
    // Writes one descriptor with its names and addresses. Windows has already resolved the
    // module's imports by now, so the slots are filled by hand. Both libraries share the thunk
    // area: ddraw uses 0x5A400 and 0x5A404, 0x5A408 ends its list, and user32 starts at 0x5A40C.
    auto library = [&](const char* name, const Import* imports, std::size_t count, std::uint32_t slots) {
        word(at) = thunks;
        word(at + 12) = text(name, false);
        word(at + 16) = slots;
        at += 20;
        for (std::size_t i = 0; i < count; ++i) {
            word(thunks) = text(imports[i].name, true);
            word(slots + 4 * static_cast<std::uint32_t>(i)) = address(imports[i].function);
            thunks += 4;
        }
        thunks += 4;  // the terminating entry stays 0
    };
    library("ddraw.dll", ddraw_imports, 2, kDdrawSlots);
    library("user32.dll", user32_imports, 4, kUser32Slots);
    // An all-zero descriptor marks the end of the table.
    std::memset(image + at, 0, 20);

    DWORD old = 0;
    // The header is normally read-only, so it is opened for just these two words and then given
    // back its old protection.
    if (VirtualProtect(image + directory, 8, PAGE_READWRITE, &old)) {
        word(directory) = kDescriptors;
        word(directory + 4) = at + 20 - kDescriptors;
        VirtualProtect(image + directory, 8, old, &old);
    }

    // Around each call site: push rect; push window; call [slot]; ret  (cdecl, 2 arguments).
    for (std::uint32_t site : call_sites) {
        // Both pushes read [esp+8]. The first fetches the rectangle and moves the stack by four,
        // so the same offset then finds the window.
        const unsigned char before[8] = {0xFF, 0x74, 0x24, 0x08, 0xFF, 0x74, 0x24, 0x08};
        std::memcpy(image + site - 8, before, 8);
        image[site] = 0xFF;
        image[site + 1] = 0x15;
        // The call takes the slot's address, not the function's, so a changed slot redirects both
        // sites. GetClientRect removes its own arguments, which is why a plain return can follow.
        word(site + 2) = address(image + slot);
        image[site + 6] = 0xC3;
    }
}

BOOL standin_client_rect(HWND window, RECT* rect, int site) {
    if (!image || !call_sites[0] || site < 0 || site > 1) return GetClientRect(window, rect);
    // Enters at the pushes, eight bytes before the call itself.
    return reinterpret_cast<BOOL(__cdecl*)(HWND, RECT*)>(image + call_sites[site] - 8)(window, rect);
}

namespace {
// Returning TRUE keeps the enumeration going through all drivers.
BOOL WINAPI each_driver(GUID*, LPSTR, LPSTR, void*) { return TRUE; }
}  // namespace

void standin_directdraw_probe(HWND window) {
    if (!image || !call_sites[0]) return;
    using enumerate_fn = HRESULT(WINAPI*)(LPDDENUMCALLBACKA, void*);
    using create_fn = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
    // The slots are read at each probe, so a function put there later is the one called.
    auto enumerate = reinterpret_cast<enumerate_fn>(word(kDdrawSlots + 4));
    auto create = reinterpret_cast<create_fn>(word(kDdrawSlots));
    enumerate(&each_driver, nullptr);
    IDirectDraw* dd = nullptr;
    // Each step runs only if the one before it succeeded, and each interface obtained is released,
    // so nothing outlives the probe.
    if (SUCCEEDED(create(nullptr, &dd, nullptr)) && dd) {
        IDirectDraw2* dd2 = nullptr;
        if (SUCCEEDED(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&dd2))) && dd2) {
            dd2->SetCooperativeLevel(window, DDSCL_NORMAL);
            dd2->Release();
        }
        dd->Release();
    }
}
