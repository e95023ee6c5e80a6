# A reduced run of the builder (the digit classes only) three times: with 1
# thread, again with 1, and with 4. Every file of the three sets must be
# byte-identical.
#   cmake -DTOOL=<quorrel-dicbuild> -DWORK=<scratch folder> -P determinism_test.cmake
file(REMOVE_RECURSE ${WORK})
foreach(run IN ITEMS a b c)
  if(run STREQUAL "c")
    set(threads 4)
  else()
    set(threads 1)
  endif()
  execute_process(COMMAND ${TOOL} --digits --per-class 4 --threads ${threads} --work ${WORK}/${run}.work
                          ${WORK}/${run}
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "run ${run} (${threads} threads) failed: ${rc}")
  endif()
endforeach()
file(GLOB files RELATIVE ${WORK}/a ${WORK}/a/*)
list(LENGTH files count)
if(count LESS 8)
  message(FATAL_ERROR "the reduced run wrote only ${count} files")
endif()
foreach(f IN LISTS files)
  foreach(other IN ITEMS b c)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a/${f} ${WORK}/${other}/${f}
                    RESULT_VARIABLE diff)
    if(NOT diff EQUAL 0)
      message(FATAL_ERROR "${f} differs between run a and run ${other}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})
