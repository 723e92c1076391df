#pragma once
// The renderer interface as the shim sees it: the 171 export names in index order and
// what each call means for the per-call bookkeeping. Platform-free; the entry stubs
// and the module-definition file are generated from the same list (sgl_exports.txt).
#include <cstdint>
#include <string_view>

constexpr unsigned export_count = 171;

// Export names in ascending byte order; index i has ordinal i + 1.
extern const char* const names[export_count];

// One export beyond the interface, carried only by the shim itself: a renderer library
// that has it is a copy of this shim, never the real renderer. Its name lies outside the
// renderer's "sgl_" names; its ordinal follows theirs.
constexpr const char* shim_marker_export = "r3hd_shim_marker";
constexpr unsigned shim_marker_ordinal = export_count + 1;

// Index of `name` in `names`, or -1.
int export_index(std::string_view name);

// What a call means for the 3D tracking of the per-call part. Decided once per index so
// that the per-call path does no string work.
enum call_kind : std::uint8_t {
    call_plain = 0,
    call_begin3d,   // sgl_Begin3D
    call_draw3d,    // drawing through the 3D interface, never mirrored into the 2D shadows
    call_finish3d,  // sgl_Finish3D
};
call_kind export_call_kind(std::string_view name);

// The kinds of all exports, by index.
struct call_kind_table {
    call_kind kind[export_count];
};
call_kind_table make_call_kind_table();
