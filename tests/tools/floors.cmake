# The launcher's floors, checked over the include lines of launcher/ (host test):
#   - a ground-floor file includes launcher headers of the ground floor only;
#   - a file of another subsystem includes from launcher/app only the ground floor and the
#     frame's seams that subsystems fill;
#   - nothing outside the window room shows a dialog, a message box or a menu.
# cmake -DSOURCE_DIR=<repo> -DFLOOR_LIST=<file with one ground-floor path a line> -P floors.cmake
file(STRINGS "${FLOOR_LIST}" _floor_rel)
# Headers of the frame that other subsystems may include, and why.
set(_seams launcher/app/startup_steps.h)   # steps the subsystems fill in
# The folder picker is a dialog of its own that only the window's commands call.
set(_pending "")
set(_pending_dialogs launcher/install/folder_picker.cpp)
set(_dialog_calls "MessageBox[AW]?\\(|TrackPopupMenu|ShellExecute|IFileOpenDialog|IFileSaveDialog|DialogBox|SHBrowseForFolder")

file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/launcher/*.h" "${SOURCE_DIR}/launcher/*.cpp")
set(_faults 0)
foreach(_f IN LISTS _files)
  file(STRINGS "${SOURCE_DIR}/${_f}" _includes REGEX "^#include \"launcher/")
  list(FIND _floor_rel "${_f}" _in_floor)
  if(NOT _f MATCHES "^launcher/app/" OR _in_floor GREATER -1)
    file(STRINGS "${SOURCE_DIR}/${_f}" _dialogs REGEX "${_dialog_calls}")
    list(FIND _pending_dialogs "${_f}" _known)
    if(_dialogs AND _known EQUAL -1)
      message("${_f}: shows a dialog below the window room")
      math(EXPR _faults "${_faults} + 1")
    endif()
  endif()
  foreach(_line IN LISTS _includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" _h "${_line}")
    list(FIND _floor_rel "${_h}" _h_floor)
    if(_in_floor GREATER -1 AND _h_floor EQUAL -1)
      message("${_f}: the ground floor includes ${_h}, which is above it")
      math(EXPR _faults "${_faults} + 1")
    elseif(NOT _f MATCHES "^launcher/app/" AND _h MATCHES "^launcher/app/" AND _h_floor EQUAL -1)
      list(FIND _seams "${_h}" _seam)
      list(FIND _pending "${_f}>${_h}" _known)
      if(_seam EQUAL -1 AND _known EQUAL -1)
        message("${_f}: reaches up into the window room for ${_h}")
        math(EXPR _faults "${_faults} + 1")
      endif()
    endif()
  endforeach()
endforeach()
list(LENGTH _floor_rel _n)
if(_n LESS 5)
  message(FATAL_ERROR "ground floor list '${FLOOR_LIST}' names only ${_n} files")
endif()
if(_faults GREATER 0)
  message(FATAL_ERROR "${_faults} fault(s) across the floors")
endif()
message("floors kept: ${_n} ground-floor files")
