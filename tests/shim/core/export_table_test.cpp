/*
 * Checks the sorted list of export names, the search from a name to its index, and the sorting of
 * names into call kinds. The first test relies on index and position being the same thing. The
 * second compares the kind worked out from a name with the one stored in the table at that name's
 * index, so the two must agree.
 */
#include "shim/core/export_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

TEST(ExportTable, HoldsTheInterfaceInByteOrder) {
    std::set<std::string> seen;
    for (unsigned i = 0; i < export_count; ++i) {
        ASSERT_EQ(std::strncmp(names[i], "sgl_", 4), 0) << names[i];
        if (i > 0) {
            // Strictly less, so a duplicate name fails here as well as a misplaced one.
            EXPECT_LT(std::strcmp(names[i - 1], names[i]), 0) << names[i - 1] << " / " << names[i];
        }
        seen.insert(names[i]);
        EXPECT_EQ(export_index(names[i]), static_cast<int>(i));
    }
    EXPECT_EQ(seen.size(), 171u);
    // Upper case sorts before "_" and lower case: ordinals depend on exactly this order.
    EXPECT_STREQ(names[0], "sgl_2dPoly");
    // After "COL" the bytes are "U" (0x55) and "_" (0x5F), which puts COLUV first.
    EXPECT_STREQ(names[3], "sgl_2dPoly_COLUV_indexed_dw");
    EXPECT_STREQ(names[4], "sgl_2dPoly_COL_indexed_dw");
    EXPECT_STREQ(names[170], "sgl_Wait");
    // The search must match whole names: a bare prefix, other case, a trailing space or an extra
    // character all miss.
    for (const char* absent : {"", "sgl_", "sgl_flip", "sgl_Flip ", "sgl_Wait2", "zzz"}) EXPECT_EQ(export_index(absent), -1) << absent;
}

TEST(ExportTable, CallKindsOfThe3dTracking) {
    struct row {
        const char* name;
        call_kind kind;
    };
    const row rows[] = {
        {"sgl_Begin3D", call_begin3d},
        {"sgl_Finish3D", call_finish3d},
        {"sgl_3dPoly", call_draw3d},
        {"sgl_3dPoly_COLUV_indexed_dw", call_draw3d},
        {"sgl_3dLine_COL", call_draw3d},
        {"sgl_2dPoly_UV", call_draw3d},
        {"sgl_DrawScene", call_draw3d},
        {"sgl_DrawSingleObject", call_draw3d},
        {"sgl_DrawTriangleListVB", call_draw3d},
        {"sgl_DrawIndexedTriangleListVB", call_draw3d},
        {"sgl_DrawHardwareText", call_draw3d},
        {"sgl_3dTrans_LoadMatrix", call_plain},  // "sgl_3dTrans" is no drawing prefix
        {"sgl_DrawText", call_plain},
        {"sgl_DrawBitmapRect", call_plain},
        {"sgl_Flip", call_plain},
    };
    call_kind_table t = make_call_kind_table();
    for (const row& r : rows) {
        EXPECT_EQ(export_call_kind(r.name), r.kind) << r.name;
        int i = export_index(r.name);
        // Stops the test on a miss, because i indexes the table next.
        ASSERT_GE(i, 0) << r.name;
        EXPECT_EQ(t.kind[i], r.kind) << r.name;
    }
    unsigned draw = 0;
    // Each comparison adds 0 or 1. The total of 23 also catches a drawing name that no row above
    // lists.
    for (unsigned i = 0; i < export_count; ++i) draw += t.kind[i] == call_draw3d;
    EXPECT_EQ(draw, 8u + 2u + 8u + 5u);  // 3dPoly*, 3dLine*, 2dPoly*, the five named draws
}
