# Helpers for test registration. Every test program is registered with ctest as one entry
# (one process per program, not per test case: each Wine process start costs time), or a
# long one as a few shards.

# Windows form of a build-machine path, as Wine shows it (drive Z: is the Unix root).
function(r3_windows_path out path)
  string(REPLACE "/" "\\" _p "${path}")
  set(${out} "Z:${_p}" PARENT_SCOPE)
endfunction()

# Environment that tells test programs where the sources and the build are.
function(r3_test_environment out)
  if(WIN32)
    r3_windows_path(_src "${CMAKE_SOURCE_DIR}")
    r3_windows_path(_bin "${CMAKE_BINARY_DIR}")
  else()
    set(_src "${CMAKE_SOURCE_DIR}")
    set(_bin "${CMAKE_BINARY_DIR}")
  endif()
  set(${out} "R3_SRC_DIR=${_src};R3_BIN_DIR=${_bin}" PARENT_SCOPE)
endfunction()

# r3_add_test(NAME target [ARGS ...] [LABELS ...] [SERIAL] [TIMEOUT s] [SHARDS n])
# Registers `target` as one ctest entry named host.NAME or wine.NAME. With SHARDS n (a
# GoogleTest program) it becomes n entries NAME.1 ... NAME.n, each running every n-th test
# of the program (GoogleTest's own sharding), so that ctest can run the parts of a long
# program side by side and each part has a limit of its own. TIMEOUT is the limit of one
# entry (default 600 s).
function(r3_add_test name target)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT;SHARDS" "ARGS;LABELS" ${ARGN})
  if(WIN32)
    set(_full "wine.${name}")
    set(_labels wine ${T_LABELS})
  else()
    set(_full "host.${name}")
    set(_labels host ${T_LABELS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  r3_test_environment(_env)
  set(_entries "")
  if(T_SHARDS AND T_SHARDS GREATER 1)
    math(EXPR _last "${T_SHARDS} - 1")
    foreach(_i RANGE ${_last})
      math(EXPR _n "${_i} + 1")
      add_test(NAME ${_full}.${_n} COMMAND ${target} ${T_ARGS})
      set_tests_properties(${_full}.${_n} PROPERTIES
        ENVIRONMENT "${_env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${_i}")
      list(APPEND _entries ${_full}.${_n})
    endforeach()
  else()
    add_test(NAME ${_full} COMMAND ${target} ${T_ARGS})
    set_tests_properties(${_full} PROPERTIES ENVIRONMENT "${_env}")
    list(APPEND _entries ${_full})
  endif()
  foreach(_e IN LISTS _entries)
    set_tests_properties(${_e} PROPERTIES LABELS "${_labels}" TIMEOUT ${T_TIMEOUT})
    if(T_SERIAL)
      # Tests that own the (virtual) screen or global window names run one at a time.
      set_tests_properties(${_e} PROPERTIES RESOURCE_LOCK display)
    endif()
  endforeach()
endfunction()

# r3_add_fuzz_target(name SOURCES ... LIBS ...): host only. Without libFuzzer the target
# links a replay driver and ctest runs it once over tests/fuzz/corpus/<name>.
function(r3_add_fuzz_target name)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name} ${F_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  if(R3_LIBFUZZER)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_driver.cpp)
  endif()
  set(_corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  file(MAKE_DIRECTORY ${_corpus})
  r3_add_test(fuzz.${name} fuzz_${name} ARGS ${_corpus} LABELS fuzz)
  set_property(GLOBAL APPEND PROPERTY R3_FUZZ_TARGETS ${name})
endfunction()

# r3_fuzz_source_dir(out): the folder of the dependency sources tools/setup.sh fetched
# (beside its mingw builds, named in build/.mingw-deps), or "" when unknown.
function(r3_fuzz_source_dir out)
  set(_dir "")
  if(EXISTS "${CMAKE_SOURCE_DIR}/build/.mingw-deps")
    file(STRINGS "${CMAKE_SOURCE_DIR}/build/.mingw-deps" _deps LIMIT_COUNT 1)
    get_filename_component(_dir "${_deps}/../src" ABSOLUTE)
  endif()
  set(${out} "${_dir}" PARENT_SCOPE)
endfunction()

# r3_fuzz_lodepng(targets...): with libFuzzer, compiles LodePNG from those sources into the
# targets with the fuzz instrumentation (its symbols take the place of the installed
# library's), so that ASan sees its memory accesses and libFuzzer its branches.
function(r3_fuzz_lodepng)
  r3_fuzz_source_dir(_src)
  set(_lodepng "${_src}/lodepng/src/lodepng.cpp")
  if(NOT R3_LIBFUZZER OR NOT EXISTS "${_lodepng}")
    return()
  endif()
  foreach(_t IN LISTS ARGN)
    target_sources(${_t} PRIVATE "${_lodepng}")
  endforeach()
endfunction()

# r3_write_fuzz_target_list(): after the last r3_add_fuzz_target, writes
# <build>/fuzz_targets.txt, one "name<TAB>program" line per target. tools/fuzz.sh takes its
# targets from there, so the long runs fuzz exactly what the test command replays.
function(r3_write_fuzz_target_list)
  if(WIN32)
    return()
  endif()
  get_property(_names GLOBAL PROPERTY R3_FUZZ_TARGETS)
  set(_lines "")
  foreach(_n IN LISTS _names)
    string(APPEND _lines "${_n}\t$<TARGET_FILE:fuzz_${_n}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${_lines}")
endfunction()
