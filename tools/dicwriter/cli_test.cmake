# The writer's command line: a sample set checks clean; a member cut short
# and a list naming a path instead of a member are both found.
#   cmake -DTOOL=<dicwriter> -DWORK=<scratch folder> -P cli_test.cmake
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${TOOL} sample ${WORK}/set --key CliSet RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sample failed: ${rc}")
endif()
execute_process(COMMAND ${TOOL} check ${WORK}/set RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a fresh sample set has findings: ${out}")
endif()

execute_process(COMMAND truncate -s 100 ${WORK}/set/LEXDICA4.dic)
execute_process(COMMAND ${TOOL} check ${WORK}/set RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc EQUAL 0 OR NOT out MATCHES "LEXDICA4.dic: truncated")
  message(FATAL_ERROR "a truncated member was not found: ${rc} ${out}")
endif()

file(WRITE ${WORK}/bad/LEXDICP1.ipl "\"Key\" \"Bad\"\n\"Title\" \"t\"\n\"Open Flag\" \"1\"\n\"Member\" \"..\\\\x\"\n")
execute_process(COMMAND ${TOOL} check ${WORK}/bad RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc EQUAL 0 OR NOT out MATCHES "not a member name")
  message(FATAL_ERROR "a path as member name was not found: ${rc} ${out}")
endif()
# A title that would be cut at its quote is refused, and no list is written.
execute_process(COMMAND ${TOOL} list ${WORK}/quoted Quoted "cut \"here\"" 1 LEXDICA4.dic
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR EXISTS ${WORK}/quoted/LEXDICP1.ipl)
  message(FATAL_ERROR "a title with a quote was written: ${rc} ${err}")
endif()
message(STATUS "dicwriter command line ok")
