// The attachment against the stand-in renderer's real image under Wine: the supported
// layout attaches and only the method-table slots change; the variants fail at their stage
// without a write; calls through the patched slots reach the renderer's routines unchanged.
#include "shim/core/later_parts.h"
#include "shim/pipeline/attach.h"
#include "shim/pipeline/sgl_hooks.h"
#include "tests/support/test_env.h"
#include "testworld/standin/internal_routines.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

HMODULE load(const char* name) {
    return LoadLibraryW((r3test::binaryDir() / "standin" / name).c_str());
}

std::vector<std::uint32_t> imageWords(HMODULE m) {
    std::vector<std::uint32_t> words(0xA1000 / 4);
    std::memcpy(words.data(), reinterpret_cast<const unsigned char*>(m) + 0x1000, 0xA1000);
    return words;
}

// The stand-in's internal routines: object in ecx, arguments on the stack.
using RoutineFn = std::uint32_t(__attribute__((regparm(3))) *)(std::uint32_t eax, std::uint32_t edx,
                                                                 std::uint32_t ecx, std::uint32_t a0,
                                                                 std::uint32_t a1, std::uint32_t a2);

TEST(Attach, VariantsFailAtTheirStageWithoutWriting) {
    struct Case {
        const char* dll;
        std::uint32_t code;
    } cases[] = {
        {"R3REAL-small.dll", attach_bad_image},
        {"R3REAL-nolock.dll", attach_export_missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dll);
        HMODULE m = load(c.dll);
        ASSERT_NE(m, nullptr) << GetLastError();
        SglAttachment a;
        EXPECT_EQ(sgl_attach_checks(m, &a), c.code);
        EXPECT_EQ(a.module, nullptr);
    }
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    EXPECT_EQ(sgl_attach_checks(static_cast<HMODULE>(page), nullptr), attach_unreadable);
    EXPECT_EQ(sgl_attach_checks(reinterpret_cast<HMODULE>(0x1000), nullptr), attach_unreadable);
    VirtualFree(page, 0, MEM_RELEASE);
}

TEST(Attach, SupportedRendererAttachesOnceAndOnlyItsSlotsChange) {
    HMODULE m = load("R3REAL.dll");
    ASSERT_NE(m, nullptr);
    const auto base = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m));
    const std::vector<std::uint32_t> before = imageWords(m);
    MEMORY_BASIC_INFORMATION tables{};
    ASSERT_NE(VirtualQuery(reinterpret_cast<const unsigned char*>(m) + 0x64000, &tables, sizeof tables), 0u);
    ASSERT_TRUE(attach_sgl(m));
    EXPECT_EQ(attach_sgl_failure_stage(), 0u);
    HdRenderStats s;
    hd_render_get_stats(&s);
    EXPECT_EQ(s.attached, 1u);
    EXPECT_EQ(s.code, 0u);
    EXPECT_TRUE(attach_sgl(m)) << "a second call answers for the same module";
    EXPECT_FALSE(attach_sgl(GetModuleHandleW(nullptr)));
    EXPECT_EQ(sgl.base, base);
    EXPECT_EQ(sgl.lock_texture, reinterpret_cast<void*>(GetProcAddress(m, "sgl_LockTexture")));
    EXPECT_EQ(sgl.match_color, reinterpret_cast<void*>(GetProcAddress(m, "sgl_SetConstantColor")));

    const std::vector<std::uint32_t> after = imageWords(m);
    std::vector<std::uint32_t> expected = before;
    for (unsigned row = 0; row < sgl_patch_rows; ++row) {
        const SglPatchRow& r = sgl.layout.rows[row];
        EXPECT_EQ(sgl_routine[row], reinterpret_cast<void*>(static_cast<std::uintptr_t>(base + r.routine)));
        for (unsigned k = 0; k < r.slot_count; ++k)
            expected[(r.slots[k] - 0x1000) / 4] =
                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(sgl_entry(row)));
    }
    unsigned changed = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        changed += after[i] != before[i] ? 1 : 0;
        EXPECT_EQ(after[i], expected[i]) << "offset " << std::hex << 0x1000 + 4 * i;
    }
    EXPECT_EQ(changed, 58u);
    // The slots stay as protected as they were.
    MEMORY_BASIC_INFORMATION mbi{};
    ASSERT_NE(VirtualQuery(reinterpret_cast<const unsigned char*>(m) + 0x64000, &mbi, sizeof mbi), 0u);
    EXPECT_EQ(mbi.Protect, tables.Protect);

    // Every row called through each of its patched slots reaches its routine with the object
    // and the arguments as given. The bitmap, fill and line hooks choose the renderer's
    // routine by the object's class: an object that is not a video-memory surface (this one
    // is no surface at all) goes to the system-memory routine.
    auto calls = reinterpret_cast<standin_routine_calls_fn>(
        reinterpret_cast<void*>(GetProcAddress(m, "standin_routine_calls")));
    ASSERT_NE(calls, nullptr);
    for (unsigned row = 0; row < sgl_patch_rows; ++row) {
        const SglPatchRow& r = sgl.layout.rows[row];
        for (unsigned k = 0; k < r.slot_count; ++k) {
            SCOPED_TRACE(testing::Message() << "row " << row << " slot " << k);
            const unsigned reached = row >= 8 && row <= 10 ? row - 6 : row;
            standin_routine_call was{}, now{};
            ASSERT_EQ(calls(reached, &was), 1);
            std::uint32_t slot = 0;
            std::memcpy(&slot, reinterpret_cast<const unsigned char*>(m) + r.slots[k], 4);
            const std::uint32_t object = 0x00C0FFEEu + row, a0 = 0x40u + k;
            const auto f = reinterpret_cast<RoutineFn>(static_cast<std::uintptr_t>(slot));
            EXPECT_EQ(f(0, 0, object, a0, 0x222, 0x333), standin_routine_result(reached, object, a0));
            ASSERT_EQ(calls(reached, &now), 1);
            EXPECT_EQ(now.calls, was.calls + 1);
            EXPECT_EQ(now.ecx, object);
            EXPECT_EQ(now.args[0], a0);
            EXPECT_EQ(now.args[1], 0x222u);
            EXPECT_EQ(now.args[2], 0x333u);
        }
    }
}

}  // namespace
