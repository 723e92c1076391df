# The upper-case table of the launcher's name comparison, generated at configure time from
# the Unicode Character Database that Debian ships (package unicode-data). Windows compares
# names ordinally ignoring case by one simple upper-case mapping per UTF-16 code unit;
# field 12 of UnicodeData.txt is that mapping. Only code units that map inside the Basic
# Multilingual Plane can change: a surrogate is compared as it is.
set(R3_UNICODE_DATA "/usr/share/unicode/UnicodeData.txt" CACHE FILEPATH
    "UnicodeData.txt of the Unicode Character Database (Debian package unicode-data)")
if(NOT EXISTS "${R3_UNICODE_DATA}")
  message(FATAL_ERROR "'${R3_UNICODE_DATA}' not found: run tools/setup.sh (Debian package unicode-data)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${R3_UNICODE_DATA}")

# CMake's regular expressions have no counted repetition: fields 1 to 11 spelled out.
# A row: code, ..., field 12 (simple upper case), field 13 (simple lower case).
string(REPEAT "[^;]*;" 11 _r3_fields)
set(_r3_hex4 "[0-9A-F][0-9A-F][0-9A-F][0-9A-F]")
set(_r3_row "^(${_r3_hex4});${_r3_fields}(${_r3_hex4})?;(${_r3_hex4})?;")
file(STRINGS "${R3_UNICODE_DATA}" _r3_lines REGEX "^${_r3_hex4};${_r3_fields}(${_r3_hex4})?;${_r3_hex4};")
foreach(_line IN LISTS _r3_lines)
  string(REGEX MATCH "${_r3_row}" _m "${_line}")
  set(_r3_lower_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}")
endforeach()
# Windows' table holds only the mappings that the upper-case letter maps back: a letter
# whose upper case has another lower case of its own (U+00B5 micro sign, U+0131 dotless
# i, U+017F long s, U+03C2 final sigma, the title-case digraphs ...) stays as it is.
file(STRINGS "${R3_UNICODE_DATA}" _r3_lines REGEX "^${_r3_hex4};${_r3_fields}${_r3_hex4};")
set(_r3_rows "")
set(_r3_count 0)
set(_r3_kept_apart 0)
foreach(_line IN LISTS _r3_lines)
  string(REGEX MATCH "${_r3_row}" _m "${_line}")
  if(NOT "${_r3_lower_${CMAKE_MATCH_2}}" STREQUAL "${CMAKE_MATCH_1}")
    math(EXPR _r3_kept_apart "${_r3_kept_apart} + 1")
    continue()
  endif()
  string(APPEND _r3_rows "    {0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}},\n")
  math(EXPR _r3_count "${_r3_count} + 1")
endforeach()
if(_r3_count LESS 1000)
  message(FATAL_ERROR "'${R3_UNICODE_DATA}' gave only ${_r3_count} upper-case mappings")
endif()
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/name_case_table.inc" CONTENT
  "// Generated from ${R3_UNICODE_DATA} at configure time. Do not edit.\n// Code unit, its simple upper-case mapping; ascending.\n${_r3_rows}" @ONLY)
message(STATUS "name case table: ${_r3_count} mappings (${_r3_kept_apart} one-way ones left out) from ${R3_UNICODE_DATA}")
