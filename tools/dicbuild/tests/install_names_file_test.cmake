# quorrel-dicbuild --install over an install folder where a file of the set
# cannot be put in place (a folder where the printed-kanji member's copy
# goes): the run fails with the library's code and names that file.
#   cmake -DTOOL=<quorrel-dicbuild> -DWORK=<scratch> -P install_names_file_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/set/LEXDICP1.ipl "\"Key\" \"Probe\"\r\n\"Title\" \"probe\"\r\n\"Open Flag\" \"1\"\r\n")
file(WRITE ${WORK}/set/INKKANJI.dic "printed kanji")
file(MAKE_DIRECTORY ${WORK}/inst/INKKANJI.dic ${WORK}/registry ${WORK}/state)
execute_process(COMMAND ${CMAKE_COMMAND} -E env QUORREL_REGISTRY=${WORK}/registry QUORREL_STATE=${WORK}/state
                        ${TOOL} --install ${WORK}/set ${WORK}/inst
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
string(FIND "${err}" "failed on ${WORK}/inst/INKKANJI.dic (0x00000005)" at)
if(NOT rc EQUAL 1 OR at EQUAL -1)
  message(FATAL_ERROR "the install answered ${rc} without naming the file it failed on: ${err}")
endif()
file(REMOVE_RECURSE ${WORK})
