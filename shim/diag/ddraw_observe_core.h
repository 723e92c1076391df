#pragma once
// DirectDraw call observation, the platform-free part: reading a module's import table
// through a memory reader (so that unreadable memory only fails a read), the texts of the
// log lines (GUIDs, interface and device names, message-box texts) and the rules of what
// is logged.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Reads `n` bytes at module offset `rva`; false when they cannot be read.
using ddraw_module_reader = std::function<bool(std::uint32_t rva, void* out, std::size_t n)>;

struct ddraw_import {
    std::string library;   // as written in the module
    std::string function;  // empty for an import by ordinal
    std::uint32_t slot_rva = 0;
};

struct ddraw_import_scan {
    std::uint32_t image_size = 0;
    // Imports of "ddraw.dll" and "user32.dll" (compared without case), in table order.
    std::vector<ddraw_import> imports;
    unsigned ddraw_imports = 0;  // entries of ddraw.dll, by name or by ordinal
};

constexpr std::uint32_t ddraw_thunk_limit = 4096;
constexpr std::size_t ddraw_name_limit = 127;

// Checks the headers (MZ, header offset below 0x100001, PE, 32-bit optional header with at
// least two data directories, plausible image size and import directory) and walks the
// import descriptors. False when the headers are not those of a usable 32-bit module.
bool ddraw_scan_imports(const ddraw_module_reader& read, ddraw_import_scan& out);

// A hex offset of the supported renderer build from the build data ("renderer_layout":
// "client_rect_slot", "client_rect_call_site_1", ...); false when absent or malformed.
bool ddraw_layout_value(std::string_view key, std::uint32_t& out);

// The six bytes of "call dword ptr [slot]" (FF 15 and the slot's address).
bool ddraw_is_call_through(const std::uint8_t (&code)[6], std::uint32_t slot_address);

// "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x" of 16 GUID bytes as stored.
std::string ddraw_guid_text(const std::uint8_t (&guid)[16]);

enum class ddraw_interface { none, ddraw1, ddraw2, ddraw4, ddraw7, d3d3 };
ddraw_interface ddraw_interface_of(const std::uint8_t (&iid)[16]);
// "DDraw" for the four DirectDraw interfaces, "D3D3", or "".
const char* ddraw_interface_family(ddraw_interface i);
// "HAL", "RGB", "Ramp" or "other".
const char* ddraw_device_name(const std::uint8_t (&guid)[16]);

// Result lines: calls 1..4096, and every failure.
inline bool ddraw_logs_result(long call, long result) { return (call >= 1 && call <= 4096) || result < 0; }

// A message-box text for the log: UTF-8 cut to at most 2048 bytes (never inside a
// character), control characters as spaces.
std::string ddraw_message_text(std::string_view utf8);
