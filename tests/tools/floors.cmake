# The floors of both deliverables, checked over the include lines (host test):
#   launcher/
#   - launcher/base holds exactly the files launcher_base is built from, and they include
#     launcher headers of launcher/base only;
#   - a file of another subsystem includes from launcher/app only the frame's seams that
#     subsystems fill;
#   - nothing outside the window room (launcher/app) shows a dialog, a message box or a menu.
#   shim/
#   - a folder includes only its own headers and those of the floors below it:
#     diag <- core <- assets <- pipeline <- lineup, comfort (two folders of one floor never
#     include each other).
# cmake -DSOURCE_DIR=<repo> -DFLOOR_LIST=<file with one ground-floor path a line> -P floors.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${FLOOR_LIST}" _floor_rel)
# Headers of the frame that other subsystems may include, and why.
set(_seams launcher/app/startup_steps.h)   # steps the subsystems fill in
# The folder picker is a dialog of its own that only the window's commands call.
set(_pending_dialogs launcher/install/folder_picker.cpp)
set(_dialog_calls "MessageBox[AW]?\\(|TrackPopupMenu|ShellExecute|IFileOpenDialog|IFileSaveDialog|DialogBox|SHBrowseForFolder")
# The shim's floors, lowest first; folders named together share a floor.
set(_shim_floors diag core assets pipeline "lineup,comfort")

set(_faults 0)
macro(_fault _text)
  message("${_text}")
  math(EXPR _faults "${_faults} + 1")
endmacro()

# The launcher's ground floor is its folder: the library's file list and the folder agree.
file(GLOB _base_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/launcher/base/*.h" "${SOURCE_DIR}/launcher/base/*.cpp")
foreach(_f IN LISTS _base_files)
  if(NOT _f IN_LIST _floor_rel)
    _fault("${_f}: in launcher/base but not part of launcher_base")
  endif()
endforeach()
foreach(_f IN LISTS _floor_rel)
  if(NOT _f MATCHES "^launcher/base/" OR NOT EXISTS "${SOURCE_DIR}/${_f}")
    _fault("${_f}: part of launcher_base but not a file of launcher/base")
  endif()
endforeach()

file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/launcher/*.h" "${SOURCE_DIR}/launcher/*.cpp")
foreach(_f IN LISTS _files)
  file(STRINGS "${SOURCE_DIR}/${_f}" _includes REGEX "^#include \"launcher/")
  if(NOT _f MATCHES "^launcher/app/")
    file(STRINGS "${SOURCE_DIR}/${_f}" _dialogs REGEX "${_dialog_calls}")
    if(_dialogs AND NOT _f IN_LIST _pending_dialogs)
      _fault("${_f}: shows a dialog below the window room")
    endif()
  endif()
  foreach(_line IN LISTS _includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" _h "${_line}")
    if(_f MATCHES "^launcher/base/" AND NOT _h MATCHES "^launcher/base/")
      _fault("${_f}: the ground floor includes ${_h}, which is above it")
    elseif(NOT _f MATCHES "^launcher/app/" AND _h MATCHES "^launcher/app/" AND NOT _h IN_LIST _seams)
      _fault("${_f}: reaches up into the window room for ${_h}")
    endif()
  endforeach()
endforeach()

# The shim: the floor of each folder, then every include against it.
set(_rank 0)
foreach(_floor IN LISTS _shim_floors)
  string(REPLACE "," ";" _floor "${_floor}")
  foreach(_dir IN LISTS _floor)
    set(_shim_rank_${_dir} ${_rank})
  endforeach()
  math(EXPR _rank "${_rank} + 1")
endforeach()

file(GLOB_RECURSE _shim_files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/shim/*.h" "${SOURCE_DIR}/shim/*.cpp")
list(LENGTH _shim_files _shim_n)
foreach(_f IN LISTS _shim_files)
  string(REGEX REPLACE "^shim/([^/]+)/.*" "\\1" _dir "${_f}")
  if(NOT DEFINED _shim_rank_${_dir})
    _fault("${_f}: shim/${_dir} is on no floor")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${_f}" _includes REGEX "^#include \"shim/")
  foreach(_line IN LISTS _includes)
    string(REGEX REPLACE "^#include \"shim/([^/\"]+)/.*" "\\1" _to "${_line}")
    if(NOT DEFINED _shim_rank_${_to})
      _fault("${_f}: includes from shim/${_to}, which is on no floor")
    elseif(_shim_rank_${_to} GREATER _shim_rank_${_dir} OR
           (_shim_rank_${_to} EQUAL _shim_rank_${_dir} AND NOT _to STREQUAL _dir))
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" _h "${_line}")
      _fault("${_f}: shim/${_dir} includes ${_h}, which is not below it")
    endif()
  endforeach()
endforeach()

list(LENGTH _floor_rel _n)
if(_n LESS 5)
  message(FATAL_ERROR "ground floor list '${FLOOR_LIST}' names only ${_n} files")
endif()
if(_shim_n LESS 10)
  message(FATAL_ERROR "only ${_shim_n} shim files found under '${SOURCE_DIR}/shim'")
endif()
if(_faults GREATER 0)
  message(FATAL_ERROR "${_faults} fault(s) across the floors")
endif()
message("floors kept: ${_n} ground-floor files of the launcher, ${_shim_n} shim files")
