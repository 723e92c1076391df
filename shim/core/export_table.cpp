/*
 * Turns an export name into its index and its call kind. The names come from the same list as the
 * entry stubs, so an index means the same function in both, and make_call_kind_table sorts out all
 * names once for lookup by index.
 */
#include "shim/core/export_table.h"

const char* const names[export_count] = {
#define R3_SGL(index, name) #name,
#include "sgl_exports.inc"
#undef R3_SGL
};

int export_index(std::string_view name) {
    // The table is sorted by byte order: a binary search is exact.
    unsigned lo = 0, hi = export_count;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        // lo and hi bound a half-open range, so hi = mid excludes mid just as lo = mid + 1 does,
        // and the loop ends on an empty range.
        int c = name.compare(names[mid]);
        if (c == 0) return static_cast<int>(mid);
        if (c < 0) hi = mid;
        else lo = mid + 1;
    }
    return -1;
}

call_kind export_call_kind(std::string_view name) {
    if (name == "sgl_Begin3D") return call_begin3d;
    if (name == "sgl_Finish3D") return call_finish3d;
    for (std::string_view prefix : {"sgl_3dPoly", "sgl_3dLine", "sgl_2dPoly"})
        if (name.substr(0, prefix.size()) == prefix) return call_draw3d;
    for (std::string_view exact : {"sgl_DrawScene", "sgl_DrawSingleObject", "sgl_DrawTriangleListVB",
                                   "sgl_DrawIndexedTriangleListVB", "sgl_DrawHardwareText"})
        if (name == exact) return call_draw3d;
    return call_plain;
}

call_kind_table make_call_kind_table() {
    call_kind_table t{};
    for (unsigned i = 0; i < export_count; ++i) t.kind[i] = export_call_kind(names[i]);
    return t;
}
