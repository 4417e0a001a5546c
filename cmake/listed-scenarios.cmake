# The scenarios of a whole-run script, as `SCRIPT --list` names them, one a
# line: the script (or the files after `out` that it reads them from) holds
# the one list, and a change to it configures again.
function(listed_scenarios script out)
  execute_process(COMMAND ${script} --list OUTPUT_VARIABLE listed RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR listed STREQUAL "")
    message(FATAL_ERROR "${script} --list named no scenarios")
  endif()
  string(REPLACE "\n" ";" listed "${listed}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script} ${ARGN})
  set(${out} ${listed} PARENT_SCOPE)
endfunction()
