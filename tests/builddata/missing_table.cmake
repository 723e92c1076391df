# A data folder without some of the tables the programs read: the configure step stops and
# names each missing table. Run with -DSRC=<tree> -DWORK=<scratch folder> -P.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data")
file(GLOB _tables "${SRC}/testworld/data/*.tsv")
foreach(_t IN LISTS _tables)
  get_filename_component(_name "${_t}" NAME_WE)
  if(NOT _name MATCHES "^(forum|launcher|hd_pack)$")
    file(COPY "${_t}" DESTINATION "${WORK}/data")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SRC}" -B "${WORK}/build" -G Ninja
                  "-DR3_BUILD_DATA_DIR=${WORK}/data"
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
file(REMOVE_RECURSE "${WORK}")
if(_rc EQUAL 0)
  message(FATAL_ERROR "the configure step accepted a data folder without forum, launcher and hd_pack")
endif()
string(REGEX REPLACE "[ \n]+" " " _said "${_err}")
if(NOT _said MATCHES "lacks the table\\(s\\): forum, launcher, hd_pack ")
  message(FATAL_ERROR "the configure step failed without naming the missing tables:\n${_err}")
endif()
message(STATUS "ok: the configure step names the missing tables")
