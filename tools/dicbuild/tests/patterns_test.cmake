# The pattern dictionaries twice: the builder with the TB step alone (it
# installs and opens what it writes), and the two runs' members compared.
#   cmake -DTOOL=<quorrel-dicbuild> -DWORK=<scratch folder> -P patterns_test.cmake
file(REMOVE_RECURSE ${WORK})
foreach(run IN ITEMS a b)
  execute_process(COMMAND ${TOOL} --members TB --no-sheets --work ${WORK}/${run}.work ${WORK}/${run}
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "run ${run} failed: ${rc}")
  endif()
endforeach()
foreach(f IN ITEMS LEXDICTB.dic LEXDICTM.dic LEXDICTB.txt LEXDICTM.txt)
  if(NOT EXISTS ${WORK}/a/${f})
    message(FATAL_ERROR "${f} was not written")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a/${f} ${WORK}/b/${f} RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "${f} differs between the two runs")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
