// Fuzz target of the shim's import scan: any bytes as a loaded module, read through the
// memory reader the scan uses (a read outside the bytes fails, as unreadable memory does).
// A scan ends, lists only imports of ddraw.dll and user32.dll with bounded names, and
// counts at least the ddraw.dll entries it lists.
#include "shim/diag/ddraw_observe_core.h"

#include <cstdlib>
#include <cstring>

namespace {
void check(bool c) {
    if (!c) std::abort();
}
bool sameName(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t reads = 0;
    const ddraw_module_reader read = [&](std::uint32_t rva, void* out, std::size_t n) {
        ++reads;
        if (rva > size || n > size - rva) return false;
        std::memcpy(out, data + rva, n);
        return true;
    };
    ddraw_import_scan scan;
    const bool usable = ddraw_scan_imports(read, scan);
    if (!usable) {
        check(scan.imports.empty() && scan.ddraw_imports == 0);
        return 0;
    }
    check(scan.image_size >= 0x1000);
    unsigned listedDdraw = 0;
    for (const ddraw_import& imp : scan.imports) {
        const bool ddraw = sameName(imp.library, "ddraw.dll");
        check(ddraw || sameName(imp.library, "user32.dll"));
        check(imp.function.size() <= ddraw_name_limit);
        check(imp.slot_rva < size);
        listedDdraw += ddraw;
    }
    check(listedDdraw <= scan.ddraw_imports);
    // Bounded work: every read is at least one byte of the module, each descriptor at most
    // ddraw_thunk_limit entries.
    check(reads <= 64 + std::size_t(size / 20 + 1) * (256 + 3 * ddraw_thunk_limit * (ddraw_name_limit + 4)));
    return 0;
}
