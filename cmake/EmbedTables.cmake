# Embeds build-data tables byte for byte into one C++ source: an array of
# build_data::detail::EmbeddedTable named ARRAY, closed by an empty entry, and its count
# COUNT. Used at configure time (include and call r3_embed_tables) and at build time as a
# script:
#   cmake -DR3_OUT=FILE -DR3_ARRAY=NAME -DR3_COUNT=NAME -DR3_FILES=A.tsv,B.tsv -P EmbedTables.cmake
# (a missing table is an error).
function(r3_embed_tables out array count)
  set(_src "// Generated from build-data tables. Do not edit.\n")
  string(APPEND _src "#include \"builddata/build_data.h\"\nnamespace build_data::detail {\n")
  string(APPEND _src "extern const EmbeddedTable ${array}[] = {\n")
  set(_n 0)
  foreach(_t IN LISTS ARGN)
    get_filename_component(_name "${_t}" NAME_WE)
    file(READ "${_t}" _hex HEX)
    string(LENGTH "${_hex}" _len)
    math(EXPR _bytes "${_len} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" _esc "${_hex}")
    # Long literals in pieces of 4 KiB so no compiler line gets unwieldy.
    string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){4096})" "\\1\"\n\"" _esc "${_esc}")
    string(APPEND _src "  {\"${_name}\", std::string_view(\"${_esc}\", ${_bytes})},\n")
    math(EXPR _n "${_n} + 1")
  endforeach()
  string(APPEND _src "  {nullptr, std::string_view()},\n};\nextern const std::size_t ${count} = ${_n};\n}\n")
  file(CONFIGURE OUTPUT "${out}" CONTENT "${_src}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND R3_OUT)
  string(REPLACE "," ";" _files "${R3_FILES}")
  foreach(_file IN LISTS _files)
    if(NOT EXISTS "${_file}")
      message(FATAL_ERROR "build-data table ${_file} is missing")
    endif()
  endforeach()
  r3_embed_tables("${R3_OUT}" "${R3_ARRAY}" "${R3_COUNT}" ${_files})
  # Touched even when unchanged: the build compares it with the tables it came from.
  file(TOUCH "${R3_OUT}")
endif()
