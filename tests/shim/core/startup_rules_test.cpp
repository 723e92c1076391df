/*
 * Checks the startup decisions with plain values: how much of an executable path is the game
 * folder, whether two switch texts count as on, which export calls earn a trace line, and how a 3D
 * call changes the unmirrored flag. The trace and 3D rules carry state that the caller owns and
 * the rule updates besides returning its verdict. The order of the trace calls therefore matters,
 * while the rows of both tables stand alone.
 */
#include "shim/core/startup_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The index counts from zero and must be at least 3, the length of the drive prefix, or the
// subtraction wraps. For 227, 224 letters pad the folder and the backslash lands at 227.
std::u16string exe_with_last_backslash_at(std::size_t index) {
    std::u16string folder = u"Z:\\";
    folder.append(index - folder.size(), u'a');
    return folder + u"\\rasenko3.exe";
}

}  // namespace

TEST(ShimStartupRules, GameFolderFromExecutablePath) {
    EXPECT_EQ(game_folder_length(u"C:\\Spiele\\R3\\rasenko3.exe"), std::optional<std::size_t>(13));
    EXPECT_EQ(game_folder_length(exe_with_last_backslash_at(227)), std::optional<std::size_t>(228));
    // This path has 241 characters in all, well under 260, so the folder length of 229 alone
    // causes the refusal.
    EXPECT_EQ(game_folder_length(exe_with_last_backslash_at(228)), std::nullopt);
    EXPECT_EQ(game_folder_length(u"rasenko3.exe"), std::nullopt);
    EXPECT_EQ(game_folder_length(u""), std::nullopt);
    // 259 characters still pass the length rule; 260 do not, wherever the backslash is.
    std::u16string p259 = u"C:\\R3\\" + std::u16string(253, u'x');
    ASSERT_EQ(p259.size(), 259u);
    EXPECT_EQ(game_folder_length(p259), std::optional<std::size_t>(6));
    EXPECT_EQ(game_folder_length(p259 + u"x"), std::nullopt);
}

TEST(ShimStartupRules, EnvironmentSwitches) {
    struct row {
        const char* value;
        bool perf, native;
    };
    // The first switch wants exactly "1"; the second goes by the first character, so "10" turns it
    // on and " 1" does not.
    const row rows[] = {
        {"1", true, true},     {"1 ", false, true},   {"11", false, true}, {"10", false, true},
        {"true", false, false}, {"0", false, false},  {"", false, false},  {" 1", false, false},
        {nullptr, false, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(perf_switch_on(r.value), r.perf) << (r.value ? r.value : "(unset)");
        EXPECT_EQ(force_native_switch_on(r.value), r.native) << (r.value ? r.value : "(unset)");
    }
}

TEST(ShimStartupRules, TraceEachExportTwiceAtMost192LinesUntilTheThirdFrame) {
    startup_trace t;
    unsigned traced = 0;
    for (int round = 0; round < 3; ++round)
        for (unsigned i = 0; i < export_count; ++i) traced += startup_trace_take(t, i, 0);
    // Two traced rounds must offer at least 192 calls for this to hold, so export_count has to be
    // 96 or more.
    EXPECT_EQ(traced, 192u);
    EXPECT_EQ(t.startup_trace_total, 192u);
    EXPECT_EQ(t.startup_calls[0], 3u);  // calls are counted even when no longer traced

    startup_trace few;
    EXPECT_TRUE(startup_trace_take(few, 5, 0));
    EXPECT_TRUE(startup_trace_take(few, 5, 2));
    EXPECT_FALSE(startup_trace_take(few, 5, 0)) << "third call of the same export";
    EXPECT_TRUE(startup_trace_take(few, 6, 2)) << "two HD frames presented: still traced";
    EXPECT_FALSE(startup_trace_take(few, 7, 3)) << "third HD frame presented";
    EXPECT_FALSE(startup_trace_take(few, export_count, 0));

    startup_trace saturated;
    saturated.startup_calls[9] = UINT32_MAX;
    EXPECT_FALSE(startup_trace_take(saturated, 9, 0)) << "a wrapped counter must not trace again";
    EXPECT_EQ(saturated.startup_calls[9], UINT32_MAX);
}

TEST(ShimStartupRules, ThreeDTracking) {
    struct step {
        call_kind kind;
        bool attached;
        bool unmirrored_before;
        bool recover;
        bool unmirrored_after;
    };
    const step steps[] = {
        {call_begin3d, true, true, true, false},
        {call_begin3d, false, true, false, false},
        {call_draw3d, true, false, true, true},
        {call_draw3d, false, false, false, false},   // not attached: nothing happens
        {call_draw3d, false, true, false, true},
        {call_finish3d, true, true, true, false},
        {call_finish3d, false, true, false, false},  // flag cleared in any case
        {call_finish3d, true, false, false, false},
        {call_plain, true, true, false, true},
    };
    for (const step& s : steps) {
        // The flag is passed by reference and changed, so a copy keeps the const row intact.
        bool unmirrored = s.unmirrored_before;
        EXPECT_EQ(track_3d_call(s.kind, s.attached, unmirrored), s.recover) << int(s.kind) << s.attached;
        EXPECT_EQ(unmirrored, s.unmirrored_after) << int(s.kind) << s.attached;
    }
}
