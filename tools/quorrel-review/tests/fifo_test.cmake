# A FIFO that nobody writes, named as the page or as the result: the program
# answers at once with the platform's error for it and status 1, as every
# tool does for such an input, instead of waiting for a writer for good.
# Each run is bounded, so a program that waits fails the test.
#   cmake -DREVIEW=<quorrel-review> -DPAGE=<order.tif> -DRESULT=<result text>
#         -DWORK=<scratch> -P fifo_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND mkfifo ${WORK}/fifo RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the FIFO was not made: ${rc}")
endif()

foreach(case "page;${WORK}/fifo;${RESULT}" "result;${PAGE};${WORK}/fifo")
  list(GET case 0 name)
  list(GET case 1 page)
  list(GET case 2 result)
  execute_process(COMMAND ${REVIEW} ${page} ${result} TIMEOUT 60
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(want "quorrel-review: cannot read ${WORK}/fifo: no process is on the other end of the pipe (error 233)\n")
  if(NOT rc STREQUAL "1" OR NOT err STREQUAL want)
    message(SEND_ERROR "a FIFO as the ${name}: status ${rc}\n${out}${err}")
  endif()
endforeach()
