// The export tables of the built shim and stand-in renderers, read from the loaded
// images: every name at its ordinal, and nothing else but the shim's own marker.
#include "shim/core/export_table.h"

#include "tests/support/test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct export_entry {
    std::string name;
    unsigned ordinal;
};

// Reads the names from the mapped image. Windows lays a loaded module out by RVA, so base plus RVA
// is a usable pointer without translating through sections. The 32-bit header type ties this to
// 32-bit modules. Entries come out in the order of the name table.
std::vector<export_entry> exports_of(HMODULE module) {
    auto* base = reinterpret_cast<const unsigned char*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* ed = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* name_rvas = reinterpret_cast<const DWORD*>(base + ed->AddressOfNames);
    auto* ordinals = reinterpret_cast<const WORD*>(base + ed->AddressOfNameOrdinals);
    std::vector<export_entry> out;
    // The name table and the ordinal table run in parallel. A value in the latter is an index into
    // the function table, and adding Base gives the public ordinal: index 0 with Base 1 is ordinal
    // 1.
    for (DWORD i = 0; i < ed->NumberOfNames; ++i)
        out.push_back({reinterpret_cast<const char*>(base + name_rvas[i]), ordinals[i] + ed->Base});
    return out;
}

// Holds a module for the length of a test. A failed load leaves module null, which each test
// asserts on before using it, and the destructor then frees nothing.
struct loaded {
    HMODULE module;
    explicit loaded(const std::wstring& path) : module(LoadLibraryExW(path.c_str(), nullptr, 0)) {}
    ~loaded() {
        if (module) FreeLibrary(module);
    }
};

}  // namespace

TEST(ShimExports, EveryNameAtItsOrdinalAndNothingElse) {
    // Loading does not start the shim: that happens only with the first call.
    loaded shim((r3test::binaryDir() / "D3D_Dll.dll").wstring());
    ASSERT_NE(shim.module, nullptr) << GetLastError();
    std::vector<export_entry> e = exports_of(shim.module);
    // The exact count is what proves "nothing else", and it keeps the e[i] accesses below in
    // range.
    ASSERT_EQ(e.size(), export_count + 1);
    // The marker sorts before the "sgl_" names; it has the ordinal after theirs.
    ASSERT_EQ(e.front().name, shim_marker_export);
    EXPECT_EQ(e.front().ordinal, shim_marker_ordinal);
    EXPECT_EQ(GetProcAddress(shim.module, shim_marker_export),
              GetProcAddress(shim.module, MAKEINTRESOURCEA(shim_marker_ordinal)));
    // With the marker gone, e[i] lines up with names[i].
    e.erase(e.begin());
    for (unsigned i = 0; i < export_count; ++i) {
        EXPECT_EQ(e[i].name, names[i]);
        // Ordinals count from 1, so names[0] has ordinal 1.
        EXPECT_EQ(e[i].ordinal, i + 1) << names[i];
        FARPROC by_name = GetProcAddress(shim.module, names[i]);
        EXPECT_NE(by_name, nullptr) << names[i];
        // MAKEINTRESOURCEA makes GetProcAddress look up by ordinal, so both routes must reach the
        // same address.
        EXPECT_EQ(by_name, GetProcAddress(shim.module, MAKEINTRESOURCEA(i + 1))) << names[i];
        if (i > 0) {
            EXPECT_NE(by_name, GetProcAddress(shim.module, names[i - 1])) << "one entry point per export";
        }
    }
}

TEST(ShimExports, StandInRenderersOfferTheInterface) {
    loaded full((r3test::binaryDir() / "standin" / "R3REAL.dll").wstring());
    ASSERT_NE(full.module, nullptr) << GetLastError();
    for (unsigned i = 0; i < export_count; ++i) EXPECT_NE(GetProcAddress(full.module, names[i]), nullptr) << names[i];
    EXPECT_EQ(GetProcAddress(full.module, shim_marker_export), nullptr) << "the marker is the shim's alone";
    // The image section where the supported build's internal layout lives: RVA 0x1000,
    // writable and executable, reaching at least to RVA 0xA2000.
    auto* base = reinterpret_cast<const unsigned char*>(full.module);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
    // A section name is an 8-byte field that need not end in a null, so exactly the six characters
    // are taken.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(s->Name), 6), ".r3img");
    EXPECT_EQ(s->VirtualAddress, 0x1000u);
    // 0x1000 + 0xA1000 = 0xA2000, the end the section must reach.
    EXPECT_GE(s->Misc.VirtualSize, 0xA1000u);
    EXPECT_TRUE(s->Characteristics & IMAGE_SCN_MEM_WRITE);
    EXPECT_TRUE(s->Characteristics & IMAGE_SCN_MEM_EXECUTE);
    MEMORY_BASIC_INFORMATION m{};
    // This address lies inside the section and must be committed, not merely reserved, to be
    // readable.
    ASSERT_TRUE(VirtualQuery(base + 0x82F34, &m, sizeof m));
    EXPECT_EQ(m.State, static_cast<DWORD>(MEM_COMMIT));

    loaded lacking((r3test::binaryDir() / "standin" / "R3REAL-lacking.dll").wstring());
    ASSERT_NE(lacking.module, nullptr) << GetLastError();
    unsigned missing = 0;
    // Counts the names that do not resolve. One and only one may be absent, and the next check
    // ties the gap to the configured name.
    for (unsigned i = 0; i < export_count; ++i) missing += GetProcAddress(lacking.module, names[i]) == nullptr;
    EXPECT_EQ(missing, 1u);
    EXPECT_EQ(GetProcAddress(lacking.module, R3_STANDIN_MISSING_EXPORT), nullptr);
}
