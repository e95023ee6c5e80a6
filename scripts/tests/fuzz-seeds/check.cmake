# cmake -DSOURCE=<this folder> -DQUORREL_CMAKE_FILE=<cmake/Quorrel.cmake> -P check.cmake
# Configures the fixture tree and fails unless its fuzz test runs over both
# seed folders. The tree is made in a temporary folder outside the
# repository: the checks that walk the repository meanwhile must not find
# folders that vanish under them.
if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
  set(temp "$ENV{TMPDIR}")
else()
  set(temp /tmp)
endif()
execute_process(COMMAND mktemp -d "${temp}/quorrel-fuzz-seeds-XXXXXX"
                RESULT_VARIABLE rc OUTPUT_VARIABLE WORK OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "no temporary folder in ${temp}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja
                        -DQUORREL_CMAKE_FILE=${QUORREL_CMAKE_FILE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "the fixture did not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK} -N --show-only=json-v1
                RESULT_VARIABLE rc OUTPUT_VARIABLE tests ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest could not list the fixture's tests: ${err}")
endif()
string(JSON command GET "${tests}" tests 0 command)
foreach(folder first-seeds second-seeds)
  string(FIND "${command}" "${SOURCE}/${folder}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the fuzz test does not read ${folder}: ${command}")
  endif()
endforeach()
