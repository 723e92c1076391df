# The build-data layer: every *.tsv table of R3_BUILD_DATA_DIR is embedded byte for byte
# into generated sources; builddata/build_data.cpp parses the tables on first use.
# Changing, adding or removing a table re-runs the configure step.
#
# The layer has two parts. The launcher's own part (builddata/launcher_tables.h, library
# r3_build_data_launcher) holds the tables that describe the bytes of the HD 1.0.20 shim
# build (R3_SHIM_DIGEST_TABLES: the HD inventory with the shim's row, the launcher's
# resource table, the local pack's digest, the HD version tables), which the shim cannot
# carry since they name its own digest, and the launcher's version row, which must not
# change the shim's bytes. The shim links only the shared part (r3_build_data).
#
# With R3_HD_TABLES_FROM_SHIM (default for the win32 build of the test world) the shim's
# digest tables are not taken from R3_BUILD_DATA_DIR: they are made at build time from the
# world r3tool generates around the shim this build links (builddata/CMakeLists.txt).
include(${CMAKE_CURRENT_LIST_DIR}/EmbedTables.cmake)
set(R3_SHIM_DIGEST_TABLES hd_inventory hd_resources hd_pack shim_builds reference_digests)
set(R3_LAUNCHER_TABLES ${R3_SHIM_DIGEST_TABLES} launcher)
set(_r3_default_hd_from_shim OFF)
if(WIN32 AND R3_BUILD_DATA_DIR STREQUAL "${CMAKE_SOURCE_DIR}/testworld/data")
  set(_r3_default_hd_from_shim ON)
endif()
option(R3_HD_TABLES_FROM_SHIM
  "Make the launcher's HD tables and resources from the shim this build links (test world)" ${_r3_default_hd_from_shim})
if(R3_HD_TABLES_FROM_SHIM AND NOT WIN32)
  message(FATAL_ERROR "R3_HD_TABLES_FROM_SHIM needs the win32 build, which links the shim")
endif()

file(GLOB _r3_tables CONFIGURE_DEPENDS "${R3_BUILD_DATA_DIR}/*.tsv")
list(SORT _r3_tables)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_r3_tables})
if(NOT _r3_tables)
  message(FATAL_ERROR "no build-data tables (*.tsv) in '${R3_BUILD_DATA_DIR}'")
endif()
# Every table the two programs read. A data folder that lacks one stops the configure step
# with the table's name: built without it, the launcher would show empty labels and texts.
# With R3_HD_TABLES_FROM_SHIM the shim's digest tables are made by the build instead.
set(R3_REQUIRED_TABLES balancing05 balancing_options editions endpoints file_check forum fxp keys launch_patch
  launcher launcher_builds renderer_layout sgl_patch)
if(NOT R3_HD_TABLES_FROM_SHIM)
  list(APPEND R3_REQUIRED_TABLES ${R3_SHIM_DIGEST_TABLES})
endif()
set(_r3_missing "")
foreach(_name IN LISTS R3_REQUIRED_TABLES)
  if(NOT EXISTS "${R3_BUILD_DATA_DIR}/${_name}.tsv")
    list(APPEND _r3_missing "${_name}")
  endif()
endforeach()
if(_r3_missing)
  list(JOIN _r3_missing ", " _r3_missing)
  message(FATAL_ERROR "build data '${R3_BUILD_DATA_DIR}' lacks the table(s): ${_r3_missing} (NAME.tsv each; docs/build-data.md)")
endif()
set(_r3_shared "")
set(_r3_launcher "")
foreach(_t IN LISTS _r3_tables)
  get_filename_component(_name "${_t}" NAME_WE)
  if(_name IN_LIST R3_LAUNCHER_TABLES)
    list(APPEND _r3_launcher "${_t}")
  else()
    list(APPEND _r3_shared "${_t}")
  endif()
endforeach()
set(R3_BUILD_DATA_SOURCE "${CMAKE_BINARY_DIR}/generated/build_data_tables.cpp")
r3_embed_tables("${R3_BUILD_DATA_SOURCE}" kEmbedded kEmbeddedCount ${_r3_shared})
set(R3_LAUNCHER_DATA_SOURCE "${CMAKE_BINARY_DIR}/generated/launcher_tables.cpp")
if(NOT R3_HD_TABLES_FROM_SHIM)
  r3_embed_tables("${R3_LAUNCHER_DATA_SOURCE}" kLauncherEmbedded kLauncherEmbeddedCount ${_r3_launcher})
endif()
list(LENGTH _r3_shared _r3_n_shared)
list(LENGTH _r3_launcher _r3_n_launcher)
if(R3_HD_TABLES_FROM_SHIM)
  message(STATUS "build data: ${R3_BUILD_DATA_DIR} (${_r3_n_shared} tables; the launcher's HD tables from the built shim)")
else()
  message(STATUS "build data: ${R3_BUILD_DATA_DIR} (${_r3_n_shared} tables, ${_r3_n_launcher} of the launcher)")
endif()
