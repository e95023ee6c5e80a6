# expect(<exit status> <pattern> <command>...): runs the command and fails
# the script unless it exits with the status and its standard output and
# error together match the pattern. For the tools' command-line tests.
function(expect rc_want pattern)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL rc_want OR NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "${ARGN}\nanswered ${rc} (wanted ${rc_want}):\n${out}${err}\n(wanted: ${pattern})")
  endif()
endfunction()
