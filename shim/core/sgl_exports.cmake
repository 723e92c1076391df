# Generates, at configure time, everything that is derived from the one export list
# sgl_exports.txt:
#   generated/sgl_exports.inc   R3_SGL(index, name) lines for C++ and inline assembly
# and offers r3_sgl_def() to write a module-definition file that exports every name at
# its ordinal through generated entry points.
set(R3_SGL_LIST ${CMAKE_CURRENT_LIST_DIR}/sgl_exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${R3_SGL_LIST})
file(STRINGS ${R3_SGL_LIST} _sgl_names REGEX "^[^#]")
list(LENGTH _sgl_names _sgl_count)
if(NOT _sgl_count EQUAL 171)
  message(FATAL_ERROR "sgl_exports.txt lists ${_sgl_count} names, the interface has 171")
endif()
set(_sgl_sorted ${_sgl_names})
list(SORT _sgl_sorted COMPARE STRING CASE SENSITIVE)
list(REMOVE_DUPLICATES _sgl_sorted)
if(NOT _sgl_sorted STREQUAL _sgl_names)
  message(FATAL_ERROR "sgl_exports.txt must be unique and in ascending byte order (ordinals follow it)")
endif()
set(R3_SGL_NAMES ${_sgl_names} CACHE INTERNAL "the 171 renderer exports in index order")
set(R3_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated CACHE INTERNAL "configure-time generated sources")

set(_inc "// Generated from shim/core/sgl_exports.txt. Do not edit.\n")
set(_i 0)
foreach(_n IN LISTS _sgl_names)
  string(APPEND _inc "R3_SGL(${_i}, ${_n})\n")
  math(EXPR _i "${_i} + 1")
endforeach()
file(CONFIGURE OUTPUT ${R3_GENERATED_DIR}/sgl_exports.inc CONTENT "${_inc}" @ONLY)

# r3_sgl_def(OUT file LIBRARY name SYMBOL prefix [OMIT export...] [EXTRA line...])
# Each export N at index i is bound to the symbol prefix + i and given ordinal i + 1.
# OMIT leaves names out (a renderer variant that lacks an export); EXTRA lines are
# appended as they stand (further exports of a stand-in).
function(r3_sgl_def)
  cmake_parse_arguments(D "" "OUT;LIBRARY;SYMBOL" "OMIT;EXTRA" ${ARGN})
  set(_def "; Generated from shim/core/sgl_exports.txt. Do not edit.\nLIBRARY \"${D_LIBRARY}\"\nEXPORTS\n")
  set(_i 0)
  foreach(_n IN LISTS R3_SGL_NAMES)
    math(EXPR _ord "${_i} + 1")
    if(NOT _n IN_LIST D_OMIT)
      string(APPEND _def "  ${_n}=${D_SYMBOL}${_i} @${_ord}\n")
    endif()
    math(EXPR _i "${_i} + 1")
  endforeach()
  foreach(_x IN LISTS D_EXTRA)
    string(APPEND _def "  ${_x}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${D_OUT} CONTENT "${_def}" @ONLY)
endfunction()
